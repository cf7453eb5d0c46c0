// OPML import: any outline tree, however deep, becomes list entries one for
// one, and no outline title or address forges a second entry.
#include <cstdint>

#include "ImportCheck.h"

using namespace pingtide;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string xml(reinterpret_cast<const char*>(data), size);
    std::vector<ImportItem> items;
    std::string error;
    if (!ExtractOpmlOutlines(xml, items, error)) {
        FUZZ_ASSERT(!error.empty());
        return 0;
    }
    for (ImportItem& item : items)
        if (item.skipReason.empty()) item.skipReason = CheckAddress(item.word);
    fuzz::CheckImportItems(std::move(items));
    return 0;
}
