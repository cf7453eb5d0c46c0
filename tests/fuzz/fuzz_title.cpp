// The title scan: whatever a page holds, a title is one line that a list
// file takes as it is.
#include <cstdint>
#include <sstream>

#include "FuzzSupport.h"
#include "core/app/ListText.h"
#include "core/app/TitleScan.h"

using namespace pingtide;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream page(std::string(reinterpret_cast<const char*>(data), size));
    const std::optional<std::string> title = ScanTitle(page);
    if (title) {
        FUZZ_ASSERT(!fuzz::HasLineBreak(*title));
        FUZZ_ASSERT(!fuzz::HasControl(*title));
        FUZZ_ASSERT(ControlsToSpaces(*title) == *title);
    }
    return 0;
}
