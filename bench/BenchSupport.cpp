/*
 * Provides the TinyXML save floor and the shared benchmark runner that the benchmark programs use.
 */
#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include "Nxutils_win.h"

namespace benchsupport {

bool BareSave(TiXmlDocument& document, const std::string& path)
{
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\r\n");
    document.Accept(&printer);
    return WriteWholeFile(path, printer.Str(), true);
}

int RunBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Any flag the library did not consume ends the run with exit code 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchsupport
