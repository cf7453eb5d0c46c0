#pragma once
#include <string>

namespace pingtide {

// The host part of a URL as result pages and labels show it: the text after
// "scheme://" up to the path, port included.
std::string HostPart(const std::string& url);

}  // namespace pingtide
