#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "TagPieces.h"

// Downloads of the update check: libcurl into private files of the user's
// cache folder. Only http and https are fetched, HTTP redirects included, and
// an https address is never redirected to http. Every download ends: it has a
// connect time-out, a limit on the whole transfer, an end when the data stops
// coming, and a size cap.

struct DownloadLimitsT {
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;          // the whole download, its HTTP redirects included
    long stallSeconds = 10;               // less than one byte a second for this long ends it
    std::size_t maxBytes = kMaxUpdateFileBytes;
    long maxHttpRedirects = 10;
};

DownloadLimitsT DownloadLimits();
// For tests, which shorten the time-outs.
void SetDownloadLimits(const DownloadLimitsT& limits);

// Asked while a download runs (at least once a second); false ends it as a
// failure. The program answers false once it is exiting.
class ScopedDownloadKeepGoing {
public:
    explicit ScopedDownloadKeepGoing(std::function<bool()> keepGoing);
    ~ScopedDownloadKeepGoing();
    ScopedDownloadKeepGoing(const ScopedDownloadKeepGoing&) = delete;
    ScopedDownloadKeepGoing& operator=(const ScopedDownloadKeepGoing&) = delete;

private:
    std::function<bool()> previous_;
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
// behind, localPath empty) otherwise. With secureOnly only https is fetched.
bool DownloadToCacheFile(const std::string& address, bool secureOnly, std::string& localPath);
