// blogs.json: any bytes read as a store or are refused with a reason; a store
// written reads back as the same blogs and the same text, and what is
// written is JSON of valid UTF-8.
#include <cstdint>

#include "FuzzSupport.h"
#include "core/app/BlogData.h"
#include "core/app/Charset.h"

using namespace pingtide;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string why;
    const std::optional<ParsedBlogData> parsed = ParseBlogData(input, &why);
    if (!parsed) {
        FUZZ_ASSERT(!why.empty());
        return 0;
    }
    FUZZ_ASSERT(IsValidUtf8(parsed->text));
    FUZZ_ASSERT(!parsed->text.empty() && parsed->text.back() == '\n');
    std::string again;
    const std::optional<ParsedBlogData> reread = ParseBlogData(parsed->text, &again);
    FUZZ_ASSERT(reread);
    FUZZ_ASSERT(reread->blogs == parsed->blogs);
    FUZZ_ASSERT(reread->text == parsed->text);
    return 0;
}
