// Downloads a page into Pingtide's cache folder and hands back the local copy.
#pragma once
#include <atomic>
#include <string>

namespace pingtide {

struct CacheDownloadResult {
    bool ok = false;         // the page is in `path`
    bool cancelled = false;  // the cancel flag stopped the transfer
    std::string path;        // local copy (when ok)
    std::string error;       // plain reason (when not ok), e.g. "HTTP status 404"
};

// $XDG_CACHE_HOME/pingtide, or ~/.cache/pingtide without it. Not created here.
std::string CacheFolder();

// GETs url (http or https only, at most 5 redirects, connect time-out 10 s,
// gives up after 10 s without data) into the cache folder. A status of 400 or
// more counts as a failure and leaves no file. Each URL has one cache file,
// replaced by every download of it. When cancel is given and becomes true,
// the transfer stops soon after (the result is then a failure with
// cancelled set). Safe to call from any thread.
CacheDownloadResult DownloadToCacheFile(const std::string& url, const std::atomic<bool>* cancel = nullptr);

}  // namespace pingtide
