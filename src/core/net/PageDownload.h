// A text page from the vendor's web site, as lines.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/net/Fetch.h"
#include "core/net/TransportLimits.h"

namespace pingtide {

struct PageRequest {
    PageRequest() = default;
    explicit PageRequest(std::string url_, ICredentialPrompt* prompt_ = nullptr)
        : url(std::move(url_)), prompt(prompt_) {}

    std::string url;                      // "http://" goes in front of one without a scheme
    ICredentialPrompt* prompt = nullptr;  // asked on 401; none: no retry with a password
    TransportLimits limits;               // page and isPublicAddress apply
};

struct PageResult {
    // The page's lines (LF ends a line, CR bytes are dropped); none when the
    // URL or a redirect was refused. A failure while reading leaves the lines
    // read so far.
    std::optional<std::vector<std::string>> lines;
    long status = 0;        // of the response whose body was read
    std::string url;        // the URL that body came from
    bool secure = false;    // every request of the download went over https
    bool complete = false;  // the body was read to its end
    std::string error;      // why not, when something failed
    std::chrono::milliseconds duration{0};
};

// Downloads a text page over http or https. A 401 asks the prompt and
// retries once; one 301/302/303 is followed when its target answers 200,
// never from https to http; a relative Location is taken relative to the URL
// that answered. The whole download ends after limits.page.timeLimitMs and at
// limits.page.sizeCap bytes ("timed out", "larger than ..."). The body is read
// whatever the status. Holds DownloadMutex; blocks the calling thread.
PageResult DownloadPage(const PageRequest& request);

}  // namespace pingtide
