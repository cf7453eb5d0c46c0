// Reading a feed's items: RSS 2.0, Atom and RSS 1.0, from the downloaded bytes.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace pingtide {

// How many items of a feed are kept: the first ones, as feeds list the
// newest first.
inline constexpr std::size_t kMaxFeedItems = 500;
// An id or link longer than this is no id of ours: it is cut to this length.
inline constexpr std::size_t kMaxFeedIdLength = 2048;

struct FeedItem {
    std::string id;    // RSS 2.0: guid, else link; Atom: id, else the link's href; RSS 1.0: rdf:about, else link
    std::string link;  // as the feed holds it (it may be relative); "" when the item has none
};

struct FeedRead {
    bool ok = false;
    std::string error;            // why not, when !ok: "not XML (...)", "XML of another kind (...)"
    std::string kind;             // "RSS 2.0", "Atom", "RSS 1.0"
    std::vector<FeedItem> items;  // in the feed's order, ids unique and not empty, at most maxItems
    std::size_t itemCount = 0;    // items the feed holds, those without an id and repeats included
};

// Reads bytes as a feed. Items without an id are skipped, a repeated id
// counts once; only the first maxItems distinct ids are kept.
FeedRead ReadFeed(const std::string& bytes, std::size_t maxItems = kMaxFeedItems);

}  // namespace pingtide
