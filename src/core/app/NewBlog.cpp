/*
 * Turns a typed blog address into a full one and decides whether address and title may go into the
 * list. Callers are expected to normalize first, since the checks take the text as it stands and
 * do not trim it. The checks run in a fixed order and stop at the first problem, which is returned
 * as an enum value and turned into the user's message separately.
 */
#include "core/app/NewBlog.h"

#include "core/app/ListText.h"
#include "core/app/Text.h"
#include "core/net/CurlHandles.h"
#include "core/net/Url.h"

namespace pingtide {

std::string DownloadErrorMessage(const std::string& url) {
    return "Error while downloading " + url + "\n\nPlease enter your blog title manually.";
}

namespace {

// Whether text without a scheme reads as host[:port] and a path: a colon in
// front of the path is taken for a port only when digits follow it, so that
// a mistyped scheme ("htp:/x") is not taken for a host.
bool LooksLikeHostAndPath(const std::string& text) {
    const std::string authority = text.substr(0, text.find_first_of("/?#"));
    // Whatever stands before the last '@' is user information, and a colon there is no port:
    // "me:pw@host" leaves "host".
    const size_t at = authority.rfind('@');
    const std::string hostPort = at == std::string::npos ? authority : authority.substr(at + 1);
    size_t colon = hostPort.find(':');
    // The colons inside the brackets belong to the address, so the port is looked for behind the
    // ']': "[::1]:8080" gives "8080".
    if (!hostPort.empty() && hostPort[0] == '[') {  // [IPv6 address]:port
        const size_t close = hostPort.find(']');
        colon = close == std::string::npos ? std::string::npos : hostPort.find(':', close);
    }
    if (colon == std::string::npos) return true;
    const std::string port = hostPort.substr(colon + 1);
    // "localhost:8080/blog" has port "8080" and passes; "htp:/x" has an empty one and does not.
    return !port.empty() && port.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::string NormalizeBlogUrl(const std::string& typed) {
    const std::string url = TrimSpace(typed);
    // Text that does not read as a host comes back without a scheme, so a later check can refuse
    // it as the user wrote it.
    if (url.empty() || HasScheme(url) || !LooksLikeHostAndPath(url)) return url;
    return WithDefaultScheme(url);
}

bool PassesUrlCheck(const std::string& url) {
    return url.size() >= 7 && AsciiLower(url).find("http") != std::string::npos && IsOneLineUrl(url);
}

bool LooksLikeRssFeed(const std::string& url) { return AsciiLower(url).find(".xml") != std::string::npos; }

// An address libcurl cannot parse counts as having none. The flag lets schemes libcurl does not
// support be examined as well.
bool HasUserInfo(const std::string& url) {
    CurlUrl h(curl_url());
    if (!h || curl_url_set(h.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return false;
    // An empty user name ("http://@host/", "http://:pw@host/") is user information too.
    char* part = nullptr;
    for (CURLUPart which : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS}) {
        // A part that is absent gives an error code, so success alone means it is there, even when
        // empty. The string handed out is ours to release with curl_free.
        if (curl_url_get(h.get(), which, &part, 0) == CURLUE_OK) {
            curl_free(part);
            return true;
        }
    }
    return false;
}

// Applies the rules of PassesUrlCheck one by one, so that the one broken can be named, and adds
// user information. A change to a shared rule belongs in both.
NewBlogProblem CheckBlogUrl(const std::string& url) {
    if (url.size() < 7 || AsciiLower(url).find("http") == std::string::npos) return NewBlogProblem::kBadUrl;
    // Comes before the test for spaces and leaves url itself unchanged, so a tab is reported as a
    // control character and not as a space.
    if (ControlsToSpaces(url) != url) return NewBlogProblem::kUrlHasControl;
    if (url.find(' ') != std::string::npos) return NewBlogProblem::kUrlHasSpace;
    if (url.size() > kMaxListLine) return NewBlogProblem::kUrlTooLong;
    if (HasUserInfo(url)) return NewBlogProblem::kUrlHasCredentials;
    return NewBlogProblem::kNone;
}

NewBlogProblem CheckNewBlog(const std::string& url, const std::string& title) {
    if (const NewBlogProblem problem = CheckBlogUrl(url); problem != NewBlogProblem::kNone) return problem;
    if (title.empty()) return NewBlogProblem::kNoTitle;
    if (LooksLikeRssFeed(url)) return NewBlogProblem::kRssFeed;
    return NewBlogProblem::kNone;
}

std::string NewBlogMessage(NewBlogProblem problem) {
    // There is no default label, so a compiler can warn when a new problem has no message.
    switch (problem) {
        case NewBlogProblem::kBadUrl: return kMsgEnterBlogUrl;
        case NewBlogProblem::kUrlHasControl: return kMsgUrlHasControl;
        case NewBlogProblem::kUrlHasSpace: return kMsgUrlHasSpace;
        case NewBlogProblem::kUrlTooLong: return kMsgUrlTooLong;
        case NewBlogProblem::kUrlHasCredentials: return kMsgUrlHasCredentials;
        case NewBlogProblem::kNoTitle: return kMsgEnterBlogTitle;
        case NewBlogProblem::kRssFeed: return kMsgNotRssFeed;
        case NewBlogProblem::kNone: break;
    }
    return {};
}

}  // namespace pingtide
