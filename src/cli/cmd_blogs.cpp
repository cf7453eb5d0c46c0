// pingtide-cli blogs: list, add, change and remove the blogs of the blog list.
#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "cli/Command.h"
#include "core/app/BlogData.h"
#include "core/app/BlogList.h"
#include "core/app/BlogRules.h"
#include "core/app/Charset.h"
#include "core/app/FeedLink.h"
#include "core/app/IndexNowKey.h"
#include "core/app/ListLock.h"
#include "core/app/ListText.h"
#include "core/app/NewBlog.h"
#include "core/app/TitleScan.h"

namespace pingtide::cli {

namespace {

// An option named here must also be in the registration's lists at the end and in the list
// RunBlogs passes to ReadOptions for its action, which refuses the others.
const char* kBlogsUsage =
    "Usage: pingtide-cli blogs list [--json]\n"
    "       pingtide-cli blogs add URL [TITLE] [--feed URL] [--indexnow-key KEY] [--key-location URL]\n"
    "       pingtide-cli blogs set URL [--title TITLE] [--feed URL | --no-feed]\n"
    "                              [--indexnow-key KEY | --no-indexnow-key] [--key-location URL]\n"
    "       pingtide-cli blogs remove URL\n\n"
    "list    prints each blog as its URL, a tab and its title, in ping order.\n"
    "        --json prints one JSON object per blog instead: url, title, feed,\n"
    "        indexnowKey and keyLocation (null where not set).\n"
    "add     adds a blog at the end of the list. Without a TITLE the title is\n"
    "        read from the blog's page. \"http://\" goes in front of a URL without\n"
    "        a scheme. The URL must contain \"http\" and must be a blog web page,\n"
    "        not an RSS feed, hold no spaces and no user name or password, and\n"
    "        not be in the list already (letter case and a trailing '/' ignored).\n"
    "        Without --feed the feed is the first RSS or Atom feed the page links\n"
    "        to (<link rel=\"alternate\">); when a TITLE is given and the page\n"
    "        cannot be read, the blog is added without a feed and a warning says so.\n"
    "set     changes a blog of the list: its title, its feed (--no-feed: none),\n"
    "        its IndexNow key (--no-indexnow-key: none, and no key location) and\n"
    "        where the key file is when it is not KEY.txt at the site's root\n"
    "        (--key-location). A URL that is not in the list fails.\n"
    "remove  removes every blog whose URL is exactly URL.\n\n"
    "An IndexNow key has 8 to 128 characters: letters a-z and A-Z, digits 0-9\n"
    "and '-' ('pingtide-cli indexnow key' makes one). The feed, key and key\n"
    "location are kept in blogs.json beside the blog list.\n";

// The options of one action, as given.
struct BlogOptions {
    // The words that are no options, in the order given and without the action itself: for add,
    // the URL and then perhaps the title.
    std::vector<std::string> positional;
    // nullopt means not given, which differs from an empty value: SetBlog leaves a field alone for
    // the first and refuses an empty title.
    std::optional<std::string> title, feed, key, keyLocation;
    bool noFeed = false, noKey = false, json = false;
};

// Reads args after the action; "" when they are fine, else what is wrong.
// allowed: the options this action takes.
std::string ReadOptions(const std::vector<std::string>& args, const std::vector<std::string>& allowed,
                        BlogOptions& options) {
    // args[0] is the action, which RunBlogs has made sure exists.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Words such as "-", "--" or "-x" fall in here and count as positional.
        if (a.size() < 3 || a.rfind("--", 0) != 0) {
            options.positional.push_back(a);
            continue;
        }
        // The comparison needs the bare option name, so "--feed=URL" must have been split before,
        // as SplitOptionValues does.
        if (std::find(allowed.begin(), allowed.end(), a) == allowed.end())
            return "blogs " + args[0] + " does not take " + a;
        // Points at the field that takes the value, or is null for a flag. An option given twice
        // keeps its last value.
        std::optional<std::string>* value = a == "--title"          ? &options.title
                                            : a == "--feed"         ? &options.feed
                                            : a == "--indexnow-key" ? &options.key
                                            : a == "--key-location" ? &options.keyLocation
                                                                    : nullptr;
        if (value) {
            // The next word is the value whatever it looks like, even with "--" in front; ++i then
            // keeps it from being read again as a word of its own.
            if (i + 1 >= args.size()) return a + " needs a value";
            *value = args[++i];
        } else if (a == "--no-feed") {
            options.noFeed = true;
        } else if (a == "--no-indexnow-key") {
            options.noKey = true;
        } else if (a == "--json") {
            options.json = true;
        }
    }
    // Checked after the loop, so the order of the options makes no difference, and SetBlog never
    // sees a field both set and cleared.
    if (options.feed && options.noFeed) return "--feed and --no-feed cannot be given together";
    // --no-indexnow-key clears the key location too, hence the conflict with either option.
    if ((options.key || options.keyLocation) && options.noKey)
        return "--no-indexnow-key cannot be given with --indexnow-key or --key-location";
    return {};
}

// Checks the values given for the feed, key and key location, making the
// addresses what is stored. "" when they are fine, else why not.
std::string CheckDataOptions(BlogOptions& options) {
    if (options.feed) {
        // The option is replaced only once the address has passed, so the message can quote what
        // was typed.
        const std::string feed = UsableFeedUrl(*options.feed);
        if (feed.empty()) return BadFeedUrlText(*options.feed);
        options.feed = feed;
    }
    if (options.key) {
        if (const std::string problem = IndexNowKeyProblem(*options.key); !problem.empty())
            return RefusedKeyText(problem);
    }
    if (options.keyLocation) {
        // A key location goes through the same address check as a feed, with a message of its own.
        const std::string location = UsableFeedUrl(*options.keyLocation);
        if (location.empty()) return BadKeyLocationText(*options.keyLocation);
        options.keyLocation = location;
    }
    return {};
}

// Goes to stderr, so that a script reading the list or the JSON from stdout never meets a notice.
void PrintNotice(const std::string& notice) {
    if (!notice.empty()) std::cerr << "pingtide-cli: " << notice << "\n";
}

int ListBlogs(const Context& ctx, bool asJson) {
    EnsureBlogList(ctx.programDir);
    // The plain list shows nothing from the blog data, so it neither loads that data nor takes the
    // lock below.
    if (!asJson) {
        for (const BlogEntry& blog : LoadBlogs(ctx.programDir)) std::cout << blog.url << "\t" << blog.title << "\n";
        return kExitOk;
    }
    // Declared outside the block so that the lock is gone before the slower printing starts.
    std::vector<BlogEntry> blogs;
    BlogDataLoad data;
    {
        // The list and its data as they stand at one moment.
        ListLock lock(ctx.programDir, kBlogListFile);
        blogs = LoadBlogs(ctx.programDir);
        data = LoadBlogData(ctx.programDir);
    }
    PrintNotice(data.notice);
    // An empty string means not set and is printed as null; a default-made json value is null.
    const auto textOrNull = [](const std::string& text) {
        return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
    };
    for (const BlogEntry& entry : blogs) {
        // Looked up by the URL exactly as the list spells it. A blog without an entry gets an
        // empty BlogData, and so three nulls.
        const auto it = data.blogs.find(entry.url);
        const BlogData extra = it == data.blogs.end() ? BlogData{} : it->second;
        nlohmann::ordered_json blog;
        blog["url"] = ListLineText(entry.url);
        blog["title"] = ListLineText(entry.title);
        blog["feed"] = textOrNull(extra.feed);
        blog["indexnowKey"] = textOrNull(extra.indexNowKey);
        blog["keyLocation"] = textOrNull(extra.keyLocation);
        std::cout << blog.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    }
    return kExitOk;
}

// Runs the cheap checks first (URL, options, list), then reads the page if a title or feed is
// missing, and takes the lock only to store. Options come by value because CheckDataOptions
// rewrites them.
int AddBlog(const Context& ctx, const std::string& typed, std::string title, BlogOptions options) {
    // "http://" in front of an address without a scheme, as for an engine.
    const std::string url = NormalizeBlogUrl(typed);
    if (NewBlogProblem problem = CheckBlogUrl(url); problem != NewBlogProblem::kNone)
        return Fail(NewBlogMessage(problem));
    // Nothing is read or stored for values that will be refused.
    if (const std::string problem = CheckDataOptions(options); !problem.empty()) return Fail(problem);
    // A blog already in the list adds nothing (checked first: no page download for it).
    EnsureBlogList(ctx.programDir);
    // An early answer only; AddBlogIfNew decides again under the lock.
    if (IsBlogInList(ctx.programDir, url)) return Fail(AlreadyInListMessage(url));
    title = OneLineText(title);
    // Empty here means that no feed was given, since CheckDataOptions has refused an empty one.
    std::string feed = options.feed.value_or("");
    // As the Add Blog window's OK: a missing title is looked up before the other checks.
    if (title.empty()) {
        TitleLookup lookup = LookUpPageTitle(url);
        if (lookup.outcome == TitleLookup::kDownloadFailed) {
            return Fail("Error while downloading " + url + " (" + lookup.error +
                        ").\nGive the blog's title after its URL.");
        }
        title = lookup.title;
        // The page was read but has no title, so the user is asked for one.
        if (title.empty()) return Fail(std::string(kMsgEnterBlogTitle) + " The page has none; give it after the URL.");
        // A feed given by the user wins over the one the page links to.
        if (!options.feed) feed = lookup.feed;
    } else if (!options.feed && CheckNewBlog(url, title) == NewBlogProblem::kNone) {
        // The page is read only for its feed: without it the blog is added all the same.
        TitleLookup lookup = LookUpPageTitle(url);
        // With a title at hand a failed download is just a warning, whereas above it ends the
        // command.
        if (lookup.outcome == TitleLookup::kDownloadFailed) {
            std::cerr << "pingtide-cli: warning: the page " << url << " could not be read (" << lookup.error
                      << "), so the blog has no feed; give one with 'blogs set URL --feed FEED'.\n";
        }
        feed = lookup.feed;
    }
    // Repeated for all cases, because the title may have come from the page.
    NewBlogProblem problem = CheckNewBlog(url, title);
    if (problem != NewBlogProblem::kNone) return Fail(NewBlogMessage(problem));
    // In the order feed, key, key location. Options not given become "", which ListBlogs shows as
    // null.
    const BlogData data{feed, options.key.value_or(""), options.keyLocation.value_or("")};
    std::string why, notice;
    // Turns false only when the blog went in but SetBlogData failed.
    bool stored = true;
    AddBlogResult added;
    {
        // The blog and its data go in under one hold of the list.
        ListLock lock(ctx.programDir, kBlogListFile);
        // Checked again against the list as it is now: the download takes a while.
        added = AddBlogIfNew(ctx.programDir, url, title);
        // A blog added again starts from its own data, not from an older entry.
        if (added.outcome == AddBlogOutcome::kAdded) stored = SetBlogData(ctx.programDir, url, data, &why, &notice);
    }
    // Printed before the outcomes are looked at, so the notice is not lost when the command fails.
    PrintNotice(notice);
    if (added.outcome == AddBlogOutcome::kAlreadyInList) return Fail(AlreadyInListMessage(url));
    if (added.outcome == AddBlogOutcome::kNotWritten) return Fail(BlogListNotWrittenMessage(ctx.programDir, added.why));
    std::cout << "Added " << url << "\t" << title << "\n";
    // The blog is in the list by now and stays there: the user sees "Added" and then the error,
    // and the exit code is 1.
    if (!stored) return Fail(BlogDataNotWrittenMessage(ctx.programDir, why));
    if (!feed.empty()) std::cout << "Feed\t" << feed << "\n";
    return kExitOk;
}

// Changes the title in the blog list and the rest in the blog data; fields without an option keep
// their values.
int SetBlog(const Context& ctx, const std::string& typed, BlogOptions options) {
    if (!options.title && !options.feed && !options.noFeed && !options.key && !options.noKey && !options.keyLocation)
        return UsageError("blogs",
                          "blogs set needs something to change: --title, --feed, --no-feed, "
                          "--indexnow-key, --no-indexnow-key or --key-location");
    if (options.title) {
        options.title = OneLineText(*options.title);
        // Tested after OneLineText, so a title that it leaves empty is refused as well.
        if (options.title->empty()) return Fail(kMsgEnterBlogTitle);
    }
    if (const std::string problem = CheckDataOptions(options); !problem.empty()) return Fail(problem);

    // Held until the function returns, so that the blog found below is still the one whose title
    // and data are written.
    ListLock lock(ctx.programDir, kBlogListFile);
    const std::vector<BlogEntry> blogs = LoadBlogs(ctx.programDir);
    // The blog as the list spells it; its data is kept under that spelling.
    std::optional<size_t> at = FindSameBlog(blogs, typed);
    if (!at) at = FindSameBlog(blogs, NormalizeBlogUrl(typed));
    if (!at) return Fail("no blog has the URL " + OneLineText(typed));
    const std::string url = blogs[*at].url;

    std::string why, notice;
    // A negative result means the list was not written, and the data is then left untouched. The
    // title goes first: if the data fails afterwards, the new title stays.
    if (options.title && SetBlogTitles(ctx.programDir, url, *options.title, &why) < 0)
        return Fail(BlogListNotWrittenMessage(ctx.programDir, why));
    const bool stored = UpdateBlogData(
        ctx.programDir,
        [&](BlogDataMap& blogs) {
            // Makes an empty entry when the blog had no data yet. This blogs is the lambda's
            // parameter and hides the list above.
            BlogData& data = blogs[url];
            if (options.feed) data.feed = *options.feed;
            if (options.noFeed) data.feed.clear();
            if (options.key) data.indexNowKey = *options.key;
            if (options.keyLocation) data.keyLocation = *options.keyLocation;
            if (options.noKey) data.indexNowKey.clear(), data.keyLocation.clear();
        },
        &why, &notice);
    PrintNotice(notice);
    if (!stored) return Fail(BlogDataNotWrittenMessage(ctx.programDir, why));
    std::cout << "Changed " << url << "\n";
    return kExitOk;
}

int RemoveBlog(const Context& ctx, const std::string& url) {
    std::string why;
    EnsureBlogList(ctx.programDir);
    // Negative when the list could not be written, 0 when nothing matched, else the number
    // removed, which can exceed 1 if the list holds the URL twice.
    const long removed = RemoveBlogs(ctx.programDir, url, &why);
    if (removed < 0) return Fail(BlogListNotWrittenMessage(ctx.programDir, why));
    if (removed == 0) return Fail("no blog has the URL " + url);
    std::cout << "Removed " << removed << (removed == 1 ? " blog" : " blogs") << "\n";
    return kExitOk;
}

// Picks the action from the first word and checks its words and options before any list is
// touched. Wrong usage ends with 2 through UsageError; an action that fails returns 1 through
// Fail.
int RunBlogs(Context& ctx, const std::vector<std::string>& args) {
    if (args.empty()) return UsageError("blogs", "blogs needs list, add, set or remove");
    const std::string& action = args[0];
    BlogOptions options;
    if (action == "list") {
        if (const std::string problem = ReadOptions(args, {"--json"}, options); !problem.empty())
            return UsageError("blogs", problem);
        if (!options.positional.empty()) return UsageError("blogs", "blogs list takes no arguments");
        return ListBlogs(ctx, options.json);
    }
    if (action == "add") {
        // --title is refused here although the command registers it, because add takes its title
        // as the second word.
        if (const std::string problem = ReadOptions(args, {"--feed", "--indexnow-key", "--key-location"}, options);
            !problem.empty())
            return UsageError("blogs", problem);
        const auto& words = options.positional;
        // A title with spaces has to be quoted as one argument; unquoted it makes more than two
        // words and is refused.
        if (words.empty() || words.size() > 2) return UsageError("blogs", "blogs add needs URL and an optional TITLE");
        // An empty title makes AddBlog look it up on the page.
        return AddBlog(ctx, words[0], words.size() == 2 ? words[1] : "", options);
    }
    if (action == "set") {
        if (const std::string problem = ReadOptions(
                args, {"--title", "--feed", "--no-feed", "--indexnow-key", "--no-indexnow-key", "--key-location"},
                options);
            !problem.empty())
            return UsageError("blogs", problem);
        if (options.positional.size() != 1) return UsageError("blogs", "blogs set needs one URL");
        return SetBlog(ctx, options.positional[0], options);
    }
    if (action == "remove") {
        // Counts the raw arguments without ReadOptions, so an extra option is refused like an
        // extra word.
        if (args.size() != 2) return UsageError("blogs", "blogs remove needs one URL");
        return RemoveBlog(ctx, args[1]);
    }
    return UsageError("blogs", "unknown action '" + action + "'");
}

// Its constructor runs at program start and adds the command to Commands(). The two lists join the
// options of all actions, those with a value first, then the flags; which action takes which is
// settled in RunBlogs.
CommandRegistration registration({"blogs",
                                  "list, add, change or remove blogs",
                                  kBlogsUsage,
                                  RunBlogs,
                                  {"--title", "--feed", "--indexnow-key", "--key-location"},
                                  {"--no-feed", "--no-indexnow-key", "--json"}});

}  // namespace

}  // namespace pingtide::cli
