// The title scan: whatever a page holds, a title is one line that a list
// file takes as it is. Through the charset decoding too: whatever charset the
// server or the page names, the title is valid UTF-8 on one line, and no
// longer than the page's bytes decoded can make it. The feed the same page
// names is none or an http or https URL on one line, valid UTF-8.
#include <cstdint>
#include <sstream>

#include "FuzzSupport.h"
#include "core/app/Charset.h"
#include "core/app/FeedLink.h"
#include "core/app/ListText.h"
#include "core/app/TitleScan.h"
#include "core/app/Text.h"
#include "core/net/Url.h"

using namespace pingtide;

namespace {

void CheckTitle(const std::optional<std::string>& title) {
    if (!title) return;
    FUZZ_ASSERT(!fuzz::HasLineBreak(*title));
    FUZZ_ASSERT(!fuzz::HasControl(*title));
    FUZZ_ASSERT(ControlsToSpaces(*title) == *title);
}

void CheckFeed(const std::string& feed) {
    if (feed.empty()) return;
    FUZZ_ASSERT(!fuzz::HasControl(feed));
    FUZZ_ASSERT(feed.find(' ') == std::string::npos);
    FUZZ_ASSERT(IsValidUtf8(feed));
    const std::optional<ParsedUrl> parsed = ParseUrl(feed);
    FUZZ_ASSERT(parsed && IsWebScheme(parsed->scheme) && !parsed->host.empty());
}

// Charsets pages name, picked by a byte, besides whatever the input says.
const char* const kCharsets[] = {"",         "utf-8",  "iso-8859-1", "windows-1252", "koi8-r",  "utf-16", "utf-16le",
                                 "UTF-16BE", "utf-32", "shift_jis",  "euc-jp",       "gb18030", "big5",   "no-such"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::istringstream page(input);
    CheckTitle(ScanTitle(page));

    // First byte: a charset of the list; then the Content-Type up to the
    // first zero byte, and the page after it.
    const auto fields = fuzz::Fields(data, size);
    const std::string page2 = fields.size() > 1 ? input.substr(fields[0].size() + 1) : input;
    const char* named = kCharsets[size > 0 ? data[0] % (sizeof kCharsets / sizeof kCharsets[0]) : 0];
    for (const std::string& contentType :
         {std::string("text/html; charset=") + named, fields.size() > 1 ? fields[0] : std::string()}) {
        CheckFeed(FindPageFeedLink(page2, contentType, "https://blog.example/a/b?c#d"));
        const std::optional<std::string> title = ScanPageTitle(page2, contentType);
        CheckTitle(title);
        if (title) {
            FUZZ_ASSERT(IsValidUtf8(*title));
            // A byte decodes to at most 3 bytes of UTF-8, and no reference
            // is shorter than what it stands for, by more than that.
            FUZZ_ASSERT(title->size() <= 3 * page2.size());
        }
    }
    return 0;
}
