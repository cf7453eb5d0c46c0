// What every import format must give: the items it would add go into the
// blog list and come back out as the same blogs, one pair each.
#pragma once
#include <vector>

#include "FuzzSupport.h"
#include "core/app/BlogImport.h"
#include "core/app/BlogList.h"
#include "core/app/ListText.h"

namespace pingtide::fuzz {

inline void CheckImportItems(std::vector<ImportItem> items) {
    std::vector<BlogEntry> rows;
    for (ImportItem& item : items) {
        MakeListReady(item);
        if (!item.skipReason.empty()) continue;
        FUZZ_ASSERT(IsOneLineUrl(item.word));
        if (item.title) FUZZ_ASSERT(!HasLineBreak(*item.title) && !HasControl(*item.title));
        rows.push_back({item.word, item.title.value_or("")});
    }
    if (rows.empty()) return;
    const std::string dir = ScratchDir();
    FUZZ_ASSERT(SaveBlogs(dir, rows));
    const std::vector<BlogEntry> loaded = LoadBlogs(dir);
    FUZZ_ASSERT(loaded.size() == rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        FUZZ_ASSERT(loaded[i].hasTitleLine);
        FUZZ_ASSERT(loaded[i].url == rows[i].url);
        FUZZ_ASSERT(loaded[i].title == rows[i].title);
    }
}

}  // namespace pingtide::fuzz
