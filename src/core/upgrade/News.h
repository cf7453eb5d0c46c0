// The vendor's message page, which can change the main window's feed link.
#pragma once
#include <atomic>
#include <optional>
#include <string>

namespace pingtide {

inline constexpr const char* kNewsPagePath = "/pingtide_message.html";
inline constexpr const char* kNewsDefaultTargetPath = "/pingtide.html";
inline constexpr const char* kNewsMarker = "FEEDCOURIER TAGLINE";

struct FeedLink {
    std::string text;
    std::optional<std::string> url;  // none: the link keeps the target it has
};

// The feed link a message page asks for, or none when its first line lacks
// the marker. Lines are read 99 bytes at most (the rest of a longer line is
// the next line). An empty target gives vendorSite + "/pingtide.html"; a
// target that is no http or https link is not taken.
std::optional<FeedLink> ParseNewsPage(const std::string& page, const std::string& vendorSite);

// Fetches vendorSite + "/pingtide_message.html" into the cache folder and
// parses it. None when it cannot be fetched or carries no marker. Blocks
// (60 s at most); meant for the news thread. cancel ends the fetch soon.
std::optional<FeedLink> NewsFetch(const std::string& vendorSite, const std::atomic<bool>* cancel = nullptr);

}  // namespace pingtide
