/*
 * Reads URLs in two ways: through libcurl's parser into owned strings, and by cutting the written
 * text into views. ParseUrl adds no scheme, so callers run WithDefaultScheme first.
 * SplitWrittenUrl and UserInfoLength never call libcurl, and the views returned by the former
 * point into the caller's text, which must outlive them.
 */
#include "core/net/Url.h"

#include <algorithm>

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
    // i is at most url.size(), where compare sees an empty string instead of throwing.
    // "localhost:80" stops at the ':' and fails on ":80", so it counts as having no scheme.
    return url.compare(i, 3, "://") == 0;
}

std::string WithDefaultScheme(const std::string& url) { return HasScheme(url) ? url : "http://" + url; }

bool IsWebScheme(const std::string& lowerScheme) { return lowerScheme == "http" || lowerScheme == "https"; }

namespace {

std::optional<ParsedUrl> ParseOnce(const std::string& url) {
    CurlUrl h(curl_url());
    // The flag lets schemes libcurl does not support through, so ParseTarget can name the scheme
    // it refuses.
    if (!h || curl_url_set(h.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    ParsedUrl p;
    p.url = UrlPart(h.get(), CURLUPART_URL);
    p.scheme = UrlPart(h.get(), CURLUPART_SCHEME);
    if (p.url.empty() || p.scheme.empty()) return std::nullopt;
    p.host = UrlPart(h.get(), CURLUPART_HOST);
    p.port = UrlPart(h.get(), CURLUPART_PORT);
    p.portOrDefault = UrlPart(h.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    p.path = UrlPart(h.get(), CURLUPART_PATH);
    p.query = UrlPart(h.get(), CURLUPART_QUERY);
    return p;
}

}  // namespace

std::optional<ParsedUrl> ParseUrl(const std::string& url) {
    std::optional<ParsedUrl> p = ParseOnce(url);
    // libcurl decodes a host's %XX after it has read numeric hosts, so
    // "http://%31%32%37.1/" would name 127.1 unread. Its canonical form read
    // once more is what a connection goes to, and the same on every reading.
    if (p && url.find('%') != std::string::npos) {
        if (std::optional<ParsedUrl> again = ParseOnce(p->url)) return again;
    }
    return p;
}

WrittenUrl SplitWrittenUrl(std::string_view url) {
    WrittenUrl w;
    const std::size_t mark = url.find("://");
    const std::size_t start = mark == std::string_view::npos ? 0 : mark + 3;
    if (mark != std::string_view::npos) w.scheme = url.substr(0, mark);
    const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
    w.authority = url.substr(start, end - start);
    w.rest = url.substr(end);
    return w;
}

std::size_t UserInfoLength(std::string_view authority) {
    // "u:p@q@host" gives 6, leaving "host"; "host?x@y" gives 0, as its '@' follows the '?'.
    const std::size_t at = authority.substr(0, authority.find_first_of("?#")).rfind('@');
    return at == std::string_view::npos ? 0 : at + 1;
}

}  // namespace pingtide
