/*
 * Gives each fuzz process one private scratch folder, made on first use and removed at exit, and
 * points HOME, the XDG folders and TARNWICK_REGISTRY_FILE inside it. ScratchPath calls Prepare
 * itself, so paths are valid even before LLVMFuzzerInitialize. Fail reports a broken check and
 * aborts, and the other helpers write files, split inputs and print excerpts.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace fuzzsupport {

namespace {

// Stays empty until Prepare succeeds, and that emptiness is what makes Prepare run only once.
std::string scratchRoot;

void RemoveScratch()
{
    std::error_code ignored;
    // Uses the error_code overload so that cleanup at exit never throws.
    std::filesystem::remove_all(scratchRoot, ignored);
}

// A folder in memory where there is one: the targets write a file per input.
std::string ScratchParent()
{
    // Only an absolute TMPDIR is taken, so the folder does not depend on the working directory.
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp == '/')
        return tmp;
    if (access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return "/tmp";
}

}  // namespace

void Fail(const char* file, int line, const char* condition, const std::string& detail)
{
    std::fprintf(stderr, "\n%s:%d: fuzz check failed: %s\n%s\n", file, line, condition, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

void Prepare()
{
    if (!scratchRoot.empty())
        return;
    std::string pattern = ScratchParent() + "/tarnwick-fuzz-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so pattern becomes the real folder path.
    if (!mkdtemp(pattern.data()))
        Fail(__FILE__, __LINE__, "mkdtemp", pattern);
    scratchRoot = pattern;
    // Registered only after scratchRoot is set, so cleanup removes the folder that was made.
    std::atexit(RemoveScratch);
    const std::string home = scratchRoot + "/home";
    for (const std::string& folder : {home, home + "/.config", home + "/.local/share", home + "/.cache"})
        std::filesystem::create_directories(folder);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv("TARNWICK_REGISTRY_FILE", (scratchRoot + "/registry.ini").c_str(), 1);
}

std::string ScratchPath(const std::string& name)
{
    Prepare();
    return scratchRoot + "/" + name;
}

void WriteScratchFile(const std::string& path, const std::string& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        Fail(__FILE__, __LINE__, "open", path);
    std::size_t done = 0;
    // write may take fewer bytes than asked, so this loops, and a zero or negative result stops
    // the run.
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            Fail(__FILE__, __LINE__, "write", path);
        done += static_cast<std::size_t>(n);
    }
    close(fd);
}

std::vector<std::string> Pieces(const std::string& input, char separator, std::size_t count)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // With input "a,b,c", separator ',' and count 2, the pieces are "a" and "b,c". With count 4
    // they are "a", "b", "c" and "", since the resize pads the rest.
    while (pieces.size() + 1 < count) {
        const std::size_t end = input.find(separator, start);
        if (end == std::string::npos)
            break;
        pieces.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    // start equals input.size() after a trailing separator, which gives an empty last piece.
    pieces.push_back(start <= input.size() ? input.substr(start) : std::string());
    pieces.resize(count);
    return pieces;
}

std::string Excerpt(const std::string& text)
{
    std::string shown;
    // Shows at most 300 bytes and escapes non-printable bytes, so a newline appears as \x0A.
    for (const char c : text.substr(0, 300)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte < 127) {
            shown += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    if (text.size() > 300)
        shown += "... (" + std::to_string(text.size()) + " bytes)";
    return shown;
}

}  // namespace fuzzsupport

// libFuzzer calls this once before the first input; the replay main too.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::Prepare();
    return 0;
}
