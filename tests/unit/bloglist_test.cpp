#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "PeerProcess.h"
#include "core/app/BlogList.h"
#include "core/app/ProgramDir.h"

using namespace pingtide;
using pingtide::test::FileExists;
using pingtide::test::ReadFileBytes;
using pingtide::test::TempDir;
using pingtide::test::WriteFileBytes;

namespace {

using Strings = std::vector<std::string>;

struct LoadCase {
    const char* name;
    std::string file;
    std::optional<Strings> selected;  // nullopt: every blog
    Strings urls;
    Strings titles;
    bool result;
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

}  // namespace

TEST(LoadBlogs, ReadsFilesByTheListRules) {
    const std::string longUrl = "http://" + Repeat('a', 1193);  // 1200 bytes
    const std::vector<LoadCase> cases = {
        {"two pairs", "http://a.example/\r\nBlog A\r\nhttp://b.example/\r\nBlog B\r\n", std::nullopt,
         {"http://a.example/", "http://b.example/"}, {"Blog A", "Blog B"}, true},
        {"bare LF line ends", "http://a.example/\nBlog A\nhttp://b.example/\nBlog B\n", std::nullopt,
         {"http://a.example/", "http://b.example/"}, {"Blog A", "Blog B"}, true},
        {"empty line between pairs is skipped", "u1\r\nt1\r\n\r\nu2\r\nt2\r\n", std::nullopt,
         {"u1", "u2"}, {"t1", "t2"}, true},
        {"empty title line", "u1\r\n\r\nu2\r\nt2\r\n", std::nullopt, {"u1", "u2"}, {"", "t2"}, true},
        {"URL then line break at end gets an empty title", "u1\r\nt1\r\nu2\r\n", std::nullopt,
         {"u1", "u2"}, {"t1", ""}, true},
        {"URL without line break gets no title", "u1\r\nt1\r\nu2", std::nullopt, {"u1", "u2"}, {"t1"}, true},
        {"only empty lines", "\r\n\r\n\n", std::nullopt, {}, {}, false},
        {"empty file", "", std::nullopt, {}, {}, false},
        {"long URL line splits at 999 bytes", longUrl + "\r\nTitle\r\n", std::nullopt,
         {longUrl.substr(0, 999), "Title"}, {longUrl.substr(999), ""}, true},
        {"a line of exactly 999 bytes leaves its line end as the next line",
         longUrl.substr(0, 999) + "\r\nT\r\n", std::nullopt, {longUrl.substr(0, 999), "T"}, {"", ""}, true},
        {"a bare CR stays in the line", "u\r1\r\nt\r\n", std::nullopt, {"u\r1"}, {"t"}, true},
        {"selected URL present twice loads both", "u1\r\nt1\r\nu2\r\nt2\r\nu1\r\nt3\r\n", Strings{"u1"},
         {"u1", "u1"}, {"t1", "t3"}, true},
        {"selected match is exact and case-sensitive", "http://A/\r\nt1\r\nhttp://a/\r\nt2\r\n",
         Strings{"http://a/"}, {"http://a/"}, {"t2"}, true},
        {"nothing selected loads nothing but the file held a blog", "u1\r\nt1\r\n", Strings{}, {}, {}, true},
        {"an empty selected text is not collected", "u1\r\nt1\r\n", Strings{""}, {}, {}, true},
        {"a URL selected twice is loaded twice", "u1\r\nt1\r\n", Strings{"u1", "u1"}, {"u1", "u1"},
         {"t1", "t1"}, true},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFileBytes(dir.File(kBlogListFile), c.file);
        Strings urls, titles;
        const bool result = LoadBlogs(dir.Path(), urls, titles, c.selected ? &*c.selected : nullptr);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(urls, c.urls);
        EXPECT_EQ(titles, c.titles);
    }
}

TEST(LoadBlogs, AppendsToWhatTheListsAlreadyHold) {
    TempDir dir;
    WriteFileBytes(dir.File(kBlogListFile), "u1\r\nt1\r\n");
    Strings urls{"x"}, titles{"y"};
    EXPECT_TRUE(LoadBlogs(dir.Path(), urls, titles));
    EXPECT_EQ(urls, (Strings{"x", "u1"}));
    EXPECT_EQ(titles, (Strings{"y", "t1"}));
}

TEST(LoadBlogs, MissingFileIsCreatedEmpty) {
    TempDir dir;
    Strings urls, titles;
    EXPECT_FALSE(LoadBlogs(dir.Path(), urls, titles));
    EXPECT_TRUE(urls.empty());
    ASSERT_TRUE(FileExists(dir.File(kBlogListFile)));
    EXPECT_EQ(ReadFileBytes(dir.File(kBlogListFile)), "");
}

TEST(LoadBlogs, UnreadableListReadsAsEmpty) {
    TempDir dir;
    // A folder where the file should be can neither be read nor created.
    ASSERT_EQ(::mkdir(dir.File(kBlogListFile).c_str(), 0755), 0);
    Strings urls, titles;
    EXPECT_FALSE(LoadBlogs(dir.Path(), urls, titles));
    EXPECT_TRUE(urls.empty());
    EXPECT_TRUE(LoadPingSites(dir.Path() + "/no-such-folder").empty());
}

TEST(SaveBlogs, WritesPairsWithCrLfAndReadsBackTheSame) {
    TempDir dir;
    const std::string original = "http://a.example/\r\nBlog A\r\nhttp://b.example/\r\nBlog B\r\n";
    WriteFileBytes(dir.File(kBlogListFile), original);
    Strings urls, titles;
    ASSERT_TRUE(LoadBlogs(dir.Path(), urls, titles));
    ASSERT_EQ(urls.size(), titles.size());
    std::vector<BlogEntry> rows;
    for (size_t i = 0; i < urls.size(); ++i) rows.push_back({urls[i], titles[i]});
    WriteFileBytes(dir.File(kBlogListFile), "something else\r\n");
    ASSERT_TRUE(SaveBlogs(dir.Path(), rows));
    EXPECT_EQ(ReadFileBytes(dir.File(kBlogListFile)), original);

    ASSERT_TRUE(SaveBlogs(dir.Path(), {{"u", ""}}));
    EXPECT_EQ(ReadFileBytes(dir.File(kBlogListFile)), "u\r\n\r\n");
    ASSERT_TRUE(SaveBlogs(dir.Path(), {}));
    EXPECT_EQ(ReadFileBytes(dir.File(kBlogListFile)), "");
    EXPECT_FALSE(FileExists(dir.File(std::string(kBlogListFile) + ".tmp")));
}

TEST(SaveLists, AFailedSaveLeavesTheOldFile) {
    TempDir dir;
    const std::string oldBlogs = "u1\r\nt1\r\n";
    const std::string oldSites = "http://old.example/RPC2\r\n";
    WriteFileBytes(dir.File(kBlogListFile), oldBlogs);
    WriteFileBytes(dir.File(kPingSitesFile), oldSites);
    // The new list cannot be written: no file may grow (the temporary file
    // has a name of its own each time, so it cannot be blocked by name).
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = old;
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    const bool blogsSaved = SaveBlogs(dir.Path(), {{"new", "title"}});
    const bool sitesSaved = SavePingSites(dir.Path(), {"http://new.example/RPC2"});
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(blogsSaved);
    EXPECT_FALSE(sitesSaved);
    EXPECT_EQ(ReadFileBytes(dir.File(kBlogListFile)), oldBlogs);
    EXPECT_EQ(ReadFileBytes(dir.File(kPingSitesFile)), oldSites);
    // Nothing is left behind but the lists and their lock files.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == kBlogListFile || name == kPingSitesFile || name.ends_with(".lock")) << name;
    }
}

TEST(SaveLists, UnwritableFolderReportsFailure) {
    TempDir dir;
    EXPECT_FALSE(SaveBlogs(dir.Path() + "/missing", {{"u", "t"}}));
    EXPECT_FALSE(AppendBlog(dir.Path() + "/missing", "u", "t"));
    EXPECT_FALSE(SavePingSites(dir.Path() + "/missing", {"http://x.example/"}));
}

TEST(AppendBlog, AddsOnePairAtTheEnd) {
    TempDir dir;
    ASSERT_TRUE(AppendBlog(dir.Path(), "http://a.example/", "A & co"));
    EXPECT_EQ(ReadFileBytes(dir.File(kBlogListFile)), "http://a.example/\r\nA & co\r\n");
    ASSERT_TRUE(AppendBlog(dir.Path(), "http://b.example/", ""));
    EXPECT_EQ(ReadFileBytes(dir.File(kBlogListFile)), "http://a.example/\r\nA & co\r\nhttp://b.example/\r\n\r\n");

    Strings urls, titles;
    EXPECT_TRUE(LoadBlogs(dir.Path(), urls, titles));
    EXPECT_EQ(urls, (Strings{"http://a.example/", "http://b.example/"}));
    EXPECT_EQ(titles, (Strings{"A & co", ""}));
}

TEST(PingSites, LoadSkipsLinesOfThreeBytesOrFewer) {
    TempDir dir;
    WriteFileBytes(dir.File(kPingSitesFile),
                   "\r\nabc\r\nhttp://rpc.example/\r\nabcd\r\n a \r\nhttp://two.example/RPC2\nlast-no-break");
    EXPECT_EQ(LoadPingSites(dir.Path()),
              (Strings{"http://rpc.example/", "abcd", "http://two.example/RPC2", "last-no-break"}));
}

TEST(PingSites, LoadKeepsLinesAsReadWithoutTrimmingOrDuplicateTest) {
    TempDir dir;
    WriteFileBytes(dir.File(kPingSitesFile), " http://a/ \r\n http://a/ \r\n");
    EXPECT_EQ(LoadPingSites(dir.Path()), (Strings{" http://a/ ", " http://a/ "}));
}

TEST(PingSites, MissingFileIsCreatedEmpty) {
    TempDir dir;
    EXPECT_TRUE(LoadPingSites(dir.Path()).empty());
    ASSERT_TRUE(FileExists(dir.File(kPingSitesFile)));
    EXPECT_EQ(ReadFileBytes(dir.File(kPingSitesFile)), "");
}

TEST(PingSites, SaveWritesNonEmptyUrlsWithCrLf) {
    TempDir dir;
    ASSERT_TRUE(SavePingSites(dir.Path(), {"http://a.example/RPC2", "", "https://b.example/ping"}));
    EXPECT_EQ(ReadFileBytes(dir.File(kPingSitesFile)), "http://a.example/RPC2\r\nhttps://b.example/ping\r\n");
    EXPECT_EQ(LoadPingSites(dir.Path()), (Strings{"http://a.example/RPC2", "https://b.example/ping"}));
}

TEST(PingSites, DefaultsAreWrittenOnlyWhenTheFileIsMissing) {
    TempDir dir;
    EnsureDefaultPingSites(dir.Path());
    EXPECT_EQ(ReadFileBytes(dir.File(kPingSitesFile)),
              "http://rpc.pingomatic.com/\r\nhttps://rpc.twingly.com/\r\nhttp://ping.blo.gs/\r\n");

    // The user's own list, even an empty one, is never replaced.
    WriteFileBytes(dir.File(kPingSitesFile), "");
    EnsureDefaultPingSites(dir.Path());
    EXPECT_EQ(ReadFileBytes(dir.File(kPingSitesFile)), "");
}
