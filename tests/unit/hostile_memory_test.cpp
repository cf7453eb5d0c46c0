// Hostile sizes for memory: a 100 MB blog list and a 30 MB text of words,
// each handled by pingtide-cli as a child whose peak memory is measured. A
// program of its own, so that it runs beside the other hostile tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "PeerProcess.h"
#include "core/app/BlogList.h"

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

    std::vector<std::string> urls, titles;
    LoadBlogs(home.Path(), urls, titles);
    EXPECT_EQ(urls.size(), 1'499'999u);
    EXPECT_EQ(urls[777], "http://blog778.example/some/longer/path/to/the/page.html");
    EXPECT_EQ(titles[777], "The title of blog 778");
}
