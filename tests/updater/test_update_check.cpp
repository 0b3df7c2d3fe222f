/*
 * Tests the program's update check against the test HTTP server: the built-in check's outcomes,
 * switches, titles and time limits, the what's-new dialog texts, the tool's argument string, the
 * program folder, the search for the updater tool and the hand-off to it. The built-in tests write
 * an update-information file into a fresh program folder that points at server paths set up in
 * SetUp, run the check with RecordingUpdatePrompts, and compare every window it shows. The tool
 * tests make small executable shell scripts under the tool's names and write the registry file
 * that IsolateHome points TARNWICK_REGISTRY_FILE at; the hand-off tests let such a script record
 * its arguments and working folder in a file. Each test reads back what the check showed, what the
 * server was asked and what the tool wrote.
 */
#include "Nxutils_gxu.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include "Nxutils_win_mini.h"
#include "TestEnvironment.h"
#include "UpdateTestSupport.h"

namespace {

namespace fs = std::filesystem;
using testenv::HttpAnswer;
using testenv::RecordingUpdatePrompts;
using testenv::ShownWindow;

// Default caption made from the program name, as DefaultUpdateTitle is checked to give further
// down.
const std::string kTitle = "Update Check for: Tarnwick";
const std::string kWebPage = "https://www.halvane.com/tarnwick/";
// Closing sentence whenever the user has to check by hand.
const std::string kManual = "You can visit the web page and check for updates manually.";
const std::string kDownload = "You can now visit the web page and download the latest update.";
// Shown instead of a closing sentence when no web page is known.
const std::string kNoPage = "Could not determine web page to check.";
// What's-new text used when the web gives none; the cases with an empty name show the name is put
// into it.
const std::string kDefaultText =
    "Please visit the Tarnwick program web page for more information and to learn about the latest features.";

// Writes the update-information file the check reads from the program folder; an empty webPage or
// versionFileRemote leaves that element out, and the local version 1.0 is what the server's files
// are compared with.
void WriteUpdateInfo(const std::string& folder, const std::string& webPage, const std::string& versionFileRemote)
{
    std::string content = "<Version>1.0</Version>\n";
    if (!webPage.empty())
        content += "<WebPage>" + webPage + "</WebPage>\n";
    if (!versionFileRemote.empty())
        content += "<VersionFileRemote>" + versionFileRemote + "</VersionFileRemote>\n";
    testenv::WriteFile(folder + "/Tarnwick.gxupdate", content);
}

// ---- built-in check -----------------------------------------------------------------

class BuiltInCheck : public testenv::NetworkTest {
protected:
    // Each test gets its own folder, so an update-information file written by one test cannot
    // reach another.
    testenv::TempDir programDir;
    RecordingUpdatePrompts prompts;

    void SetUp() override
    {
        // The base SetUp runs first; the fixture's members have already removed the proxy
        // variables and set patient limits while being built.
        NetworkTest::SetUp();
        // The same version as the local 1.0.
        server.File("/same.txt", "<Program_Version>1.0</Program_Version>\n");
        server.File("/newer/version.txt", "<Program_Version>2.0</Program_Version>\n");
        // Sections start with @version; the first case shows that the check keeps the text down to
        // the local version's section, giving "Header", "@2.0" and "new".
        server.File("/newer/whatsnew.txt", "Header\n@2.0\nnew\n@1.0\nold\n");
        server.File("/older.txt", "<Program_Version>0.5</Program_Version>\n");
        // A newer version that names no what's-new file and overrides the local web page.
        server.File("/plain/version.txt",
                    "<Program_Version>2.0</Program_Version>\n<WhatsNewFile>none</WhatsNewFile>\n"
                    "<Override_WebPage>https://new.example/page</Override_WebPage>\n");
    }
};

TEST_F(BuiltInCheck, OutcomesSwitchesAndTitles)
{
    // One run of the check with what it must show; kind, caption and text are compared only when
    // kind is not empty.
    struct Case {
        const char* what;
        const char* versionFile;  // "" for an update-information file without a version-file address
        const char* switches;
        std::string title;
        std::string name;
        const char* kind;  // "" when nothing is shown
        std::string caption;
        std::string text;
        std::string whatsNew;
    };
    const std::string missing = server.Url("/missing.txt");
    // The text of a download that got a 404, followed by the manual sentence in the cases that use
    // it.
    const std::string failed = "Could not download internet version file for Tarnwick at " + missing +
                               "\r\nThe server answered 404 Not Found.\r\n\r\n";
    const std::string older = "You have a newer version of Tarnwick (v1.0) than what's on the web (v0.5).\r\n\r\n";
    const std::string newer = "A new version of Tarnwick is available (v2.0).\r\n\r\n";
    const std::string upToDate = "Tarnwick is up to date (v1.0).\r\n\r\n Update check complete.";
    // The what's-new file cut above the local version's section, with LF turned into CRLF.
    const std::string cut = "Header\r\n@2.0\r\nnew\r\n";
    const Case cases[] = {
        // The five outcomes.
        {"same", "/same.txt", "-show", kTitle, "Tarnwick", "information", kTitle, upToDate, ""},
        {"newer", "/newer/version.txt", "-show", kTitle, "Tarnwick", "whatsnew", kTitle, newer + kDownload, cut},
        {"older", "/older.txt", "-show", kTitle, "Tarnwick", "whatsnew", kTitle, older + kManual, kDefaultText},
        {"error", "/missing.txt", "-show", kTitle, "Tarnwick", "whatsnew", kTitle, failed + kManual, kDefaultText},
        {"manual", "", "-show", kTitle, "Tarnwick", "whatsnew", kTitle, kManual, kDefaultText},
        // Switches.
        {"no web check", "/same.txt", "-nohelperweb -show", kTitle, "Tarnwick", "whatsnew", kTitle, kManual, kDefaultText},
        {"a longer word counts", "/same.txt", "-nohelperwebs", kTitle, "Tarnwick", "whatsnew", kTitle, kManual,
         kDefaultText},
        {"letter case counts", "/same.txt", "-NoHelperWeb", kTitle, "Tarnwick", "information", kTitle, upToDate, ""},
        {"same, -shownew", "/same.txt", "-shownew", kTitle, "Tarnwick", "", "", "", ""},
        {"same, -nothingexit", "/same.txt", "-nothingexit", kTitle, "Tarnwick", "", "", "", ""},
        {"older, -silenterror", "/older.txt", "-silenterror", kTitle, "Tarnwick", "", "", "", ""},
        {"error, -silenterror", "/missing.txt", "-silenterror", kTitle, "Tarnwick", "", "", "", ""},
        {"newer, -silenterror", "/newer/version.txt", "-silenterror", kTitle, "Tarnwick", "whatsnew", kTitle,
         newer + kDownload, cut},
        {"manual ignores the silencing switches", "/same.txt", "-nohelperweb -shownew -nothingexit -silenterror", kTitle,
         "Tarnwick", "whatsnew", kTitle, kManual, kDefaultText},
        // Title sentinels.
        {"same, empty title", "/same.txt", "", "", "Tarnwick", "", "", "", ""},
        {"same, title .", "/same.txt", "", ".", "Tarnwick", "", "", "", ""},
        {"error, title .", "/missing.txt", "", ".", "Tarnwick", "whatsnew", kTitle, failed + kManual, kDefaultText},
        {"error, empty title", "/missing.txt", "", "", "Tarnwick", "whatsnew", kTitle, failed + kManual, kDefaultText},
        {"manual, empty title", "", "", "", "Tarnwick", "", "", "", ""},
        {"manual, title .", "", "", ".", "Tarnwick", "whatsnew", ".", kManual, kDefaultText},
        {"own title", "/same.txt", "", "Mine", "Tarnwick", "information", "Mine", upToDate, ""},
        // Without a name.
        {"same, no name", "/same.txt", "", "Update Check", "", "information", "Update Check",
         "The program is up to date (v1.0).\r\n\r\n Update check complete.", ""},
        {"older, no name, title .", "/older.txt", "", ".", "", "whatsnew", "Update Check",
         "You have a newer version of  (v1.0) than what's on the web (v0.5).\r\n\r\n" + kManual,
         "Please visit the  program web page for more information and to learn about the latest features."},
    };
    for (const Case& c : cases) {
        // The file is rewritten for every case, so each case sees only its own version-file
        // address.
        WriteUpdateInfo(programDir.path(), kWebPage, *c.versionFile ? server.Url(c.versionFile) : "");
        // Cleared for each case, so a window from an earlier case cannot pass for this one's.
        prompts.shown.clear();
        RunBuiltInUpdateCheck(c.name, prompts, programDir.path(), c.title, c.switches);
        // An empty kind means the case expects no window at all.
        if (!*c.kind) {
            EXPECT_TRUE(prompts.shown.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(prompts.shown.size(), 1u) << c.what;
        const ShownWindow& shown = prompts.shown.front();
        EXPECT_EQ(shown.kind, c.kind) << c.what;
        EXPECT_EQ(shown.caption, c.caption) << c.what;
        EXPECT_EQ(shown.text, c.text) << c.what;
        if (shown.kind == "whatsnew") {
            // The what's-new text is compared only for what's-new windows, since the other kinds
            // carry an empty set of texts.
            EXPECT_EQ(shown.whatsNew.WhatsNewText, c.whatsNew) << c.what;
            EXPECT_EQ(shown.whatsNew.WhatsNewProgramPage, kWebPage) << c.what;
            EXPECT_EQ(shown.whatsNew.WhatsNewToolPage, "") << c.what;
            EXPECT_EQ(shown.whatsNew.WhatsNewDownloadPage, "") << c.what;
        }
    }
    // Eight cases fetch /same.txt; the ones with the no-web switch, in any accepted spelling,
    // never ask the server. Of all 23 cases the 6 that make no web request are the four with that
    // switch or an empty version-file address and the two manual title cases, leaving 17
    // transfers.
    EXPECT_EQ(server.Hits("/same.txt"), 8);
    // No download leaves a file in the cache folder, whatever the outcome.
    EXPECT_TRUE(CacheFiles().empty());
    // Every web check's downloads ran through the prompts, which let the
    // user cancel them and the program end meanwhile.
    EXPECT_EQ(prompts.transfers, 17);
}

// The downloads of one check, redirects included, end within the check's
// time limit, and a download the limit cuts short says so.
TEST_F(BuiltInCheck, TheWholeCheckEndsWithinItsTimeLimit)
{
    // Two version files, each sent over twelve seconds without a stall: each
    // fits the check's twenty seconds on its own, both together do not. The
    // other limits are minutes away.
    DownloadLimitsT limits = DownloadLimits();
    // Only the whole-check limit is shortened; the others stay minutes away, so this limit alone
    // can end the check.
    limits.checkTimeoutMs = 20000;
    SetDownloadLimits(limits);
    const auto slowly = [](const std::string& body) {
        HttpAnswer answer;
        answer.body = body;
        // body.size()/12 + 1 bytes a piece gives at most twelve pieces, one second before each;
        // e.g. a 60-byte body goes out in ten 6-byte pieces, and the +1 keeps a body under 12
        // bytes from giving empty pieces.
        answer.pieceBytes = body.size() / 12 + 1;
        answer.pieceDelayMs = 1000;
        return answer;
    };
    // Each slow file points the check on to the next address, so the check has to fetch /chain0,
    // then /chain1, then /chain2.
    server.Answer("/chain0", slowly("<Override_VersionFileRemote>" + server.Url("/chain1") +
                                    "</Override_VersionFileRemote>\n"));
    server.Answer("/chain1", slowly("<Override_VersionFileRemote>" + server.Url("/chain2") +
                                    "</Override_VersionFileRemote>\n"));
    server.File("/chain2", "<Program_Version>1.0</Program_Version>\n");
    WriteUpdateInfo(programDir.path(), kWebPage, server.Url("/chain0"));

    const auto start = std::chrono::steady_clock::now();
    RunBuiltInUpdateCheck("Tarnwick", prompts, programDir.path(), kTitle, "-show");
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // More than 19.5 seconds shows the check ran up to its limit; under 90 seconds shows that the
    // limit, and not one of the minutes-long ones, ended it.
    EXPECT_GT(seconds, 19.5);
    EXPECT_LT(seconds, 90.0);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, "whatsnew");
    // The failure names the file whose download ran out of time and, in brackets, the address the
    // check started from.
    const std::string failed = "Could not download internet version file for Tarnwick at " + server.Url("/chain1") +
                               " (originally " + server.Url("/chain0") + " before redirect)\r\n";
    const std::string& text = prompts.shown[0].text;
    EXPECT_EQ(text.substr(0, failed.size()), failed) << text;
    EXPECT_NE(text.find("timed out"), std::string::npos) << text;
    EXPECT_NE(text.find("(the whole update check may take 20 seconds).\r\n\r\n" + kManual), std::string::npos) << text;
    // /chain1 was asked once and /chain2 never, since the time ran out before /chain1 was
    // complete.
    EXPECT_EQ(server.Hits("/chain1"), 1);
    EXPECT_EQ(server.Hits("/chain2"), 0);
    EXPECT_TRUE(CacheFiles().empty());
}

// Prompts whose user cancels the check after a while.
class CancellingPrompts : public RecordingUpdatePrompts {
public:
    bool RunTransfer(TransferControlT& control, const std::function<void()>& work) override
    {
        // A second thread plays the user and cancels 300 ms after the transfer starts, while the
        // base RunTransfer is still running it.
        std::thread user([&control] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            control.Cancel();
        });
        const bool finished = RecordingUpdatePrompts::RunTransfer(control, work);
        // Joined before returning, so the thread cannot outlive control, which it holds by
        // reference.
        user.join();
        return finished;
    }
};

TEST_F(BuiltInCheck, ACancelledCheckEndsAtOnceAndShowsNothing)
{
    // Only the cancel can end it within a minute: the server is silent for
    // three, and the limits are as far away.
    HttpAnswer silent;
    // Three minutes of silence before even the status line; the server cuts it short once the
    // client has gone.
    silent.silenceMs = testenv::kNeverMs;
    server.Answer("/silent.txt", silent);
    WriteUpdateInfo(programDir.path(), kWebPage, server.Url("/silent.txt"));
    CancellingPrompts cancelling;
    const auto start = std::chrono::steady_clock::now();
    RunBuiltInUpdateCheck("Tarnwick", cancelling, programDir.path(), kTitle, "-show");
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Far less than the silence, so only the cancel can have ended the check.
    EXPECT_LT(seconds, 60.0);
    EXPECT_EQ(cancelling.transfers, 1);
    // A cancelled check shows no window at all, not even an error.
    EXPECT_TRUE(cancelling.shown.empty());
    EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(BuiltInCheck, WebPageCases)
{
    // No update-information file at all: nothing to visit, only Done.
    RunBuiltInUpdateCheck("Tarnwick", prompts, programDir.path(), kTitle, "-show");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, kNoPage);
    EXPECT_EQ(prompts.shown[0].whatsNew.WhatsNewText, kDefaultText);
    // With no page known, the program button has no address to open.
    EXPECT_EQ(WhatsNewProgramButtonAddress(prompts.shown[0].whatsNew), "");

    // A newer version but no web page anywhere.
    WriteUpdateInfo(programDir.path(), "", server.Url("/newer/version.txt"));
    RunBuiltInUpdateCheck("Tarnwick", prompts, programDir.path(), kTitle, "-show");
    ASSERT_EQ(prompts.shown.size(), 2u);
    // The version news comes first and the no-page sentence takes the place of the closing
    // sentence.
    EXPECT_EQ(prompts.shown[1].text, "A new version of Tarnwick is available (v2.0).\r\n\r\n" + kNoPage);

    // The web's page replaces the local one; without a what's-new text the
    // default sentence shows.
    WriteUpdateInfo(programDir.path(), kWebPage, server.Url("/plain/version.txt"));
    RunBuiltInUpdateCheck("Tarnwick", prompts, programDir.path(), kTitle, "-show");
    ASSERT_EQ(prompts.shown.size(), 3u);
    EXPECT_EQ(prompts.shown[2].text, "A new version of Tarnwick is available (v2.0).\r\n\r\n" + kDownload);
    // The web file names no what's-new text, so the default sentence stands in the dialog.
    EXPECT_EQ(prompts.shown[2].whatsNew.WhatsNewText, kDefaultText);
    EXPECT_EQ(prompts.shown[2].whatsNew.WhatsNewProgramPage, "https://new.example/page");
    // The overriding page from the web file is both the dialog's program page and the program
    // button's address.
    EXPECT_EQ(WhatsNewProgramButtonAddress(prompts.shown[2].whatsNew), "https://new.example/page");
}

TEST_F(BuiltInCheck, UnreadableUpdateInformationGivesTheManualDialog)
{
    // A folder and a FIFO in the file's place: read at once, never waited on.
    fs::create_directory(programDir.file("a.gxupdate"));
    // Neither entry is a regular file; the check ends with the no-page text instead of blocking on
    // the FIFO.
    ASSERT_EQ(mkfifo(programDir.file("b.gxupdate").c_str(), 0600), 0);
    RunBuiltInUpdateCheck("Tarnwick", prompts, programDir.path(), kTitle, "-show");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, kNoPage);
}

// ---- what's-new dialog texts ---------------------------------------------------------

TEST(WhatsNewTexts, ConvertLfToCrLf)
{
    // Every LF gets a CR in front, even one that already follows a CR: "a\r\nb" becomes
    // "a\r\r\nb".
    const std::pair<std::string, std::string> cases[] = {
        {"a\nb", "a\r\nb"},
        {"a\r\nb", "a\r\r\nb"},
        {"\n\n", "\r\n\r\n"},
        {"", ""},
        {"no line end", "no line end"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ConvertLfToCrLf(in), out);
}

TEST(WhatsNewTexts, PageButtonsOpenOnlyWebAddresses)
{
    struct Case {
        const char* program;
        const char* tool;
        const char* download;
        const char* programButton;
        const char* toolButton;
    };
    // Only http and https addresses reach a button; when a download page is set it takes the
    // program page's place, even when it is not a web address, as the ftp case shows.
    const Case cases[] = {
        {"", "", "", "", ""},
        {"https://p/", "", "", "https://p/", ""},
        {"https://p/", "", "https://d/", "https://d/", ""},
        {"", "", "https://d/", "", ""},  // the download page only stands in for the program page
        {"", "http://t/", "", "", "http://t/"},
        {"file:///etc/passwd", "javascript:x", "", "", ""},
        {"https://p/", "", "ftp://d/", "", ""},
    };
    for (const Case& c : cases) {
        WhatsNewTextsT texts;
        texts.WhatsNewProgramPage = c.program;
        texts.WhatsNewToolPage = c.tool;
        texts.WhatsNewDownloadPage = c.download;
        EXPECT_EQ(WhatsNewProgramButtonAddress(texts), c.programButton) << c.program << " " << c.download;
        EXPECT_EQ(WhatsNewToolButtonAddress(texts), c.toolButton) << c.tool;
    }
}

TEST(WhatsNewTexts, ShowWhatsNewDialogPassesEveryText)
{
    RecordingUpdatePrompts prompts;
    // Each of the six texts must arrive unchanged in its own field.
    ShowWhatsNewDialog(prompts, "program", "tool", "download", "title", "message", "text");
    ASSERT_EQ(prompts.shown.size(), 1u);
    const WhatsNewTextsT& texts = prompts.shown[0].whatsNew;
    EXPECT_EQ(texts.WhatsNewProgramPage, "program");
    EXPECT_EQ(texts.WhatsNewToolPage, "tool");
    EXPECT_EQ(texts.WhatsNewDownloadPage, "download");
    EXPECT_EQ(texts.WhatsNewTitle, "title");
    EXPECT_EQ(texts.WhatsNewMessage, "message");
    EXPECT_EQ(texts.WhatsNewText, "text");
}

// ---- parameters and the program folder -------------------------------------------

TEST(UpdaterParameters, StringArgumentsAndSplitting)
{
    // The folder sits inside quotes together with -scandir=, and an empty switch string adds
    // nothing, not even a trailing blank.
    EXPECT_EQ(UpdaterParameterString("/opt/tarnwick", "-show"), "-check -closexits \"-scandir=/opt/tarnwick\" -show");
    EXPECT_EQ(UpdaterParameterString("/opt/tarnwick", ""), "-check -closexits \"-scandir=/opt/tarnwick\"");

    // Blanks and tabs split; quotes group and are dropped even inside a word; a pair of quotes
    // gives one empty argument, only blanks give none; a backslash stays an ordinary character, so
    // a\b stays as it is and \"c gives \c.
    const std::pair<std::string, std::vector<std::string>> splits[] = {
        {"-a \"b c\" d", {"-a", "b c", "d"}},
        {"\"\"", {""}},
        {"  \t ", {}},
        {"a\tb", {"a", "b"}},
        {"x\"y z\"w", {"xy zw"}},
        {"a\\b \\\"c", {"a\\b", "\\c"}},
    };
    for (const auto& [text, arguments] : splits)
        EXPECT_EQ(SplitArguments(text), arguments) << text;

    // A folder with blanks is one argument, as the string says.
    const std::string blanks = "/opt/my programs/tarnwick";
    // The argument list splits the same as the parameter string, so the folder with blanks stays
    // one argument.
    EXPECT_EQ(UpdaterToolArguments(blanks, "-show"), SplitArguments(UpdaterParameterString(blanks, "-show")));
    // A folder with double quotes cannot add arguments of its own.
    const std::string quoted = "/tmp/a\" -evil \"b";
    // Built as a list, the folder with quotes stays whole inside -scandir=, quotes and all.
    EXPECT_EQ(UpdaterToolArguments(quoted, "-show"),
              (std::vector<std::string>{"-check", "-closexits", "-scandir=" + quoted, "-show"}));
}

TEST(UpdaterParameters, ProgramFolderIsAbsoluteAndResolvedAgainstTheProgram)
{
    std::string exeDir = GetExeFolder();
    // The last character of GetExeFolder's result is dropped, so the expected folders carry no
    // trailing slash.
    exeDir.pop_back();
    const std::string parent = fs::path(exeDir).parent_path().string();
    const std::pair<std::string, std::string> cases[] = {
        {"", exeDir},
        {".", exeDir},
        {"./", exeDir},
        {"..", parent},
        {"../", parent},
        {"sub/../other", exeDir + "/other"},
        {"/abs/dir/", "/abs/dir"},
        {"/abs/./dir/../other", "/abs/other"},
        {"/", "/"},
    };
    testenv::TempDir elsewhere;
    // The working folder is moved away from the program, so a relative folder resolved against the
    // working folder would fail the cases.
    testenv::ScopedWorkingFolder working(elsewhere.path());
    ASSERT_TRUE(working.ok());
    for (const auto& [in, out] : cases)
        EXPECT_EQ(UpdaterProgramFolder(in), out) << in;
    EXPECT_EQ(DefaultUpdateTitle("Tarnwick"), kTitle);
    // Without a name the default caption is plain "Update Check".
    EXPECT_EQ(DefaultUpdateTitle(""), "Update Check");
}

// ---- the tool search -------------------------------------------------------------------

class ToolSearch : public ::testing::Test {
protected:
    // Declared before the paths built from it: members are initialised in declaration order, so
    // root exists when file() is called.
    testenv::TempDir root;
    std::string program = root.file("prog");
    std::string install = root.file("install");
    std::string location = root.file("location");

    void SetUp() override
    {
        for (const std::string& folder : {program, install, location})
            fs::create_directory(folder);
    }
    // Removing the registry file keeps one test's registration from reaching the next.
    void TearDown() override { fs::remove(std::getenv("TARNWICK_REGISTRY_FILE")); }

    static void Register(const std::string& installLocation)
    {
        // The registration is an INI section whose only value is InstallLocation; the tool search
        // reads it from the file the variable names.
        testenv::WriteFile(std::getenv("TARNWICK_REGISTRY_FILE"),
                           "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\GxUpdater_is1]\n"
                           "InstallLocation=" + installLocation + "\n");
    }
    // Mode 0755 by default, so the script counts as executable unless a test asks for other
    // permissions.
    static std::string Tool(const std::string& path, fs::perms perms = fs::perms(0755))
    {
        testenv::WriteFile(path, "#!/bin/sh\nexit 0\n");
        fs::permissions(path, perms);
        return path;
    }
};

TEST_F(ToolSearch, PlacesAndNamesInOrder)
{
    // No tool anywhere gives an empty result.
    EXPECT_EQ(FindUpdaterTool(program, ""), "");

    // The program folder.
    const std::string inProgramLower = Tool(program + "/gxupdater.exe");
    EXPECT_EQ(FindUpdaterTool(program, ""), inProgramLower);

    // The registered place's first name beats the program folder's second.
    Register(install + "/");
    const std::string installed = Tool(install + "/GxUppdater.exe");
    EXPECT_EQ(FindUpdaterTool(program, ""), installed);

    // The program folder's first name beats the registered place's second.
    fs::remove(installed);
    Tool(install + "/gxupdater.exe");
    const std::string inProgram = Tool(program + "/GxUppdater.exe");
    EXPECT_EQ(FindUpdaterTool(program, ""), inProgram);

    // A tool location comes first: the file itself, or the name inside it.
    const std::string inLocation = Tool(location + "/gxupdater.exe");
    // The location folder holds only the second name, which this search does not take from it, so
    // the program folder's first name is returned.
    EXPECT_EQ(FindUpdaterTool(program, location), program + "/GxUppdater.exe");
    // Given the second name explicitly, the search finds the location's file.
    EXPECT_EQ(FindUpdaterToolIn(program, location, "gxupdater.exe"), inLocation);
    // A location that is the tool file itself is returned as given.
    EXPECT_EQ(FindUpdaterTool(program, inLocation), inLocation);
}

TEST_F(ToolSearch, OnlyRegularExecutableFilesCount)
{
    Tool(program + "/GxUppdater.exe", fs::perms(0644));
    fs::create_directory(program + "/gxupdater.exe");
    // A file that is not executable and a folder under the tool's names are both passed over,
    // leaving nothing found.
    EXPECT_EQ(FindUpdaterTool(program, ""), "");

    // A link to an executable counts.
    const std::string target = Tool(root.file("real-tool"));
    fs::create_symlink(target, install + "/gxupdater.exe");
    Register(install + "/");
    // The link's own path is returned, not the path of its target.
    EXPECT_EQ(FindUpdaterTool(program, ""), install + "/gxupdater.exe");
}

TEST_F(ToolSearch, InstallLocationIsGluedToTheName)
{
    Tool(install + "/GxUppdater.exe");
    // Registered without a trailing slash: the location and the name are joined with nothing
    // between them, so the file inside the folder is not found, while a file named "install" plus
    // the name beside it is.
    Register(install);
    EXPECT_EQ(FindUpdaterTool(program, ""), "");
    const std::string glued = Tool(install + "GxUppdater.exe");
    EXPECT_EQ(FindUpdaterTool(program, ""), glued);
}

// ---- the hand-off ------------------------------------------------------------------

class HandOff : public ToolSearch {
protected:
    RecordingUpdatePrompts prompts;
    // Appears only when the tool ran; the tests wait for it or check that it is missing.
    std::string record = root.file("started.txt");

    // A tool that writes its arguments and its working folder to record.
    void WriteRecordingTool(const std::string& path)
    {
        // The script writes to record.tmp and renames it at the end, so WaitForPath sees record
        // only once it is complete.
        testenv::WriteFile(path, "#!/bin/sh\n"
                                 "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record + ".tmp'\n"
                                 "pwd -P >> '" + record + ".tmp'\n"
                                 "mv '" + record + ".tmp' '" + record + "'\n");
        fs::permissions(path, fs::perms(0755));
    }
};

TEST_F(HandOff, StartsTheToolWithItsArgumentsInTheProgramFolder)
{
    const std::string folder = root.file("my programs");
    fs::create_directory(folder);
    WriteRecordingTool(folder + "/GxUppdater.exe");

    // true means the tool was started; the arguments after the folder are the tool location, the
    // switches, the title and whether to force the built-in check.
    EXPECT_TRUE(CheckForUpdates("Tarnwick", prompts, folder + "/", "", "-show", "a", false));
    ASSERT_TRUE(testenv::WaitForPath(record));
    const std::string real = fs::canonical(folder).string();
    // pwd -P prints the physical folder, hence the comparison with canonical(folder), while
    // -scandir keeps the folder as given, without its trailing slash.
    EXPECT_EQ(testenv::ReadFile(record), "-check\n-closexits\n-scandir=" + folder + "\n-show\n" + real + "\n");
    EXPECT_TRUE(prompts.shown.empty());
    // The tool is not this program's child: nothing is left to reap.
    errno = 0;
    // waitpid with -1 and WNOHANG fails with ECHILD only when this process has no child at all.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(HandOff, NoToolRunsTheBuiltInCheckWithTheParameterString)
{
    // The switch string holds the program folder: a folder named like a
    // switch switches it on.
    const std::string folder = root.file("x-nohelperweb");
    fs::create_directory(folder);
    // The address in the file is never fetched: the switch the folder name carries turns the web
    // check off.
    WriteUpdateInfo(folder, kWebPage, "http://127.0.0.1:9/never-fetched.txt");
    // false means no tool was started and the built-in check ran.
    EXPECT_FALSE(CheckForUpdates("Tarnwick", prompts, folder + "/", "", "-show", "a", false));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, "whatsnew");
    EXPECT_EQ(prompts.shown[0].caption, kTitle);
    EXPECT_EQ(prompts.shown[0].text, kManual);

    // Forced to the built-in check, a found tool is not started.
    WriteRecordingTool(folder + "/GxUppdater.exe");
    prompts.shown.clear();
    // The last argument forces the built-in check even though a tool sits in the folder.
    EXPECT_FALSE(CheckForUpdates("Tarnwick", prompts, folder, "", "-show", "Own title", true));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].caption, "Own title");
    // Gives a wrongly started tool time to write its record before checking that there is none.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(testenv::PathExists(record));
}

TEST_F(HandOff, AToolThatCannotStartIsReportedAndTheBuiltInCheckRuns)
{
    const std::string tool = program + "/GxUppdater.exe";
    // The interpreter line names a program that does not exist, so starting the script fails with
    // ENOENT, shown as "No such file or directory".
    testenv::WriteFile(tool, "#!/nonexistent/interpreter\n");
    fs::permissions(tool, fs::perms(0755));

    EXPECT_FALSE(CheckForUpdates("Tarnwick", prompts, program, "", "-show", "a", false));
    // The warning comes first, then the built-in check's window, which has no update-information
    // file and so shows the no-page text.
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[0].kind, "warning");
    EXPECT_EQ(prompts.shown[0].caption, kTitle);
    EXPECT_EQ(prompts.shown[0].text, "The update tool could not be started:\r\n" + tool +
                                         "\r\n(No such file or directory)\r\n\r\nThe built-in update check runs instead.");
    EXPECT_EQ(prompts.shown[1].kind, "whatsnew");
    EXPECT_EQ(prompts.shown[1].text, kNoPage);
}

// ---- the file beside the program -----------------------------------------------------

TEST(UpdateInformationFile, BesideTheProgramWithItsVersion)
{
    std::string webPage, version, remote;
    // Reads the update-information file beside the built program; its version must equal the
    // version this test is built with.
    ASSERT_TRUE(ReadUpdateInfo(TARNWICK_BIN_DIR, webPage, version, remote));
    EXPECT_EQ(version, TARNWICK_VERSION);
    EXPECT_TRUE(IsSecureWebAddress(webPage)) << webPage;
    // Both addresses in the shipped file must pass IsSecureWebAddress.
    EXPECT_TRUE(IsSecureWebAddress(remote)) << remote;
    // No file with the extra .in ending may be left beside the program.
    EXPECT_FALSE(testenv::PathExists(std::string(TARNWICK_BIN_DIR) + "/Tarnwick.gxupdate.in"));
}

}  // namespace
