/*
 * Tests for IniFile, an ordered store of key/value pairs grouped into sections. Set, Get, Remove
 * and the section calls change it in memory. ToText and FromText turn it into INI text and back,
 * and Save and Load move that text to and from disk. Values go through EncodeValue when written
 * and DecodeValue when read, so any byte string must survive a round trip. Tests that touch the
 * disk work in a testenv::TempDir, so each starts from an empty folder and can check that no
 * temporary files are left in it.
 */
#include "IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include <sys/stat.h>

#include "TestEnvironment.h"

namespace {

using Lines = std::vector<std::string>;

// Sections and keys keep the order of their first Set, not name order. ToText writes each section
// as a header line followed by key=value lines, with one blank line between sections.
TEST(IniFile, KeepsSectionAndKeyOrderAsSet)
{
    IniFile ini;
    ini.Set("Zeta", "b", "1");
    ini.Set("Alpha", "z", "2");
    ini.Set("Zeta", "a", "3");
    ini.Set("Zeta", "b", "4");  // an existing key keeps its place
    EXPECT_EQ(ini.Sections(), (Lines{"Zeta", "Alpha"}));
    EXPECT_EQ(ini.Keys("Zeta"), (Lines{"b", "a"}));
    EXPECT_EQ(ini.Get("Zeta", "b"), "4");
    EXPECT_EQ(ini.ToText(), "[Zeta]\nb=4\na=3\n\n[Alpha]\nz=2\n");
}

TEST(IniFile, GetRemoveAndSections)
{
    IniFile ini;
    ini.Set("S", "k", "v");
    ini.Set("S", "other", "w");
    ini.Set("T", "k", "x");
    EXPECT_TRUE(ini.HasKey("S", "k"));
    EXPECT_FALSE(ini.HasKey("S", "K"));  // names compare exactly
    EXPECT_FALSE(ini.HasKey("s", "k"));
    // Get with a fallback returns the fallback both for a missing key and for a missing section.
    EXPECT_EQ(ini.Get("S", "missing", "fallback"), "fallback");
    EXPECT_EQ(ini.Get("Nope", "k", "fallback"), "fallback");

    EXPECT_TRUE(ini.Remove("S", "k"));
    EXPECT_FALSE(ini.Remove("S", "k"));
    EXPECT_EQ(ini.Keys("S"), (Lines{"other"}));

    ini.ClearSection("S");  // emptied in place
    EXPECT_TRUE(ini.HasSection("S"));
    EXPECT_EQ(ini.Sections(), (Lines{"S", "T"}));
    EXPECT_TRUE(ini.Keys("S").empty());
    ini.ClearSection("New");  // appended, empty
    EXPECT_EQ(ini.Sections(), (Lines{"S", "T", "New"}));
    // An empty section still gets its header line. The blank separator line only goes between
    // sections, so the text ends right after the last section's lines.
    EXPECT_EQ(ini.ToText(), "[S]\n\n[T]\nk=x\n\n[New]\n");

    // EraseSection removes the section and its place in the order, unlike ClearSection, which
    // keeps both. Clear then drops every section.
    ini.EraseSection("T");
    EXPECT_EQ(ini.Sections(), (Lines{"S", "New"}));
    ini.Clear();
    EXPECT_TRUE(ini.Sections().empty());
}

// Every value, whatever bytes it holds, must come back from the file unchanged.
TEST(IniFile, ValuesRoundTripThroughTheFile)
{
    // Each value is a case an encoder could get wrong: empty, blanks at either end, quotes, a
    // trailing backslash, line breaks, INI syntax characters, a NUL byte, control bytes, non-ASCII
    // bytes and a literal backslash-x sequence. The NUL case needs the explicit length 8 because a
    // plain C string would stop at the NUL.
    const Lines values = {
        "",
        "plain",
        "/home/user/My Documents/diary log.logxml",
        "C:\\Users\\me\\log.logxml",
        " leading blank",
        "trailing blank ",
        "\ttab first",
        "\"quoted\"",
        "\"",
        "\"half",
        "ends with backslash\\",
        "line1\r\nline2\n",
        "a=b=c",
        "; not a comment",
        "# not a comment either",
        "[not a section]",
        std::string("nul\0byte", 8),
        "\x01\x1f\x7f",
        "\xC3\xBC" "ber caf\xC3\xA9",
        "\xE9t\xE9 latin-1",
        "\\x41 is not an escape here",
    };
    testenv::TempDir dir;
    IniFile out;
    // Keys are v0, v1 and so on, so the index in a failure message points straight at the value
    // that broke.
    for (std::size_t i = 0; i < values.size(); ++i)
        out.Set("Values", "v" + std::to_string(i), values[i]);
    ASSERT_TRUE(out.Save(dir.file("values.ini")));

    IniFile in;
    ASSERT_TRUE(in.Load(dir.file("values.ini")));
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(in.Get("Values", "v" + std::to_string(i)), values[i]) << "value " << i;
    // Comparing the ToText of both objects also checks that loading keeps the key order and that
    // encoding the loaded values again gives the same text.
    EXPECT_EQ(in.ToText(), out.ToText());
}

TEST(IniFile, PlainValuesAreWrittenAsTheyAre)
{
    struct Case {
        std::string value;
        std::string written;
    };
    // Each case is checked in both directions. Here a value with no edge blanks, line breaks,
    // leading quote or control bytes is written bare, even when it holds backslashes or inner
    // quotes. The others are wrapped in quotes with escapes such as \r, \n, \t, \" and \x01.
    const Case cases[] = {
        {"/home/u/log.logxml", "/home/u/log.logxml"},
        {"C:\\dir\\file", "C:\\dir\\file"},
        {"mid \"quote\"", "mid \"quote\""},
        {" x ", "\" x \""},
        {"a\r\nb", "\"a\\r\\nb\""},
        {"\"q\"", "\"\\\"q\\\"\""},
        {"tab\there", "\"tab\\there\""},
        {std::string("\x01", 1), "\"\\x01\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IniFile::EncodeValue(c.value), c.written) << c.value;
        EXPECT_EQ(IniFile::DecodeValue(c.written), c.value) << c.written;
    }
    // A quoted value written by hand keeps backslashes that are no escape.
    EXPECT_EQ(IniFile::DecodeValue("\"C:\\folder\\data\""), "C:\\folder\\data");
    // A backslash-x followed by too few hex digits is kept as written, not read as an escape.
    EXPECT_EQ(IniFile::DecodeValue("\"bad \\x4 hex\""), "bad \\x4 hex");
}

TEST(IniFile, ReadsWhatOtherEditorsWrite)
{
    IniFile ini;
    // Lines before the first header, comment lines, lines without '=' and lines with an empty key
    // are all dropped. Names and values lose their surrounding blanks, and CRLF and LF line ends
    // are both accepted, as is a last line with no line end.
    ini.FromText(
        "\xEF\xBB\xBF"
        "orphan=before any section\r\n"
        "; comment\r\n"
        "# another\r\n"
        "  [First]  \r\n"
        "  key one  =  value one  \r\n"
        "no equals sign here\r\n"
        "=no key\r\n"
        "empty=\r\n"
        "[Second]\n"
        "k=1\n"
        "[broken\n"
        "k=2\n"
        "[First]\n"
        "key one=again\n"
        "late=3");
    // "[broken" has no closing bracket, so it is no header. A repeated [First] reopens the section
    // instead of adding a second one.
    EXPECT_EQ(ini.Sections(), (Lines{"First", "Second"}));
    // late is appended after empty, while "key one" keeps its first position even though a later
    // line replaces its value.
    EXPECT_EQ(ini.Keys("First"), (Lines{"key one", "empty", "late"}));
    EXPECT_EQ(ini.Get("First", "key one"), "again");  // the last one wins
    EXPECT_EQ(ini.Get("First", "empty", "x"), "");
    EXPECT_EQ(ini.Get("First", "late"), "3");
    // A line that only looks like a header changes nothing.
    EXPECT_EQ(ini.Get("Second", "k"), "2");
}

TEST(IniFile, LinesRoundTripExactly)
{
    // The lists cover what a single joined value could confuse: no lines versus one empty line, an
    // empty line at either end, blanks inside a line, and carriage returns at the end of or inside
    // a line.
    const std::vector<Lines> lists = {
        {},
        {""},
        {"a"},
        {"a", ""},
        {"", "b"},
        {"one file.itemxml", " padded ", "\xC3\xA4rger.itemxml"},
        {"ends in CR\r", "\r", "two\r\r", "CR\rinside"},
    };
    testenv::TempDir dir;
    for (const auto& lines : lists) {
        IniFile out;
        out.SetLines("S", "Lines", lines);
        ASSERT_TRUE(out.Save(dir.file("lines.ini")));
        IniFile in;
        ASSERT_TRUE(in.Load(dir.file("lines.ini")));
        // Sending ToText into the failure message shows how the list was encoded when a case
        // fails.
        EXPECT_EQ(in.GetLines("S", "Lines"), lines) << out.ToText();
    }
}

TEST(IniFile, LinesAcceptCrLfAndAMissingLastLineEnd)
{
    IniFile ini;
    ini.Set("S", "crlf", "a\r\nb\r\n");
    ini.Set("S", "open", "a\nb");
    // When the value is read as lines, a CRLF pair counts as one line end and a final line end
    // adds no empty line. A missing key gives an empty list.
    EXPECT_EQ(ini.GetLines("S", "crlf"), (Lines{"a", "b"}));
    EXPECT_EQ(ini.GetLines("S", "open"), (Lines{"a", "b"}));
    EXPECT_TRUE(ini.GetLines("S", "missing").empty());
}

TEST(IniFile, LoadOfMissingOrUnreadableFileGivesNothing)
{
    testenv::TempDir dir;
    IniFile ini;
    ini.Set("Old", "k", "v");
    // A failed Load also empties the object, so the Old section set before does not survive.
    EXPECT_FALSE(ini.Load(dir.file("missing.ini")));
    EXPECT_TRUE(ini.Sections().empty());
    EXPECT_FALSE(ini.Load(dir.path()));  // a folder

    testenv::WriteFile(dir.file("empty.ini"), "");
    // An empty file counts as a successful load of nothing.
    EXPECT_TRUE(ini.Load(dir.file("empty.ini")));
    EXPECT_TRUE(ini.Sections().empty());

    // A FIFO in the file's place, with no writer: the load fails at once.
    ASSERT_EQ(mkfifo(dir.file("fifo.ini").c_str(), 0600), 0);
    testenv::FailIfStuck guard(20);
    // The section is set again so the next check shows that this failed load clears the object
    // too.
    ini.Set("Old", "k", "v");
    EXPECT_FALSE(ini.Load(dir.file("fifo.ini")));
    EXPECT_TRUE(ini.Sections().empty());
}

TEST(IniFile, GarbageNeverBreaksReading)
{
    // Seed 7 gives the same 200 rounds of garbage on every run, so any failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    const char* pieces[] = {"[", "]", "=", "\"", "\\", "\n", "\r\n", "\\x", "key", "[S]\n", " "};
    for (int round = 0; round < 200; ++round) {
        std::string text;
        for (int i = 0; i < 200; ++i) {
            // Draws from 0 to 99 out of 0 to 255, about 39%, add one of the syntax pieces. The
            // rest add a single random byte.
            if (byte(random) < 100)
                text += pieces[byte(random) % std::size(pieces)];
            else
                text += static_cast<char>(byte(random));
        }
        IniFile ini;
        ini.FromText(text);
        // Whatever was read is written so that it reads back the same.
        IniFile again;
        again.FromText(ini.ToText());
        // Only the second pass has to be stable. The first parse may drop or change parts of the
        // garbage, but the text it produces must read back to the same text.
        EXPECT_EQ(again.ToText(), ini.ToText());
    }
}

TEST(IniFile, SaveReplacesTheFileWhole)
{
    testenv::TempDir dir;
    const std::string path = dir.file("settings.ini");
    // The old file is far longer than the new text, so old bytes left past the new end would show
    // up in the comparison.
    testenv::WriteFile(path, "[Old]\nlong=" + std::string(1000, 'x') + "\n");
    IniFile ini;
    ini.Set("New", "k", "v");
    ASSERT_TRUE(ini.Save(path));
    EXPECT_EQ(testenv::ReadFile(path), "[New]\nk=v\n");
    // Whatever Save writes while it works, no temporary file may remain in the folder afterwards.
    EXPECT_TRUE(testenv::TemporaryFilesIn(dir.path()).empty());
}

// A settings file kept elsewhere through a symbolic link stays a link: the
// file it names is written, with its permission bits.
TEST(IniFile, SaveWritesTheTargetOfALinkAndKeepsTheMode)
{
    namespace fs = std::filesystem;
    testenv::TempDir dir;
    const std::string target = dir.file("elsewhere/real.ini");
    const std::string link = dir.file("config/Tarnwick.ini");
    testenv::WriteFile(target, "[Old]\nk=1\n");
    // Writing .keep creates the config folder, so the link can be made inside it.
    testenv::WriteFile(dir.file("config/.keep"), "");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    // The link target is relative and is resolved from the config folder.
    fs::create_symlink("../elsewhere/real.ini", link);

    IniFile ini;
    ini.Set("New", "k", "2");
    // error starts out non-empty to show that a successful Save clears it.
    std::string error = "stale";
    ASSERT_TRUE(ini.Save(link, &error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(testenv::ReadFile(target), "[New]\nk=2\n");
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // Only the permission bits are compared, read from the link's target after the save.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(testenv::TemporaryFilesIn(dir.file("elsewhere")).empty());
    EXPECT_TRUE(testenv::TemporaryFilesIn(dir.file("config")).empty());
}

TEST(IniFile, SaveReportsFailure)
{
    testenv::TempDir dir;
    testenv::WriteFile(dir.file("plain-file"), "x");
    IniFile ini;
    ini.Set("S", "k", "v");
    // Under a regular file nothing can be made, not even by root; the
    // failure says why.
    const std::string under = dir.file("plain-file") + "/settings.ini";
    std::string error;
    EXPECT_FALSE(ini.Save(under, &error));
    // The message names the path, then the failed step, then the system's error text in
    // parentheses.
    EXPECT_EQ(error, "Could not save '" + under + "': its folder cannot be reached (Not a directory).");
    // An empty path fails as well, here with the error pointer left out.
    EXPECT_FALSE(ini.Save(""));

    // A folder in the file's place cannot be replaced; the folder stays.
    ASSERT_TRUE(testenv::PathExists(dir.path()));
    const std::string folder = dir.file("a-folder");
    testenv::WriteFile(folder + "/inside", "keep");
    // Saving onto a folder fails, and the file inside the folder keeps its content.
    EXPECT_FALSE(ini.Save(folder));
    EXPECT_EQ(testenv::ReadFile(folder + "/inside"), "keep");
    EXPECT_TRUE(testenv::TemporaryFilesIn(dir.path()).empty());
}

}  // namespace
