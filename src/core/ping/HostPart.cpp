#include "core/ping/HostPart.h"

namespace pingtide {

std::string HostPart(const std::string& url) {
    // Site root: up to the first '/' that is not part of "://" or "//".
    size_t end = url.size();
    for (size_t i = 1; i < url.size(); ++i) {
        if (url[i] == '/' && url[i - 1] != ':' && url[i - 1] != '/') {
            end = i;
            break;
        }
    }
    const std::string root = url.substr(0, end);

    // After the scheme's ':' and the two slashes; without a ':' the first two
    // characters go.
    const size_t colon = root.find(':');
    const size_t skip = colon == std::string::npos ? 2 : colon + 3;
    if (skip >= root.size()) return {};
    std::string host = root.substr(skip);
    const size_t at = host.substr(0, host.find_first_of("?#")).rfind('@');
    if (at != std::string::npos) host.erase(0, at + 1);
    return host;
}

std::string WithoutUserInfo(const std::string& url) {
    const size_t scheme = url.find("://");
    const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t end = url.find_first_of("/?#", start);
    const size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end - 1);
    if (at == std::string::npos || at < start) return url;
    return url.substr(0, start) + url.substr(at + 1);
}

}  // namespace pingtide
