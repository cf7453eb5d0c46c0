// How long a request may take and how much of it is kept: one set for the
// ping transport and the page and file downloads.
#pragma once
#include <cstddef>

#include "core/net/AddressRule.h"

namespace pingtide {

// A ping ends within these, whatever the engine does.
struct PingLimits {
    int connectMs = 10000;  // connect time-out
    int idleSeconds = 10;   // a ping ends when no byte moves this long
    int totalMs = 60000;    // and lasts no longer than this in all
};

// A download ends in time and cannot fill the disk.
struct DownloadLimits {
    long timeLimitMs = 0;     // all requests of the download together, 0: none
    std::size_t sizeCap = 0;  // of the body, 0: none
};

struct TransportLimits {
    PingLimits ping;
    DownloadLimits page{60 * 1000, 1024 * 1024};
    DownloadLimits file{30 * 60 * 1000, 512u * 1024 * 1024};
    // Page and file downloads never follow a redirect from a public address
    // to one this rule calls non-public.
    RedirectGuard::Rule isPublicAddress = IsPublicAddress;
};

}  // namespace pingtide
