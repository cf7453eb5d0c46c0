// HTML import: any page's links become list entries one for one.
#include <cstdint>

#include "ImportCheck.h"

using namespace pingtide;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string html(reinterpret_cast<const char*>(data), size);
    std::vector<ImportItem> items = ExtractHtmlAddresses(html);
    for (ImportItem& item : items) item.skipReason = CheckAddress(item.word);
    fuzz::CheckImportItems(std::move(items));
    (void)DetectImportFormat("blogs.txt", html);
    return 0;
}
