#include "WebDownload.h"

#include <cerrno>
#include <chrono>
#include <curl/curl.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>

#include "Nxutils_win.h"
#include "SpecialFolders.h"

#ifndef TARNWICK_VERSION
#define TARNWICK_VERSION "0"
#endif

namespace {

DownloadLimitsT g_limits;
std::function<bool()> g_keepGoing;

bool CurlReady()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

// The scheme in lower case, or empty when the text has none.
std::string SchemeOf(const std::string& address)
{
    const std::size_t colon = address.find("://");
    if (colon == std::string::npos || colon == 0)
        return std::string();
    std::string scheme = address.substr(0, colon);
    for (char& c : scheme) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
            return std::string();
    }
    return scheme;
}

struct TransferT {
    int fd = -1;
    std::size_t written = 0;
    std::size_t maxBytes = 0;
};

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<TransferT*>(user);
    const std::size_t total = size * count;
    // Returning less than was given ends the transfer as a failure.
    if (total > transfer->maxBytes - transfer->written)
        return 0;
    std::size_t done = 0;
    while (done < total) {
        const ssize_t n = ::write(transfer->fd, data + done, total - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        done += static_cast<std::size_t>(n);
    }
    transfer->written += total;
    return total;
}

int Progress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return g_keepGoing && !g_keepGoing() ? 1 : 0;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool SetOptions(CURL* curl, curl_slist* headers, TransferT& transfer, const DownloadLimitsT& limits)
{
    static const std::string userAgent = std::string("Tarnwick/") + TARNWICK_VERSION;
    bool ok = true;
    auto set = [&ok](CURLcode rc) { ok = ok && rc == CURLE_OK; };
    set(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    // Redirects are followed here, one by one, so that each target's scheme
    // can be checked before it is fetched.
    set(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L));
    set(curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers));
    set(curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str()));
    set(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody));
    set(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer));
    set(curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L));
    set(curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress));
    set(curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs));
    set(curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L));
    set(curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds));
    set(curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes)));
    return ok;
}

// Fetches address into fd, following HTTP redirects within the limits.
bool Fetch(const std::string& address, bool secureOnly, int fd)
{
    if (!CurlReady())
        return false;
    const DownloadLimitsT limits = g_limits;
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return false;
    curl_slist* list = curl_slist_append(nullptr, "Cache-Control: no-cache");
    std::unique_ptr<curl_slist, HeaderListDeleter> headers(list);
    if (!list || !(list = curl_slist_append(list, "Pragma: no-cache")))
        return false;
    TransferT transfer;
    transfer.fd = fd;
    transfer.maxBytes = limits.maxBytes;
    if (!SetOptions(curl.get(), headers.get(), transfer, limits))
        return false;

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits.totalTimeoutMs);
    std::string url = address;
    bool secure = secureOnly;
    for (long redirects = 0;; ++redirects) {
        secure = secure || IsSecureWebAddress(url);
        if (!IsWebAddress(url) || (secure && !IsSecureWebAddress(url)))
            return false;
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (remaining <= 0)
            return false;
        // A redirect's own body is not kept.
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
            return false;
        transfer.written = 0;
        if (curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(remaining)) != CURLE_OK ||
            curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str()) != CURLE_OK)
            return false;
        if (curl_easy_perform(curl.get()) != CURLE_OK)
            return false;
        long status = 0;
        if (curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
            return false;
        if (status >= 200 && status < 300)
            return true;
        if (status < 300 || status >= 400 || redirects >= limits.maxHttpRedirects)
            return false;
        char* target = nullptr;
        if (curl_easy_getinfo(curl.get(), CURLINFO_REDIRECT_URL, &target) != CURLE_OK || !target)
            return false;
        url = target;
    }
}

}  // namespace

DownloadLimitsT DownloadLimits()
{
    return g_limits;
}

void SetDownloadLimits(const DownloadLimitsT& limits)
{
    g_limits = limits;
}

ScopedDownloadKeepGoing::ScopedDownloadKeepGoing(std::function<bool()> keepGoing) : previous_(std::move(g_keepGoing))
{
    g_keepGoing = std::move(keepGoing);
}

ScopedDownloadKeepGoing::~ScopedDownloadKeepGoing()
{
    g_keepGoing = std::move(previous_);
}

bool IsWebAddress(const std::string& address)
{
    const std::string scheme = SchemeOf(address);
    if (scheme != "http" && scheme != "https")
        return false;
    const std::size_t host = scheme.size() + 3;
    if (host >= address.size() || address[host] == '/' || address[host] == '\\')
        return false;
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

bool IsSecureWebAddress(const std::string& address)
{
    return IsWebAddress(address) && SchemeOf(address) == "https";
}

std::string DownloadCacheFolder()
{
    const std::string base = platform::UserCacheFolder();
    if (base.empty() || !MakeDirectoryPath(base))
        return std::string();
    // Only this user's own folder: not a link, nor a folder someone else
    // could fill.
    const std::string folder = base + "/Tarnwick";
    std::string error;
    return platform::MakePrivateFolder(folder, error) ? folder : std::string();
}

bool DownloadToCacheFile(const std::string& address, bool secureOnly, std::string& localPath)
{
    localPath.clear();
    if (!IsWebAddress(address) || (secureOnly && !IsSecureWebAddress(address)))
        return false;
    const std::string folder = DownloadCacheFolder();
    if (folder.empty())
        return false;
    std::string path = folder + "/download-XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = Fetch(address, secureOnly, fd);
    if (::close(fd) != 0)
        ok = false;
    if (!ok) {
        ::unlink(path.c_str());
        return false;
    }
    localPath = path;
    return true;
}
