// Web addresses: the one rule for an address typed without a scheme, and
// libcurl's reading of a URL. Every download and every ping goes through them.
#pragma once
#include <optional>
#include <string>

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
    std::string sUrl;          // canonical form
    std::string sScheme;       // lower case
    std::string sHost;         // empty when the URL names none (file:///...)
    std::string sPort;         // empty when the URL names none
    std::string sPortOrDefault;  // sPort, else the scheme's own port; empty when neither is known
    std::string sPath;
    std::string sQuery;        // without its '?'; empty when there is none

    // The path, then '?' and the query when there is one.
    std::string PathAndQuery() const { return sQuery.empty() ? sPath : sPath + "?" + sQuery; }
};

// None when libcurl cannot read url (no scheme, no host for a web scheme,
// a bad port, ...). The scheme is not added here: see WithDefaultScheme.
std::optional<ParsedUrl> ParseUrl(const std::string& url);

}  // namespace pingtide
