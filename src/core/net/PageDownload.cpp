// Page and file downloads from the vendor's web site.
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/net/HttpClient.h"
#include "core/net/AddressRule.h"
#include "core/net/CurlErrors.h"
#include "core/net/CurlHandles.h"
#include "core/net/Url.h"
#include "core/app/Settings.h"
#include "core/app/Text.h"

namespace pingtide {

std::mutex DownloadMutex;

namespace {

bool IsRedirect(long status) { return status == 301 || status == 302 || status == 303; }

// One GET request and its response.
struct Request {
    std::string sUrl;
    std::vector<std::string> headers;
    bool bAuth = false;
    std::string sUser, sPassword;
    long nConnectTimeoutMs = 0;
    long nIdleTimeoutS = 0;
    long nTotalTimeoutMs = 0;    // the whole transfer, 0: no limit
    curl_off_t nMaxBytes = 0;    // of the body, 0: no limit
    bool bNoProxy = false;
    RedirectGuard* guard = nullptr;  // shared by the requests of one download
    // Whether the body of a response with this status is wanted; when not,
    // the transfer stops as soon as the status is known.
    std::function<bool(long status)> takeBody;
    // Receives the body; false stops the transfer.
    std::function<bool(long status, curl_off_t contentLength, const char* data, size_t size)> body;
};

struct Response {
    long nStatus = 0;
    std::string sHeaders;        // raw header text of the last response
    bool bNetworkFailure = false;
    bool bStopped = false;       // the body sink stopped it
    bool bNoSession = false;     // libcurl could not make a handle
    bool bTooLarge = false;      // the body went past the size cap
    std::string sError;
};

struct Transfer {
    CURL* curl = nullptr;
    const Request* req = nullptr;
    Response* resp = nullptr;
    bool bStarted = false;
    bool bHeld = false;
    curl_off_t received = 0;
};

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string line(data, size * n);
    if (line.rfind("HTTP/", 0) == 0) t->resp->sHeaders.clear();
    t->resp->sHeaders += line;
    return size * n;
}

size_t OnBody(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    if (!t->bStarted) {
        t->bStarted = true;
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->resp->nStatus);
        if (t->req->takeBody && !t->req->takeBody(t->resp->nStatus)) t->bHeld = true;
    }
    if (t->bHeld) return 0;
    t->received += static_cast<curl_off_t>(size * n);
    if (t->req->nMaxBytes > 0 && t->received > t->req->nMaxBytes) {
        t->resp->bTooLarge = true;
        return 0;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (t->req->body && !t->req->body(t->resp->nStatus, length, data, size * n)) {
        t->resp->bStopped = true;
        return 0;
    }
    return size * n;
}

Response Perform(const Request& req) {
    Response resp;
    CurlEasy handle(curl_easy_init());
    if (!handle) {
        resp.bNetworkFailure = true;
        resp.bNoSession = true;
        resp.sError = "Cannot open internet connection.";
        return resp;
    }
    CURL* curl = handle.get();
    Transfer t{curl, &req, &resp};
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
    if (!t.bStarted) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &resp.nStatus);
    if (rc == CURLE_FILESIZE_EXCEEDED) resp.bTooLarge = true;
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

// The value of the first Location header of a response, its name matched in
// any letter case (HTTP/2 sends header names in lower case).
std::optional<std::string> LocationHeader(const std::string& rawHeaders) {
    size_t start = 0;
    while (start < rawHeaders.size()) {
        size_t end = rawHeaders.find('\n', start);
        if (end == std::string::npos) end = rawHeaders.size();
        std::string line = rawHeaders.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t colon = line.find(':');
        if (colon == std::string::npos || AsciiLower(line.substr(0, colon)) != "location") continue;
        return TrimSpace(line.substr(colon + 1));
    }
    return std::nullopt;
}

// The target of a redirect: its Location, resolved against the URL that
// answered when it is relative, when it is a web URL that does not leave
// https for http.
std::optional<ParsedUrl> RedirectTarget(const std::string& rawHeaders, const std::string& requestUrl,
                                        bool fromSecure) {
    auto location = LocationHeader(rawHeaders);
    if (!location || location->empty()) return std::nullopt;
    CurlUrl h(curl_url());
    if (!h || curl_url_set(h.get(), CURLUPART_URL, requestUrl.c_str(), 0) != CURLUE_OK ||
        curl_url_set(h.get(), CURLUPART_URL, location->c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    std::optional<ParsedUrl> target = ParseUrl(UrlPart(h.get(), CURLUPART_URL));
    if (!target || !IsWebScheme(target->scheme)) return std::nullopt;
    if (fromSecure && target->scheme != "https") return std::nullopt;
    return target;
}

// The request sequence both downloads share: the first request, one retry
// with credentials on 401, one redirect that must answer 200.
struct FetchResult {
    Response resp;          // of the request whose body was read
    std::string sUrl;       // its URL
    bool bRefused = false;  // a redirect was refused or did not answer 200
    bool bSecure = false;   // every request went over https
};

FetchResult Fetch(const ParsedUrl& first, Request req, ICredentialPrompt* prompt, const RedirectGuard::Rule& isPublic) {
    // A page on the internet must not send the download to the user's own network.
    RedirectGuard guard(isPublic);
    req.guard = &guard;
    using Clock = std::chrono::steady_clock;
    // The time limit is for the whole sequence; the time the user spends on
    // the password question does not count.
    const long totalMs = req.nTotalTimeoutMs;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(totalMs);
    auto perform = [&]() {
        if (totalMs > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                Response r;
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
        deadline += Clock::now() - asked;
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
        req.takeBody = [](long status) { return status == 200; };
        out.sUrl = target->url;
        out.bSecure = out.bSecure && target->scheme == "https";
        out.resp = perform();
        if (out.resp.nStatus != 200) out.bRefused = true;
    }
    return out;
}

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

// What DownloadFile hands to its work.
struct DownloadJob {
    std::string sUrl;
    std::string sFile;
    IProgressLabel* pProgressWnd = nullptr;
    ICredentialPrompt* pPrompt = nullptr;
    std::string* pMessage = nullptr;  // the client's DownloadMessage()
    long nTimeLimitMs = 0;            // 0: no limit
    std::size_t nSizeCap = 0;         // 0: no limit
    RedirectGuard::Rule isPublic;
};

void DownloadToFile(const DownloadJob& job) {
    auto label = [&job](const std::string& text) {
        if (job.pProgressWnd) job.pProgressWnd->SetLabelText(text);
    };
    label("Downloading update ..");

    auto parsed = ParseUrl(WithDefaultScheme(job.sUrl));
    if (parsed && !IsWebScheme(parsed->scheme)) {
        // Any other scheme is asked for over HTTP on the port the URL names.
        parsed = ParseUrl("http://" + parsed->host + (parsed->port.empty() ? "" : ":" + parsed->port) +
                          parsed->PathAndQuery());
    }

    FILE* file = nullptr;
    bool failed = false;
    size_t count = 0;
    std::string pending;
    auto writeChunk = [&](const char* data, size_t size, curl_off_t total) {
        // A web page (an error page, most often) is not the file we asked for.
        std::string text(data, strnlen(data, size));
        if (AsciiLower(text).find("<html>") != std::string::npos) return false;
        if (std::fwrite(data, 1, size, file) != size) return false;
        count += size;
        std::string progress = "Read " + std::to_string(count);
        if (total > 0) progress += "/" + std::to_string(total);
        label(progress + " bytes");
        return true;
    };

    curl_off_t total = 0;
    if (parsed) {
        Request req;
        req.headers = {"User-Agent: " + VendorSite()};
        req.nConnectTimeoutMs = 30000;
        req.nIdleTimeoutS = 60;
        req.nTotalTimeoutMs = job.nTimeLimitMs;
        req.nMaxBytes = static_cast<curl_off_t>(job.nSizeCap);
        req.bNoProxy = true;
        req.body = [&](long, curl_off_t length, const char* data, size_t size) {
            if (!file) {
                total = length > 0 ? length : 0;
                file = std::fopen(job.sFile.c_str(), "wb");
                if (!file) {
                    if (job.pMessage) *job.pMessage = "Cannot create " + job.sFile + ": " + std::strerror(errno);
                    failed = true;
                    return false;
                }
            }
            pending.append(data, size);
            size_t off = 0;
            for (; pending.size() - off >= 1024; off += 1024) {
                if (!writeChunk(pending.data() + off, 1024, total)) {
                    failed = true;
                    return false;
                }
            }
            pending.erase(0, off);
            return true;
        };
        FetchResult r = Fetch(*parsed, req, job.pPrompt, job.isPublic);
        if (r.bRefused || r.resp.bNetworkFailure) failed = true;
        if (r.resp.bNoSession && job.pMessage) *job.pMessage = r.resp.sError;
        if (!failed && file && !pending.empty() && !writeChunk(pending.data(), pending.size(), total)) failed = true;
    }
    if (count == 0) failed = true;
    if (file && std::fclose(file) != 0) failed = true;
    // Whatever the file held before, a failed download leaves none: the caller
    // takes an existing file for a finished download.
    if (failed) std::remove(job.sFile.c_str());
}

}  // namespace

std::optional<std::vector<std::string>> CHttpClient::GetPageLines(const std::string& url, ICredentialPrompt* prompt) {
    std::lock_guard<std::mutex> lock(DownloadMutex);
    m_pageLines.clear();
    m_lastPage = PageDownloadInfo{};

    auto parsed = ParseUrl(WithDefaultScheme(url));
    if (!parsed || !IsWebScheme(parsed->scheme)) {
        m_lastPage.sError = "not a web address: " + url;
        return std::nullopt;
    }

    Request req;
    req.headers = {"Accept: text/*", "User-Agent: Microsoft Internet Explorer"};
    req.nConnectTimeoutMs = 5000;
    req.nIdleTimeoutS = 5;
    req.nTotalTimeoutMs = m_nPageTimeLimitMs;
    req.nMaxBytes = static_cast<curl_off_t>(m_nPageSizeCap);
    std::string body;
    req.body = [&body](long, curl_off_t, const char* data, size_t size) {
        body.append(data, size);
        return true;
    };
    FetchResult r = Fetch(*parsed, req, prompt, m_isPublicAddress);
    m_lastPage.nStatus = r.resp.nStatus;
    m_lastPage.sUrl = r.sUrl;
    m_lastPage.bSecure = r.bSecure;
    if (r.bRefused) {
        m_lastPage.sError = r.resp.bNetworkFailure ? r.resp.sError : "the redirect was refused";
        return std::nullopt;
    }
    m_lastPage.bComplete = !r.resp.bNetworkFailure;
    m_lastPage.sError = r.resp.sError;
    m_pageLines = SplitLines(body);
    return m_pageLines;
}

bool CHttpClient::DownloadFile(const std::string& url, const std::string& localFile, IProgressLabel* progressWnd,
                               ICredentialPrompt* prompt) {
    // Held only for the download itself: no events are handled under it.
    std::lock_guard<std::mutex> lock(DownloadMutex);
    m_sDownloadMessage.clear();
    DownloadJob job{url, localFile, progressWnd, prompt, &m_sDownloadMessage, m_nFileTimeLimitMs,
                    m_nFileSizeCap, m_isPublicAddress};
    DownloadToFile(job);
    std::error_code ec;
    return std::filesystem::exists(localFile, ec);
}

}  // namespace pingtide
