// The upgrade page and the news page: any page parses without harm, and a
// news link target is only ever a web address.
#include <cstdint>
#include <sstream>

#include "FuzzSupport.h"
#include "core/app/Text.h"
#include "core/upgrade/News.h"
#include "core/upgrade/UpgradePage.h"

using namespace pingtide;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> lines;
    std::istringstream in(input);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    UpgradePage page;
    ParseUpgradePage(lines, page);
    (void)FormatVersion(page.m_fPageVersion);
    (void)UpgradeOfferText(kProductName, page.m_strDescription);

    if (const auto link = ParseNewsPage(input, "https://www.pingtide.example")) {
        if (link->url) {
            const std::string url = AsciiLower(*link->url);
            FUZZ_ASSERT(url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0);
        }
    }
    return 0;
}
