// The update-information file (*.gxupdate beside the program): whatever it
// holds, reading ends, and each value it gives is exactly the text between
// its tags on one line of the file - no line end, no closing tag, no more
// than a piece holds - and is empty when the file gives no web page.
#include <filesystem>
#include <string>
#include <system_error>

#include "FuzzSupport.h"
#include "Nxutils_gxu.h"
#include "TagPieces.h"

namespace {

void CheckValue(const std::string& bytes, const std::string& value, const std::string& tag)
{
    const std::string close = "</" + tag + ">";
    FUZZ_CHECK(value.find('\n') == std::string::npos, tag + " holds a line end: " + fuzzsupport::Excerpt(value));
    FUZZ_CHECK(value.find(close) == std::string::npos, tag + " holds its closing tag");
    FUZZ_CHECK(value.size() < kTagPieceSize, tag + " is longer than a piece");
    if (!value.empty())
        FUZZ_CHECK(bytes.find("<" + tag + ">" + value + close) != std::string::npos,
                   tag + " is not between its tags: " + fuzzsupport::Excerpt(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = fuzzsupport::InputText(data, size);
    const std::string folder = fuzzsupport::ScratchPath("program");
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    FUZZ_CHECK(!error, "no scratch folder: " + error.message());
    const std::string path = folder + "/Tarnwick.gxupdate";
    fuzzsupport::WriteScratchFile(path, input);

    std::string webPage = "stale";
    std::string version = "stale";
    std::string remote = "stale";
    const bool found = ParseUpdateInfoFile(path, webPage, version, remote);
    CheckValue(input, webPage, "WebPage");
    CheckValue(input, version, "Version");
    CheckValue(input, remote, "VersionFileRemote");
    if (!found)
        FUZZ_CHECK(webPage.empty(), "no web page found, yet one given");
    else
        FUZZ_CHECK(input.find("<WebPage>") != std::string::npos, "a web page found without its tag");

    // Found beside the program, the file gives the same.
    std::string webPage2;
    std::string version2;
    std::string remote2;
    const bool found2 = ReadUpdateInfo(folder, webPage2, version2, remote2);
    FUZZ_CHECK(found2 == found, "ReadUpdateInfo and ParseUpdateInfoFile differ");
    if (found2)
        FUZZ_CHECK(webPage2 == webPage && version2 == version && remote2 == remote, "values differ");
    return 0;
}
