#pragma once

#include <cstdint>
#include <string>

// The web side of the built-in update check: the remote version file (with
// the redirects it may carry), the version comparison and the what's-new text.
// Nothing here is shown to the user: every function reports through its
// result and a message text that the caller shows or drops.
//
// The remote version file is text with values between tags on one line:
//   <Program_Version>2.1.0</Program_Version>
//   <WhatsNewFile>whatsnew.txt</WhatsNewFile>            (or a relative name, an address, "none")
//   <Override_VersionFileRemote>address</Override_VersionFileRemote>   (fetch that file instead)
//   <Override_WebPage>address</Override_WebPage>         (the program's web page instead)

enum VersionCheckResult : int {
    CheckError = -1,
    SameVersion = 0,
    NewerOnWeb = 1,
    LocalNewer = 2,
};

// The whole check: fetches the version file at versionFileAddress (following
// its redirects), compares its Program_Version with localVersion and, when
// the web is newer, fetches the what's-new text. message is set on every path
// but SameVersion. webPage takes the version file's Override_WebPage when
// that is an absolute http or https address. remoteVersion is set once the
// version file is read; fullWhatsNew and cutWhatsNew only when a newer
// version's what's-new text could be loaded. The downloaded files are removed
// before it returns.
VersionCheckResult WebCheckVersion(std::string programName, std::string versionFileAddress, std::string localVersion,
                                   std::string& webPage, std::string& message, std::string& remoteVersion,
                                   std::string& fullWhatsNew, std::string& cutWhatsNew);

// Downloads address; while the file names another address in its
// Override_VersionFileRemote tag, downloads that one instead (at most 10
// such redirects, 11 downloads). Once an https address was fetched, only
// https addresses follow. 1 with the local copy of the last file in localPath
// (the caller removes it), or -1 with message set. finalAddress is the
// address fetched last, or after too many redirects the one named last.
int DownloadVersionFile(std::string programName, std::string address, std::string& finalAddress,
                        std::string& message, std::string& localPath);

// Downloads address (redirects followed as above) and puts its text, at most
// maxBytes of it and up to its first zero byte, into content. 1, or -1 with
// message set. The local copy is removed after reading when deleteAfter is
// set, and always on failure.
int LoadDownloadedFile(std::string programName, std::string address, std::string& message, std::string& content,
                       int32_t maxBytes, bool deleteAfter);

// ---- the version file's tags ----------------------------------------------------

// The value of the first piece of the file (see TagPieces.h) that holds
// "<tagName>" and then "</tagName>"; value is emptied first and stays empty
// when the file cannot be read or no piece has the pair.
void ReadTagFromFile(std::string fileName, std::string& value, std::string tagName);
void ReadTagProgramVersion(std::string fileName, std::string& value);
void ReadTagWhatsNewFile(std::string fileName, std::string& value);
void ReadTagOverrideVersionFileRemote(std::string fileName, std::string& value);
void ReadTagOverrideWebPage(std::string fileName, std::string& value);

// ---- versions and the what's-new text -------------------------------------------

// Compares dotted versions part by part as numbers, of any length (a part
// never wraps around: "1.4294967296" is newer than "1.0"). A missing or empty part
// counts 0 and a part that begins with a number counts that number ("2a" is
// 2); any other part (one that does not begin with a digit after blanks and a
// sign, such as "beta") cannot be compared and gives CheckError with the
// "wrong format" message. message is set for every result but SameVersion.
VersionCheckResult CompareVersions(std::string programName, std::string localVersion, std::string remoteVersion,
                                   std::string& message);

// Loads the what's-new text that belongs to the version file fetched from
// versionFileAddress and cuts it to the versions after localVersion; leaves
// fullWhatsNew and cutWhatsNew unchanged when no text is loaded.
void FetchWhatsNew(std::string programName, std::string versionFileAddress, std::string whatsNewFile,
                   std::string& message, std::string& fullWhatsNew, std::string& cutWhatsNew,
                   std::string localVersion, std::string remoteVersion);

// 1 when the what's-new text was loaded into fullWhatsNew, -1 otherwise.
// When the version file came over https, the text is fetched over https
// only (its address and every redirect).
int DownloadWhatsNewText(std::string programName, std::string versionFileAddress, std::string whatsNewFile,
                         std::string& message, std::string& fullWhatsNew);

// The address of the what's-new text: whatsnew.txt beside the version file
// when whatsNewFile is empty, whatsNewFile itself when it holds "://", else
// whatsNewFile beside the version file; empty for "none".
std::string WhatsNewAddress(const std::string& versionFileAddress, const std::string& whatsNewFile);

// The folder of a web address, without its trailing '/': the text before the
// last '/' that is not the last character, but never less than
// "scheme://host" (an address without a path is its own folder).
std::string WebAddressFolder(const std::string& address);

// The part of fullWhatsNew about the versions after localVersion, found by
// the markers "@" + version or "@v" + version; the whole text when a marker
// is missing.
void CutWhatsNewText(std::string fullWhatsNew, std::string localVersion, std::string remoteVersion,
                     std::string& cutWhatsNew);
