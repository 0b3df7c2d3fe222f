/*
 * Downloads a web address into a private cache file with libcurl. DownloadToCacheFile checks the
 * address, makes a uniquely named file in the user's private cache folder and passes its
 * descriptor to Fetch. Fetch follows HTTP redirects itself, one hop at a time, checking each
 * target's scheme, while Perform drives each hop through a multi handle so that a cancel can wake
 * it. Two pieces of state are shared: g_limits for the whole process and t_control for each
 * thread, installed by ScopedTransferControl. Fetch copies both when it starts.
 */
#include "WebDownload.h"

#include <cerrno>
#include <chrono>
#include <cstring>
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

// Copied when each Fetch starts, so a SetDownloadLimits call affects only the downloads begun
// after it.
DownloadLimitsT g_limits;
// The control of the check running on this thread; while it is null, downloads have no cancel and
// no check-wide time limit.
thread_local TransferControlT* t_control = nullptr;

bool CurlReady()
{
    static std::once_flag once;
    static bool ready = false;
    // curl_global_init runs once per process; when it fails, every later call returns false
    // without trying again.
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

// Why address may not be fetched; empty when it may. redirected: the
// address came from the server.
std::string RefusedAddress(const std::string& address, bool secureOnly, bool redirected)
{
    std::string problem;
    if (!IsWebAddress(address))
        problem = "is not an http or https address";
    else if (secureOnly && !IsSecureWebAddress(address))
        problem = "is not an https address, and after https only https is fetched";
    else
        return std::string();
    return redirected ? "The server redirects to " + address + ", which " + problem + "."
                      : "\"" + address + "\" " + problem + ".";
}

std::string Duration(long ms)
{
    // 30000 gives "30 seconds"; 1500 gives "1500 milliseconds".
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " milliseconds";
}

// A time-out that came from the check's own limit says so.
std::string CheckTimeReason(const TransferControlT& control, const std::string& transferText)
{
    const std::string limit = "the whole update check may take " + Duration(control.LimitMs());
    if (transferText.empty())
        return "The update check took too long: " + limit + ".";
    return transferText + " (" + limit + ").";
}

const char* const kCancelled = "The update check was cancelled.";

// Shared by the body and header callbacks of one Fetch; written, status and error are reset before
// each redirect hop.
struct TransferT {
    int fd = -1;
    std::size_t written = 0;
    std::size_t maxBytes = 0;
    bool tooLarge = false;
    std::string status;  // the last status line's code and phrase
    char error[CURL_ERROR_SIZE] = {};
};

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<TransferT*>(user);
    const std::size_t total = size * count;
    // Returning less than was given ends the transfer as a failure.
    if (total > transfer->maxBytes - transfer->written) {
        transfer->tooLarge = true;
        return 0;
    }
    std::size_t done = 0;
    // write may take fewer bytes than asked, so it is repeated until the whole chunk is written;
    // EINTR retries, and any other error returns 0, which fails the transfer.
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

std::size_t ReadHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<TransferT*>(user);
    const std::size_t total = size * count;
    const std::string_view line(data, total);
    if (line.substr(0, 5) == "HTTP/") {
        // "HTTP/1.1 404 Not Found": what follows the version, as printable
        // text of a sensible length (it comes from the server).
        transfer->status.clear();
        const std::size_t blank = line.find(' ');
        // Reading starts after the first space; a line without a space leaves status empty.
        for (std::size_t i = blank == std::string_view::npos ? total : blank + 1; i < total; ++i) {
            const char c = line[i];
            if (c == '\r' || c == '\n' || transfer->status.size() >= 80)
                break;
            transfer->status += c >= 0x20 && c < 0x7f ? c : '?';
        }
    }
    // Every header line is accepted; only status lines are kept.
    return total;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Every setopt still runs after one fails, but any failure makes the result false. LOW_SPEED_LIMIT
// 1 with stallSeconds ends a transfer that moves less than 1 byte per second for that long; the
// total time limit is set per hop in Fetch.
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
    set(curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, ReadHeader));
    set(curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer));
    set(curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer.error));
    set(curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs));
    set(curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L));
    set(curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds));
    set(curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes)));
#if LIBCURL_VERSION_NUM >= 0x075700
    // A cancelled download does not wait for a name look-up still running.
    set(curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L));
#endif
    return ok;
}

// Runs curl's transfer. It waits on the network in steps of at most a
// second, and a cancel wakes it at once.
CURLcode Perform(CURL* curl, TransferControlT* control, std::string& multiError)
{
    // A new multi handle is made for each hop, holding just this easy handle, so that
    // curl_multi_poll can be woken by Cancel.
    const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    CURLM* const m = multi.get();
    CURLMcode mc = curl_multi_add_handle(m, curl);
    if (mc != CURLM_OK) {
        multiError = curl_multi_strerror(mc);
        return CURLE_FAILED_INIT;
    }
    // Declared after multi, so it is destroyed first on every return. It clears the wake function
    // before the multi handle is freed, so Cancel no longer calls into it, and detaches the easy
    // handle before the multi handle is cleaned up.
    struct Attached {
        CURLM* multi;
        CURL* curl;
        TransferControlT* control;
        ~Attached()
        {
            if (control)
                control->SetWake({});
            curl_multi_remove_handle(multi, curl);
        }
    } attached{m, curl, control};
    if (control)
        control->SetWake([m] { curl_multi_wakeup(m); });

    for (;;) {
        if (control && control->Cancelled())
            return CURLE_ABORTED_BY_CALLBACK;
        int running = 0;
        mc = curl_multi_perform(m, &running);
        if (mc != CURLM_OK)
            break;
        int left = 0;
        while (const CURLMsg* msg = curl_multi_info_read(m, &left))
            if (msg->msg == CURLMSG_DONE)
                return msg->data.result;
        // Nothing is running any more, yet no DONE message came.
        if (running == 0)
            return CURLE_GOT_NOTHING;
        // Waits for network activity for at most 1000 ms; curl_multi_wakeup from Cancel ends the
        // wait early, and the loop's first test then returns.
        mc = curl_multi_poll(m, nullptr, 0, 1000, nullptr);
        if (mc != CURLM_OK)
            break;
    }
    // Reached only when a multi call failed; Fetch shows multiError in place of curl's own text.
    multiError = curl_multi_strerror(mc);
    return CURLE_FAILED_INIT;
}

// Fetches address into fd, following HTTP redirects within the limits; on
// failure reason says why.
bool Fetch(const std::string& address, bool secureOnly, int fd, std::string& reason)
{
    const auto fail = [&reason](std::string why) {
        reason = std::move(why);
        return false;
    };
    if (!CurlReady())
        return fail("The download library could not be set up.");
    TransferControlT* const control = t_control;
    // The copy gives every hop of this download the same limits and one shared deadline.
    const DownloadLimitsT limits = g_limits;
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return fail("The download library could not be set up.");
    curl_slist* list = curl_slist_append(nullptr, "Cache-Control: no-cache");
    std::unique_ptr<curl_slist, HeaderListDeleter> headers(list);
    // When the second append fails, list becomes null, but headers still owns the first node and
    // frees it.
    if (!list || !(list = curl_slist_append(list, "Pragma: no-cache")))
        return fail("Out of memory.");
    TransferT transfer;
    transfer.fd = fd;
    transfer.maxBytes = limits.maxBytes;
    if (!SetOptions(curl.get(), headers.get(), transfer, limits))
        return fail("The download library does not take the settings of the download.");

    using Clock = std::chrono::steady_clock;
    // totalTimeoutMs covers all hops of this download together, not each one.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits.totalTimeoutMs);
    std::string url = address;
    bool secure = secureOnly;
    for (long redirects = 0;; ++redirects) {
        // Once any hop is https, secure stays set, so a later redirect to http is refused by
        // RefusedAddress.
        secure = secure || IsSecureWebAddress(url);
        const std::string refused = RefusedAddress(url, secure, redirects > 0);
        if (!refused.empty())
            return fail(refused);
        if (control && control->Cancelled())
            return fail(kCancelled);
        // The download's own limit, or what is left of the check's when less.
        long remaining = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        const long checkLeft = control ? control->RemainingMs() : -1;
        // checkLeft is -1 when the check has no limit. With 20000 ms left for the download and
        // 3000 ms left for the check, remaining becomes 3000 and checkLimits is true.
        const bool checkLimits = checkLeft >= 0 && checkLeft <= remaining;
        if (checkLimits)
            remaining = checkLeft;
        if (remaining <= 0)
            return fail(checkLimits ? CheckTimeReason(*control, std::string())
                                    : "The download took longer than " + Duration(limits.totalTimeoutMs) + ".");
        // A redirect's own body is not kept.
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
            return fail(std::string("The downloaded file cannot be written: ") + std::strerror(errno));
        transfer.written = 0;
        transfer.status.clear();
        transfer.error[0] = '\0';
        if (curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, remaining) != CURLE_OK ||
            curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str()) != CURLE_OK)
            return fail("The download library does not take the address " + url + ".");
        std::string multiError;
        const CURLcode code = Perform(curl.get(), control, multiError);
        if (code != CURLE_OK) {
            // Tested first, so an error caused by a cancel is reported as a cancel.
            if (control && control->Cancelled())
                return fail(kCancelled);
            if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
                return fail("The file is larger than " + std::to_string(limits.maxBytes) + " bytes.");
            // The multi error is used first, then curl's error buffer, then the generic text for
            // the code; trailing line ends are cut off.
            std::string text = !multiError.empty() ? multiError
                               : transfer.error[0] ? std::string(transfer.error)
                                                   : std::string(curl_easy_strerror(code));
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            // A time-out is put down to the check's limit only when that limit was the one applied
            // to this hop.
            return fail(code == CURLE_OPERATION_TIMEDOUT && checkLimits ? CheckTimeReason(*control, text) : text);
        }
        long status = 0;
        if (curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
            return fail("The server's answer cannot be read.");
        if (status >= 200 && status < 300)
            return true;
        const std::string answer =
            "The server answered " + (transfer.status.empty() ? std::to_string(status) : transfer.status);
        // Every 3xx answer, 304 included, is taken as a redirect; when curl reports no target, the
        // download fails below.
        if (status < 300 || status >= 400)
            return fail(answer + ".");
        // With maxHttpRedirects 5, at most 6 requests are made, and a sixth redirect answer fails.
        if (redirects >= limits.maxHttpRedirects)
            return fail(answer + " after " + std::to_string(redirects) + " HTTP redirects, the most that are followed.");
        char* target = nullptr;
        if (curl_easy_getinfo(curl.get(), CURLINFO_REDIRECT_URL, &target) != CURLE_OK || !target)
            return fail(answer + " without an address to go to.");
        // Copied at once, because curl owns target and may reuse it on the next request.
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

// The deadline is fixed here, so the check's time runs from construction, not from the first
// download.
TransferControlT::TransferControlT(long limitMs)
    : limitMs_(limitMs), deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs))
{
}

// Runs wake under the same mutex that SetWake uses, so Perform cannot clear or swap it while it is
// being called.
void TransferControlT::Cancel()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    if (wake_)
        wake_();
}

bool TransferControlT::Cancelled() const
{
    return cancelled_;
}

long TransferControlT::RemainingMs() const
{
    // A limit of 0 or less means no check-wide limit (-1); once the deadline has passed, the
    // result is 0, never negative.
    if (limitMs_ <= 0)
        return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<long>(left) : 0;
}

void TransferControlT::SetWake(std::function<void()> wake)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    wake_ = std::move(wake);
}

// Saves the previous control so that nested scopes restore it in reverse order.
ScopedTransferControl::ScopedTransferControl(TransferControlT& control) : previous_(t_control)
{
    t_control = &control;
}

ScopedTransferControl::~ScopedTransferControl()
{
    t_control = previous_;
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
        // Spaces and control bytes anywhere in the address refuse it.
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

bool DownloadToCacheFile(const std::string& address, bool secureOnly, std::string& localPath, std::string* reason)
{
    localPath.clear();
    const auto fail = [reason](std::string why) {
        if (reason)
            *reason = std::move(why);
        return false;
    };
    const std::string refused = RefusedAddress(address, secureOnly, false);
    if (!refused.empty())
        return fail(refused);
    if (t_control && t_control->Cancelled())
        return fail(kCancelled);
    const std::string folder = DownloadCacheFolder();
    if (folder.empty())
        return fail("No private download folder can be made in " + platform::UserCacheFolder() + ".");
    // mkostemp replaces XXXXXX with a unique name and creates the file; O_CLOEXEC keeps the
    // descriptor out of child processes.
    std::string path = folder + "/download-XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0)
        return fail("No file can be made in " + folder + ": " + std::strerror(errno));
    std::string why;
    bool ok = Fetch(address, secureOnly, fd, why);
    // A failing close counts only when the fetch succeeded, so an earlier reason is not
    // overwritten.
    if (::close(fd) != 0 && ok) {
        why = std::string("The downloaded file cannot be written: ") + std::strerror(errno);
        ok = false;
    }
    // The file is removed on every failure, so localPath is set only on success, and then the
    // caller owns and removes the file.
    if (!ok) {
        ::unlink(path.c_str());
        return fail(why);
    }
    localPath = path;
    if (reason)
        reason->clear();
    return true;
}
