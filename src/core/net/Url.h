// Web addresses: the one rule for an address typed without a scheme,
// libcurl's reading of a URL, and the one reading of a URL as written. Every
// download and every ping goes through them.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pingtide {

// Whether url begins with a scheme and "://": a letter, then letters,
// digits, '+', '-' or '.', in any letter case. A "://" further on (in a
// query, say) does not count.
bool HasScheme(const std::string& url);

// url as it is fetched: "http://" goes in front when it has no scheme.
std::string WithDefaultScheme(const std::string& url);

// The schemes the program fetches and pings: http and https.
bool IsWebScheme(const std::string& lowerScheme);

// A URL as libcurl's parser reads it (any scheme).
struct ParsedUrl {
    std::string url;            // canonical form
    std::string scheme;         // lower case
    std::string host;           // empty when the URL names none (file:///...)
    std::string port;           // empty when the URL names none
    std::string portOrDefault;  // port, else the scheme's own port; empty when neither is known
    std::string path;
    std::string query;  // without its '?'; empty when there is none

    // The path, then '?' and the query when there is one.
    std::string PathAndQuery() const { return query.empty() ? path : path + "?" + query; }
};

// None when libcurl cannot read url (no scheme, no host for a web scheme,
// a bad port, ...). The scheme is not added here: see WithDefaultScheme.
std::optional<ParsedUrl> ParseUrl(const std::string& url);

// A URL as written, cut without changing a byte. What a person is shown (a
// page name, a label, the log) keeps the address as it was written, and
// ParseUrl's canonical form would not: it rewrites hosts and ports, and
// refuses addresses a list may still hold.
struct WrittenUrl {
    std::string_view scheme;     // before the first "://"; empty when there is none
    std::string_view authority;  // after it (from the start without one), up to the first '/', '?' or '#'
    std::string_view rest;       // the rest, from that character on
};
WrittenUrl SplitWrittenUrl(std::string_view url);

// The length of the user info an authority as written starts with, its '@'
// included ("user:password@"): up to the last '@' before any '?' or '#'. 0
// when there is none.
std::size_t UserInfoLength(std::string_view authority);

}  // namespace pingtide
