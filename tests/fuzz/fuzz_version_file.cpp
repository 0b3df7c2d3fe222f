// The version file fetched from the maker's site: whatever it holds, reading
// a tag ends and gives exactly the text between the tag's pair on one line of
// the file (or nothing), each named reader gives what its tag gives, and the
// versions read compare consistently: a version equals itself or cannot be
// read, and of two versions, one is newer exactly when the other is older.
#include <algorithm>
#include <string>

#include "FuzzSupport.h"
#include "Nxutils_gxuwebcheck.h"
#include "TagPieces.h"

namespace {

std::string ReadTag(const std::string& path, const std::string& tag)
{
    std::string value = "stale";
    ReadTagFromFile(path, value, tag);
    return value;
}

void CheckValue(const std::string& bytes, const std::string& value, const std::string& tag)
{
    const std::string open = "<" + tag + ">";
    const std::string close = "</" + tag + ">";
    FUZZ_CHECK(value.find('\n') == std::string::npos, tag + " holds a line end");
    FUZZ_CHECK(value.size() < kTagPieceSize, tag + " is longer than a piece");
    FUZZ_CHECK(tag.empty() || value.find(close) == std::string::npos, tag + " holds its closing tag");
    if (!value.empty())
        FUZZ_CHECK(bytes.find(open + value + close) != std::string::npos,
                   tag + " is not between its tags: " + fuzzsupport::Excerpt(value));
}

VersionCheckResult Compare(const std::string& local, const std::string& remote)
{
    std::string message;
    const VersionCheckResult result = CompareVersions("Tarnwick", local, remote, message);
    FUZZ_CHECK(result == SameVersion || !message.empty(), "a result without its message");
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = fuzzsupport::InputText(data, size);
    const std::string path = fuzzsupport::ScratchPath("version.txt");
    fuzzsupport::WriteScratchFile(path, input);

    struct Reader {
        const char* tag;
        void (*read)(std::string, std::string&);
    };
    const Reader readers[] = {{"Program_Version", ReadTagProgramVersion},
                              {"WhatsNewFile", ReadTagWhatsNewFile},
                              {"Override_VersionFileRemote", ReadTagOverrideVersionFileRemote},
                              {"Override_WebPage", ReadTagOverrideWebPage}};
    for (const Reader& reader : readers) {
        const std::string value = ReadTag(path, reader.tag);
        CheckValue(input, value, reader.tag);
        std::string same = "stale";
        reader.read(path, same);
        FUZZ_CHECK(same == value, std::string(reader.tag) + ": the reader and the tag differ");
    }
    // A tag named by the file's own first bytes.
    const std::string tag = input.substr(0, std::min<std::size_t>(input.find_first_of("<>/\n"), 40));
    CheckValue(input, ReadTag(path, tag), tag);

    // The version read against itself and against the first line's text.
    const std::string version = ReadTag(path, "Program_Version");
    const std::string other = input.substr(0, std::min<std::size_t>(input.find('\n'), 200));
    if (!version.empty()) {
        const VersionCheckResult self = Compare(version, version);
        FUZZ_CHECK(self == SameVersion || self == CheckError, "a version differs from itself: " + version);
    }
    if (!version.empty() && !other.empty()) {
        const VersionCheckResult there = Compare(version, other);
        const VersionCheckResult back = Compare(other, version);
        const auto flipped = [](VersionCheckResult r) {
            return r == NewerOnWeb ? LocalNewer : r == LocalNewer ? NewerOnWeb : r;
        };
        FUZZ_CHECK(back == flipped(there), "the order of two versions depends on which is local: " +
                                               fuzzsupport::Excerpt(version) + " / " + fuzzsupport::Excerpt(other));
    }
    return 0;
}
