#include "core/ping/HostPart.h"

#include "core/net/Url.h"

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
    // What is left starts where the authority does.
    std::string host = root.substr(skip);
    host.erase(0, UserInfoLength(host));
    return host;
}

std::string WithoutUserInfo(const std::string& url) {
    const WrittenUrl written = SplitWrittenUrl(url);
    const std::size_t start = static_cast<std::size_t>(written.authority.data() - url.data());
    const std::size_t userInfo = UserInfoLength(written.authority);
    if (userInfo == 0) return url;
    return url.substr(0, start) + url.substr(start + userInfo);
}

}  // namespace pingtide
