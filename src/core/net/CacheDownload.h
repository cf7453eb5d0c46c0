// Downloads a page into Pingtide's cache folder and hands back the local copy.
#pragma once
#include <atomic>
#include <string>

#include "core/net/AddressRule.h"

namespace pingtide {

struct CacheDownloadResult {
    bool ok = false;          // the page is in `path`
    bool cancelled = false;   // the cancel flag stopped the transfer
    std::string path;         // local copy (when ok)
    std::string error;        // plain reason (when not ok), e.g. "HTTP status 404"
    std::string contentType;  // the Content-Type the server gave (when ok), may be empty
    bool cut = false;         // the page went on past maxBytes: the file holds its first maxBytes
    std::string finalUrl;     // where the page was found after redirects (when ok)
};

// A page is small and quick; anything else is a server that trickles or floods.
struct CacheDownloadLimits {
    long totalMs = 60 * 1000;                               // the whole transfer, redirects included
    long long maxBytes = 1024 * 1024;                       // of the body kept; the transfer stops there
    RedirectGuard::Rule isPublicAddress = IsPublicAddress;  // which addresses count as public
};

// GETs url ("http://" in front when it has no scheme; http or https only,
// at most 5 redirects and never from a public address to a non-public one
// (kPrivateRedirectReason), connect time-out 10 s, gives up after 10 s without
// data, and when the time limit is passed) into the cache folder
// (Folder::Cache, made when missing); a page
// longer than maxBytes is cut there, which is no failure (cut is set). A
// status of 400 or more counts as a failure and leaves no
// file. Each URL has one cache file, replaced by every download of it. The
// file has no name until it is complete, so a download cut short, or a
// program that ends during one, leaves nothing behind. When cancel is given
// and becomes true, the transfer stops soon after (the result is then a
// failure with cancelled set). Safe to call from any thread.
CacheDownloadResult DownloadToCacheFile(const std::string& url, const std::atomic<bool>* cancel = nullptr,
                                        const CacheDownloadLimits& limits = {});

}  // namespace pingtide
