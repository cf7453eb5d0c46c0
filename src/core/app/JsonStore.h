// Reading the JSON stores kept beside the blog list (blogs.json,
// news-state.json): one object whose members are keyed by blog URL.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace pingtide {

// The store's document when it is a JSON object; otherwise none, and why says
// what is wrong in words a person can act on.
std::optional<nlohmann::json> ParseStoreObject(const std::string& bytes, std::string& why);

// A string member into out, left as it is when absent or null; false when the
// member is something else.
bool ReadTextMember(const nlohmann::json& entry, const char* name, std::string& out);

}  // namespace pingtide
