/*
 * Finds the feed a web page announces and checks feed addresses that come from elsewhere. The
 * page's bytes are made UTF-8, then one forward scan goes from '<' to '<', passing over comments
 * and the text of scripts and styles. The attributes of a link tag are gathered as written,
 * decoded, tested for rel and type, and the href is resolved with libcurl's URL parser. The first
 * link that gives a usable address ends the scan; an empty string means there is none. The scan
 * uses the same offsets in the page and in its lower-case copy, so the two must have the same
 * length.
 */
#include "core/app/FeedLink.h"

#include <vector>

#include "core/app/Charset.h"
#include "core/app/HtmlEntities.h"
#include "core/app/ListText.h"
#include "core/app/NewBlog.h"
#include "core/app/Text.h"
#include "core/app/TitleScan.h"
#include "core/net/CurlHandles.h"
#include "core/net/Url.h"

namespace pingtide {

namespace {

bool IsTagSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// References in an attribute value. A named reference without its ';' stays
// as it is before '=' or a letter or digit, as in a browser: "?a=1&copy=2"
// is a query, not a copyright sign.
std::string DecodeAttribute(const std::string& value) {
    std::string out;
    size_t start = 0;
    while (start < value.size()) {
        // The search starts one past start, so each chunk holds at most one '&', at its front:
        // "a&amp;b&lt" is taken as "a", "&amp;b" and "&lt".
        const size_t next = value.find('&', start + 1);
        const std::string chunk = value.substr(start, next == std::string::npos ? std::string::npos : next - start);
        start = next == std::string::npos ? value.size() : next;
        if (chunk[0] != '&') {
            out += chunk;
            continue;
        }
        if (const std::optional<EntityMatch> named = MatchNamedReference(std::string_view(chunk).substr(1))) {
            // The match was made behind the '&', so 1 is added to get the index after the
            // reference. In "&copy=2" a match of "copy" gives end 5, where '=' stands, and the
            // chunk is kept as it is.
            const size_t end = 1 + named->length;
            if (chunk[end - 1] != ';' && end < chunk.size() && (chunk[end] == '=' || IsAsciiAlnum(chunk[end]))) {
                out += chunk;
                continue;
            }
        }
        out += DecodeCharacterReferences(chunk);
    }
    return out;
}

struct Attribute {
    std::string name;  // lower case
    std::string value;
};

// Reads the attributes of the tag whose name ends at pos, up to its '>'.
// The position of that '>', or npos when the page ends first. Values are
// kept only when keep is set (and only an attribute's first occurrence).
size_t ReadAttributes(std::string_view page, std::string_view lower, size_t pos, bool keep,
                      std::vector<Attribute>& attributes) {
    const size_t size = page.size();
    for (;;) {
        while (pos < size && (IsTagSpace(page[pos]) || page[pos] == '/')) ++pos;
        if (pos >= size) return std::string_view::npos;
        if (page[pos] == '>') return pos;
        // Taking one character whatever it is makes each round move forward, so a stray '=' or
        // quote cannot stall the loop.
        const size_t nameStart = pos++;  // a first '=' belongs to the name
        while (pos < size && !IsTagSpace(page[pos]) && page[pos] != '/' && page[pos] != '>' && page[pos] != '=') ++pos;
        // Names are cut from the lower-case copy so they compare directly; values come from the
        // page itself, because letter case matters in an href.
        const std::string_view name = lower.substr(nameStart, pos - nameStart);
        while (pos < size && IsTagSpace(page[pos])) ++pos;
        std::string_view value;
        if (pos < size && page[pos] == '=') {
            ++pos;
            while (pos < size && IsTagSpace(page[pos])) ++pos;
            if (pos >= size) return std::string_view::npos;
            if (page[pos] == '"' || page[pos] == '\'') {
                // Only the same quote character ends the value, so a '>' or the other kind of
                // quote inside it is plain text.
                const size_t close = page.find(page[pos], pos + 1);
                if (close == std::string_view::npos) return std::string_view::npos;
                value = page.substr(pos + 1, close - pos - 1);
                pos = close + 1;
            } else {
                // An unquoted value runs to white space or '>'. A '/' belongs to it: href=/feed/>
                // gives "/feed/".
                const size_t valueStart = pos;
                while (pos < size && !IsTagSpace(page[pos]) && page[pos] != '>') ++pos;
                value = page.substr(valueStart, pos - valueStart);
            }
        }
        // Tags whose attributes nobody needs are still walked to here, since only that tells the
        // tag's own '>' from one inside a quoted value.
        if (!keep) continue;
        bool seen = false;
        for (const Attribute& a : attributes) seen = seen || a.name == name;
        if (!seen) attributes.push_back({std::string(name), std::string(value)});
    }
}

// The pointer is into the vector and is good only until the vector changes. Null means the
// attribute is absent; one written without a value gives an empty string.
const std::string* Find(const std::vector<Attribute>& attributes, const char* name) {
    for (const Attribute& a : attributes)
        if (a.name == name) return &a.value;
    return nullptr;
}

// Compares whole tokens, so "alternate stylesheet" matches and "alternates" does not. After
// trailing white space pos equals the size, which compare still accepts, and the empty token
// matches nothing.
bool RelHasAlternate(const std::string& rel) {
    const std::string lower = AsciiLower(rel);
    size_t pos = 0;
    while (pos < lower.size()) {
        while (pos < lower.size() && IsAsciiSpace(static_cast<unsigned char>(lower[pos]))) ++pos;
        size_t end = pos;
        while (end < lower.size() && !IsAsciiSpace(static_cast<unsigned char>(lower[end]))) ++end;
        if (lower.compare(pos, end - pos, "alternate") == 0 && end - pos == 9) return true;
        pos = end;
    }
    return false;
}

bool IsFeedType(const std::string& type) {
    // Cuts off parameters before comparing: "Application/RSS+XML; charset=utf-8" becomes
    // "application/rss+xml". Without a ';' find gives npos and substr keeps the whole text.
    const std::string bare = AsciiLower(TrimSpace(type.substr(0, type.find(';'))));
    return bare == "application/rss+xml" || bare == "application/atom+xml";
}

// The feed a <link> names, or "".
std::string FeedOf(const std::vector<Attribute>& attributes, const std::string& pageUrl) {
    // Values are decoded only now, after the tag has been split, so a "&quot;" or "&gt;" inside
    // one could not end it early.
    const std::string* rel = Find(attributes, "rel");
    const std::string* type = Find(attributes, "type");
    const std::string* href = Find(attributes, "href");
    if (!rel || !type || !href || !RelHasAlternate(DecodeAttribute(*rel)) || !IsFeedType(DecodeAttribute(*type)))
        return {};
    return ResolveFeedUrl(DecodeAttribute(*href), pageUrl);
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// libcurl also parses schemes such as ftp and file, so a successful parse alone does not make a
// web address.
bool HasWebSchemeAndHost(CURLU* url) {
    const std::string scheme = AsciiLower(UrlPart(url, CURLUPART_SCHEME));
    return IsWebScheme(scheme) && !UrlPart(url, CURLUPART_HOST).empty();
}

}  // namespace

std::string ResolveFeedUrl(const std::string& href, const std::string& base) {
    // As a browser reads an address: white space around it, and tabs and
    // line breaks within it, mean nothing.
    std::string target;
    for (const char c : TrimSpace(href))
        if (c != '\t' && c != '\n' && c != '\r') target += c;
    // In URL resolution an empty reference means the base itself, and the page is not its own
    // feed.
    if (target.empty()) return {};
    CurlUrl url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return {};
    if (curl_url_set(url.get(), CURLUPART_URL, target.c_str(), CURLU_URLENCODE) != CURLUE_OK) return {};
    if (!HasWebSchemeAndHost(url.get())) return {};
    const std::string resolved = UrlPart(url.get(), CURLUPART_URL);
    // ControlsToSpaces changes the text only when it holds a control character, so an unequal
    // result means there is one. The test is on the resolved address, which also carries parts of
    // the base.
    if (resolved.empty() || ControlsToSpaces(resolved) != resolved || resolved.find(' ') != std::string::npos ||
        !IsValidUtf8(resolved))
        return {};
    return resolved;
}

std::string UsableFeedUrl(const std::string& typed) {
    const std::string feed = NormalizeBlogUrl(typed);
    if (feed.empty() || ControlsToSpaces(feed) != feed || feed.find(' ') != std::string::npos || !IsValidUtf8(feed))
        return {};
    CurlUrl url(curl_url());
    // With no flags libcurl refuses text without a scheme, so what NormalizeBlogUrl left without
    // one fails here. The handle only judges: the address returned is the normalized text, not
    // libcurl's rewriting of it.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, feed.c_str(), 0) != CURLUE_OK) return {};
    return HasWebSchemeAndHost(url.get()) ? feed : std::string();
}

std::string FindFeedLink(std::string_view page, const std::string& pageUrl) {
    const std::string lowerCopy = AsciiLower(std::string(page));
    const std::string_view lower(lowerCopy);
    std::vector<Attribute> attributes;
    size_t pos = 0;
    while ((pos = page.find('<', pos)) != std::string_view::npos) {
        if (lower.substr(pos, 4) == "<!--") {
            const size_t end = lower.find("-->", pos + 4);
            // A comment that is never closed takes in the rest of the page, so no link can follow.
            if (end == std::string_view::npos) return {};
            pos = end + 3;
            continue;
        }
        size_t nameStart = pos + 1;
        const bool endTag = nameStart < page.size() && page[nameStart] == '/';
        if (endTag) ++nameStart;
        // A '<' with no letter after it, as in "a < b" or "<!DOCTYPE", opens no tag here; the scan
        // steps one character on and looks again.
        if (nameStart >= page.size() || !IsLetter(page[nameStart])) {
            ++pos;
            continue;
        }
        size_t nameEnd = nameStart;
        while (nameEnd < page.size() && !IsTagSpace(page[nameEnd]) && page[nameEnd] != '/' && page[nameEnd] != '>')
            ++nameEnd;
        // This is a view into lowerCopy, not into attributes, so it is still good for the script
        // test after the attributes are read.
        const std::string_view name = lower.substr(nameStart, nameEnd - nameStart);
        const bool isLink = !endTag && name == "link";
        attributes.clear();
        // Every tag is read this way, end tags included. Otherwise a "<link" quoted in another
        // tag's attribute would be taken for markup.
        const size_t close = ReadAttributes(page, lower, nameEnd, isLink, attributes);
        if (close == std::string_view::npos) return {};  // the page ends inside a tag
        pos = close + 1;
        if (isLink) {
            // A link that is no feed, or whose href does not resolve, does not end the search; a
            // later one may still serve.
            if (std::string feed = FeedOf(attributes, pageUrl); !feed.empty()) return feed;
        } else if (!endTag && (name == "script" || name == "style")) {
            // Their text is no markup: a "<link" in it is not a link.
            const size_t end = lower.find("</" + std::string(name), pos);
            if (end == std::string_view::npos) return {};
            // The scan resumes on the "</" itself, so the end tag is then read like any other tag.
            pos = end;
        }
    }
    return {};
}

std::string FindPageFeedLink(const std::string& page, const std::string& contentType, const std::string& pageUrl) {
    // The decoded text is a temporary that lives until the call returns. That is enough, because
    // the result is a string of its own and not a view into the page.
    return FindFeedLink(DecodeToUtf8(page, PageTextCharset(contentType, page)), pageUrl);
}

}  // namespace pingtide
