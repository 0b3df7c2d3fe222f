/*
 * Tests the web side of the update check: version comparison, reading tags from a downloaded
 * version file, cutting the what's-new text, building and vetting addresses, and downloading into
 * a private cache folder. Download tests run against testenv's local HTTP server through the
 * NetworkTest fixture, whose answers can be delayed, cut short or redirected. Each download test
 * checks the failure reason and that CacheFiles() is empty afterwards. DownloadVersionFile follows
 * Override_VersionFileRemote tags from file to file, and LoadDownloadedFile and
 * DownloadWhatsNewText follow them too. WebCheckVersion ties the steps together, and the WebCheck
 * fixture checks which of its outputs each outcome writes.
 */
#include "Nxutils_gxuwebcheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>

#include "TestEnvironment.h"
#include "UpdateTestSupport.h"
#include "WebDownload.h"

namespace {

using testenv::HttpAnswer;
using testenv::NetworkTest;

// Builds one tagged line. For example, Tag("Program_Version", "2.0") gives
// "<Program_Version>2.0</Program_Version>" plus a line end, the form the readers here look for.
std::string Tag(const std::string& name, const std::string& value)
{
    return "<" + name + ">" + value + "</" + name + ">\n";
}

// A minimal version file: a first line without tags, then the version pair on the second line, so
// readers must look past lines with no pair.
std::string VersionFile(const std::string& version)
{
    return "Tarnwick version file\n" + Tag("Program_Version", version);
}

// A file holding only the override pair, which the downloads treat as a pointer to the address to
// fetch instead.
std::string RedirectFile(const std::string& target)
{
    return Tag("Override_VersionFileRemote", target);
}

// ---- versions -------------------------------------------------------------------

TEST(CompareVersions, Table)
{
    // One comparison row; the message starts as "(unchanged)" so rows expecting SameVersion show
    // the message is not touched.
    struct Case {
        const char* local;
        const char* remote;
        VersionCheckResult result;
        const char* message;  // "(unchanged)" when the message is left alone
    };
    // Parts are split at dots and compared as whole numbers, part by part. Missing or empty parts
    // count as zero, so "1.2" equals "1.2.0" and "1..1" reads as 1.0.1. Blanks around a part, a
    // sign and leading zeros are allowed, and text after a part's digits is ignored, so "1.2a"
    // equals "1.2". A part with no digits, such as "beta", "v1" or "-", is a wrong format, and an
    // empty local version has its own message.
    const Case cases[] = {
        {"1.2", "1.2.0", SameVersion, "(unchanged)"},
        {"1.2.0", "1.2", SameVersion, "(unchanged)"},
        {"1.9", "1.10", NewerOnWeb, "A new version of Tarnwick is available (v1.10)."},
        {"1.2", "1.2a", SameVersion, "(unchanged)"},
        {"1.2", "1 . 3", NewerOnWeb, "A new version of Tarnwick is available (v1 . 3)."},
        {" 1.2 ", "1.2", SameVersion, "(unchanged)"},
        {"2.0", "1.9", LocalNewer, "You have a newer version of Tarnwick (v2.0) than what's on the web (v1.9)."},
        {"1.0", "1..1", NewerOnWeb, "A new version of Tarnwick is available (v1..1)."},
        {"1.0", "1.0.0.0.1", NewerOnWeb, "A new version of Tarnwick is available (v1.0.0.0.1)."},
        {"1.0", "+1.1", NewerOnWeb, "A new version of Tarnwick is available (v+1.1)."},
        {"1.0", "1.0.-1", LocalNewer, "You have a newer version of Tarnwick (v1.0) than what's on the web (v1.0.-1)."},
        {"1.2", "1.2 beta", SameVersion, "(unchanged)"},
        {"", "1.0", CheckError, "Local version information for Tarnwick not found."},
        {"1.0", "1.0.beta", CheckError, "Version information for Tarnwick in wrong format."},
        {"beta", "1.0", CheckError, "Version information for Tarnwick in wrong format."},
        {"1.2", "v1.3", CheckError, "Version information for Tarnwick in wrong format."},
        {"1.2", "1.-", CheckError, "Version information for Tarnwick in wrong format."},
        // The first differing part decides, before a later unreadable one.
        {"1.2", "1.3.x", NewerOnWeb, "A new version of Tarnwick is available (v1.3.x)."},
        // Parts compare by their value, however long, and never wrap around.
        {"1.0", "1.4294967296", NewerOnWeb, "A new version of Tarnwick is available (v1.4294967296)."},
        {"1.4294967297", "1.1", LocalNewer,
         "You have a newer version of Tarnwick (v1.4294967297) than what's on the web (v1.1)."},
        {"1.2147483648", "1.2147483647", LocalNewer,
         "You have a newer version of Tarnwick (v1.2147483648) than what's on the web (v1.2147483647)."},
        {"2.99999999999999999999", "2.100000000000000000000", NewerOnWeb,
         "A new version of Tarnwick is available (v2.100000000000000000000)."},
        {"1.-99999999999999999999", "1.-99999999999999999998", NewerOnWeb,
         "A new version of Tarnwick is available (v1.-99999999999999999998)."},
        {"1.007", "1.7", SameVersion, "(unchanged)"},
        {"1.00000000000000000000000", "1", SameVersion, "(unchanged)"},
        {"1.-0", "1.+0", SameVersion, "(unchanged)"},
    };
    // In the long rows, 99999999999999999999 has 20 digits and 100000000000000000000 has 21,
    // neither fitting a 64-bit integer, yet the web part is larger. With a minus sign the order
    // flips, so -99999999999999999998 is the larger.
    for (const Case& c : cases) {
        // Reset for each row, since a row that writes the message would otherwise leak into the
        // next.
        std::string message = "(unchanged)";
        EXPECT_EQ(CompareVersions("Tarnwick", c.local, c.remote, message), c.result) << c.local << " / " << c.remote;
        EXPECT_EQ(message, c.message) << c.local << " / " << c.remote;
    }
}

// ---- tags of the version file ---------------------------------------------------

TEST(ReadTagFromFile, LineRules)
{
    // Rows for ReadTagFromFile: the file content and the Program_Version value expected.
    struct Case {
        const char* what;
        std::string content;
        std::string value;
    };
    const std::string open = "<Program_Version>";
    const std::string close = "</Program_Version>";
    // Unlike ParseUpdateInfoFile, the first line holding a whole pair wins, even with an empty
    // value, so the "empty value" row never reaches the "2". A line whose closing tag comes first
    // is skipped and the search goes on. The 1015-byte filler puts the 17-byte opening tag across
    // the 1023-byte piece boundary, so that pair is missed; 1023 filler bytes put it wholly in the
    // next piece.
    const Case cases[] = {
        {"plain", Tag("Program_Version", "2.1.0"), "2.1.0"},
        {"the first line wins", Tag("Program_Version", "1") + Tag("Program_Version", "2"), "1"},
        {"closing tag before the opening tag does not count",
         close + open + "2.0" + close + "\n" + Tag("Program_Version", "3.0"), "3.0"},
        {"last line without a line end", "x\n" + open + "4" + close, "4"},
        {"blanks kept", Tag("Program_Version", " 2.0 "), " 2.0 "},
        {"CR LF lines", "a\r\n" + open + "5" + close + "\r\n", "5"},
        {"text around and other tags", "<x>" + open + "6" + close + "<WhatsNewFile>w</WhatsNewFile>\n", "6"},
        {"case-sensitive", "<program_version>1</program_version>\n", ""},
        {"pair across two lines", open + "1\n" + close + "\n", ""},
        {"pair split at the piece boundary", std::string(1015, 'f') + open + "7" + close + "\n", ""},
        {"pair wholly in a long line's second piece", std::string(1023, 'f') + open + "8" + close + "\n", "8"},
        {"split pair, then a whole one", std::string(1015, 'f') + open + "7" + close + "\n" + open + "9" + close, "9"},
        {"empty value", open + close + "\n" + open + "2" + close + "\n", ""},
        {"binary lines before", std::string("\x01\xff\0\x7f\n", 5) + open + "10" + close + "\n", "10"},
        {"empty file", "", ""},
    };
    testenv::TempDir dir;
    const std::string path = dir.file("version.txt");
    for (const Case& c : cases) {
        testenv::WriteFile(path, c.content);
        // Starts as "old" so the rows expecting "" show that a missing tag clears the value.
        std::string value = "old";
        ReadTagFromFile(path, value, "Program_Version");
        EXPECT_EQ(value, c.value) << c.what;
    }
}

TEST(ReadTagFromFile, TheFourReadersAndFilesThatCannotBeRead)
{
    testenv::TempDir dir;
    const std::string path = dir.file("version.txt");
    testenv::WriteFile(path, Tag("Program_Version", "1") + Tag("WhatsNewFile", "w.txt") +
                                 Tag("Override_VersionFileRemote", "http://r/") + Tag("Override_WebPage", "http://p/"));
    std::string value;
    // Each named reader looks for its own tag, so one file holding all four pairs gives four
    // different values.
    ReadTagProgramVersion(path, value);
    EXPECT_EQ(value, "1");
    ReadTagWhatsNewFile(path, value);
    EXPECT_EQ(value, "w.txt");
    ReadTagOverrideVersionFileRemote(path, value);
    EXPECT_EQ(value, "http://r/");
    ReadTagOverrideWebPage(path, value);
    EXPECT_EQ(value, "http://p/");

    // A missing file, a folder and a FIFO give an empty value at once.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    // The empty path joins the missing file, the folder and the FIFO; each must give an empty
    // value.
    for (const std::string& unreadable : {dir.file("missing"), dir.path(), dir.file("fifo"), std::string()}) {
        value = "old";
        ReadTagProgramVersion(unreadable, value);
        EXPECT_EQ(value, "") << unreadable;
    }
}

// ---- what's-new text ------------------------------------------------------------

TEST(CutWhatsNewText, Table)
{
    // Rows for CutWhatsNewText: the full text, the installed and web versions, and the cut
    // expected.
    struct Case {
        const char* what;
        std::string full;
        const char* local;
        const char* remote;
        std::string cut;
    };
    // Markers are lines starting with "@" or "@v" and a version. When the web marker comes first,
    // the text is newest first and the cut runs from the start up to the installed marker, header
    // included. When the installed marker comes first, the cut starts at the next marker and runs
    // to the end.
    const std::string newestFirst = "Header\n@2.0\nnew\n@1.5\nmid\n@1.0\nold\n";
    const std::string oldestFirst = "Header\n@1.0\nold\n@1.5\nmid\n@2.0\nnew\n";
    // A bare CR also ends a line, and "@V" is not "@v". "@2.0" in mid-line is no marker, so with
    // no web marker the full text is kept. "@1.50" also begins with "@1.5", so both versions find
    // the same first line and the cut is empty.
    const Case cases[] = {
        {"newest first", newestFirst, "1.5", "2.0", "Header\n@2.0\nnew\n"},
        {"oldest first", oldestFirst, "1.0", "2.0", "@1.5\nmid\n@2.0\nnew\n"},
        {"oldest first, CR line ends", "@1.0 old\r@1.5 mid\r@2.0 new", "1.0", "2.0", "@1.5 mid\r@2.0 new"},
        {"oldest first, CR LF line ends", "@1.0\r\nold\r\n@2.0\r\nnew\r\n", "1.0", "2.0", "@2.0\r\nnew\r\n"},
        {"installed marker is the last marker line", "@1.0\nold\n@1.5 (see also @2.0)\n", "1.5", "2.0",
         "@1.0\nold\n@1.5 (see also @2.0)\n"},
        {"@v markers", "@v2.0\nnew\n@v1.5\nold\n", "1.5", "2.0", "@v2.0\nnew\n"},
        {"capital V makes no marker", "@V2.0\nnew\n@V1.5\nold\n", "1.5", "2.0", "@V2.0\nnew\n@V1.5\nold\n"},
        {"no marker for the installed version", newestFirst, "0.9", "2.0", newestFirst},
        {"no marker for the web version", newestFirst, "1.5", "3.0", newestFirst},
        {"both markers at one place", "@1.50\nx\n@1.5\ny\n", "1.5", "1.50", ""},
        {"empty text", "", "1.0", "2.0", ""},
    };
    // The cut starts as "old" so the empty-text row shows it is overwritten with "".
    for (const Case& c : cases) {
        std::string cut = "old";
        CutWhatsNewText(c.full, c.local, c.remote, cut);
        EXPECT_EQ(cut, c.cut) << c.what;
    }
}

TEST(WhatsNewAddress, Table)
{
    // Rows for WhatsNewAddress: the version file's address, the WhatsNewFile tag and the address
    // expected.
    struct Case {
        const char* versionFile;
        const char* whatsNewFile;
        const char* address;
    };
    const Case cases[] = {
        {"https://h.example/dir/version.txt", "", "https://h.example/dir/whatsnew.txt"},
        {"https://h.example/dir/version.txt", "none", ""},
        {"https://h.example/dir/version.txt", "None", "https://h.example/dir/None"},
        {"https://h.example/dir/version.txt", "notes/changes.txt", "https://h.example/dir/notes/changes.txt"},
        {"https://h.example/dir/version.txt", "https://other.example/w.txt", "https://other.example/w.txt"},
        {"https://h.example/version.txt", "", "https://h.example/whatsnew.txt"},
        // An address without a path keeps its host.
        {"https://h.example", "", "https://h.example/whatsnew.txt"},
        {"https://h.example/", "", "https://h.example/whatsnew.txt"},
        {"http://h", "w.txt", "http://h/w.txt"},
        {"http://127.0.0.1:8080/v.txt", "", "http://127.0.0.1:8080/whatsnew.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WhatsNewAddress(c.versionFile, c.whatsNewFile), c.address) << c.versionFile << " + " << c.whatsNewFile;
}

TEST(WebAddresses, OnlyAbsoluteHttpAndHttps)
{
    // The scheme matches in any case and needs a host after "//".
    for (const char* good : {"http://h", "https://h.example/p?q=1", "HTTPS://H/", "http://127.0.0.1:80/x"})
        EXPECT_TRUE(IsWebAddress(good)) << good;
    // Other schemes, relative forms, a missing host, and a blank or line end anywhere all make the
    // address invalid.
    for (const char* bad : {"", "h.example", "/page", "file:///etc/passwd", "ftp://h/x", "javascript:alert(1)",
                            "http://", "http:///x", "https://h/a b", "http://h/\n", "mailto:x@h", "://h"})
        EXPECT_FALSE(IsWebAddress(bad)) << bad;
    // IsSecureWebAddress looks for the https scheme, again in any case.
    EXPECT_TRUE(IsSecureWebAddress("https://h"));
    EXPECT_TRUE(IsSecureWebAddress("HTTPS://h"));
    EXPECT_FALSE(IsSecureWebAddress("http://h"));
}

// ---- downloads ------------------------------------------------------------------

TEST(DownloadCacheFolder, PrivateFolderOfThisUser)
{
    testenv::ScopedEnv env;
    testenv::TempDir dir;
    // The program's subfolder is made under this cache base with mode 0700; the mask 07777 keeps
    // only the permission bits.
    env.Set("XDG_CACHE_HOME", dir.file("cache"));
    const std::string folder = DownloadCacheFolder();
    EXPECT_EQ(folder, dir.file("cache") + "/Tarnwick");
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // An existing folder that others could enter is made private.
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    // Called again on a folder loosened to 0755, it returns the same path and tightens the folder
    // back to 0700.
    EXPECT_EQ(DownloadCacheFolder(), folder);
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // A link or a file in its place is not used.
    std::filesystem::create_directory(dir.file("elsewhere"));
    env.Set("XDG_CACHE_HOME", dir.file("linked"));
    std::filesystem::create_directory(dir.file("linked"));
    // A symlink in place of the subfolder gives an empty path even though it points at a real
    // folder.
    std::filesystem::create_directory_symlink(dir.file("elsewhere"), dir.file("linked/Tarnwick"));
    EXPECT_EQ(DownloadCacheFolder(), "");
    env.Set("XDG_CACHE_HOME", dir.file("filed"));
    testenv::WriteFile(dir.file("filed/Tarnwick"), "x");
    // A regular file in place of the subfolder also gives an empty path.
    EXPECT_EQ(DownloadCacheFolder(), "");
    // A cache folder that cannot be made (even by root: it lies under a file).
    env.Set("XDG_CACHE_HOME", dir.file("filed/Tarnwick/below"));
    EXPECT_EQ(DownloadCacheFolder(), "");
    std::string path = "old";
    // With no cache folder the download fails, and the path is cleared from "old".
    EXPECT_FALSE(DownloadToCacheFile("http://127.0.0.1:9/x", false, path));
    EXPECT_EQ(path, "");
}

using Download = NetworkTest;

TEST_F(Download, AsksForAFreshCopyIntoAPrivateFile)
{
    // Serves a five-byte file, then checks where and how it is stored and what was asked for.
    server.File("/v.txt", "hello");
    std::string path;
    ASSERT_TRUE(DownloadToCacheFile(server.Url("/v.txt"), false, path));
    EXPECT_EQ(testenv::ReadFile(path), "hello");
    // rfind at position 0 is a prefix test: the copy lies under the cache folder.
    EXPECT_EQ(path.rfind(DownloadCacheFolder() + "/", 0), 0u);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Only the owner can read and write the copy.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    std::filesystem::remove(path);

    const std::vector<testenv::HttpRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& headers = requests.front().headers;
    ASSERT_TRUE(headers.count("cache-control"));
    EXPECT_EQ(headers.at("cache-control"), "no-cache");
    ASSERT_TRUE(headers.count("pragma"));
    EXPECT_EQ(headers.at("pragma"), "no-cache");
}

TEST_F(Download, HttpRedirectsAreFollowedAndTheSizeCapHolds)
{
    server.File("/v.txt", "the file");
    // A body of exactly kMaxUpdateFileBytes is still accepted, so the cap includes its own size;
    // one byte more fails in the next test.
    server.File("/cap.txt", std::string(kMaxUpdateFileBytes, 'c'));
    for (int status : {301, 302, 303, 307, 308})
        server.Redirect("/moved" + std::to_string(status), server.Url("/v.txt"), status);
    // A redirect with a relative location, resolved against the server's own address.
    server.Redirect("/relative", "/v.txt");

    for (const char* from : {"/moved301", "/moved302", "/moved303", "/moved307", "/moved308", "/relative", "/cap.txt"}) {
        std::string path;
        ASSERT_TRUE(DownloadToCacheFile(server.Url(from), false, path)) << from;
        // Each redirected fetch ends at /v.txt, whose body "the file" is 8 bytes.
        EXPECT_EQ(testenv::ReadFile(path).size(), std::string(from) == "/cap.txt" ? kMaxUpdateFileBytes : 8u) << from;
        std::filesystem::remove(path);
    }
    // Each copy was removed above, so anything left here would be a stray file from the download
    // itself.
    EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(Download, FailuresEndInTimeAndLeaveNothingBehind)
{
    HttpAnswer answer;
    answer.status = 404;
    server.Answer("/404", answer);
    answer.status = 500;
    server.Answer("/500", answer);
    // Redirects to schemes other than http and https, which must not be followed.
    server.Redirect("/to-file", "file:///etc/hostname");
    server.Redirect("/to-ftp", "ftp://127.0.0.1/x");
    server.Redirect("/to-gopher", "gopher://127.0.0.1/x");
    // Two addresses that redirect to each other, so only the redirect limit can end the download.
    server.Redirect("/loop-a", server.Url("/loop-b"));
    server.Redirect("/loop-b", server.Url("/loop-a"));
    answer = HttpAnswer();
    answer.status = 302;
    // A 302 with no Location header.
    server.Answer("/redirect-nowhere", answer);

    answer = HttpAnswer();
    // One byte over the cap, announced by Content-Length here and unannounced in the next answer,
    // so the cap must hold both before and during the transfer.
    answer.body = std::string(kMaxUpdateFileBytes + 1, 'x');
    server.Answer("/too-large", answer);
    answer.contentLength = false;
    server.Answer("/too-large-unannounced", answer);

    answer = HttpAnswer();
    answer.body = std::string(100, 'd');
    answer.sendBytes = 50;
    // The answer announces 100 bytes but sends only 50 before closing, so the transfer's own error
    // text names the 50 missing bytes.
    server.Answer("/dropped", answer);

    // Without their limits these three would take three minutes each.
    answer = HttpAnswer();
    // One byte every 3000 ms, so kNeverMs / 3000 bytes take kNeverMs in all; each gap is longer
    // than the 2-second stall limit used below.
    answer.body = std::string(testenv::kNeverMs / 3000, 't');
    answer.pieceBytes = 1;
    answer.pieceDelayMs = 3000;
    server.Answer("/stalled", answer);

    answer = HttpAnswer();
    // At 4 bytes per 200 ms, kNeverMs / 50 bytes also take kNeverMs in all, so only the 5000 ms
    // total limit can end this answer.
    answer.body = std::string(testenv::kNeverMs / 50, 's');
    answer.pieceBytes = 4;
    answer.pieceDelayMs = 200;  // 20 bytes a second: never stalls
    server.Answer("/slow", answer);

    answer = HttpAnswer();
    answer.body = "never";
    answer.silenceMs = testenv::kNeverMs;
    // Sends nothing for kNeverMs, which the stall limit catches.
    server.Answer("/silent", answer);

    // The limit a case is about is short; every other limit stays far away,
    // so that only the one meant can end it, however busy the machine.
    const DownloadLimitsT patient = DownloadLimits();
    DownloadLimitsT stall = patient;
    stall.stallSeconds = 2;
    DownloadLimitsT whole = patient;
    whole.totalTimeoutMs = 5000;

    // Each failure says why in one line: the server's answer, the rule that
    // stopped the download, or the transfer's own error text.
    struct Case {
        const char* what;
        const char* why;
        const DownloadLimitsT* limits;
    };
    // why only needs to be part of the reason, so rows that end in a transfer error need not match
    // the whole text.
    const Case cases[] = {
        {"/404", "The server answered 404 Not Found.", &patient},
        {"/500", "The server answered 500 Internal Server Error.", &patient},
        {"/to-file", "The server redirects to file:///etc/hostname, which is not an http or https address.", &patient},
        {"/to-ftp", "The server redirects to ftp://127.0.0.1/x, which is not an http or https address.", &patient},
        {"/to-gopher", "The server redirects to gopher://127.0.0.1/x, which is not an http or https address.", &patient},
        {"/loop-a", "The server answered 302 Found after 10 HTTP redirects, the most that are followed.", &patient},
        {"/redirect-nowhere", "The server answered 302 Found without an address to go to.", &patient},
        {"/too-large", "The file is larger than 4194304 bytes.", &patient},
        {"/too-large-unannounced", "The file is larger than 4194304 bytes.", &patient},
        {"/dropped", "50 bytes remaining", &patient},
        {"/stalled", "too slow", &stall},
        {"/silent", "too slow", &stall},
        {"/slow", "timed out", &whole},
    };
    for (const Case& c : cases) {
        // Limits are set for each row, since the timing rows need different ones.
        SetDownloadLimits(*c.limits);
        const auto start = std::chrono::steady_clock::now();
        std::string path = "old";
        std::string reason;
        EXPECT_FALSE(DownloadToCacheFile(server.Url(c.what), false, path, &reason)) << c.what;
        // A failed download gives back an empty path, not "old".
        EXPECT_EQ(path, "") << c.what;
        EXPECT_NE(reason.find(c.why), std::string::npos) << c.what << ": " << reason;
        // The reason fits on one line, since the version-file messages put it after their own CR
        // LF.
        EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << c.what << ": " << reason;
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Ended by its limit, not by the server's three minutes.
        EXPECT_LT(seconds, 60.0) << c.what;
        // Every failure, even one after partial data, leaves no copy in the cache.
        EXPECT_TRUE(CacheFiles().empty()) << c.what;
    }
    // The loop sends 11 requests, the first plus 10 redirects, alternating a, b, a, and so on.
    // /loop-a is hit on the 1st, 3rd, 5th, 7th, 9th and 11th requests: 6 times.
    EXPECT_EQ(server.Hits("/loop-a"), 6);
}

TEST_F(Download, AddressesThatAreNotWebAddressesAreNeverFetched)
{
    // Each of these fails with the same quoted message; the blank in "/a b" makes even a server
    // address invalid.
    for (const std::string& address : {std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1/x"),
                                      std::string(""), std::string("relative/path"), server.Url("/a b")}) {
        std::string path = "old";
        std::string reason;
        EXPECT_FALSE(DownloadToCacheFile(address, false, path, &reason)) << address;
        EXPECT_EQ(path, "");
        EXPECT_EQ(reason, "\"" + address + "\" is not an http or https address.");
    }
    // Once an https address is asked for, plain http is refused.
    std::string path;
    std::string reason;
    // A true second argument demands https, so a plain http address is refused.
    EXPECT_FALSE(DownloadToCacheFile(server.Url("/x"), true, path, &reason));
    EXPECT_EQ(reason, "\"" + server.Url("/x") + "\" is not an https address, and after https only https is fetched.");
    // Nothing reached the server in the whole test, so each refusal came before any request.
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(Download, ACancelEndsADownloadAtOnceAndNoneStartsAfterIt)
{
    // Only the cancel can end these within a minute: the server takes three,
    // and so do the limits.
    HttpAnswer silent;
    silent.body = "never";
    silent.silenceMs = testenv::kNeverMs;
    server.Answer("/silent", silent);
    HttpAnswer slow;
    slow.body = std::string(testenv::kNeverMs / 100, 's');
    slow.pieceBytes = 1;
    slow.pieceDelayMs = 100;
    server.Answer("/slow", slow);

    for (const char* what : {"/silent", "/slow"}) {
        // The control that the downloads under ScopedTransferControl answer to; Cancel is called
        // on it from the test thread.
        TransferControlT control(0);
        std::string path = "old";
        std::string reason;
        bool ok = true;
        std::thread download([&] {
            // While inCharge lives, this download answers to control.
            const ScopedTransferControl inCharge(control);
            ok = DownloadToCacheFile(server.Url(what), false, path, &reason);
        });
        // The cancel comes while the download runs.
        EXPECT_TRUE(testenv::WaitUntil([&] { return server.Hits(what) == 1; })) << what;
        const auto cancelled = std::chrono::steady_clock::now();
        control.Cancel();
        download.join();
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelled).count();
        EXPECT_LT(seconds, 60.0) << what;
        EXPECT_FALSE(ok) << what;
        EXPECT_EQ(path, "") << what;
        EXPECT_EQ(reason, "The update check was cancelled.") << what;
        // Still one hit: the cancelled download was not retried.
        EXPECT_EQ(server.Hits(what), 1) << what;
        EXPECT_TRUE(CacheFiles().empty()) << what;

        // The cancelled check fetches nothing more.
        const ScopedTransferControl inCharge(control);
        EXPECT_FALSE(DownloadToCacheFile(server.Url(what), false, path, &reason));
        EXPECT_EQ(reason, "The update check was cancelled.");
        EXPECT_EQ(server.Hits(what), 1) << what;
    }
}

TEST_F(Download, TheChecksTimeLimitCoversEveryDownloadOfIt)
{
    HttpAnswer slow;
    slow.body = std::string(40, 's');
    slow.pieceBytes = 4;
    slow.pieceDelayMs = 100;  // one second each, never stalling
    server.Answer("/slow", slow);
    // 2500 ms for all downloads made under this control together.
    TransferControlT control(2500);
    const ScopedTransferControl inCharge(control);
    std::string path;
    std::string reason;
    const auto start = std::chrono::steady_clock::now();
    const auto seconds = [&start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // Each download alone is well within the limit: were the limit a
    // download's own, this would go on until the bound below.
    while (DownloadToCacheFile(server.Url("/slow"), false, path, &reason) && seconds() < 60.0)
        std::filesystem::remove(path);
    // Each /slow download takes about a second, so the shared limit is crossed during about the
    // third, well past 2 s.
    EXPECT_GT(seconds(), 2.0);
    EXPECT_LT(seconds(), 60.0);
    // Ended inside a download ("timed out (the whole ...).") or between two.
    EXPECT_NE(reason.find("the whole update check may take 2500 milliseconds"), std::string::npos) << reason;
    // Once the time is up, nothing more is fetched.
    const int hits = server.Hits("/slow");
    EXPECT_FALSE(DownloadToCacheFile(server.Url("/slow"), false, path, &reason));
    // Refused before starting, with the one-line text of the whole-check limit.
    EXPECT_EQ(reason, "The update check took too long: the whole update check may take 2500 milliseconds.");
    EXPECT_EQ(server.Hits("/slow"), hits);
    EXPECT_TRUE(CacheFiles().empty());
}

// ---- the version file's redirects -----------------------------------------------

using VersionFileDownload = NetworkTest;

// /v0 -> /v1 -> ... -> /v<redirects>, the last one a version file.
void ServeChain(testenv::TestHttpServer& server, int redirects)
{
    for (int i = 0; i < redirects; ++i)
        server.File("/v" + std::to_string(i), RedirectFile(server.Url("/v" + std::to_string(i + 1))));
    server.File("/v" + std::to_string(redirects), VersionFile("2.0"));
}

TEST_F(VersionFileDownload, TenRedirectsSucceed)
{
    // Ten redirects, /v0 through /v10, is a chain that still succeeds: 11 requests in all.
    ServeChain(server, 10);
    std::string finalAddress, message = "(unchanged)", localPath;
    // 1 means success. finalAddress names where the version file finally came from, and the
    // message is left alone.
    EXPECT_EQ(DownloadVersionFile("Tarnwick", server.Url("/v0"), finalAddress, message, localPath), 1);
    EXPECT_EQ(finalAddress, server.Url("/v10"));
    EXPECT_EQ(message, "(unchanged)");
    EXPECT_EQ(testenv::ReadFile(localPath), VersionFile("2.0"));
    EXPECT_EQ(server.Requests().size(), 11u);
    // Only the last file is kept, for the caller.
    EXPECT_EQ(CacheFiles().size(), 1u);
    // The caller owns the kept copy and removes it.
    std::filesystem::remove(localPath);
}

TEST_F(VersionFileDownload, ElevenRedirectsFail)
{
    ServeChain(server, 11);
    std::string finalAddress, message, localPath = "old";
    // The eleventh redirect is not followed: the result is -1, /v11 is never requested, and
    // finalAddress still names it.
    EXPECT_EQ(DownloadVersionFile("Tarnwick", server.Url("/v0"), finalAddress, message, localPath), -1);
    EXPECT_EQ(message, "Too many redirect Overrides for Tarnwick found in " + server.Url("/v11") + " (originally " +
                           server.Url("/v0") + " before redirect");
    EXPECT_EQ(finalAddress, server.Url("/v11"));
    EXPECT_EQ(server.Requests().size(), 11u);
    EXPECT_EQ(server.Hits("/v11"), 0);
    EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(VersionFileDownload, RedirectCases)
{
    // Two files that redirect to each other fail like any chain longer than ten, after 11
    // downloads.
    server.File("/a", RedirectFile(server.Url("/b")));
    server.File("/b", RedirectFile(server.Url("/a")));
    // A file that names itself as its override is taken as the version file after one download, as
    // is a file with an empty override.
    server.File("/self", RedirectFile(server.Url("/self")) + Tag("Program_Version", "1"));
    server.File("/empty", Tag("Override_VersionFileRemote", "") + Tag("Program_Version", "1"));
    // Paths compare with case, so /case redirects to a different file, /CASE.
    server.File("/case", RedirectFile(server.Url("/CASE")));
    server.File("/CASE", VersionFile("3"));
    server.File("/to-missing", RedirectFile(server.Url("/missing")));
    // The target is checked before fetching: one download, and the reason is the address check's
    // message.
    server.File("/to-file", RedirectFile("file:///etc/passwd"));

    struct Case {
        std::string address;
        int result;
        std::string finalAddress;
        std::string message;
        int downloads;
    };
    // A failure after a redirect names both addresses, ends that line with CR LF, and then gives
    // the download's reason. Without a redirect, the "(originally ...)" part is left out.
    const Case cases[] = {
        {server.Url("/a"), -1, server.Url("/b"),
         "Too many redirect Overrides for Tarnwick found in " + server.Url("/b") + " (originally " + server.Url("/a") +
             " before redirect",
         11},
        {server.Url("/self"), 1, server.Url("/self"), "(unchanged)", 1},
        {server.Url("/empty"), 1, server.Url("/empty"), "(unchanged)", 1},
        {server.Url("/case"), 1, server.Url("/CASE"), "(unchanged)", 2},
        {server.Url("/to-missing"), -1, server.Url("/missing"),
         "Could not download internet version file for Tarnwick at " + server.Url("/missing") + " (originally " +
             server.Url("/to-missing") + " before redirect)\r\nThe server answered 404 Not Found.",
         2},
        {server.Url("/missing"), -1, server.Url("/missing"),
         "Could not download internet version file for Tarnwick at " + server.Url("/missing") +
             "\r\nThe server answered 404 Not Found.",
         1},
        {server.Url("/to-file"), -1, "file:///etc/passwd",
         "Could not download internet version file for Tarnwick at file:///etc/passwd (originally " +
             server.Url("/to-file") + " before redirect)\r\n\"file:///etc/passwd\" is not an http or https address.",
         1},
    };
    // The request count before each row, so that downloads are counted per row.
    std::size_t before = 0;
    for (const Case& c : cases) {
        std::string finalAddress, message = "(unchanged)", localPath;
        EXPECT_EQ(DownloadVersionFile("Tarnwick", c.address, finalAddress, message, localPath), c.result) << c.address;
        EXPECT_EQ(finalAddress, c.finalAddress) << c.address;
        EXPECT_EQ(message, c.message) << c.address;
        EXPECT_EQ(server.Requests().size() - before, static_cast<std::size_t>(c.downloads)) << c.address;
        before = server.Requests().size();
        // A local path comes back exactly when the download succeeds.
        EXPECT_EQ(localPath.empty(), c.result == -1) << c.address;
        if (!localPath.empty())
            std::filesystem::remove(localPath);
        EXPECT_TRUE(CacheFiles().empty()) << c.address;
    }
}

TEST_F(VersionFileDownload, LoadDownloadedFileCutsAndRemovesItsCopy)
{
    // 1000100 bytes, more than the 999999 kept below.
    server.File("/long.txt", std::string(1000100, 'x'));
    // 12 bytes with a NUL after "before"; the loaded content stops at the NUL.
    server.File("/zero.txt", std::string("before\0after", 12));
    server.File("/redirected.txt", RedirectFile(server.Url("/zero.txt")));

    std::string message = "(unchanged)", content;
    // The fifth argument caps the content, so 999999 of 1000100 bytes are kept, and each
    // downloaded copy is removed once loaded.
    EXPECT_EQ(LoadDownloadedFile("Tarnwick", server.Url("/long.txt"), message, content, 999999, true), 1);
    EXPECT_EQ(content.size(), 999999u);
    EXPECT_EQ(LoadDownloadedFile("Tarnwick", server.Url("/zero.txt"), message, content, 999999, true), 1);
    EXPECT_EQ(content, "before");
    // The redirect file is followed, and a cap of 3 keeps "bef" of "before".
    EXPECT_EQ(LoadDownloadedFile("Tarnwick", server.Url("/redirected.txt"), message, content, 3, true), 1);
    EXPECT_EQ(content, "bef");
    EXPECT_EQ(message, "(unchanged)");
    EXPECT_TRUE(CacheFiles().empty());

    content = "(unchanged)";
    // On failure the content is not touched, and the message gets the usual download-failure text.
    EXPECT_EQ(LoadDownloadedFile("Tarnwick", server.Url("/missing"), message, content, 999999, true), -1);
    EXPECT_EQ(message, "Could not download internet version file for Tarnwick at " + server.Url("/missing") +
                           "\r\nThe server answered 404 Not Found.");
    EXPECT_EQ(content, "(unchanged)");
}

// ---- the whole web check ----------------------------------------------------------

class WebCheck : public NetworkTest {
protected:
    // Outputs of WebCheckVersion, preset so each test can see which ones the check wrote; webPage
    // is the local page that an override may replace.
    std::string webPage = "https://local.example/page";
    std::string message = "(unchanged)";
    std::string remoteVersion = "(unchanged)";
    std::string full = "(unchanged)";
    std::string cut = "(unchanged)";

    VersionCheckResult Check(const std::string& path, const std::string& localVersion)
    {
        // Runs the whole check for a path on the test server with the given installed version.
        return WebCheckVersion("Tarnwick", server.Url(path), localVersion, webPage, message, remoteVersion, full, cut);
    }
};

TEST_F(WebCheck, SameVersionChangesNothingElse)
{
    server.File("/upd/version.txt", VersionFile("1.0.0"));
    // Same version: only remoteVersion is written, and the what's-new text is not even requested.
    EXPECT_EQ(Check("/upd/version.txt", "1.0"), SameVersion);
    EXPECT_EQ(message, "(unchanged)");
    EXPECT_EQ(remoteVersion, "1.0.0");
    EXPECT_EQ(full, "(unchanged)");
    EXPECT_EQ(cut, "(unchanged)");
    EXPECT_EQ(webPage, "https://local.example/page");
    EXPECT_EQ(server.Hits("/upd/whatsnew.txt"), 0);
    EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(WebCheck, NewerVersionBringsItsWhatsNewText)
{
    const std::string text = "Changes\n@2.0\nnew things\n@1.0\nold things\n";
    server.File("/upd/version.txt", VersionFile("2.0"));
    server.File("/upd/whatsnew.txt", text);
    EXPECT_EQ(Check("/upd/version.txt", "1.0"), NewerOnWeb);
    EXPECT_EQ(message, "A new version of Tarnwick is available (v2.0).");
    EXPECT_EQ(remoteVersion, "2.0");
    EXPECT_EQ(full, text);
    // Newer on the web: full holds the whole text and cut holds the part above the installed
    // marker, since the text is newest first.
    EXPECT_EQ(cut, "Changes\n@2.0\nnew things\n");
    EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(WebCheck, WhatsNewTextFromElsewhereOrRedirected)
{
    // Fetched from where the version file finally came from.
    server.File("/start.txt", RedirectFile(server.Url("/final/version.txt")));
    server.File("/final/version.txt", VersionFile("2.0") + Tag("WhatsNewFile", "notes/changes.txt"));
    // The name is resolved against /final/, where the version file ended up, not against
    // /start.txt. The text there is itself a redirect file, followed to /real.txt, and with no
    // markers the cut is the whole text.
    server.File("/final/notes/changes.txt", RedirectFile(server.Url("/real.txt")));
    server.File("/real.txt", "the real text");
    EXPECT_EQ(Check("/start.txt", "1.0"), NewerOnWeb);
    EXPECT_EQ(full, "the real text");
    EXPECT_EQ(cut, "the real text");
    EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(WebCheck, WhatsNewTextMissingOrTurnedOff)
{
    server.File("/a/version.txt", VersionFile("2.0"));
    // /a has no whatsnew.txt, so its fetch gets a 404, while /b turns the text off; neither
    // changes the result or touches full and cut.
    server.File("/b/version.txt", VersionFile("2.0") + Tag("WhatsNewFile", "none"));
    server.File("/b/whatsnew.txt", "never fetched");
    for (const char* path : {"/a/version.txt", "/b/version.txt"}) {
        EXPECT_EQ(Check(path, "1.0"), NewerOnWeb) << path;
        EXPECT_EQ(message, "A new version of Tarnwick is available (v2.0).") << path;
        EXPECT_EQ(full, "(unchanged)") << path;
        EXPECT_EQ(cut, "(unchanged)") << path;
    }
    EXPECT_EQ(server.Hits("/b/whatsnew.txt"), 0);
    EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(WebCheck, AVersionFileFromHttpsTakesItsWhatsNewTextOverHttpsOnly)
{
    server.File("/whatsnew.txt", "plain text");
    server.File("/to-plain.txt", RedirectFile(server.Url("/whatsnew.txt")));
    struct Case {
        std::string versionFile;
        std::string whatsNewFile;
        int result;
    };
    // The version-file address decides only the scheme. After https, in any case, the http text
    // address is refused with -1 and never hit.
    const Case cases[] = {
        {"https://127.0.0.1:9/upd/version.txt", server.Url("/whatsnew.txt"), -1},
        {"HTTPS://127.0.0.1:9/upd/version.txt", server.Url("/whatsnew.txt"), -1},
        {server.Url("/upd/version.txt"), server.Url("/whatsnew.txt"), 1},
        // Over http, a redirect of the text's own is followed.
        {server.Url("/upd/version.txt"), server.Url("/to-plain.txt"), 1},
    };
    for (const Case& c : cases) {
        const int before = server.Hits("/whatsnew.txt");
        std::string scratch;
        full = "(unchanged)";
        EXPECT_EQ(DownloadWhatsNewText("Tarnwick", c.versionFile, c.whatsNewFile, scratch, full), c.result)
            << c.versionFile << " " << c.whatsNewFile;
        // full is written only when the text arrived.
        EXPECT_EQ(full, c.result == 1 ? "plain text" : "(unchanged)") << c.versionFile;
        EXPECT_EQ(server.Hits("/whatsnew.txt") - before, c.result == 1 ? 1 : 0) << c.versionFile;
    }
    EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(WebCheck, WebPageOverrideOnlyForWebAddresses)
{
    struct Case {
        std::string override;
        std::string webPage;
    };
    // Only http and https overrides replace the page; anything else, including an empty tag, keeps
    // the local one.
    const Case cases[] = {
        {"https://new.example/page", "https://new.example/page"},
        {"http://new.example/", "http://new.example/"},
        {"javascript:alert(1)", "https://local.example/page"},
        {"file:///etc/passwd", "https://local.example/page"},
        {"/relative/page", "https://local.example/page"},
        {"", "https://local.example/page"},
    };
    for (const Case& c : cases) {
        server.File("/v.txt", VersionFile("1.0") + Tag("Override_WebPage", c.override));
        webPage = "https://local.example/page";
        EXPECT_EQ(Check("/v.txt", "1.0"), SameVersion) << c.override;
        EXPECT_EQ(webPage, c.webPage) << c.override;
    }
    // The override is taken before the comparison, so also when it fails.
    server.File("/v.txt", VersionFile("1.0") + Tag("Override_WebPage", "https://new.example/"));
    // An empty installed version makes the comparison fail after the override has been taken.
    EXPECT_EQ(Check("/v.txt", ""), CheckError);
    EXPECT_EQ(message, "Local version information for Tarnwick not found.");
    EXPECT_EQ(webPage, "https://new.example/");
}

TEST_F(WebCheck, BadVersionFiles)
{
    struct Case {
        const char* what;
        std::string body;
        VersionCheckResult result;
        std::string message;
    };
    // The message for a version file without a usable version names the address fetched.
    const std::string notFound = "Remote version information for Tarnwick not found in " + server.Url("/v.txt");
    // An empty version counts as missing, while "latest" is present but in the wrong format. The
    // piece-boundary row is one 4053-byte line with the 38-byte pair straddling byte 1023, so no
    // piece holds it whole. The unbalanced row has no line with both tags.
    const Case cases[] = {
        {"empty", "", CheckError, notFound},
        {"binary", std::string("\0\xff\x01<\x80>\n\0", 8), CheckError, notFound},
        {"no line breaks, tags split at a piece boundary",
         std::string(1015, 'f') + "<Program_Version>2.0</Program_Version>" + std::string(3000, 'f'), CheckError,
         notFound},
        {"unbalanced tags", "<Program_Version>2.0\n</Program_Version>\n<Program_Version>\n", CheckError, notFound},
        {"empty version", Tag("Program_Version", ""), CheckError, notFound},
        {"not a version", Tag("Program_Version", "latest"), CheckError,
         "Version information for Tarnwick in wrong format."},
        {"too large", std::string(kMaxUpdateFileBytes + 1, 'x'), CheckError,
         "Could not download internet version file for Tarnwick at " + server.Url("/v.txt") +
             "\r\nThe file is larger than 4194304 bytes."},
    };
    for (const Case& c : cases) {
        // The same address serves a new body for each row.
        server.File("/v.txt", c.body);
        webPage = "https://local.example/page";
        message = "(unchanged)";
        EXPECT_EQ(Check("/v.txt", "1.0"), c.result) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
        EXPECT_EQ(webPage, "https://local.example/page") << c.what;
        EXPECT_TRUE(CacheFiles().empty()) << c.what;
    }

    // Found only after a redirect: the message names both addresses, without
    // a closing parenthesis.
    server.File("/first.txt", RedirectFile(server.Url("/final.txt")));
    server.File("/final.txt", Tag("Override_WebPage", "https://new.example/"));
    remoteVersion = "(unchanged)";
    // The redirect is followed to a file with no version. The message names the final address and
    // the first, remoteVersion is cleared to empty, and that file's page override is not applied.
    EXPECT_EQ(Check("/first.txt", "1.0"), CheckError);
    EXPECT_EQ(message, "Remote version information for Tarnwick not found in " + server.Url("/final.txt") +
                           " (originally " + server.Url("/first.txt") + " before redirect");
    EXPECT_EQ(remoteVersion, "");
    EXPECT_EQ(webPage, "https://local.example/page");

    // A failed download leaves the remote version alone.
    remoteVersion = "(unchanged)";
    // Unlike the missing-version case, a failed download leaves remoteVersion as it was.
    EXPECT_EQ(Check("/missing.txt", "1.0"), CheckError);
    EXPECT_EQ(message, "Could not download internet version file for Tarnwick at " + server.Url("/missing.txt") +
                           "\r\nThe server answered 404 Not Found.");
    EXPECT_EQ(remoteVersion, "(unchanged)");

    // A server that says nothing: the message tells so on a line of its own.
    DownloadLimitsT stall = DownloadLimits();
    stall.stallSeconds = 2;
    // A 2-second stall limit ends the silent answer quickly.
    SetDownloadLimits(stall);
    HttpAnswer silent;
    silent.silenceMs = testenv::kNeverMs;
    server.Answer("/silent.txt", silent);
    EXPECT_EQ(Check("/silent.txt", "1.0"), CheckError);
    const std::string failed = "Could not download internet version file for Tarnwick at " + server.Url("/silent.txt");
    // The first line is the failure text, followed by CR LF and then the transfer's reason, which
    // holds "too slow".
    EXPECT_EQ(message.substr(0, failed.size() + 2), failed + "\r\n") << message;
    EXPECT_NE(message.find("too slow", failed.size()), std::string::npos) << message;
}

}  // namespace
