// Address filters (ping --blog, history --blog/--engine): any address and any
// filter give an answer; letter case never changes it; every address is
// named by its host, its host and port, and itself without its scheme.
#include <cstdint>

#include "FuzzSupport.h"
#include "core/app/Text.h"
#include "core/net/Url.h"
#include "core/net/UrlFilter.h"

using namespace pingtide;

namespace {

std::string AsciiUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto fields = fuzz::Fields(data, size);
    const std::string url = fields[0];
    const std::string filter = fields.size() > 1 ? fields[1] : "";

    const bool matches = UrlFilter(filter).Matches(url);
    FUZZ_ASSERT(UrlFilter(AsciiUpper(filter)).Matches(url) == matches);
    FUZZ_ASSERT(UrlFilter(filter).Matches(AsciiUpper(url)) == matches);
    if (filter.empty()) FUZZ_ASSERT(!matches);
    if (!url.empty()) FUZZ_ASSERT(UrlFilter(url).Matches(url));

    // The address as the program fetches it ("http://" in front when it has no scheme).
    const auto parsed = ParseUrl(WithDefaultScheme(url));
    if (!parsed || !IsWebScheme(parsed->scheme) || parsed->host.empty()) return 0;
    FUZZ_ASSERT(UrlFilter(parsed->host).Matches(url));
    FUZZ_ASSERT(UrlFilter(parsed->host + ":" + parsed->portOrDefault).Matches(url));
    const std::string withoutScheme = HasScheme(url) ? url.substr(url.find("://") + 3) : url;
    if (!withoutScheme.empty() && !HasScheme(withoutScheme)) FUZZ_ASSERT(UrlFilter(withoutScheme).Matches(url));
    return 0;
}
