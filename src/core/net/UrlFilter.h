// Which addresses a filter given on the command line names (ping --blog,
// history --blog and --engine). A filter is written the way the programs
// print addresses: a host, host:port, or a URL with or without its scheme.
#pragma once
#include <optional>
#include <string>

#include "core/net/Url.h"

namespace pingtide {

// What a filter leaves out matches anything:
//  - "blog.example" or "blog.example:8080": every address on that host (and port);
//  - "blog.example:8080/news/": that page, whatever the scheme (any port when none is given);
//  - "https://blog.example/news/": that page only (its scheme's port when none is given).
// Letters' case and one trailing '/' never count. An address or a filter that
// cannot be read as a URL matches only the same text, case and '/' aside.
class UrlFilter {
public:
    explicit UrlFilter(std::string text);

    bool Matches(const std::string& url) const;
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
    std::optional<ParsedUrl> m_parsed;  // the filter read with "http://" in front when it has no scheme
    bool m_hasScheme = false;
    bool m_namesPage = false;  // a path, a query or a fragment follows the host
};

}  // namespace pingtide
