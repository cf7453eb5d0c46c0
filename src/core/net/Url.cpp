#include "core/net/Url.h"

#include "core/net/CurlHandles.h"

namespace pingtide {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSchemeChar(char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

}  // namespace

bool HasScheme(const std::string& url) {
    if (url.empty() || !IsAsciiLetter(url[0])) return false;
    std::size_t i = 1;
    while (i < url.size() && IsSchemeChar(url[i])) ++i;
    return url.compare(i, 3, "://") == 0;
}

std::string WithDefaultScheme(const std::string& url) { return HasScheme(url) ? url : "http://" + url; }

bool IsWebScheme(const std::string& lowerScheme) { return lowerScheme == "http" || lowerScheme == "https"; }

std::optional<ParsedUrl> ParseUrl(const std::string& url) {
    CurlUrl h(curl_url());
    if (!h || curl_url_set(h.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    ParsedUrl p;
    p.sUrl = UrlPart(h.get(), CURLUPART_URL);
    p.sScheme = UrlPart(h.get(), CURLUPART_SCHEME);
    if (p.sUrl.empty() || p.sScheme.empty()) return std::nullopt;
    p.sHost = UrlPart(h.get(), CURLUPART_HOST);
    p.sPort = UrlPart(h.get(), CURLUPART_PORT);
    p.sPortOrDefault = UrlPart(h.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    p.sPath = UrlPart(h.get(), CURLUPART_PATH);
    p.sQuery = UrlPart(h.get(), CURLUPART_QUERY);
    return p;
}

}  // namespace pingtide
