// The feed reader: whatever a feed holds, a read keeps at most its cap of
// items, ids unique and not empty nor over-long, every id and link a text or
// an attribute value of the document, and a smaller cap keeps the first of
// the same items.
#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <set>

#include "FuzzSupport.h"
#include "core/app/Text.h"
#include "core/feed/FeedReader.h"

using namespace pingtide;

namespace {

std::string Cut(const std::string& text) {
    std::string out = TrimSpace(text);
    if (out.size() > kMaxFeedIdLength) out.resize(kMaxFeedIdLength);
    return out;
}

// Every element's text and every attribute value of the document, as the reader would cut them.
std::set<std::string> DocumentTexts(const std::string& bytes) {
    std::set<std::string> texts;
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.data(), bytes.size())) return texts;
    struct Walker : pugi::xml_tree_walker {
        std::set<std::string>* out;
        bool for_each(pugi::xml_node& node) override {
            if (node.type() != pugi::node_element) return true;
            out->insert(Cut(node.text().get()));
            for (pugi::xml_attribute a : node.attributes()) out->insert(Cut(a.value()));
            return true;
        }
    } walker;
    walker.out = &texts;
    doc.traverse(walker);
    return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks a small cap, so that the fuzzer reaches it.
    const size_t cap = 1 + data[0] % 8;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    const FeedRead full = ReadFeed(bytes);
    const FeedRead capped = ReadFeed(bytes, cap);
    FUZZ_ASSERT(full.ok == capped.ok);
    if (!full.ok) {
        FUZZ_ASSERT(!full.error.empty());
        FUZZ_ASSERT(full.items.empty());
        return 0;
    }
    FUZZ_ASSERT(full.kind == "RSS 2.0" || full.kind == "Atom" || full.kind == "RSS 1.0");
    FUZZ_ASSERT(full.items.size() <= kMaxFeedItems);
    FUZZ_ASSERT(full.items.size() <= full.itemCount);
    FUZZ_ASSERT(capped.items.size() <= cap);
    FUZZ_ASSERT(capped.itemCount == full.itemCount);
    const std::set<std::string> texts = DocumentTexts(bytes);
    std::set<std::string> ids;
    for (size_t i = 0; i < full.items.size(); ++i) {
        const FeedItem& item = full.items[i];
        FUZZ_ASSERT(!item.id.empty() && item.id.size() <= kMaxFeedIdLength);
        FUZZ_ASSERT(ids.insert(item.id).second);
        FUZZ_ASSERT(texts.contains(item.id));
        FUZZ_ASSERT(item.link.empty() || texts.contains(item.link));
        if (i < capped.items.size()) {
            FUZZ_ASSERT(capped.items[i].id == item.id);
            FUZZ_ASSERT(capped.items[i].link == item.link);
        }
    }
    FUZZ_ASSERT(capped.items.size() == std::min(cap, full.items.size()));
    return 0;
}
