/*
 * Downloads one text page: Fetch passes the body piece by piece to a callback that gathers it in a
 * local string, which is split into lines afterwards. A refused URL or redirect returns early with
 * the reason in error and no lines.
 */
#include "core/net/PageDownload.h"

#include "core/app/Text.h"
#include "core/net/Url.h"

namespace pingtide {

namespace {

// Splits "a\r\nb\n\nc" into "a", "b", "" and "c"; a final LF adds no empty line, and an empty body
// gives an empty list.
std::vector<std::string> SplitLines(const std::string& body) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : body) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

PageResult DownloadPage(const PageRequest& request) {
    std::lock_guard<std::mutex> lock(DownloadMutex);
    // Read after the lock is taken, so the wait for another download is not counted in duration.
    const auto started = std::chrono::steady_clock::now();
    PageResult result;
    auto finished = [&]() -> PageResult {
        result.duration =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        return result;
    };

    auto parsed = ParseUrl(WithDefaultScheme(request.url));
    if (!parsed || !IsWebScheme(parsed->scheme)) {
        result.error = "not a web address: " + request.url;
        return finished();
    }

    FetchRequest req;
    req.headers = {"Accept: text/*", "User-Agent: Microsoft Internet Explorer"};
    req.headers.insert(req.headers.end(), request.extraHeaders.begin(), request.extraHeaders.end());
    // Extra headers make the request count as conditional, so a redirect's target may answer 304
    // too.
    req.bAcceptNotModified = !request.extraHeaders.empty();
    req.nConnectTimeoutMs = 5000;
    req.nIdleTimeoutS = 5;
    req.nTotalTimeoutMs = request.limits.page.timeLimitMs;
    req.nMaxBytes = static_cast<curl_off_t>(request.limits.page.sizeCap);
    std::string body;
    req.body = [&body](long, curl_off_t, const char* data, size_t size) {
        body.append(data, size);
        return true;
    };
    FetchResult r = Fetch(*parsed, req, request.prompt, request.limits.isPublicAddress);
    result.status = r.resp.nStatus;
    result.etag = HeaderValue(r.resp.sHeaders, "etag");
    result.lastModified = HeaderValue(r.resp.sHeaders, "last-modified");
    result.url = r.sUrl;
    result.secure = r.bSecure;
    if (r.bRefused) {
        result.error = r.resp.bNetworkFailure ? r.resp.sError : "the redirect was refused";
        return finished();
    }
    result.complete = !r.resp.bNetworkFailure;
    result.error = r.resp.sError;
    // Must run before the move below empties body; after a failed read it yields the lines
    // received so far.
    result.lines = SplitLines(body);
    result.body = std::move(body);
    return finished();
}

}  // namespace pingtide
