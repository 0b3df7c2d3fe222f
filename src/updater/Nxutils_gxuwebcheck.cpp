#include "Nxutils_gxuwebcheck.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "FileSystem.h"
#include "Nxutils_mini.h"
#include "Nxutils_win.h"
#include "Nxutils_winvsbcb.h"
#include "TagPieces.h"
#include "WebDownload.h"

namespace {

// Version files chain at most this many redirects (the first address and ten
// redirect targets are fetched).
constexpr int kMaxVersionFileRedirects = 10;

// The what's-new text is read up to this many bytes.
constexpr int32_t kMaxWhatsNewBytes = 999999;

std::string BeforeRedirect(const std::string& address, const std::string& finalAddress)
{
    return finalAddress != address ? " (originally " + address + " before redirect" : std::string();
}

// A failure's reason goes below its message, on a line of its own.
std::string WhyOnItsOwnLine(const std::string& reason)
{
    return reason.empty() ? std::string() : "\r\n" + reason;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A version part's number, kept as its digits so that a part of any length
// compares by its value: empty counts 0, a part that begins with a number
// (after blanks and a sign) counts that number.
struct VersionNumber {
    bool negative = false;
    std::string digits;  // without leading zeros; empty for 0
};

// False for a part that does not begin with a number.
bool ReadVersionPart(const std::string& part, VersionNumber& number)
{
    number = VersionNumber();
    std::size_t i = 0;
    while (i < part.size() && IsBlank(part[i]))
        ++i;
    if (i == part.size())
        return true;
    const bool negative = part[i] == '-';
    if (part[i] == '+' || part[i] == '-')
        ++i;
    if (i == part.size() || part[i] < '0' || part[i] > '9')
        return false;
    while (i < part.size() && part[i] == '0')
        ++i;
    const std::size_t end = std::min(part.find_first_not_of("0123456789", i), part.size());
    number.digits = part.substr(i, end - i);
    number.negative = negative && !number.digits.empty();
    return true;
}

// <0, 0 or >0 as a is smaller than, equal to or greater than b.
int CompareVersionNumbers(const VersionNumber& a, const VersionNumber& b)
{
    if (a.negative != b.negative)
        return a.negative ? -1 : 1;
    // Without leading zeros the longer digit string is the larger magnitude.
    int magnitude = 0;
    if (a.digits.size() != b.digits.size())
        magnitude = a.digits.size() < b.digits.size() ? -1 : 1;
    else
        magnitude = a.digits.compare(b.digits) < 0 ? -1 : a.digits == b.digits ? 0 : 1;
    return a.negative ? -magnitude : magnitude;
}

std::size_t FindVersionMarker(const std::string& text, const std::string& version)
{
    const std::size_t pos = text.find("@" + version);
    return pos != std::string::npos ? pos : text.find("@v" + version);
}

}  // namespace

VersionCheckResult WebCheckVersion(std::string programName, std::string versionFileAddress, std::string localVersion,
                                   std::string& webPage, std::string& message, std::string& remoteVersion,
                                   std::string& fullWhatsNew, std::string& cutWhatsNew)
{
    std::string finalAddress;
    std::string versionPath;
    if (DownloadVersionFile(programName, versionFileAddress, finalAddress, message, versionPath) == -1)
        return CheckError;

    std::string whatsNewFile;
    std::string overrideWebPage;
    ReadTagProgramVersion(versionPath, remoteVersion);
    ReadTagWhatsNewFile(versionPath, whatsNewFile);
    ReadTagOverrideWebPage(versionPath, overrideWebPage);
    // The version file is not needed after its tags are read.
    FileDelete(versionPath);

    if (remoteVersion.empty()) {
        message = "Remote version information for " + programName + " not found in " + finalAddress +
                  BeforeRedirect(versionFileAddress, finalAddress);
        return CheckError;
    }
    // A page from the web is offered to the user only when it is a web page.
    if (!overrideWebPage.empty() && IsWebAddress(overrideWebPage))
        webPage = overrideWebPage;

    const VersionCheckResult result = CompareVersions(programName, localVersion, remoteVersion, message);
    if (result == NewerOnWeb) {
        // A what's-new text that cannot be loaded changes neither the result
        // nor the message.
        std::string scratch;
        FetchWhatsNew(programName, finalAddress, whatsNewFile, scratch, fullWhatsNew, cutWhatsNew, localVersion,
                      remoteVersion);
    }
    return result;
}

namespace {

// DownloadVersionFile; with secureOnly even the first address must be https.
int DownloadVersionFileFrom(const std::string& programName, const std::string& address, bool secureOnly,
                            std::string& finalAddress, std::string& message, std::string& localPath)
{
    finalAddress = address;
    int redirectCount = 0;
    bool secureSoFar = secureOnly;
    std::string reason;
    for (;;) {
        localPath.clear();
        DownloadToCacheFile(finalAddress, secureSoFar, localPath, &reason);
        secureSoFar = secureSoFar || IsSecureWebAddress(finalAddress);

        std::string redirect;
        ReadTagOverrideVersionFileRemote(localPath, redirect);
        if (localPath.empty() || redirect.empty() || redirect == finalAddress)
            break;

        // A file that only points on is not kept.
        FileDelete(localPath);
        localPath.clear();
        finalAddress = redirect;
        if (++redirectCount > kMaxVersionFileRedirects) {
            message = "Too many redirect Overrides for " + programName + " found in " + finalAddress +
                      BeforeRedirect(address, finalAddress);
            return -1;
        }
    }

    if (!localPath.empty() && FileExistsFast(localPath))
        return 1;
    if (!localPath.empty()) {
        reason = "The downloaded copy " + localPath + " is gone.";
        FileDelete(localPath);
    }
    localPath.clear();
    message = "Could not download internet version file for " + programName + " at " + finalAddress;
    if (finalAddress != address)
        message += " (originally " + address + " before redirect)";
    message += WhyOnItsOwnLine(reason);
    return -1;
}

// LoadDownloadedFile; with secureOnly only https addresses are fetched.
int LoadDownloadedFileFrom(const std::string& programName, const std::string& address, bool secureOnly,
                           std::string& message, std::string& content, int32_t maxBytes, bool deleteAfter)
{
    std::string finalAddress;
    std::string localPath;
    if (DownloadVersionFileFrom(programName, address, secureOnly, finalAddress, message, localPath) == -1)
        return -1;

    std::string bytes;
    bool read = false;
    int error = 0;
    try {
        read = platform::ReadRegularFile(localPath, bytes, &error, kMaxUpdateFileBytes);
    } catch (const std::bad_alloc&) {
        FileDelete(localPath);
        message = "ERROR: failed to allocate enough memory to load file contents for " + programName + " (from " +
                  address + ") from " + localPath;
        return -1;
    }
    if (!read) {
        // Nothing of a failed download is left in the cache.
        FileDelete(localPath);
        message = "ERROR: could not open downloaded file for " + programName + " (from " + address +
                  ") contents from " + localPath + WhyOnItsOwnLine(error != 0 ? std::strerror(error) : "");
        return -1;
    }
    bytes.resize(std::min(bytes.size(), static_cast<std::size_t>(std::max<int32_t>(maxBytes, 0))));
    const std::size_t zero = bytes.find('\0');
    if (zero != std::string::npos)
        bytes.resize(zero);
    content = std::move(bytes);
    if (deleteAfter)
        FileDelete(localPath);
    return 1;
}

}  // namespace

int DownloadVersionFile(std::string programName, std::string address, std::string& finalAddress,
                        std::string& message, std::string& localPath)
{
    return DownloadVersionFileFrom(programName, address, false, finalAddress, message, localPath);
}

int LoadDownloadedFile(std::string programName, std::string address, std::string& message, std::string& content,
                       int32_t maxBytes, bool deleteAfter)
{
    return LoadDownloadedFileFrom(programName, address, false, message, content, maxBytes, deleteAfter);
}

void ReadTagFromFile(std::string fileName, std::string& value, std::string tagName)
{
    value.clear();
    std::string bytes;
    if (!platform::ReadRegularFile(fileName, bytes, nullptr, kMaxUpdateFileBytes))
        return;
    const std::string openTag = "<" + tagName + ">";
    const std::string closeTag = "</" + tagName + ">";
    // The first piece that holds the pair gives the value.
    ForEachTagPiece(bytes, [&](std::string_view piece) { return !FindTagValue(piece, openTag, closeTag, value); });
}

void ReadTagProgramVersion(std::string fileName, std::string& value)
{
    ReadTagFromFile(std::move(fileName), value, "Program_Version");
}

void ReadTagWhatsNewFile(std::string fileName, std::string& value)
{
    ReadTagFromFile(std::move(fileName), value, "WhatsNewFile");
}

void ReadTagOverrideVersionFileRemote(std::string fileName, std::string& value)
{
    ReadTagFromFile(std::move(fileName), value, "Override_VersionFileRemote");
}

void ReadTagOverrideWebPage(std::string fileName, std::string& value)
{
    ReadTagFromFile(std::move(fileName), value, "Override_WebPage");
}

VersionCheckResult CompareVersions(std::string programName, std::string localVersion, std::string remoteVersion,
                                   std::string& message)
{
    if (localVersion.empty()) {
        message = "Local version information for " + programName + " not found.";
        return CheckError;
    }
    std::string localRest = localVersion;
    std::string remoteRest = remoteVersion;
    for (;;) {
        std::string localPart;
        std::string remotePart;
        PopField(localRest, localPart, '.');
        PopField(remoteRest, remotePart, '.');
        if (localPart.empty() && remotePart.empty())
            return SameVersion;
        VersionNumber local;
        VersionNumber remote;
        if (!ReadVersionPart(localPart, local) || !ReadVersionPart(remotePart, remote)) {
            message = "Version information for " + programName + " in wrong format.";
            return CheckError;
        }
        const int order = CompareVersionNumbers(remote, local);
        if (order < 0) {
            message = "You have a newer version of " + programName + " (v" + localVersion +
                      ") than what's on the web (v" + remoteVersion + ").";
            return LocalNewer;
        }
        if (order > 0) {
            message = "A new version of " + programName + " is available (v" + remoteVersion + ").";
            return NewerOnWeb;
        }
    }
}

void FetchWhatsNew(std::string programName, std::string versionFileAddress, std::string whatsNewFile,
                   std::string& message, std::string& fullWhatsNew, std::string& cutWhatsNew,
                   std::string localVersion, std::string remoteVersion)
{
    if (DownloadWhatsNewText(programName, versionFileAddress, whatsNewFile, message, fullWhatsNew) == -1)
        return;
    CutWhatsNewText(fullWhatsNew, localVersion, remoteVersion, cutWhatsNew);
}

int DownloadWhatsNewText(std::string programName, std::string versionFileAddress, std::string whatsNewFile,
                         std::string& message, std::string& fullWhatsNew)
{
    const std::string address = WhatsNewAddress(versionFileAddress, whatsNewFile);
    if (address.empty())
        return -1;
    // A version file that came over https names a text that must come over
    // https too: plain http could be changed on the way.
    return LoadDownloadedFileFrom(programName, address, IsSecureWebAddress(versionFileAddress), message,
                                  fullWhatsNew, kMaxWhatsNewBytes, true);
}

std::string WhatsNewAddress(const std::string& versionFileAddress, const std::string& whatsNewFile)
{
    if (whatsNewFile.empty())
        return WebAddressFolder(versionFileAddress) + "/whatsnew.txt";
    if (whatsNewFile == "none")
        return std::string();
    if (whatsNewFile.find("://") != std::string::npos)
        return whatsNewFile;
    return WebAddressFolder(versionFileAddress) + "/" + whatsNewFile;
}

std::string WebAddressFolder(const std::string& address)
{
    const std::size_t scheme = address.find("://");
    if (scheme == std::string::npos)
        return ParentFolder(address);
    // The cut lies inside the path, after at least one character of the host.
    const std::size_t firstCut = scheme + 4;
    for (std::size_t i = address.size() - 1; i-- > firstCut;) {
        if (address[i] == '/' || address[i] == '\\')
            return address.substr(0, i);
    }
    std::string folder = address;
    if (folder.size() > firstCut && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder;
}

void CutWhatsNewText(std::string fullWhatsNew, std::string localVersion, std::string remoteVersion,
                     std::string& cutWhatsNew)
{
    const std::size_t localPos = FindVersionMarker(fullWhatsNew, localVersion);
    const std::size_t remotePos = FindVersionMarker(fullWhatsNew, remoteVersion);
    if (localPos == std::string::npos || remotePos == std::string::npos) {
        cutWhatsNew = fullWhatsNew;
        return;
    }
    if (remotePos <= localPos) {
        // Newest first: everything before the installed version's section.
        cutWhatsNew = fullWhatsNew.substr(0, localPos);
        return;
    }
    // Oldest first: from the section that follows the installed version's.
    const std::size_t lf = fullWhatsNew.find("\n@", localPos + 1);
    const std::size_t cr = fullWhatsNew.find("\r@", localPos + 1);
    const std::size_t lineBreak = std::min(lf, cr);
    if (lineBreak == std::string::npos) {
        cutWhatsNew = fullWhatsNew;
        return;
    }
    cutWhatsNew = fullWhatsNew.substr(lineBreak + 1);
}
