/*
 * Checks the blog list and the ping-site list as files: how odd bytes are read, what saving,
 * appending and removing write, and what stays on disk when a write fails. A typical test puts
 * exact bytes into a fresh TempDir, calls the library or the command-line program on that folder,
 * then compares the raw file, the entries read back, or both. Failures are staged by a file size
 * limit on this process or by the FullDisk fixture's small tmpfs. Order matters there: lists are
 * written first, the limit or the full disk comes next, and the limit is lifted before results are
 * checked.
 */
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

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>

#include "CliProcess.h"
#include "PeerProcess.h"
#include "TestFiles.h"
#include "core/app/BlogData.h"
#include "core/app/BlogImport.h"
#include "core/app/BlogList.h"
#include "core/app/ProgramDir.h"

using namespace pingtide;
using pingtide::test::CliRun;
using pingtide::test::FileExists;
using pingtide::test::FileSizeLimit;
using pingtide::test::ReadFileBytes;
using pingtide::test::RunCliProcess;
using pingtide::test::TempDir;
using pingtide::test::WriteFileBytes;

namespace {

using Strings = std::vector<std::string>;

// One input file and what loading it must give. An absent selection and an empty one differ:
// nullopt compares the whole list, while an empty Strings runs SelectBlogs with nothing chosen and
// expects no entries, though result is still true because the file itself held a blog.
struct LoadCase {
    const char* name;
    std::string file;
    std::optional<Strings> selected;  // nullopt: every blog
    Strings urls;
    Strings titles;  // one fewer than urls when the last URL has no title line
    bool result;     // whether the file held a blog
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// The list as LoadBlogs reads it: url, title (or "<none>" for a URL without one).
std::vector<std::pair<std::string, std::string>> Pairs(const std::string& dir) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // A missing title line and an empty one both leave the title empty, so only hasTitleLine tells
    // them apart. The marker text makes that difference visible in a plain comparison of pairs.
    for (const BlogEntry& blog : LoadBlogs(dir))
        pairs.emplace_back(blog.url, blog.hasTitleLine ? blog.title : "<none>");
    return pairs;
}

}  // namespace

TEST(LoadBlogs, ReadsFilesByTheListRules) {
    // The reader takes at most 999 bytes as one line. These 1200 bytes therefore become a URL of
    // 999 and a title of 201, which pushes the real title line into the place of the next URL.
    // With exactly 999 bytes, the unread line end counts as an empty title, and "T" becomes a URL
    // in the same way.
    const std::string longUrl = "http://" + Repeat('a', 1193);  // 1200 bytes
    const std::vector<LoadCase> cases = {
        {"two pairs",
         "http://a.example/\r\nBlog A\r\nhttp://b.example/\r\nBlog B\r\n",
         std::nullopt,
         {"http://a.example/", "http://b.example/"},
         {"Blog A", "Blog B"},
         true},
        {"bare LF line ends",
         "http://a.example/\nBlog A\nhttp://b.example/\nBlog B\n",
         std::nullopt,
         {"http://a.example/", "http://b.example/"},
         {"Blog A", "Blog B"},
         true},
        {"empty line between pairs is skipped",
         "u1\r\nt1\r\n\r\nu2\r\nt2\r\n",
         std::nullopt,
         {"u1", "u2"},
         {"t1", "t2"},
         true},
        {"empty title line", "u1\r\n\r\nu2\r\nt2\r\n", std::nullopt, {"u1", "u2"}, {"", "t2"}, true},
        {"URL then line break at end gets an empty title",
         "u1\r\nt1\r\nu2\r\n",
         std::nullopt,
         {"u1", "u2"},
         {"t1", ""},
         true},
        {"URL without line break gets no title", "u1\r\nt1\r\nu2", std::nullopt, {"u1", "u2"}, {"t1"}, true},
        {"only empty lines", "\r\n\r\n\n", std::nullopt, {}, {}, false},
        {"empty file", "", std::nullopt, {}, {}, false},
        {"long URL line splits at 999 bytes",
         longUrl + "\r\nTitle\r\n",
         std::nullopt,
         {longUrl.substr(0, 999), "Title"},
         {longUrl.substr(999), ""},
         true},
        {"a line of exactly 999 bytes leaves its line end as the next line",
         longUrl.substr(0, 999) + "\r\nT\r\n",
         std::nullopt,
         {longUrl.substr(0, 999), "T"},
         {"", ""},
         true},
        {"a bare CR stays in the line", "u\r1\r\nt\r\n", std::nullopt, {"u\r1"}, {"t"}, true},
        {"selected URL present twice loads both",
         "u1\r\nt1\r\nu2\r\nt2\r\nu1\r\nt3\r\n",
         Strings{"u1"},
         {"u1", "u1"},
         {"t1", "t3"},
         true},
        {"selected match is exact and case-sensitive",
         "http://A/\r\nt1\r\nhttp://a/\r\nt2\r\n",
         Strings{"http://a/"},
         {"http://a/"},
         {"t2"},
         true},
        {"nothing selected loads nothing but the file held a blog", "u1\r\nt1\r\n", Strings{}, {}, {}, true},
        {"an empty selected text is not collected", "u1\r\nt1\r\n", Strings{""}, {}, {}, true},
        {"a URL selected twice is loaded twice", "u1\r\nt1\r\n", Strings{"u1", "u1"}, {"u1", "u1"}, {"t1", "t1"}, true},
    };
    // Every row gets a folder of its own, so no list from an earlier row can be read by a later
    // one.
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFileBytes(dir.File(kBlogListFile), c.file);
        const std::vector<BlogEntry> all = LoadBlogs(dir.Path());
        // Tested on the whole list, before any selection. A row that selects nothing must still
        // report that the file held a blog.
        EXPECT_EQ(!all.empty(), c.result);
        Strings urls, titles;
        // The selection follows the chosen texts as well as the file: "u1" chosen once finds both
        // of its entries, and "u1" chosen twice finds a single entry two times.
        for (const BlogEntry& blog : c.selected ? SelectBlogs(all, *c.selected) : all) {
            urls.push_back(blog.url);
            // Titles are gathered just for entries that had a title line, so "u1\r\nt1\r\nu2"
            // gives two URLs but the single title "t1". The other branch makes sure such an entry
            // carries an empty title and not leftover text.
            if (blog.hasTitleLine) titles.push_back(blog.title);
            else EXPECT_EQ(blog.title, "");
        }
        EXPECT_EQ(urls, c.urls);
        EXPECT_EQ(titles, c.titles);
    }
}

// Reading has no side effect on the folder. Creating the blog list is the separate job of
// EnsureBlogList, so a loader that opened its file with a create flag would fail here.
TEST(LoadBlogs, MissingFileReadsAsEmptyAndIsNotCreated) {
    TempDir dir;
    EXPECT_TRUE(LoadBlogs(dir.Path()).empty());
    EXPECT_TRUE(LoadPingSites(dir.Path()).empty());
    EXPECT_FALSE(FileExists(dir.File(kBlogListFile)));
    EXPECT_FALSE(FileExists(dir.File(kPingSitesFile)));
}

TEST(EnsureBlogList, CreatesAMissingListEmptyAndLeavesAnyOtherAlone) {
    TempDir dir;
    EnsureBlogList(dir.Path());
    ASSERT_TRUE(FileExists(dir.File(kBlogListFile)));
    EXPECT_EQ(ReadFileBytes(dir.File(kBlogListFile)), "");

    // A list with content must survive a second call byte for byte, which rules out an open that
    // truncates.
    WriteFileBytes(dir.File(kBlogListFile), "u1\r\nt1\r\n");
    EnsureBlogList(dir.Path());
    EXPECT_EQ(ReadFileBytes(dir.File(kBlogListFile)), "u1\r\nt1\r\n");

    // Whatever stands in the list's place is not opened: a pipe would wait.
    TempDir other;
    // Opening a pipe for reading blocks until a writer appears, so a careless open would hang the
    // test instead of failing it.
    ASSERT_EQ(::mkfifo(other.File(kBlogListFile).c_str(), 0644), 0);
    EnsureBlogList(other.Path());
    // lstat describes the directory entry itself and does not open it, so this check cannot block
    // on the pipe either.
    struct stat st {};
    ASSERT_EQ(::lstat(other.File(kBlogListFile).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // A missing folder is left missing: the call returns without creating the folder just to hold
    // a list.
    EnsureBlogList(other.Path() + "/no-such-folder");
    EXPECT_FALSE(FileExists(other.Path() + "/no-such-folder"));
}

// The programs make the list where they read it; a command that never
// reads it leaves none behind.
TEST(EnsureBlogList, CommandsThatReadTheListLeaveOneBehind) {
    // A command line and whether the list must exist after it has run.
    struct Case {
        Strings args;
        bool listMade;
    };
    const Case cases[] = {
        {{"blogs", "list"}, true},
        {{"blogs", "remove", "http://a.example/"}, true},
        {{"blogs", "add", "http://bad host.example/", "Title"}, false},  // refused before the list is read
        {{"ping"}, true},
        {{"engines", "list"}, false},
        {{"history"}, false},
    };
    for (const Case& c : cases) {
        // The remainder keeps the index in range for commands of one word. With {"ping"} it is 1 %
        // 1 = 0, so the first word is shown twice; with two or more words it is 1.
        SCOPED_TRACE(c.args[0] + " " + c.args[1 % c.args.size()]);
        // The settings folder is temporary too, so the settings of whoever runs the tests cannot
        // change what the command does.
        TempDir home, config;
        const CliRun run = RunCliProcess(c.args, {{"PINGTIDE_HOME", home.Path()}, {"XDG_CONFIG_HOME", config.Path()}});
        // An ordinary exit status lies between 0 and 255, so -1 cannot come from the command
        // itself. Other codes are accepted, since some of these commands have good reason to fail
        // on an empty list and just the file matters here.
        EXPECT_NE(run.code, -1) << run.err;
        EXPECT_EQ(FileExists(home.File(kBlogListFile)), c.listMade) << run.err;
        // The content is read only where a list is expected; it must be empty, which shows that
        // the command created it without writing an entry.
        if (c.listMade) {
            EXPECT_EQ(ReadFileBytes(home.File(kBlogListFile)), "");
        }
    }
}

// Loaders return a plain list and no error, so a path that cannot be read looks to the caller like
// a list without entries.
TEST(LoadBlogs, UnreadableListReadsAsEmpty) {
    TempDir dir;
    // A folder where the file should be can neither be read nor created.
    ASSERT_EQ(::mkdir(dir.File(kBlogListFile).c_str(), 0755), 0);
    EXPECT_TRUE(LoadBlogs(dir.Path()).empty());
    EXPECT_TRUE(LoadPingSites(dir.Path() + "/no-such-folder").empty());
}

TEST(SaveBlogs, WritesPairsWithCrLfAndReadsBackTheSame) {
    TempDir dir;
    const std::string original = "http://a.example/\r\nBlog A\r\nhttp://b.example/\r\nBlog B\r\n";
    WriteFileBytes(dir.File(kBlogListFile), original);
    const std::vector<BlogEntry> rows = LoadBlogs(dir.Path());
    ASSERT_FALSE(rows.empty());
    // Different content goes in before the save, so the final comparison cannot pass merely
    // because the file from the start of the test was still there.
    WriteFileBytes(dir.File(kBlogListFile), "something else\r\n");
    ASSERT_TRUE(SaveBlogs(dir.Path(), rows));
    EXPECT_EQ(ReadFileBytes(dir.File(kBlogListFile)), original);

    // An empty title still gets its line. Without it the next URL in the file would be read as
    // this blog's title.
    ASSERT_TRUE(SaveBlogs(dir.Path(), {{"u", ""}}));
    EXPECT_EQ(ReadFileBytes(dir.File(kBlogListFile)), "u\r\n\r\n");
    // Saving no entries is a valid request and leaves a file of zero bytes; it neither fails nor
    // deletes the list.
    ASSERT_TRUE(SaveBlogs(dir.Path(), {}));
    EXPECT_EQ(ReadFileBytes(dir.File(kBlogListFile)), "");
    EXPECT_FALSE(FileExists(dir.File(std::string(kBlogListFile) + ".tmp")));
}

// A save must be all or nothing. If the old file were truncated before the new bytes were known to
// fit, a failed write would lose the user's list.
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
    // Crossing the file size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored, the write fails with an error that the savers can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = old;
    // Only the soft limit is lowered. An unprivileged process may raise it again up to the hard
    // limit, which is why the old value can be restored below.
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    // Results are kept in variables and checked after the limit is lifted. A failure message sent
    // to a log file in between would run into the same limit.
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
        // Lock files may stay, so they are accepted by their ending. A leftover temporary file has
        // none of these names and fails the check with its name shown.
        EXPECT_TRUE(name == kBlogListFile || name == kPingSitesFile || name.ends_with(".lock")) << name;
    }
}

// No writer creates the folder it is given. All three must report failure, so a wrong program
// folder is noticed instead of being filled with new lists.
TEST(SaveLists, UnwritableFolderReportsFailure) {
    TempDir dir;
    EXPECT_FALSE(SaveBlogs(dir.Path() + "/missing", {{"u", "t"}}));
    EXPECT_FALSE(AppendBlog(dir.Path() + "/missing", "u", "t"));
    EXPECT_FALSE(SavePingSites(dir.Path() + "/missing", {"http://x.example/"}));
}

TEST(AppendBlog, AddsOnePairAtTheEnd) {
    TempDir dir;
    // Appending to a list that does not exist creates it, and the first pair starts at byte 0 with
    // no blank line in front.
    ASSERT_TRUE(AppendBlog(dir.Path(), "http://a.example/", "A & co"));
    EXPECT_EQ(ReadFileBytes(dir.File(kBlogListFile)), "http://a.example/\r\nA & co\r\n");
    ASSERT_TRUE(AppendBlog(dir.Path(), "http://b.example/", ""));
    EXPECT_EQ(ReadFileBytes(dir.File(kBlogListFile)), "http://a.example/\r\nA & co\r\nhttp://b.example/\r\n\r\n");

    EXPECT_EQ(LoadBlogs(dir.Path()),
              (std::vector<BlogEntry>{{"http://a.example/", "A & co"}, {"http://b.example/", ""}}));
}

TEST(PingSites, LoadSkipsLinesOfThreeBytesOrFewer) {
    TempDir dir;
    // Length is counted without the line end: the empty line, "abc" and " a " have 0, 3 and 3
    // bytes and are dropped, while "abcd" has 4 and is kept. A bare LF and a last line without a
    // line end are accepted as well.
    WriteFileBytes(dir.File(kPingSitesFile),
                   "\r\nabc\r\nhttp://rpc.example/\r\nabcd\r\n a \r\nhttp://two.example/RPC2\nlast-no-break");
    EXPECT_EQ(LoadPingSites(dir.Path()),
              (Strings{"http://rpc.example/", "abcd", "http://two.example/RPC2", "last-no-break"}));
}

// Spaces are part of the entry and repeats are kept, so saving what was loaded does not quietly
// alter a list that the user edited by hand.
TEST(PingSites, LoadKeepsLinesAsReadWithoutTrimmingOrDuplicateTest) {
    TempDir dir;
    WriteFileBytes(dir.File(kPingSitesFile), " http://a/ \r\n http://a/ \r\n");
    EXPECT_EQ(LoadPingSites(dir.Path()), (Strings{" http://a/ ", " http://a/ "}));
}

TEST(PingSites, SaveWritesNonEmptyUrlsWithCrLf) {
    TempDir dir;
    // The empty string in the middle is left out instead of becoming a blank line, so three
    // entries go in and two lines come out.
    ASSERT_TRUE(SavePingSites(dir.Path(), {"http://a.example/RPC2", "", "https://b.example/ping"}));
    EXPECT_EQ(ReadFileBytes(dir.File(kPingSitesFile)), "http://a.example/RPC2\r\nhttps://b.example/ping\r\n");
    EXPECT_EQ(LoadPingSites(dir.Path()), (Strings{"http://a.example/RPC2", "https://b.example/ping"}));
}

// It is the file's existence that decides, not its content. A user who empties the list to ping
// nobody must not get the defaults back at the next start.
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

// ---- Appending --------------------------------------------------------------

// Whatever the list ends with, an added blog is a pair of its own, and the
// blogs before it read as they did.
TEST(AppendBlog, CompletesTheLastBlogFirst) {
    using P = std::vector<std::pair<std::string, std::string>>;
    // 7 bytes of scheme and 992 letters make 999, the longest text that is read as a single line.
    const std::string u999 = "http://" + Repeat('a', 992);
    const std::string longLine = "http://" + Repeat('b', 1193);  // 1200 bytes: read as two lines
    // Bytes before the append, bytes after it, and the pairs a reader must then find. Both views
    // are needed, since a wrong number of line ends can still read as plausible pairs.
    struct Case {
        const char* name;
        std::string before;
        std::string after;  // the file once http://new.example/n "New" is added
        P pairs;
    };
    const std::string added = "http://new.example/n\r\nNew\r\n";
    const std::pair<std::string, std::string> newPair{"http://new.example/n", "New"};
    // What has to be added first depends on how the old file would be read. A URL without a line
    // end needs two line ends, one for itself and one for its empty title; a title without one
    // needs a single line end; a finished pair, even with a blank line after it, needs none. In
    // the 999-byte row the first line end is read as the empty title and the second as a skipped
    // blank line.
    const std::vector<Case> cases = {
        {"empty", "", added, {newPair}},
        {"whole pairs", "u1\r\nt1\r\n", "u1\r\nt1\r\n" + added, {{"u1", "t1"}, newPair}},
        {"bare LF line ends", "u1\nt1\n", "u1\nt1\n" + added, {{"u1", "t1"}, newPair}},
        {"an empty line after the last pair", "u1\r\nt1\r\n\r\n", "u1\r\nt1\r\n\r\n" + added, {{"u1", "t1"}, newPair}},
        {"last URL without a line end",
         "u1\r\nt1\r\nhttp://old.example/c",
         "u1\r\nt1\r\nhttp://old.example/c\r\n\r\n" + added,
         {{"u1", "t1"}, {"http://old.example/c", ""}, newPair}},
        {"last title without a line end", "u1\r\nt1", "u1\r\nt1\r\n" + added, {{"u1", "t1"}, newPair}},
        {"last URL without a title line",
         "u1\r\nt1\r\nu2\r\n",
         "u1\r\nt1\r\nu2\r\n\r\n" + added,
         {{"u1", "t1"}, {"u2", ""}, newPair}},
        {"last line ends in a bare CR", "u1\r\nt1\r", "u1\r\nt1\r\r\n" + added, {{"u1", "t1\r"}, newPair}},
        {"a 999-byte URL line at the end", u999, u999 + "\r\n\r\n" + added, {{u999, ""}, newPair}},
        {"a long line without a line end",
         longLine,
         longLine + "\r\n" + added,
         {{longLine.substr(0, 999), longLine.substr(999)}, newPair}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The row with no content leaves the file missing instead of writing an empty one, so it
        // covers creation of the list as well.
        if (!c.before.empty()) WriteFileBytes(dir.File(kBlogListFile), c.before);
        std::string why;
        ASSERT_TRUE(AppendBlog(dir.Path(), "http://new.example/n", "New", &why)) << why;
        EXPECT_EQ(ReadFileBytes(dir.File(kBlogListFile)), c.after);
        // The bytes alone do not prove that the old blogs still read the same, so the file goes
        // through the loader again.
        EXPECT_EQ(Pairs(dir.Path()), c.pairs);
    }
}

// A list another program changed between two appends of this one is looked at
// afresh, so the second append completes its last line too.
TEST(AppendBlog, NoticesAChangeBetweenTwoAppends) {
    TempDir dir;
    ASSERT_TRUE(AppendBlog(dir.Path(), "http://a.example/", "A"));
    // Stands in for another program: a URL is added with no line end, which leaves the list
    // needing completion although the last append of this process ended cleanly.
    WriteFileBytes(dir.File(kBlogListFile), ReadFileBytes(dir.File(kBlogListFile)) + "http://other.example/");
    ASSERT_TRUE(AppendBlog(dir.Path(), "http://b.example/", "B"));
    using P = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(Pairs(dir.Path()),
              (P{{"http://a.example/", "A"}, {"http://other.example/", ""}, {"http://b.example/", "B"}}));
}

// A write cut short (the disk full) is taken back: the list keeps its bytes,
// the failure says why, and the next append after it adds a whole pair.
TEST(AppendBlog, AShortWriteIsTakenBack) {
    TempDir dir;
    const std::string before = "http://one.example/\r\nOne\r\nhttp://two.example/\r\nTwo\r\n";
    WriteFileBytes(dir.File(kBlogListFile), before);
    // Both kinds of tail are tried. When the old last URL has no line end, the append also writes
    // the four bytes that complete that blog, and those must be taken back together with the part
    // of the new pair.
    for (const std::string& ending : {std::string(), std::string("http://old.example/c")}) {
        SCOPED_TRACE(ending.empty() ? "whole list" : "last line without a line end");
        const std::string start = before + ending;
        WriteFileBytes(dir.File(kBlogListFile), start);
        std::string why;
        // Starts as true, so the check below passes only if AppendBlog itself returned false.
        bool added = true;
        {
            // Room for a few bytes of the pair, not for all of it.
            FileSizeLimit limit(start.size() + 6);
            // The old file has 52 or 72 bytes and may grow by 6. The new pair alone takes 31, so
            // part of it can reach the file before the write stops, which is the state the append
            // has to undo.
            added = AppendBlog(dir.Path(), "http://third.example/x", "Third", &why);
        }
        EXPECT_FALSE(added);
        EXPECT_EQ(why, "File too large");
        // The file must return to its exact old length, including the missing line end in the
        // second round. Completing the old blog and then failing would count as a change.
        EXPECT_EQ(ReadFileBytes(dir.File(kBlogListFile)), start);
        EXPECT_EQ(BlogListNotWrittenMessage(dir.Path(), why),
                  "The blog list could not be written to " + dir.File(kBlogListFile) + ": File too large.");

        ASSERT_TRUE(AppendBlog(dir.Path(), "http://fourth.example/", "Fourth", &why)) << why;
        Strings urls, titles;
        for (const BlogEntry& blog : LoadBlogs(dir.Path())) {
            urls.push_back(blog.url);
            titles.push_back(blog.title);
        }
        Strings expected{"http://one.example/", "http://two.example/"};
        // In the second round the unfinished URL must come out as a blog of its own, not with the
        // new URL as its title.
        if (!ending.empty()) expected.push_back(ending);
        expected.push_back("http://fourth.example/");
        EXPECT_EQ(urls, expected);
        EXPECT_EQ(titles.back(), "Fourth");
    }
}

// ---- What was read is written back --------------------------------------------

// Odd lines another program (or an older version) left in the lists do not
// stop a later save, and are written back as they were read.
TEST(SaveLists, LinesAsReadAreWrittenBackAsRead) {
    // A full 999-byte line followed directly by more text reads as a URL and its title. To give
    // back the same bytes, a save must put no line end between the two, because the reader would
    // take that line end for an empty title.
    const std::string u999 = "http://" + Repeat('c', 992);
    const std::string tail = "rest of the long line";
    // A hex escape in a string literal takes in all hex digits that follow it. Here '.', '!' and a
    // backslash end the escapes; a letter from a to f in such a place would change the byte.
    const std::vector<std::pair<const char*, std::string>> oddBlogs = {
        {"a space in the URL", "http://a b.example/\r\nSpaced\r\n"},
        {"a trailing space", "http://trail.example/ \r\nTrail \r\n"},
        {"a tab and an escape in the title", "http://tab.example/\r\nTab\there\x1b!\r\n"},
        {"not UTF-8", "http://caf\xE9.example/\r\nCaf\xE9\r\n"},
        {"a line longer than the reader's buffer (read as a URL and its title)", u999 + tail + "\r\n"},
        {"a bare CR inside", "http://cr.example/\r\nCR\rinside\r\n"},
    };
    for (const auto& [name, odd] : oddBlogs) {
        SCOPED_TRACE(name);
        TempDir dir;
        // A removable blog is placed after the odd lines, so RemoveBlogs has to rewrite the list
        // and the odd bytes pass through both reader and writer.
        WriteFileBytes(dir.File(kBlogListFile), odd + "http://gone.example/\r\nGone\r\n");
        const auto before = Pairs(dir.Path());
        std::string why;
        EXPECT_EQ(RemoveBlogs(dir.Path(), "http://gone.example/", &why), 1) << why;
        EXPECT_EQ(ReadFileBytes(dir.File(kBlogListFile)), odd);

        // Saved from the rows as read: the same bytes again.
        ASSERT_EQ(before.size(), Pairs(dir.Path()).size() + 1);
        std::vector<BlogEntry> rows;
        for (const auto& [url, title] : Pairs(dir.Path())) rows.push_back({url, title});
        ASSERT_TRUE(SaveBlogs(dir.Path(), rows, &why)) << why;
        EXPECT_EQ(ReadFileBytes(dir.File(kBlogListFile)), odd);
    }

    TempDir dir;
    const std::string sites = " http://spaced.example/RPC2 \r\nhttp://tab\t.example/\r\nhttp://caf\xE9.example/\r\n";
    WriteFileBytes(dir.File(kPingSitesFile), sites);
    std::string why;
    // Loading and saving in a single step shows that the ping-site writer accepts whatever its own
    // loader returns, including outer spaces, a tab and bytes that are not UTF-8.
    ASSERT_TRUE(SavePingSites(dir.Path(), LoadPingSites(dir.Path()), &why)) << why;
    EXPECT_EQ(ReadFileBytes(dir.File(kPingSitesFile)), sites);
}

// A writer refuses only what would break the file's lines, and says why;
// the list stays as it was.
TEST(SaveLists, ARefusedWriteSaysWhy) {
    TempDir dir;
    const std::string before = "http://a.example/\r\nA\r\n";
    WriteFileBytes(dir.File(kBlogListFile), before);
    WriteFileBytes(dir.File(kPingSitesFile), "http://rpc.example/\r\n");
    // The why text is what SaveBlogs must report in every row. AppendBlog must report the same
    // text in rows where appended is false.
    struct Case {
        const char* name;
        std::string url, title, why;
        bool appended;  // AppendBlog makes a new title one line
    };
    // A line break inside an entry would turn one line into two and shift the URL and title roles
    // of everything after it. The last URL has 7 + 1000 = 1007 bytes, so the reader would split it
    // after 999.
    const std::vector<Case> cases = {
        {"line feed in a URL", "http://x.example/\nforged", "T", "an entry holds a line break", false},
        {"line feed in a title", "http://x.example/", "T\nhttp://forged.example/", "an entry holds a line break", true},
        {"URL longer than a line", "http://" + Repeat('x', 1000), "T", "an entry is longer than 999 bytes", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_EQ(AppendBlog(dir.Path(), c.url, c.title, &why), c.appended);
        if (!c.appended) {
            EXPECT_EQ(why, c.why);
        }
        // The row with a line feed in its title has just appended a blog, so the list is put back
        // to one entry. Without this the comparison with the old bytes would fail for that row.
        ASSERT_TRUE(SaveBlogs(dir.Path(), {{"http://a.example/", "A"}}));
        why.clear();
        // One bad entry refuses the whole save. The good entry in front of it must not be written
        // alone, since that would drop the rest of the caller's list unnoticed.
        EXPECT_FALSE(SaveBlogs(dir.Path(), {{"http://a.example/", "A"}, {c.url, c.title}}, &why));
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(ReadFileBytes(dir.File(kBlogListFile)), before);
    }
    std::string why;
    EXPECT_FALSE(SavePingSites(dir.Path(), {"http://ok.example/", "http://x.example/\nhttp://forged/"}, &why));
    EXPECT_EQ(why, "an entry holds a line break");
    EXPECT_EQ(ReadFileBytes(dir.File(kPingSitesFile)), "http://rpc.example/\r\n");
    EXPECT_EQ(PingSitesNotWrittenMessage(dir.Path(), why), "The list of blog search engines could not be written to " +
                                                               dir.File(kPingSitesFile) +
                                                               ": an entry holds a line break.");
    // Without a reason the sentence ends right after the path, with no colon left hanging.
    EXPECT_EQ(PingSitesNotWrittenMessage(dir.Path()),
              "The list of blog search engines could not be written to " + dir.File(kPingSitesFile) + ".");
}

// ---- Removing one blog from the list as it stands ------------------------------

TEST(RemoveBlogEntry, TakesOneBlogOutOfTheCurrentFile) {
    using P = std::vector<std::pair<std::string, std::string>>;
    // The URL u1 occurs twice with different titles, so a test can tell whether the title took
    // part in choosing the entry to remove.
    const std::string list = "u1\r\nA\r\nu2\r\nB\r\nu1\r\nC\r\nu3\r\nD\r\n";
    struct Case {
        const char* name;
        BlogEntry blog;
        int result;
        P left;
    };
    // An entry equal in URL and title goes first: {u1, C} removes the third blog, not the first.
    // When no entry matches both, the URL decides, so {u3, Old} still removes u3. An unknown URL
    // removes nothing and gives 0.
    const std::vector<Case> cases = {
        {"URL and title", {"u1", "C"}, 1, {{"u1", "A"}, {"u2", "B"}, {"u3", "D"}}},
        {"the first of equal URLs", {"u1", "A"}, 1, {{"u2", "B"}, {"u1", "C"}, {"u3", "D"}}},
        {"title changed meanwhile: the URL counts", {"u3", "Old"}, 1, {{"u1", "A"}, {"u2", "B"}, {"u1", "C"}}},
        {"gone meanwhile", {"u9", "X"}, 0, {{"u1", "A"}, {"u2", "B"}, {"u1", "C"}, {"u3", "D"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFileBytes(dir.File(kBlogListFile), list);
        EXPECT_EQ(RemoveBlogEntry(dir.Path(), c.blog), c.result);
        EXPECT_EQ(Pairs(dir.Path()), c.left);
    }

    TempDir dir;
    WriteFileBytes(dir.File(kBlogListFile), list);
    std::string why;
    int result = 0;
    {
        // The list has 28 bytes and 21 after the removal. With a limit of 1 byte the shorter list
        // cannot be written either, so the old one has to survive.
        FileSizeLimit full(1);
        result = RemoveBlogEntry(dir.Path(), {"u2", "B"}, &why);
    }
    // -1 separates a failed write from 0, which means that the blog was not in the list.
    EXPECT_EQ(result, -1);
    EXPECT_EQ(why, "File too large");
    EXPECT_EQ(ReadFileBytes(dir.File(kBlogListFile)), list);
}

// A pipe where a list should be reads as an empty list: nothing waits for a
// writer that never comes.
TEST(LoadBlogs, APipeInTheListsPlaceReadsAsEmpty) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File(kBlogListFile).c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(dir.File(kPingSitesFile).c_str(), 0644), 0);
    EXPECT_TRUE(LoadBlogs(dir.Path()).empty());
    EXPECT_TRUE(LoadPingSites(dir.Path()).empty());
    std::string why;
    // Reading treats the pipe as an empty list, but adding must not: an append that claimed
    // success would lose the blog, so it fails and gives the reason.
    EXPECT_FALSE(AppendBlog(dir.Path(), "http://a.example/", "A", &why));
    EXPECT_EQ(why, "it is not a regular file");
}

// ---- A full disk -----------------------------------------------------------------

// A small tmpfs of its own (in a mount namespace of this process, so nothing
// outlives the test), filled up: every add, import and save fails with the
// reason, and every list stays whole. Needs the right to mount (root).
class FullDisk : public ::testing::Test {
protected:
    // unshare gives this process its own mount table, which the programs it starts inherit.
    // Marking the whole tree private stops later mounts from spreading back to the system's table.
    // If either step fails the flag stays false and the tests are skipped.
    static void SetUpTestSuite() {
        if (::unshare(CLONE_NEWNS) != 0) return;
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
        s_mountable = true;
    }

    // A skip or a failed assertion here keeps the test body from running, but TearDown still runs.
    // m_mounted is therefore set last, once there is something to unmount.
    void SetUp() override {
        if (!s_mountable) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
        m_mount = m_dir.File("disk");
        ASSERT_EQ(::mkdir(m_mount.c_str(), 0755), 0);
        // 256k is 64 pages of 4096 bytes, small enough to fill at once and large enough for the
        // lists written before that.
        if (::mount("tmpfs", m_mount.c_str(), "tmpfs", 0, "size=256k") != 0)
            GTEST_SKIP() << "mounting a tmpfs is not permitted here";
        m_mounted = true;
    }
    void TearDown() override {
        // A lazy unmount detaches the disk even if something still holds it open. It happens here
        // because m_dir, which contains the mount point, is destroyed after TearDown.
        if (m_mounted) ::umount2(m_mount.c_str(), MNT_DETACH);
    }

    std::string File(const std::string& name) const { return JoinPath(m_mount, name); }

    // Fills the disk to its last byte.
    void Fill() {
        const int fd = ::open(File("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        // Whole blocks use up the free pages quickly, and the loop ends at the first write that
        // fails. The single bytes that follow take whatever room a last partial block left.
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, "x", 1) > 0) {
        }
        ::close(fd);
    }
    // The descriptor was closed after filling, so removing the name gives the space back at once.
    void Free() { ASSERT_EQ(::unlink(File("filler").c_str()), 0); }

    CliRun Cli(const std::vector<std::string>& args) { return RunCliProcess(args, {{"PINGTIDE_HOME", m_mount}}); }

    // Belongs to the suite and not to one test: the namespace is set up once, while the disk
    // itself is mounted anew for each test.
    static inline bool s_mountable = false;
    TempDir m_dir;
    std::string m_mount;
    bool m_mounted = false;
};

TEST_F(FullDisk, EveryListStaysWholeAndEveryFailureIsReported) {
    // A blog list that ends a few bytes before a page boundary: an added pair
    // needs a page more, and its first bytes fit where the list is.
    const size_t target = 2 * 4096 - 10;
    std::vector<BlogEntry> blogs;
    size_t size = 0;
    // Stops with at most 100 bytes left to fill. The entries take 26 to 28 bytes, so 293 of them
    // reach 8094 bytes, and the last blog can make up the difference exactly.
    for (int i = 0; size + 100 < target; ++i) {
        blogs.push_back({"http://blog" + std::to_string(i) + ".example/", "B"});
        size += blogs.back().url.size() + blogs.back().title.size() + 4;
    }
    const std::string lastUrl = "http://last.example/";
    // The title is padded to hit the target: 8182 - 8094 - 20 bytes of URL - 4 bytes of line ends
    // leaves 64 letters.
    blogs.push_back({lastUrl, std::string(target - size - lastUrl.size() - 4, 't')});
    std::string text;
    for (const BlogEntry& b : blogs) text += b.url + "\r\n" + b.title + "\r\n";
    ASSERT_EQ(text.size(), target);
    std::string why;
    ASSERT_TRUE(SaveBlogs(m_mount, blogs, &why)) << why;
    const std::string sites = "http://rpc.example/RPC2\r\nhttp://two.example/RPC2\r\n";
    WriteFileBytes(File(kPingSitesFile), sites);
    WriteFileBytes(File("more.txt"), "http://imported.example/blog\n");
    WriteFileBytes(File("more.opml"),
                   "<opml version=\"2.0\"><body><outline text=\"Given\" "
                   "htmlUrl=\"http://imported.example/opml\"/></body></opml>");
    const std::string listBefore = ReadFileBytes(File(kBlogListFile));
    ASSERT_EQ(listBefore, text);
    // The lists and import files must be in place before this point, as nothing that needs a new
    // page can be written afterwards.
    Fill();

    const std::string full = "No space left on device";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"blogs", "add", "http://third.example/x", "Third"}, BlogListNotWrittenMessage(m_mount, full)},
        {{"blogs", "remove", "http://blog3.example/"}, BlogListNotWrittenMessage(m_mount, full)},
        {{"import", File("more.txt")}, BlogListNotWrittenMessage(m_mount, full)},
        {{"import", File("more.opml")}, BlogListNotWrittenMessage(m_mount, full)},
        {{"engines", "add", "http://new.example/RPC2", "--no-test"}, PingSitesNotWrittenMessage(m_mount, full)},
        {{"engines", "remove", "http://rpc.example/RPC2"}, PingSitesNotWrittenMessage(m_mount, full)},
    };
    // Each command must exit with 1 and name the file and the reason. Both lists are compared
    // after every command, so damage is pinned to the one that caused it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const CliRun run = Cli(c.args);
        EXPECT_EQ(run.code, 1) << run.out << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(ReadFileBytes(File(kBlogListFile)), listBefore);
        EXPECT_EQ(ReadFileBytes(File(kPingSitesFile)), sites);
    }
    // The same through the functions the window uses.
    EXPECT_FALSE(AppendBlog(m_mount, "http://third.example/x", "Third", &why));
    EXPECT_EQ(why, full);
    // This list is far shorter than the stored one and still must fail: the new content needs
    // space of its own before it may replace the old file.
    EXPECT_FALSE(SaveBlogs(m_mount, {{"http://only.example/", "Only"}}, &why));
    EXPECT_EQ(why, full);
    EXPECT_EQ(RemoveBlogEntry(m_mount, blogs[3], &why), -1);
    EXPECT_FALSE(SavePingSites(m_mount, {"http://rpc.example/RPC2", "http://new.example/RPC2"}, &why));
    EXPECT_EQ(why, full);
    const ImportSummary imported = ImportBlogs(m_mount, File("more.opml"));
    EXPECT_EQ(imported.error, BlogListNotWrittenMessage(m_mount, full));
    // A blog counts as added only once it is stored, so a failed import must not list any.
    EXPECT_TRUE(imported.added.empty());
    EXPECT_EQ(ReadFileBytes(File(kBlogListFile)), listBefore);
    EXPECT_EQ(ReadFileBytes(File(kPingSitesFile)), sites);
    // No temporary file is left behind.
    for (const auto& entry : std::filesystem::directory_iterator(m_mount)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == kBlogListFile || name == kPingSitesFile || name.ends_with(".lock") || name == "filler" ||
                    name.starts_with("more."))
            << name;
    }

    // Space again: the next add is a pair of its own.
    Free();
    const CliRun fourth = Cli({"blogs", "add", "http://fourth.example/", "Fourth"});
    EXPECT_EQ(fourth.code, 0) << fourth.err;
    // The old bytes followed directly by one pair show that the failed attempts left no fragment
    // and no stray line end behind.
    EXPECT_EQ(ReadFileBytes(File(kBlogListFile)), listBefore + "http://fourth.example/\r\nFourth\r\n");
    const CliRun engine = Cli({"engines", "add", "http://new.example/RPC2", "--no-test"});
    EXPECT_EQ(engine.code, 0) << engine.err;
    EXPECT_EQ(ReadFileBytes(File(kPingSitesFile)), sites + "http://new.example/RPC2\r\n");
}

// A blog's feed and key that cannot be written leave blogs.json as it was, and say why.
TEST_F(FullDisk, BlogDataThatCannotBeWrittenKeepsTheOldStore) {
    const std::string list = "http://a.example/\r\nA\r\n";
    WriteFileBytes(File(kBlogListFile), list);
    std::string why;
    // The first store is written while there is still room, so the later failures have an old
    // version to preserve.
    ASSERT_TRUE(SetBlogData(m_mount, "http://a.example/", {"http://a.example/feed", "", ""}, &why)) << why;
    const std::string before = ReadFileBytes(File(kBlogDataFile));
    Fill();
    EXPECT_FALSE(SetBlogData(m_mount, "http://a.example/", {"http://a.example/other", "abcdefgh", ""}, &why));
    EXPECT_EQ(why, "No space left on device");
    // The command is tried as well as the function, since it has to turn the same failure into
    // exit code 1 and a full message.
    const CliRun set = Cli({"blogs", "set", "http://a.example/", "--indexnow-key", "abcdefgh"});
    EXPECT_EQ(set.code, 1);
    EXPECT_NE(set.err.find(BlogDataNotWrittenMessage(m_mount, "No space left on device")), std::string::npos)
        << set.err;
    EXPECT_EQ(ReadFileBytes(File(kBlogDataFile)), before);
    EXPECT_EQ(ReadFileBytes(File(kBlogListFile)), list);
    for (const auto& entry : std::filesystem::directory_iterator(m_mount)) {
        const std::string name = entry.path().filename().string();
        // More names are allowed than in the test above, because the command may put files of its
        // own into the folder. They are permitted but not required.
        EXPECT_TRUE(name == kBlogListFile || name == kBlogDataFile || name == kPingSitesFile ||
                    name.ends_with(".lock") || name == "filler" || name == "globegraphic.gif")
            << name;
    }
}
