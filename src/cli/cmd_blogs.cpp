// pingtide-cli blogs: list, add and remove the blogs of the blog list.
#include <iostream>

#include "cli/Command.h"
#include "core/app/BlogList.h"
#include "core/app/BlogRules.h"
#include "core/app/ListText.h"
#include "core/app/NewBlog.h"
#include "core/app/TitleScan.h"

namespace pingtide::cli {

namespace {

const char* kBlogsUsage =
    "Usage: pingtide-cli blogs list\n"
    "       pingtide-cli blogs add URL [TITLE]\n"
    "       pingtide-cli blogs remove URL\n\n"
    "list    prints each blog as its URL, a tab and its title, in ping order.\n"
    "add     adds a blog at the end of the list. Without a TITLE the title is\n"
    "        read from the blog's page. \"http://\" goes in front of a URL without\n"
    "        a scheme. The URL must contain \"http\" and must be a blog web page,\n"
    "        not an RSS feed, hold no spaces and no user name or password, and\n"
    "        not be in the list already (letter case and a trailing '/' ignored).\n"
    "remove  removes every blog whose URL is exactly URL.\n";

int ListBlogs(const Context& ctx) {
    EnsureBlogList(ctx.programDir);
    for (const BlogEntry& blog : LoadBlogs(ctx.programDir)) std::cout << blog.url << "\t" << blog.title << "\n";
    return kExitOk;
}

int AddBlog(const Context& ctx, const std::string& typed, std::string title) {
    // "http://" in front of an address without a scheme, as for an engine.
    const std::string url = NormalizeBlogUrl(typed);
    if (NewBlogProblem problem = CheckBlogUrl(url); problem != NewBlogProblem::kNone)
        return Fail(NewBlogMessage(problem));
    // A blog already in the list adds nothing (checked first: no page download for it).
    EnsureBlogList(ctx.programDir);
    if (IsBlogInList(ctx.programDir, url)) return Fail(AlreadyInListMessage(url));
    title = OneLineText(title);
    // As the Add Blog window's OK: a missing title is looked up before the other checks.
    if (title.empty()) {
        TitleLookup lookup = LookUpPageTitle(url);
        if (lookup.outcome == TitleLookup::kDownloadFailed) {
            return Fail("Error while downloading " + url + " (" + lookup.error +
                        ").\nGive the blog's title after its URL.");
        }
        title = lookup.title;
        if (title.empty()) return Fail(std::string(kMsgEnterBlogTitle) + " The page has none; give it after the URL.");
    }
    NewBlogProblem problem = CheckNewBlog(url, title);
    if (problem != NewBlogProblem::kNone) return Fail(NewBlogMessage(problem));
    // Checked again against the list as it is now: the download takes a while.
    const AddBlogResult added = AddBlogIfNew(ctx.programDir, url, title);
    if (added.outcome == AddBlogOutcome::kAlreadyInList) return Fail(AlreadyInListMessage(url));
    if (added.outcome == AddBlogOutcome::kNotWritten) return Fail(BlogListNotWrittenMessage(ctx.programDir, added.why));
    std::cout << "Added " << url << "\t" << title << "\n";
    return kExitOk;
}

int RemoveBlog(const Context& ctx, const std::string& url) {
    std::string why;
    EnsureBlogList(ctx.programDir);
    const long removed = RemoveBlogs(ctx.programDir, url, &why);
    if (removed < 0) return Fail(BlogListNotWrittenMessage(ctx.programDir, why));
    if (removed == 0) return Fail("no blog has the URL " + url);
    std::cout << "Removed " << removed << (removed == 1 ? " blog" : " blogs") << "\n";
    return kExitOk;
}

int RunBlogs(Context& ctx, const std::vector<std::string>& args) {
    if (args.empty()) return UsageError("blogs", "blogs needs list, add or remove");
    const std::string& action = args[0];
    if (action == "list") {
        if (args.size() != 1) return UsageError("blogs", "blogs list takes no arguments");
        return ListBlogs(ctx);
    }
    if (action == "add") {
        if (args.size() < 2 || args.size() > 3) return UsageError("blogs", "blogs add needs URL and an optional TITLE");
        return AddBlog(ctx, args[1], args.size() == 3 ? args[2] : "");
    }
    if (action == "remove") {
        if (args.size() != 2) return UsageError("blogs", "blogs remove needs one URL");
        return RemoveBlog(ctx, args[1]);
    }
    return UsageError("blogs", "unknown action '" + action + "'");
}

CommandRegistration registration({"blogs", "list, add or remove blogs", kBlogsUsage, RunBlogs});

}  // namespace

}  // namespace pingtide::cli
