#include "HostPart.h"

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
    return root.substr(skip);
}

}  // namespace pingtide
