#pragma once

// What every fuzz target shares: a private scratch folder (HOME and the XDG
// folders point into it, so no target ever touches a real home), the check
// that stops on a failed property, and small input helpers. Built into every
// target, for libFuzzer and for the corpus replay of `make test` alike.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Stops the run (abort) when the condition is false, naming it and what the
// input made of it: libFuzzer then keeps the input as a crash.
#define FUZZ_CHECK(condition, detail)                                                  \
    do {                                                                               \
        if (!(condition))                                                              \
            fuzzsupport::Fail(__FILE__, __LINE__, #condition, std::string(detail));    \
    } while (0)

namespace fuzzsupport {

[[noreturn]] void Fail(const char* file, int line, const char* condition, const std::string& detail);

// Makes the scratch folder and points HOME, the XDG folders and the registry
// stand-in into it; once per process, before the first input.
void Prepare();

// A path inside the scratch folder.
std::string ScratchPath(const std::string& name);

// Writes bytes to the path (made or truncated); stops the run when it cannot.
void WriteScratchFile(const std::string& path, const std::string& bytes);

inline std::string InputText(const uint8_t* data, std::size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

// The input cut at each separator byte into at most count pieces (the last
// piece keeps any further separators); missing pieces are empty.
std::vector<std::string> Pieces(const std::string& input, char separator, std::size_t count);

// A short printable excerpt of a text for failure messages.
std::string Excerpt(const std::string& text);

}  // namespace fuzzsupport
