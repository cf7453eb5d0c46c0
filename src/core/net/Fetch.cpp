/*
 * Carries out a GET as a short sequence of requests: the first, a repeat when the server answers
 * 401, and at most one redirect. Each request runs on a new libcurl handle with libcurl's own
 * redirects switched off, so the rules for credentials, https and accepted statuses are applied
 * between requests. The callbacks collect headers and pass body bytes to the caller's function,
 * and flags record whether a stop was intended. One address guard and one deadline span the whole
 * sequence.
 */
#include "core/net/Fetch.h"

#include <chrono>
#include <optional>

#include "core/net/CurlErrors.h"
#include "core/net/CurlHandles.h"
#include "core/net/CurlSetup.h"
#include "core/app/Text.h"

namespace pingtide {

std::mutex DownloadMutex;

namespace {

// Other statuses, 307 and 308 among them, are not followed.
bool IsRedirect(long status) { return status == 301 || status == 302 || status == 303; }

// State of one request, shared by both callbacks. It points to locals of Perform and must not
// outlive it.
struct Transfer {
    CURL* curl = nullptr;
    const FetchRequest* req = nullptr;
    FetchResponse* resp = nullptr;
    bool bStarted = false;
    // takeBody turned the body down, so the write error that follows is no failure.
    bool bHeld = false;
    curl_off_t received = 0;
};

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string line(data, size * n);
    // A status line starts a new set of headers. After an interim reply such as 100, only the
    // headers of the last reply remain.
    if (line.rfind("HTTP/", 0) == 0) t->resp->sHeaders.clear();
    t->resp->sHeaders += line;
    return size * n;
}

size_t OnBody(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    // The headers are complete when the first body bytes arrive, so the status is known and
    // takeBody is asked just once per request.
    if (!t->bStarted) {
        t->bStarted = true;
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->resp->nStatus);
        if (t->req->takeBody && !t->req->takeBody(t->resp->nStatus)) t->bHeld = true;
    }
    if (t->bHeld) return 0;
    t->received += static_cast<curl_off_t>(size * n);
    // The chunk that crosses the limit is not passed on. With a limit of 2048 and chunks of 1024,
    // the third raises received to 3072 and stops the transfer, while a body of exactly 2048
    // passes.
    if (t->req->nMaxBytes > 0 && t->received > t->req->nMaxBytes) {
        t->resp->bTooLarge = true;
        return 0;
    }
    // Stays -1 when the server did not announce a length.
    curl_off_t length = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (t->req->body && !t->req->body(t->resp->nStatus, length, data, size * n)) {
        t->resp->bStopped = true;
        return 0;
    }
    return size * n;
}

FetchResponse Perform(const FetchRequest& req) {
    FetchResponse resp;
    CurlEasy handle(curl_easy_init());
    if (!handle) {
        resp.bNetworkFailure = true;
        resp.bNoSession = true;
        resp.sError = "Cannot open internet connection.";
        return resp;
    }
    CURL* curl = handle.get();
    Transfer t{curl, &req, &resp};
    // libcurl does not copy this list, so it has to live until the transfer is done.
    CurlList headers;
    for (const auto& h : req.headers) AppendToList(headers, h);
    curl_easy_setopt(curl, CURLOPT_URL, req.sUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 1024L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    if (req.nConnectTimeoutMs > 0) curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, req.nConnectTimeoutMs);
    if (req.nIdleTimeoutS > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, req.nIdleTimeoutS);
    }
    if (req.nTotalTimeoutMs > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, req.nTotalTimeoutMs);
    // Stops at once when the announced length is too large. OnBody does the counting for replies
    // that announce none.
    if (req.nMaxBytes > 0) curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, req.nMaxBytes);
    if (req.bNoProxy) curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    if (req.bAuth) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(curl, CURLOPT_USERNAME, req.sUser.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, req.sPassword.c_str());
    }
    ApplyTlsSettings(curl);
    if (req.guard) req.guard->Attach(curl);
    CURLcode rc = curl_easy_perform(curl);
    // A reply without a body, such as a 304, never reaches OnBody, so its status is read here.
    if (!t.bStarted) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &resp.nStatus);
    if (rc == CURLE_FILESIZE_EXCEEDED) resp.bTooLarge = true;
    // The order of these tests matters: a refusal by the guard and a stop by size also end in a
    // libcurl error, whose general text would hide the real reason.
    if (req.guard && req.guard->Refused()) {
        resp.bNetworkFailure = true;
        resp.sError = kPrivateRedirectReason;
    } else if (resp.bTooLarge) {
        resp.bNetworkFailure = true;
        resp.sError = "larger than " + std::to_string(req.nMaxBytes / 1024) + " KiB";
    } else if (rc != CURLE_OK && !t.bHeld && !resp.bStopped) {
        resp.bNetworkFailure = true;
        long osErrno = 0;
        curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
        resp.sError = CurlFailureReason(rc, osErrno);
    }
    return resp;
}

// The target of a redirect: its Location, resolved against the URL that
// answered when it is relative, when it is a web URL that does not leave
// https for http.
std::optional<ParsedUrl> RedirectTarget(const std::string& rawHeaders, const std::string& requestUrl, bool fromSecure) {
    const std::string location = HeaderValue(rawHeaders, "location");
    if (location.empty()) return std::nullopt;
    CurlUrl h(curl_url());
    if (!h || curl_url_set(h.get(), CURLUPART_URL, requestUrl.c_str(), 0) != CURLUE_OK ||
        curl_url_set(h.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    std::optional<ParsedUrl> target = ParseUrl(UrlPart(h.get(), CURLUPART_URL));
    if (!target || !IsWebScheme(target->scheme)) return std::nullopt;
    if (fromSecure && target->scheme != "https") return std::nullopt;
    return target;
}

}  // namespace

// name must be given in lower case, as only the header's own name is lowered. The first match
// wins, and a missing header and an empty one both give an empty string.
std::string HeaderValue(const std::string& rawHeaders, const std::string& name) {
    size_t start = 0;
    while (start < rawHeaders.size()) {
        size_t end = rawHeaders.find('\n', start);
        if (end == std::string::npos) end = rawHeaders.size();
        std::string line = rawHeaders.substr(start, end - start);
        start = end + 1;
        // Cut at the first colon only, so the colons of a URL in the value survive. A status line
        // without a colon is skipped.
        const size_t colon = line.find(':');
        if (colon == std::string::npos || AsciiLower(line.substr(0, colon)) != name) continue;
        return TrimSpace(line.substr(colon + 1));
    }
    return {};
}

FetchResult Fetch(const ParsedUrl& first, FetchRequest req, ICredentialPrompt* prompt,
                  const RedirectGuard::Rule& isPublic) {
    // A page on the internet must not send the download to the user's own network.
    RedirectGuard guard(isPublic);
    req.guard = &guard;
    using Clock = std::chrono::steady_clock;
    // The time limit is for the whole sequence; the time the user spends on
    // the password question does not count.
    const long totalMs = req.nTotalTimeoutMs;
    // With a limit of 60000 ms and a first request of 20000 ms, the next one gets 40000.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(totalMs);
    auto perform = [&]() {
        if (totalMs > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // Caught here because Perform takes a limit of 0 as no limit at all.
            if (left <= 0) {
                FetchResponse r;
                r.bNetworkFailure = true;
                r.sError = "timed out";
                return r;
            }
            req.nTotalTimeoutMs = static_cast<long>(left);
        }
        return Perform(req);
    };

    FetchResult out;
    out.sUrl = first.url;
    out.bSecure = first.scheme == "https";
    req.sUrl = first.url;
    // The body of a 401 or a redirect is held back, so the caller's body function never mixes it
    // with the page that follows.
    req.takeBody = [](long status) { return status != 401 && !IsRedirect(status); };
    out.resp = perform();
    if (out.resp.bNetworkFailure) return out;
    if (out.resp.nStatus == 401) {
        std::string user, password;
        const Clock::time_point asked = Clock::now();
        if (prompt && prompt->AskCredentials(first.url, user, password)) {
            req.bAuth = true;
            req.sUser = user;
            req.sPassword = password;
        }
        // Moves the deadline on by the time the question was open, whatever the answer.
        deadline += Clock::now() - asked;
        // The repeat is sent even when no credentials were given; this time a 401 page is taken as
        // the answer, body included.
        req.takeBody = [](long status) { return !IsRedirect(status); };
        out.resp = perform();
        if (out.resp.bNetworkFailure) return out;
    }
    if (IsRedirect(out.resp.nStatus)) {
        auto target = RedirectTarget(out.resp.sHeaders, out.sUrl, out.bSecure);
        if (!target) {
            out.bRefused = true;
            return out;
        }
        // Credentials are for the first server only.
        req.bAuth = false;
        req.sUser.clear();
        req.sPassword.clear();
        req.sUrl = target->url;
        // After a redirect only the body of a 200 is passed on. A second redirect is therefore not
        // followed and ends as bRefused.
        req.takeBody = [](long status) { return status == 200; };
        out.sUrl = target->url;
        // True only when every step used https; a start on http stays false even if the target is
        // https.
        out.bSecure = out.bSecure && target->scheme == "https";
        out.resp = perform();
        const bool notModified = req.bAcceptNotModified && out.resp.nStatus == 304;
        // There is no early return for a network failure here, so a request that got no 200 can
        // carry both bNetworkFailure and bRefused.
        if (out.resp.nStatus != 200 && !notModified) out.bRefused = true;
    }
    return out;
}

}  // namespace pingtide
