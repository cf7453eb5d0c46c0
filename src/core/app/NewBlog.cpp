#include "core/app/NewBlog.h"

#include "core/app/ListText.h"
#include "core/app/Text.h"

namespace pingtide {

std::string DownloadErrorMessage(const std::string& url) {
    return "Error while downloading " + url + "\n\nPlease enter your blog title manually.";
}

bool PassesUrlCheck(const std::string& url) {
    return url.size() >= 7 && AsciiLower(url).find("http") != std::string::npos && IsOneLineUrl(url);
}

bool LooksLikeRssFeed(const std::string& url) { return AsciiLower(url).find(".xml") != std::string::npos; }

NewBlogProblem CheckNewBlog(const std::string& url, const std::string& title) {
    if (!PassesUrlCheck(url)) return NewBlogProblem::kBadUrl;
    if (title.empty()) return NewBlogProblem::kNoTitle;
    if (LooksLikeRssFeed(url)) return NewBlogProblem::kRssFeed;
    return NewBlogProblem::kNone;
}

std::string NewBlogMessage(NewBlogProblem problem) {
    switch (problem) {
        case NewBlogProblem::kBadUrl: return kMsgEnterBlogUrl;
        case NewBlogProblem::kNoTitle: return kMsgEnterBlogTitle;
        case NewBlogProblem::kRssFeed: return kMsgNotRssFeed;
        case NewBlogProblem::kNone: break;
    }
    return {};
}

}  // namespace pingtide
