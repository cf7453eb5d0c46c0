/*
 * Turns a downloaded feed's bytes into a list of items with unique ids. ReadFeed parses the bytes
 * with pugixml, picks the format from the root element's local name, then walks the container's
 * direct children and takes link and id from where that format puts them. Names are compared
 * without their prefix, so a feed may bind whatever namespace prefixes it likes. Links and ids
 * pass through Clean, so that the same id has the same form on every read.
 */
#include "core/feed/FeedReader.h"

#include <pugixml.hpp>

#include <cstring>
#include <unordered_set>

#include "core/app/Text.h"

namespace pingtide {

namespace {

// An element's name without its namespace prefix.
const char* LocalName(const pugi::xml_node& node) {
    const char* name = node.name();
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// An empty node has the name "", which matches none of the names asked for here, so a document
// without a root needs no check of its own.
bool Named(const pugi::xml_node& node, const char* local) { return std::strcmp(LocalName(node), local) == 0; }

pugi::xml_node Child(const pugi::xml_node& parent, const char* local) {
    for (pugi::xml_node child : parent.children())
        if (child.type() == pugi::node_element && Named(child, local)) return child;
    return {};
}

// Trimming comes first, so that blanks around a value do not use up its length. Ids that agree in
// their first 2048 bytes become one.
std::string Clean(std::string text) {
    text = TrimSpace(text);
    if (text.size() > kMaxFeedIdLength) text.resize(kMaxFeedIdLength);
    return text;
}

std::string Text(const pugi::xml_node& node) { return node ? Clean(node.text().get()) : std::string(); }

// An Atom entry's link: the one with rel "alternate" (or none), else the first.
std::string AtomLink(const pugi::xml_node& entry) {
    std::string first;
    for (pugi::xml_node child : entry.children()) {
        if (child.type() != pugi::node_element || !Named(child, "link")) continue;
        const std::string href = Clean(child.attribute("href").value());
        const std::string rel = child.attribute("rel").value();
        if ((rel.empty() || rel == "alternate") && !href.empty()) return href;
        // The fallback: links with rel "self" and then "alternate" give the second, a lone "self"
        // gives its own href.
        if (first.empty()) first = href;
    }
    return first;
}

std::string RdfAbout(const pugi::xml_node& item) {
    for (pugi::xml_attribute a : item.attributes()) {
        const char* name = a.name();
        const char* colon = std::strrchr(name, ':');
        if (std::strcmp(colon ? colon + 1 : name, "about") == 0) return Clean(a.value());
    }
    return {};
}

}  // namespace

FeedRead ReadFeed(const std::string& bytes, std::size_t maxItems) {
    FeedRead read;
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(bytes.data(), bytes.size());
    if (!parsed) {
        read.error =
            std::string("not XML (") + parsed.description() + " at byte " + std::to_string(parsed.offset) + ")";
        return read;
    }
    const pugi::xml_node root = doc.document_element();
    enum { kRss2, kAtom, kRss1 } kind;
    pugi::xml_node container;
    const char* itemName = "item";
    if (Named(root, "rss")) {
        kind = kRss2;
        read.kind = "RSS 2.0";
        // Without a <channel> the container is an empty node, and the loop below finds no items.
        container = Child(root, "channel");
    } else if (Named(root, "feed")) {
        kind = kAtom;
        read.kind = "Atom";
        container = root;
        itemName = "entry";
    } else if (Named(root, "RDF")) {
        // In RSS 1.0 the items stand beside <channel>, under the root itself.
        kind = kRss1;
        read.kind = "RSS 1.0";
        container = root;
    } else {
        read.error = root ? "XML of another kind (its root is <" + Clean(root.name()).substr(0, 64) + ">)"
                          : std::string("XML of another kind (no element)");
        return read;
    }
    read.ok = true;
    std::unordered_set<std::string> seen;
    for (pugi::xml_node item : container.children()) {
        if (item.type() != pugi::node_element || !Named(item, itemName)) continue;
        ++read.itemCount;
        // Past the limit the loop goes on only to count: 600 distinct items with maxItems 500 give
        // 500 kept and an itemCount of 600.
        if (read.items.size() >= maxItems) continue;
        FeedItem entry;
        switch (kind) {
            case kRss2:
                entry.link = Text(Child(item, "link"));
                entry.id = Text(Child(item, "guid"));
                break;
            case kAtom:
                entry.link = AtomLink(item);
                entry.id = Text(Child(item, "id"));
                break;
            case kRss1:
                entry.link = Text(Child(item, "link"));
                entry.id = RdfAbout(item);
                break;
        }
        if (entry.id.empty()) entry.id = entry.link;
        if (entry.id.empty() || !seen.insert(entry.id).second) continue;
        read.items.push_back(std::move(entry));
    }
    return read;
}

}  // namespace pingtide
