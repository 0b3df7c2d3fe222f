#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

#include "TagPieces.h"

// Downloads of the update check: libcurl into private files of the user's
// cache folder. Only http and https are fetched, HTTP redirects included, and
// an https address is never redirected to http. Every download ends: it has a
// connect time-out, a limit on the whole transfer, an end when the data stops
// coming, and a size cap; the downloads of one update check together have a
// limit of their own, and the check can be cancelled at any moment.

struct DownloadLimitsT {
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;          // the whole download, its HTTP redirects included
    long stallSeconds = 10;               // less than one byte a second for this long ends it
    std::size_t maxBytes = kMaxUpdateFileBytes;
    long maxHttpRedirects = 10;
    long checkTimeoutMs = 60000;          // every download of one update check together
};

DownloadLimitsT DownloadLimits();
// For tests, which shorten the time-outs.
void SetDownloadLimits(const DownloadLimitsT& limits);

// One update check's hold on its downloads: a time limit for all of them
// together, counted from the control's making, and a cancel that any thread
// may ask for. The downloads a thread makes obey the control put in charge
// of that thread (ScopedTransferControl).
class TransferControlT {
public:
    // limitMs <= 0: no limit of the check's own.
    explicit TransferControlT(long limitMs);
    TransferControlT(const TransferControlT&) = delete;
    TransferControlT& operator=(const TransferControlT&) = delete;

    // A download that runs ends at once, and none starts any more.
    void Cancel();
    bool Cancelled() const;

    long LimitMs() const { return limitMs_; }
    // Milliseconds left (0 once the limit has passed); -1 without a limit.
    long RemainingMs() const;

    // While a download runs it leaves here how to wake it, so that a cancel
    // from another thread is seen at once; an empty function takes it back.
    void SetWake(std::function<void()> wake);

private:
    const long limitMs_;
    const std::chrono::steady_clock::time_point deadline_;
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::function<void()> wake_;
};

// Puts control in charge of the downloads that this thread makes while the
// object lives.
class ScopedTransferControl {
public:
    explicit ScopedTransferControl(TransferControlT& control);
    ~ScopedTransferControl();
    ScopedTransferControl(const ScopedTransferControl&) = delete;
    ScopedTransferControl& operator=(const ScopedTransferControl&) = delete;

private:
    TransferControlT* previous_;
};

// An absolute http:// or https:// address with a host and no blanks or
// control characters; the scheme's letter case does not matter.
bool IsWebAddress(const std::string& address);
bool IsSecureWebAddress(const std::string& address);

// $XDG_CACHE_HOME/Tarnwick (else ~/.cache/Tarnwick), made when missing; only
// this user can enter it (mode 0700). Empty when it cannot be made, or when
// the name is taken by something other than this user's own folder.
std::string DownloadCacheFolder();

// Fetches address, asking for a fresh copy rather than a cached one, into a
// new file of the cache folder that only this user can read. True with the
// file's path for a completed transfer with a 2xx answer; false (nothing left
// behind, localPath empty) otherwise, with reason (when given) saying why in
// one line: the transfer's own error text, the server's answer, or the rule
// that stopped it. With secureOnly only https is fetched.
bool DownloadToCacheFile(const std::string& address, bool secureOnly, std::string& localPath,
                         std::string* reason = nullptr);
