/*
 * Parses a store's bytes and reads optional text members from its entries, reporting bad input
 * through return values instead of letting the parser's exceptions out.
 */
#include "core/app/JsonStore.h"

namespace pingtide {

using json = nlohmann::json;

std::optional<json> ParseStoreObject(const std::string& bytes, std::string& why) {
    json doc;
    try {
        doc = json::parse(bytes);
    } catch (const json::parse_error& e) {
        // The parser counts the end of input as one more byte read: for "{" it reports byte 2 of
        // 1, which means the text was cut short.
        why = e.byte > bytes.size() ? "not JSON: it ends too early"
                                    : "not JSON: a syntax error at byte " + std::to_string(e.byte);
        return std::nullopt;
    } catch (const json::exception&) {
        // A number too large for any value (1e999) is refused by its own exception.
        why = "not JSON: a number out of range";
        return std::nullopt;
    }
    if (!doc.is_object()) {
        why = "not a JSON object of blogs";
        return std::nullopt;
    }
    return doc;
}

bool ReadTextMember(const json& entry, const char* name, std::string& out) {
    const auto it = entry.find(name);
    // find gives end() for a value that is not an object too, so such an entry counts as lacking
    // the member. out keeps the caller's default.
    if (it == entry.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

}  // namespace pingtide
