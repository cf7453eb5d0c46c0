// Hostile sizes for memory: a 100 MB blog list, a 30 MB text of words and a
// history file with a line of 300 MB, each handled by pingtide-cli as a child whose peak memory is measured. A
// program of its own, so that it runs beside the other hostile tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "PeerProcess.h"
#include "core/app/BlogList.h"
#include "core/ping/History.h"

using namespace pingtide;
using pingtide::test::CliRun;
using pingtide::test::RunCliProcess;
using pingtide::test::TempDir;

namespace {

CliRun Cli(const std::string& home, const std::vector<std::string>& args) {
    return RunCliProcess(args, {{"PINGTIDE_HOME", home}});
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAsan = true;
#else
constexpr bool kUnderAsan = false;
#endif
#else
constexpr bool kUnderAsan = false;
#endif

// The peak resident size of the largest child waited for so far, in MiB.
long PeakMiB(const CliRun& run) { return run.peakKiB / 1024; }

}  // namespace

TEST(Memory, TextImportAndBlogRemovalStayUnder64MiB) {
    if (kUnderAsan) GTEST_SKIP() << "the sanitizer's own memory would be measured";
    TempDir home;
    {
        // 30 MB of words that are no blog address: every one is skipped.
        std::ofstream out(home.File("words.txt"), std::ios::binary);
        const std::string line = "skipped words that never name any blog at all\n";
        for (size_t n = 0; n < 30'000'000; n += line.size()) out << line;
    }
    {
        // A blog list of 100 MB.
        std::ofstream out(home.File(kBlogListFile), std::ios::binary);
        for (int i = 0; i < 1'500'000; ++i)
            out << "http://blog" << i << ".example/some/longer/path/to/the/page.html\r\nThe title of blog " << i
                << "\r\n";
    }
    ASSERT_GT(std::filesystem::file_size(home.File(kBlogListFile)), 100'000'000u);

    CliRun removed = Cli(home.Path(), {"blogs", "remove", "http://blog777.example/some/longer/path/to/the/page.html"});
    EXPECT_EQ(removed.code, 0) << removed.err;
    EXPECT_EQ(removed.out, "Removed 1 blog\n");
    EXPECT_LT(PeakMiB(removed), 64);

    CliRun imported = Cli(home.Path(), {"import", home.File("words.txt")});
    EXPECT_EQ(imported.code, 0) << imported.err.substr(0, 500);
    EXPECT_NE(imported.out.find("Imported 0 blogs"), std::string::npos);
    EXPECT_LT(PeakMiB(imported), 64);

    const std::vector<BlogEntry> blogs = LoadBlogs(home.Path());
    EXPECT_EQ(blogs.size(), 1'499'999u);
    EXPECT_EQ(blogs[777].url, "http://blog778.example/some/longer/path/to/the/page.html");
    EXPECT_EQ(blogs[777].title, "The title of blog 778");
}

// A history line with no end (what a link to /dev/zero gave) is passed over
// as it streams past: the records around it still count.
TEST(Memory, HistoryWithAnEndlessLineStaysUnder64MiB) {
    if (kUnderAsan) GTEST_SKIP() << "the sanitizer's own memory would be measured";
    TempDir home;
    HistoryRecord before;
    before.time = "2027-01-15T08:00:00Z";
    before.blogUrl = "http://blog.example/";
    before.engineUrl = "http://e.example/";
    before.outcome = "accepted";
    HistoryRecord after = before;
    after.time = "2027-01-15T09:00:00Z";
    after.outcome = "refused";
    {
        std::ofstream out(home.File(kHistoryFile), std::ios::binary);
        out << HistoryLine(before) << "\n";
    }
    // 300 MB of zero bytes without a line end, then one more record.
    std::filesystem::resize_file(home.File(kHistoryFile), 300'000'000);
    {
        std::ofstream out(home.File(kHistoryFile), std::ios::binary | std::ios::app);
        out << "\n" << HistoryLine(after) << "\n";
    }

    CliRun shown = Cli(home.Path(), {"history"});
    EXPECT_EQ(shown.code, 0) << shown.err;
    EXPECT_EQ(shown.out,
              "2027-01-15T09:00:00Z\trefused\thttp://e.example/\thttp://blog.example/\t\n"
              "2027-01-15T08:00:00Z\taccepted\thttp://e.example/\thttp://blog.example/\t\n");
    EXPECT_LT(PeakMiB(shown), 64);

    pingtide::test::ClosedPort closed;
    ASSERT_TRUE(AppendBlog(home.Path(), "http://blog.example/", "Blog"));
    ASSERT_TRUE(SavePingSites(home.Path(), {closed.BaseUrl() + "/RPC2"}));
    CliRun pinged = Cli(home.Path(), {"ping"});
    EXPECT_EQ(pinged.code, 1) << pinged.err;  // refused connection: failed, but recorded
    EXPECT_EQ(pinged.err.find("not recorded"), std::string::npos) << pinged.err;
    EXPECT_LT(PeakMiB(pinged), 64);
    const auto records = LoadHistory(home.Path());
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].outcome, "failed");
}
