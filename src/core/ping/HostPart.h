#pragma once
#include <string>

namespace pingtide {

// The host part of a URL as result pages and labels show it: the text after
// "scheme://" up to the path, port included. A "user:password@" part is left
// out: credentials never reach a page, a page name or a printed line.
std::string HostPart(const std::string& url);

// url with the "user:password@" part of its authority left out.
std::string WithoutUserInfo(const std::string& url);

}  // namespace pingtide
