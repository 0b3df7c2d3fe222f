#pragma once

#include <chrono>
#include <string>

class TiXmlDocument;

// Timing and the TinyXML floor the benchmark programs measure against.
namespace benchsupport {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// TinyXML's own save of a log, laid out as the program lays out its files
// (four-space indent, CRLF) and written as durably: the least a save can cost.
bool BareSave(TiXmlDocument& document, const std::string& path);

// Runs the benchmarks named on the command line; returns the exit code.
int RunBenchmarks(int argc, char** argv);

}  // namespace benchsupport
