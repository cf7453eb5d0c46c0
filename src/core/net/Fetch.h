// The requests of one page or file download: the GET, one retry with the
// user's password on 401, one redirect that must answer 200.
#pragma once
#include <curl/curl.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/net/AddressRule.h"
#include "core/net/CredentialPrompt.h"
#include "core/net/Url.h"

namespace pingtide {

// Only one page or file download runs at a time in the whole program.
extern std::mutex DownloadMutex;

// The value of the first header named name (in lower case) in a raw header
// block, its name matched in any letter case (HTTP/2 sends lower case);
// "" when there is none.
std::string HeaderValue(const std::string& rawHeaders, const std::string& name);

// One GET request and what to do with its body.
struct FetchRequest {
    std::string sUrl;
    std::vector<std::string> headers;
    bool bAuth = false;
    std::string sUser, sPassword;
    long nConnectTimeoutMs = 0;
    long nIdleTimeoutS = 0;
    long nTotalTimeoutMs = 0;  // the whole transfer, 0: no limit
    curl_off_t nMaxBytes = 0;  // of the body, 0: no limit
    bool bNoProxy = false;
    RedirectGuard* guard = nullptr;   // shared by the requests of one download
    bool bAcceptNotModified = false;  // a conditional GET: a redirect's target may answer 304
    // Whether the body of a response with this status is wanted; when not,
    // the transfer stops as soon as the status is known.
    std::function<bool(long status)> takeBody;
    // Receives the body; false stops the transfer.
    std::function<bool(long status, curl_off_t contentLength, const char* data, size_t size)> body;
};

struct FetchResponse {
    long nStatus = 0;
    std::string sHeaders;  // raw header text of the last response
    bool bNetworkFailure = false;
    bool bStopped = false;    // the body sink stopped it
    bool bNoSession = false;  // libcurl could not make a handle
    bool bTooLarge = false;   // the body went past the size cap
    std::string sError;
};

struct FetchResult {
    FetchResponse resp;     // of the request whose body was read
    std::string sUrl;       // its URL
    bool bRefused = false;  // a redirect was refused or did not answer 200
    bool bSecure = false;   // every request went over https
};

// Runs the sequence from first with req's settings: a 401 asks prompt (when
// given) and retries once; one 301/302/303 is followed when its target
// answers 200, never from https to http nor from a public address to one
// isPublic calls non-public; a relative Location is taken relative to the URL
// that answered. req.nTotalTimeoutMs is for the whole sequence, the time the
// user spends on the password question not counted.
FetchResult Fetch(const ParsedUrl& first, FetchRequest req, ICredentialPrompt* prompt,
                  const RedirectGuard::Rule& isPublic);

}  // namespace pingtide
