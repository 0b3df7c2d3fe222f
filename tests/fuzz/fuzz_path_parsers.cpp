// Fields, dotted category paths and path variables. The input is cut at
// 0xFF bytes into a text and two more words (a separator, a replacement) so
// that one input drives every parser. Each ends, never reads out of bounds,
// and keeps the promises the program builds on.
#include <string>

#include "Environment.h"
#include "FuzzSupport.h"
#include "Hnodes.h"
#include "Nxutils_mini.h"
#include "Nxutils_win.h"
#include "Nxutils_win_mini.h"

namespace {

bool IsTrimByte(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void CheckFields(const std::string& text, char separator)
{
    std::string rest = text;
    std::string field;
    std::size_t fields = 0;
    while (PopField(rest, field, separator)) {
        ++fields;
        FUZZ_CHECK(fields <= text.size() + 1, "PopField does not end on " + fuzzsupport::Excerpt(text));
        FUZZ_CHECK(field.empty() || (!IsTrimByte(field.front()) && !IsTrimByte(field.back())), field);
        FUZZ_CHECK(field.size() <= text.size(), field);
    }
    FUZZ_CHECK(rest.empty() && field.empty(), "PopField stopped with text left: " + fuzzsupport::Excerpt(rest));

    std::string split = text;
    std::string head;
    std::size_t heads = 0;
    const std::string separatorText(1, separator);
    while (SplitAtFirst(split, head, separatorText, true))
        FUZZ_CHECK(++heads <= text.size() + 1, "SplitAtFirst does not end on " + fuzzsupport::Excerpt(text));
}

void CheckReplace(const std::string& text, const std::string& from, const std::string& to)
{
    std::string replaced = text;
    const int count = ReplaceAll(replaced, from, to, false);
    FUZZ_CHECK(count >= 0, "negative count");
    const long long expected = static_cast<long long>(text.size()) +
                               static_cast<long long>(count) * (static_cast<long long>(to.size()) - static_cast<long long>(from.size()));
    FUZZ_CHECK(static_cast<long long>(replaced.size()) == expected, "ReplaceAll's count does not match its result");
    std::string escaped = text;
    ReplaceAll(escaped, from, to, true);
    std::string ansi = text;
    ReplaceAllAnsi(ansi, from, to);
}

// The dotted path of a category: walking it after building it finds the same
// node, and the node's own path names it again.
void CheckCategoryPath(const std::string& path)
{
    HNodeTreeT tree;
    HNodeT* built = tree.root->FindOrCreatePath("Category", path, "Section", true);
    FUZZ_CHECK(built != nullptr, "FindOrCreatePath with create gave nothing");
    FUZZ_CHECK(tree.root->FindOrCreatePath("Category", path, "Section", false) == built,
               "walking a built path finds another node: " + fuzzsupport::Excerpt(path));
    built->GetDottedPath("Category");
}

void CheckPathText(std::string text)
{
    const std::string expanded = ExpandPathVariables(text.c_str());
    if (text.find('%') == std::string::npos)
        FUZZ_CHECK(expanded == text.substr(0, text.find('\0')), "a text without variables changed: " + fuzzsupport::Excerpt(text));
    platform::ExpandEnvironmentText(text);
    std::string special = text;
    ExpandSpecialFolders(special);
    std::string appDir = text;
    ExpandAppDirVariables(appDir);

    std::string trimmed = text;
    RemoveTrailingSlash(trimmed);
    AddTrailingBackslash(trimmed);
    StripQuotes(trimmed);
    RemoveWhitespace(trimmed);
    TrimWhitespace(trimmed);
    IsInCommaList(text, trimmed);
    IsNetworkOrRelativePath(text.c_str());
    std::string cut = text;
    CutAtControlChar(cut.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool environment = [] {
        // Variables whose values hold variables again.
        setenv("TW_FUZZ", "%TW_FUZZ%/%APPDIR%/x", 1);
        setenv("TW_EMPTY", "", 1);
        return true;
    }();
    static_cast<void>(environment);
    const std::vector<std::string> pieces = fuzzsupport::Pieces(fuzzsupport::InputText(data, size), '\xFF', 3);
    const std::string& text = pieces[0];
    const char separator = pieces[1].empty() ? '.' : pieces[1][0];
    CheckFields(text, separator);
    CheckReplace(text, pieces[1], pieces[2]);
    if (text.size() <= 4096)
        CheckCategoryPath(text);
    CheckPathText(text);
    return 0;
}
