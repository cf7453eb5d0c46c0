#include "core/net/UrlFilter.h"

#include "core/app/BlogRules.h"
#include "core/app/Text.h"

namespace pingtide {

namespace {

// Path and query in small letters without one trailing '/': "/" and "" are one page.
std::string PageKey(const ParsedUrl& url) {
    std::string key = AsciiLower(url.PathAndQuery());
    if (!key.empty() && key.back() == '/') key.pop_back();
    return key;
}

}  // namespace

UrlFilter::UrlFilter(std::string text) : m_text(std::move(text)) {
    if (m_text.empty()) return;
    m_hasScheme = HasScheme(m_text);
    const size_t hostStart = m_hasScheme ? m_text.find("://") + 3 : 0;
    m_namesPage = m_text.find_first_of("/?#", hostStart) != std::string::npos;
    m_parsed = ParseUrl(WithDefaultScheme(m_text));
    // A web address needs a host; anything else is compared as text only.
    if (m_parsed && m_parsed->host.empty()) m_parsed.reset();
}

bool UrlFilter::Matches(const std::string& url) const {
    if (m_text.empty()) return false;
    if (SameBlogUrl(url, m_text)) return true;
    if (!m_parsed) return false;
    const std::optional<ParsedUrl> u = ParseUrl(WithDefaultScheme(url));
    if (!u || AsciiLower(u->host) != AsciiLower(m_parsed->host)) return false;
    if (m_hasScheme) {
        return u->scheme == m_parsed->scheme && u->portOrDefault == m_parsed->portOrDefault &&
               PageKey(*u) == PageKey(*m_parsed);
    }
    if (!m_parsed->port.empty() && m_parsed->port != u->portOrDefault) return false;
    return !m_namesPage || PageKey(*u) == PageKey(*m_parsed);
}

}  // namespace pingtide
