// Finding a blog's feed: the page names it in a <link rel="alternate">.
#pragma once
#include <string>
#include <string_view>

namespace pingtide {

// The first feed the page announces: a <link> whose rel holds the token
// "alternate" and whose type is application/rss+xml or application/atom+xml
// (letter case and parameters aside), with an href. The href has its
// character references decoded and is resolved against pageUrl (the page's
// address after any redirect). Links in comments, scripts and styles do not
// count, nor one that gives no http or https address. "" when none.
std::string FindFeedLink(std::string_view page, const std::string& pageUrl);

// The same for a downloaded page's bytes, read in its charset (PageTextCharset).
std::string FindPageFeedLink(const std::string& page, const std::string& contentType, const std::string& pageUrl);

// href resolved against base as a browser does (relative, root-relative,
// scheme-relative or absolute), or "" unless the result is an http or https
// URL on one line.
std::string ResolveFeedUrl(const std::string& href, const std::string& base);

// A feed address as typed or listed: "http://" in front when it names no
// scheme; "" unless it is then an http or https URL without white space or
// control characters.
std::string UsableFeedUrl(const std::string& typed);

}  // namespace pingtide
