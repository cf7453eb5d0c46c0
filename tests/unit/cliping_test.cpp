// pingtide-cli for scripts against a real engine on loopback: the too-soon
// guard (throttled engines too), the history command and its file, the run
// lock, credentials in engine URLs, --json, --quiet, --fail-on and Ctrl-C.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>

#include "CliProcess.h"
#include "PeerProcess.h"
#include "TestVersion.h"
#include "core/app/BlogList.h"
#include "core/app/Settings.h"
#include "core/Version.h"
#include "core/ping/History.h"
#include "core/ping/PingRun.h"
#include "core/ping/ResultPages.h"
#include "core/ping/TooSoonGuard.h"

using namespace pingtide;
using pingtide::test::CliProcess;
using pingtide::test::CliRun;
using pingtide::test::PeerProcess;
using pingtide::test::ReadFileBytes;
using pingtide::test::RunCliProcess;
using pingtide::test::StartCliProcess;
using pingtide::test::TempDir;
using pingtide::test::WriteFileBytes;

namespace {

// The blog that SetUp puts in the list of each fixture test. The trailing slash matters to the
// filter tests: "blog.example/" names this blog alone, while "blog.example" names every blog on
// the host.
constexpr const char* kBlog = "http://blog.example/";

// Runs the real program as a child process and judges it from outside: by exit status and output,
// by the requests the engine got, and by the files left in the home folder. A test first saves its
// engine list, then calls Run, or Start when it must act while the program is still running.
class CliPing : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so history, result pages and settings
    // never carry over from one test to the next. Inside a test they do persist, and many cases
    // below build on the records of earlier ones.
    TempDir home, config;
    PeerProcess& engine = pingtide::test::SharedPeer("xmlrpc_engine.py");  // one for the program

    void SetUp() override {
        ASSERT_GT(engine.Port(), 0);
        // The engine outlives the single test and keeps the requests it has seen. Without this
        // reset, the absolute counts such as Requests() == 1 would include those of earlier tests.
        engine.ForgetLines();
        ASSERT_TRUE(AppendBlog(home.Path(), kBlog, "My blog"));
    }

    std::string Engine(const std::string& path) const { return engine.BaseUrl() + path; }

    // Blocks until the program has ended, so its output, pages and history records are complete
    // when the caller looks at them.
    CliRun Run(const std::vector<std::string>& args) { return Start(args).Wait(); }

    // pingtide-cli started in the background, with this test's home and settings.
    CliProcess Start(const std::vector<std::string>& args) {
        // Both variables are needed: the first leads the program to the lists, history and pages
        // in home, the second to the Pingtide.conf that SetInterval writes. They also keep the run
        // away from the settings of the user who runs the tests.
        return StartCliProcess(args, {{"PINGTIDE_HOME", home.Path()}, {"XDG_CONFIG_HOME", config.Path()}});
    }

    // The number is a lower bound: more requests may have arrived by the time this returns. A test
    // that needs an exact number checks Requests() afterwards.
    bool AwaitRequests(size_t n) {
        return engine.AwaitLines([n](const std::vector<std::string>& lines) { return lines.size() >= n; });
    }

    // Takes text rather than a number so that tests can write values that are not valid minutes,
    // such as "soon". The file is written as a whole, and with it any earlier setting is replaced.
    void SetInterval(const std::string& minutes) {
        std::filesystem::create_directories(config.Path() + "/Pingtide");
        WriteFileBytes(config.Path() + "/Pingtide/Pingtide.conf", "[General]\nMinPingInterval=" + minutes + "\n");
    }

    // A record of an earlier run, minutesAgo before now.
    void Remember(const std::string& engineUrl, const std::string& outcome, int minutesAgo,
                  const std::string& blog = kBlog) {
        HistoryRecord r;
        // The time is reckoned back from the real clock, because the program started later
        // compares the record with its own current time. A test can thus have a ping that is 20
        // minutes old without waiting.
        r.time = FormatUtcTime(HistoryClock::now() - std::chrono::minutes(minutesAgo));
        r.blogUrl = blog;
        r.engineUrl = engineUrl;
        r.outcome = outcome;
        ASSERT_TRUE(AppendHistory(home.Path(), r));
    }

    // Counts since the last ForgetLines, not since the last run. Tests with several runs therefore
    // take the number before a run and compare the difference.
    size_t Requests() { return engine.Lines().size(); }
};

// Each case plants at most one earlier record, runs ping once and checks five things: requests
// sent, exit status, the warning, the new history record, and the result page of a skipped ping.
TEST_F(CliPing, TheGuardHoldsBackOnlyRecentlyAcceptedPings) {
    struct Case {
        const char* name;
        const char* outcome;  // the earlier record, none when empty
        int minutesAgo;
        std::string interval;  // MinPingInterval, "" for unset
        bool force;
        bool sent;
    };
    // The ages 14 and 20 lie on either side of the default of 15 minutes. With the interval at 30
    // the same 20 minutes are held back, and at 0 even a ping one minute old is no obstacle. A
    // refused or skipped record holds nothing back.
    const Case cases[] = {
        {"accepted 1 minute ago", "accepted", 1, "", false, false},
        {"accepted 20 minutes ago", "accepted", 20, "", false, true},
        {"accepted 14 minutes ago", "accepted", 14, "", false, false},
        {"refused 1 minute ago", "refused", 1, "", false, true},
        {"skipped 1 minute ago", "skipped", 1, "", false, true},
        {"accepted 1 minute ago, --force", "accepted", 1, "", true, true},
        {"accepted 1 minute ago, interval 0", "accepted", 1, "0", false, true},
        {"accepted 20 minutes ago, interval 30", "accepted", 20, "30", false, false},
        {"accepted 1 minute ago, interval not a number", "accepted", 1, "soon", false, false},
        {"accepted 1 minute ago, interval negative", "accepted", 1, "-1", false, false},
        {"nothing before", "", 0, "", false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A path of its own per case, so earlier cases' records do not count.
        const std::string engineUrl = Engine("/case" + std::to_string(++n));
        ASSERT_TRUE(SavePingSites(home.Path(), {engineUrl}));
        // The settings of the case before must go, or a case with no interval of its own would run
        // under the last one written instead of the default.
        std::filesystem::remove_all(config.Path() + "/Pingtide");
        if (!c.interval.empty()) SetInterval(c.interval);
        if (*c.outcome) Remember(engineUrl, c.outcome, c.minutesAgo);

        const size_t before = Requests();
        std::vector<std::string> args = {"ping"};
        if (c.force) args.push_back("--force");
        CliRun run = Run(args);
        // One blog and one engine make one ping, so the difference is 1 when it was sent and 0
        // when the guard held it back.
        EXPECT_EQ(Requests() - before, c.sent ? 1u : 0u) << run.out << run.err;
        EXPECT_EQ(run.code, 0) << run.out << run.err;  // accepted or skipped: no failure
        // A value that cannot be used is told once, and the default holds.
        const bool unusable = c.interval == "soon" || c.interval == "-1";
        const std::string warning = "pingtide-cli: the setting MinPingInterval=" + c.interval +
                                    " is not a number of minutes (0 or more); 15 is used\n";
        // The position of the first mention, or npos if there is none. For an unusable value the
        // second search starts one character further on, so it finds only a repetition; for the
        // other cases npos itself is the expected result.
        const size_t told = run.err.find("MinPingInterval=");
        if (unusable) {
            EXPECT_EQ(run.err.substr(0, warning.size()), warning);
            EXPECT_EQ(run.err.find("MinPingInterval=", told + 1), std::string::npos) << run.err;  // once
        } else {
            EXPECT_EQ(told, std::string::npos) << run.err;
        }

        const auto history = LoadHistory(home.Path());
        ASSERT_FALSE(history.empty());
        EXPECT_EQ(history.back().engineUrl, engineUrl);
        EXPECT_EQ(history.back().outcome, c.sent ? "accepted" : "skipped");
        if (!c.sent) {
            // The age is given in whole minutes, rounded down. A record planted 14 minutes ago is
            // a few seconds older when the program reads it and still reads "14 minutes"; 1 takes
            // the singular.
            EXPECT_NE(run.out.find("skipped: not sent: accepted " + std::to_string(c.minutesAgo) +
                                   (c.minutesAgo == 1 ? " minute" : " minutes") +
                                   " ago; engines ignore or ban repeated pings"),
                      std::string::npos)
                << run.out;
            EXPECT_NE(run.out.find(", 1 skipped"), std::string::npos) << run.out;
            const auto pages = ListResultPages(home.Path());
            ASSERT_FALSE(pages.empty());
            EXPECT_NE(ReadFileBytes(pages.back().path).find("Result: <B>skipped: not sent"), std::string::npos);
        }
        // Removes the pages but not the history, so that pages.back() in the next case is a page
        // of that case's own run.
        ClearResults(home.Path());
    }
}

// Three runs against one engine: accepted, held back, then forced. The pages are cleared before
// the history is read, which shows that the history does not depend on them.
TEST_F(CliPing, SecondRunSendsOnlyWithForceAndTheHistoryOutlivesThePages) {
    ASSERT_TRUE(SavePingSites(home.Path(), {Engine("/RPC2")}));
    EXPECT_EQ(Run({"ping"}).code, 0);
    EXPECT_EQ(Requests(), 1u);
    CliRun second = Run({"ping"});
    EXPECT_EQ(second.code, 0) << second.out << second.err;
    EXPECT_EQ(Requests(), 1u);
    // The hint on how to send anyway goes to standard error, apart from the ping lines on standard
    // output.
    EXPECT_NE(second.err.find("--force"), std::string::npos) << second.err;
    CliRun results = Run({"results"});
    EXPECT_NE(results.out.find(std::string(kBlog) + "\t127.0.0.1:" + std::to_string(engine.Port()) + "\tskipped\t"),
              std::string::npos)
        << results.out;
    EXPECT_EQ(Run({"ping", "--force"}).code, 0);
    EXPECT_EQ(Requests(), 2u);
    results = Run({"results"});
    EXPECT_NE(results.out.find("\taccepted\t"), std::string::npos) << results.out;
    ASSERT_EQ(Run({"results", "--clear"}).code, 0);
    EXPECT_TRUE(ListResultPages(home.Path()).empty());

    CliRun history = Run({"history"});
    EXPECT_EQ(history.code, 0) << history.err;
    std::vector<std::string> lines;
    // Collects only text that ends in a newline. A last line without one would be dropped and show
    // up as a wrong count in the check that follows.
    for (size_t start = 0, end; (end = history.out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(history.out.substr(start, end - start));
    // One record for each run, the skipped one included. As the newest comes first, the forced
    // ping is lines[0], the skipped one lines[1] and the first ping lines[2].
    ASSERT_EQ(lines.size(), 3u) << history.out;
    // Newest first: time, outcome, engine, blog, text.
    EXPECT_NE(lines[0].find("Z\taccepted\t" + Engine("/RPC2") + "\t" + kBlog + "\tThanks for the ping."),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("\tskipped\t"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("\taccepted\t"), std::string::npos) << lines[2];
}

TEST_F(CliPing, HistoryFilters) {
    // The records are appended oldest first, at three days, 30, 10 and 5 minutes ago, and the
    // command prints them in reverse. Outcome, blog and engine are mixed so that each filter below
    // picks a different set.
    Remember(Engine("/a"), "accepted", 60 * 24 * 3, "http://old.example/");
    Remember(Engine("/a"), "refused", 30);
    Remember(Engine("/b"), "accepted", 10, "http://other.example/");
    Remember(Engine("/b"), "fault", 5);

    // Reduces the output to its outcomes, in printed order. The outcome is the second field: a is
    // the position just after the first tab, and the text up to the next tab is taken.
    auto Outcomes = [&](const std::vector<std::string>& args) {
        std::vector<std::string> args2 = {"history"};
        args2.insert(args2.end(), args.begin(), args.end());
        CliRun run = Run(args2);
        EXPECT_EQ(run.code, 0) << run.err;
        std::string words;
        for (size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = run.out.substr(start, end - start);
            const size_t a = line.find('\t') + 1;
            words += (words.empty() ? "" : " ") + line.substr(a, line.find('\t', a) - a);
        }
        return words;
    };
    EXPECT_EQ(Outcomes({}), "fault accepted refused accepted");
    // The host is compared without regard to case, and scheme and missing slash do no harm. The
    // two records left out belong to old.example and other.example.
    EXPECT_EQ(Outcomes({"--blog", "HTTP://BLOG.example"}), "fault refused");
    EXPECT_EQ(Outcomes({"--engine", Engine("/a")}), "refused accepted");
    EXPECT_EQ(Outcomes({"--since", "1h"}), "fault accepted refused");
    // Filters narrow each other. Within 20 minutes there are the records of 10 and 5 minutes ago,
    // but the older of these is of another blog, so one remains.
    EXPECT_EQ(Outcomes({"--since", "20m", "--blog", kBlog}), "fault");
    EXPECT_EQ(Outcomes({"--since", "2w"}), "fault accepted refused accepted");

    CliRun json = Run({"history", "--json", "--since", "7m"});
    EXPECT_EQ(json.out.find("{\"time\":"), 0u) << json.out;
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 1);
    // A time span is a number followed by a known unit. A number alone, a unit alone, a negative
    // number and an unknown unit are each a usage error with status 2, not an empty result.
    for (const char* bad : {"10", "m", "-5m", "5y"}) EXPECT_EQ(Run({"history", "--since", bad}).code, 2) << bad;
    EXPECT_EQ(Run({"history", "--blog"}).code, 2);
}

// The filters take an address as ping prints it: the engine as host:port,
// a blog with or without its scheme, a host for every blog on it.
TEST_F(CliPing, FiltersTakeAddressesAsPingPrintsThem) {
    // Three blogs share the host blog.example and differ only in their path, and a fourth is on
    // another host. This shows whether a filter stops at the host, at the path, or takes too much.
    const std::string blogA = "http://blog.example/a/", blogB = "http://blog.example/b/";
    ASSERT_TRUE(AppendBlog(home.Path(), blogA, "A"));
    ASSERT_TRUE(AppendBlog(home.Path(), blogB, "B"));
    ASSERT_TRUE(AppendBlog(home.Path(), "http://other.example/", "Other"));
    ASSERT_TRUE(SavePingSites(home.Path(), {Engine("/RPC2")}));
    const std::string hostPort = "127.0.0.1:" + std::to_string(engine.Port());

    // Which blogs a filtered run pinged, as the engine saw them.
    auto Pinged = [&](const std::vector<std::string>& filterArgs) {
        // The lines are read back after the run, so those of the previous filter must be gone
        // first. --force is needed as well, since the same blogs are pinged again within the
        // interval.
        engine.ForgetLines();
        std::vector<std::string> args = {"ping", "--force"};
        args.insert(args.end(), filterArgs.begin(), filterArgs.end());
        CliRun run = Run(args);
        EXPECT_EQ(run.code, 0) << run.out << run.err;
        std::vector<std::string> blogs;
        for (const std::string& line : engine.Lines()) {
            for (const std::string& url : {std::string(kBlog), blogA, blogB, std::string("http://other.example/")})
                if (line.find("\"" + url + "\"") != std::string::npos) blogs.push_back(url);
        }
        return blogs;
    };
    using Blogs = std::vector<std::string>;
    EXPECT_EQ(Pinged({"--blog", "blog.example/b/"}), Blogs{blogB});
    EXPECT_EQ(Pinged({"--blog", "BLOG.example/a"}), Blogs{blogA});
    EXPECT_EQ(Pinged({"--blog", blogB}), Blogs{blogB});
    EXPECT_EQ(Pinged({"--blog", "blog.example/"}), Blogs{kBlog});
    EXPECT_EQ(Pinged({"--blog", "blog.example"}), (Blogs{kBlog, blogA, blogB}));
    // Two filters naming one blog ping it once.
    EXPECT_EQ(Pinged({"--blog", "blog.example/a/", "--blog", blogA}), Blogs{blogA});

    // An engine line of the run finds its records in the history.
    CliRun printed = Run({"history", "--engine", hostPort});
    // The runs above sent 1, 1, 1, 1, 3 and 1 pings, which makes 8. The filter is only host and
    // port, yet finds records whose engine URL has a scheme and the path /RPC2.
    EXPECT_EQ(std::count(printed.out.begin(), printed.out.end(), '\n'), 8) << printed.out;
    // blogB was pinged in three of the runs above.
    CliRun both = Run({"history", "--engine", hostPort + "/RPC2", "--blog", "blog.example/b"});
    EXPECT_EQ(std::count(both.out.begin(), both.out.end(), '\n'), 3) << both.out;
    for (size_t start = 0, end; (end = both.out.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_NE(both.out.substr(start, end - start).find("\t" + blogB + "\t"), std::string::npos) << both.out;
    // The port counts too: the host is the same as in the records, but another port matches none
    // of them.
    EXPECT_EQ(Run({"history", "--engine", "127.0.0.1:1"}).out, "");
    CliRun other = Run({"history", "--blog", "other.example"});
    EXPECT_EQ(other.out, "");
    EXPECT_EQ(other.err, "No ping in the history matches.\n");

    // A --blog that names no blog is named back, and nothing is sent.
    engine.ForgetLines();
    // The first filter matches a blog and the second does not. The whole run is refused rather
    // than sent in part, so a mistyped name cannot pass unnoticed. An unknown blog gives status 1;
    // an empty filter, further down, is a usage error with status 2.
    CliRun unknown = Run({"ping", "--blog", "blog.example/a/", "--blog", "blog.example:8080"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_EQ(unknown.err, "pingtide-cli: no blog in the blog list matches blog.example:8080\n");
    EXPECT_EQ(unknown.out, "");
    EXPECT_TRUE(engine.Lines().empty());
    EXPECT_EQ(Run({"ping", "--blog", ""}).code, 2);
    EXPECT_EQ(Run({"history", "--engine", ""}).code, 2);
}

// results tells blogs on one host apart: each page with its blog's URL.
TEST_F(CliPing, ResultsShowEachPagesBlogUrlAndOutcome) {
    // This URL holds characters with a meaning in HTML, and the pages are HTML. The row must show
    // them again just as they stand in the blog list.
    ASSERT_TRUE(AppendBlog(home.Path(), "http://blog.example/travel/?tag=a&b=<c>", "Travel"));
    ASSERT_TRUE(SavePingSites(home.Path(), {Engine("/RPC2"), Engine("/refuse")}));
    ASSERT_EQ(Run({"ping", "--force"}).code, 1);
    CliRun results = Run({"results"});
    EXPECT_EQ(results.code, 0) << results.err;
    std::vector<std::string> rows;
    for (size_t start = 0, end; (end = results.out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = results.out.substr(start, end - start);
        // The last field is the path of the page file, which a test cannot know beforehand.
        // Cutting at the last tab leaves blog, engine and outcome to compare.
        rows.push_back(line.substr(0, line.rfind('\t')));  // the page's path aside
    }
    const std::string host = "\t127.0.0.1:" + std::to_string(engine.Port()) + "\t";
    // Pages are listed blog by blog, and within a blog in the order of the engine list.
    const std::vector<std::string> expected = {
        std::string(kBlog) + host + "accepted",
        std::string(kBlog) + host + "refused",
        "http://blog.example/travel/?tag=a&b=<c>" + host + "accepted",
        "http://blog.example/travel/?tag=a&b=<c>" + host + "refused",
    };
    EXPECT_EQ(rows, expected) << results.out;

    // A page that names no blog still shows its host.
    const auto pages = ListResultPages(home.Path());
    ASSERT_EQ(pages.size(), 4u);
    // Overwrites one page with a tag that never closes. The row then falls back to the bare host,
    // with "?" for the outcome; the rfind from position 0 checks that the output begins with it.
    WriteFileBytes(pages[0].path, "<HTML>Blog URL: <B>never closed");
    results = Run({"results"});
    EXPECT_EQ(results.out.rfind("blog.example" + host + "?\t", 0), 0u) << results.out;
}

// --quiet prints nothing when every ping sent was accepted, so a cron job
// mails only on trouble; otherwise the pings sent and not accepted and the summary.
TEST_F(CliPing, QuietSpeaksOnlyOfTrouble) {
    struct Case {
        const char* name;
        std::vector<std::string> engines;
        std::vector<std::string> args;
        int code;
        std::vector<std::string> lines;  // what standard output holds, each found once
    };
    // The order of the cases matters, as they share one history. The first has /q-ok1 and /q-ok2
    // accepted, so the second finds both held back, and the third finds /q-ok1 held back next to a
    // refusal. The fourth needs --force to have /q-ok1 accepted again.
    const Case cases[] = {
        {"every ping accepted", {"/q-ok1", "/q-ok2"}, {}, 0, {}},
        {"accepted a moment ago: held back", {"/q-ok1", "/q-ok2"}, {}, 0, {}},
        {"held back and refused",
         {"/q-ok1", "/q-refuse"},
         {},
         1,
         {"refused: Blog not allowed", "2 pings: 0 accepted, 1 refused or failed, 1 skipped; "}},
        {"accepted and a fault, --force",
         {"/q-ok1", "/q-fault"},
         {"--force"},
         1,
         {"fault: No such blog", "2 pings: 1 accepted, 1 refused or failed, 0 skipped; "}},
        {"refused, --fail-on none",
         {"/q-refuse"},
         {"--fail-on", "none"},
         0,
         {"refused: Blog not allowed", "1 ping: 0 accepted, 1 refused or failed, 0 skipped; "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> urls;
        for (const auto& e : c.engines) urls.push_back(Engine(e));
        ASSERT_TRUE(SavePingSites(home.Path(), urls));
        std::vector<std::string> args = {"ping", "--quiet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CliRun run = Run(args);
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        // Standard error must stay empty too, even in the held-back cases, since cron mails output
        // of either kind. The hint about --force that a plain run gives is therefore left out.
        EXPECT_EQ(run.err, "");
        // Comparing the number of lines catches what the search below would miss: a line too many,
        // such as one for a ping that was skipped or accepted.
        EXPECT_EQ(static_cast<size_t>(std::count(run.out.begin(), run.out.end(), '\n')), c.lines.size()) << run.out;
        for (const std::string& line : c.lines) EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
    }
    // With --json the same rule: nothing when all is well.
    ASSERT_TRUE(SavePingSites(home.Path(), {Engine("/q-ok1")}));
    CliRun json = Run({"ping", "--quiet", "--json", "--force"});
    EXPECT_EQ(json.code, 0);
    EXPECT_EQ(json.out, "");
}

// Every option that takes a value takes it after '=' too; a flag given a
// value is a usage error.
TEST_F(CliPing, OptionValueAfterAnEqualsSign) {
    ASSERT_TRUE(SavePingSites(home.Path(), {Engine("/eq-ok"), Engine("/eq-refuse")}));
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* out;  // found in standard output, or in standard error for exit 2
    };
    // These cases also build on each other. The first leaves an accepted and a refused record; the
    // second needs --force because of the accepted one, and the history case with --since=1h finds
    // the refused one. The cases with status 2 end as usage errors with a message that names the
    // option or the value.
    const Case cases[] = {
        {{"ping", "--jobs=1", "--fail-on=none", "--blog=blog.example/"}, 0, "2 pings: 1 accepted, 1 refused"},
        {{"ping", "--fail-on=all", "--force", "--blog=" + std::string(kBlog)}, 0, "[1] "},
        {{"ping", "--jobs=", "--force"}, 2, "--jobs takes a number"},
        {{"ping", "--jobs=x"}, 2, "--jobs takes a number"},
        {{"ping", "--fail-on=sometimes"}, 2, "not 'sometimes'"},
        {{"ping", "--json=yes"}, 2, "--json takes no value"},
        {{"ping", "--quiet=1"}, 2, "--quiet takes no value"},
        {{"ping", "--force="}, 2, "--force takes no value"},
        {{"ping", "--colour=auto"}, 2, "unexpected argument '--colour=auto'"},
        {{"history", "--since=1h", "--engine=127.0.0.1:" + std::to_string(engine.Port())}, 0, "\trefused\t"},
        {{"history", "--since=1x"}, 2, "not '1x'"},
        {{"history", "--json=no"}, 2, "--json takes no value"},
        {{"results", "--clear=yes"}, 2, "--clear takes no value"},
        {{"upgrade", "--check=now"}, 2, "--check takes no value"},
        {{"engines", "add", "127.0.0.1:1/x", "--no-test=1"}, 2, "--no-test takes no value"},
        {{"blogs", "list", "--help=1"}, 2, "--help takes no value"},
        // The value after a value option stays as it is, '=' and all.
        {{"history", "--blog", "--since=1h"}, 0, ""},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        CliRun run = Run(c.args);
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        // Usage errors are explained on standard error, results go to standard output, so the
        // expected status decides where to look.
        EXPECT_NE((c.code == 2 ? run.err : run.out).find(c.out), std::string::npos) << run.out << run.err;
    }
    // The message proves that "--since=1h" was taken as the name of a blog. Read as an option of
    // its own, it would have left --blog without a value, which ends with status 2.
    EXPECT_EQ(Run({"history", "--blog", "--since=1h"}).err, "No ping in the history matches.\n");
}

// Python's own json module must read every line of ping --json.
TEST_F(CliPing, JsonOutputIsReadByPython) {
    ASSERT_TRUE(SavePingSites(home.Path(), {Engine("/RPC2"), Engine("/refuse"), Engine("/fault")}));
    // Quotes, a backslash and a two-byte UTF-8 letter each need care in JSON. They stand in the
    // second blog, whose first ping is the fourth row, pings[3] in the script.
    ASSERT_TRUE(AppendBlog(home.Path(), "http://q.example/\"quoted\"\\path", "Title with \"quotes\" and \xc3\xa9"));
    CliRun run = Run({"ping", "--json"});
    EXPECT_EQ(run.code, 1) << run.err;
    const std::string out = home.File("out.jsonl");
    WriteFileBytes(out, run.out);
    // Two blogs and three engines give six pings, counted 1 to 6, with the same three outcomes for
    // each blog. Two are accepted and four not, and the summary must be the last row and occur
    // once. It repeats the exit status that the program itself returned.
    const std::string script =
        "import json,sys\n"
        "rows=[json.loads(l) for l in open(sys.argv[1],encoding='utf-8')]\n"
        "pings=[r for r in rows if r['type']=='ping']\n"
        "s=rows[-1]\n"
        "assert s['type']=='summary' and rows.count(s)==1, s\n"
        "assert [p['outcome'] for p in pings]==['accepted','refused','fault']*2, pings\n"
        "assert [p['counter'] for p in pings]==list(range(1,7)), pings\n"
        "assert pings[3]['blog']=='http://q.example/\"quoted\"\\\\path', pings[3]\n"
        "assert pings[3]['title']=='Title with \"quotes\" and \\u00e9', pings[3]\n"
        "assert pings[0]['status']==200 and pings[0]['text']=='Thanks for the ping.', pings[0]\n"
        "assert (s['pings'],s['accepted'],s['not_accepted'],s['skipped'],s['exit'])==(6,2,4,0,1), s\n"
        "print('ok')\n";
    WriteFileBytes(home.File("check.py"), script);
    // Standard error is joined to standard output so that a failed assert in the script is read
    // into said and printed with the test failure.
    const std::string command = std::string(PINGTIDE_PYTHON) + " " + home.File("check.py") + " " + out + " 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string said;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) said.append(buf, n);
    // pclose returns the wait status of the shell, which is 0 only when the script ended normally
    // with status 0. It must come after the loop has read everything.
    EXPECT_EQ(::pclose(p), 0) << said << run.out;
    EXPECT_EQ(said, "ok\n") << run.out;
    EXPECT_EQ(run.err.find("Thanks"), std::string::npos);

    // --quiet: only what was not accepted, and the summary.
    CliRun quiet = Run({"ping", "--quiet", "--force"});
    // The colon matters: the line of an accepted ping has "accepted:", while the summary has "2
    // accepted," and may stay.
    EXPECT_EQ(quiet.out.find("accepted:"), std::string::npos) << quiet.out;
    EXPECT_NE(quiet.out.find("refused: Blog not allowed"), std::string::npos) << quiet.out;
    EXPECT_NE(quiet.out.find("6 pings: 2 accepted, 4 refused or failed, 0 skipped; "), std::string::npos) << quiet.out;
}

TEST_F(CliPing, FailOnDecidesTheExitStatus) {
    struct Case {
        std::vector<std::string> engines;
        const char* rule;  // nullptr: the default
        int code;
    };
    // With one acceptance and one refusal, the default and "any" fail the run, "all" does not, and
    // "none" never does. "all" fails only when no sent ping was accepted, as with /refuse and
    // /fault together.
    const Case cases[] = {
        {{"/ok"}, nullptr, 0},
        {{"/ok", "/refuse"}, nullptr, 1},
        {{"/ok", "/refuse"}, "any", 1},
        {{"/ok", "/refuse"}, "all", 0},
        {{"/ok", "/refuse"}, "none", 0},
        {{"/refuse", "/fault"}, "all", 1},
        {{"/refuse", "/fault"}, "none", 0},
        {{"/ok"}, "all", 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> urls;
        for (const auto& e : c.engines) urls.push_back(Engine(e));
        ASSERT_TRUE(SavePingSites(home.Path(), urls));
        std::vector<std::string> args = {"ping", "--force"};
        if (c.rule) args.insert(args.end(), {"--fail-on", c.rule});
        CliRun run = Run(args);
        EXPECT_EQ(run.code, c.code) << (c.rule ? c.rule : "default") << " " << c.engines.size() << "\n" << run.out;
    }

    // Skipped pings never fail a run: /ok was just accepted, /refuse refuses.
    ASSERT_TRUE(SavePingSites(home.Path(), {Engine("/ok")}));
    // Here no ping is sent at all. "all" must not take zero accepted out of zero sent as a
    // failure, so the status is 0.
    CliRun skipped = Run({"ping", "--fail-on", "all"});
    EXPECT_EQ(skipped.code, 0) << skipped.out;
    EXPECT_NE(skipped.out.find("1 ping: 0 accepted, 0 refused or failed, 1 skipped"), std::string::npos) << skipped.out;
    ASSERT_TRUE(SavePingSites(home.Path(), {Engine("/ok"), Engine("/refuse")}));
    // /ok is skipped and does not count as a success either. Of the one ping sent none was
    // accepted, so "all" fails although the run had two pings.
    EXPECT_EQ(Run({"ping", "--fail-on", "all"}).code, 1);  // the only sent ping was refused
    EXPECT_EQ(Run({"ping"}).code, 1);

    EXPECT_EQ(Run({"ping", "--fail-on", "some"}).code, 2);
    EXPECT_EQ(Run({"ping", "--fail-on"}).code, 2);
}

TEST_F(CliPing, CtrlCEndsWith130AfterThePingInFlight) {
    ASSERT_TRUE(SavePingSites(home.Path(), {Engine("/slow/1"), Engine("/after")}));
    CliProcess cli = Start({"ping"});
    ASSERT_TRUE(cli.Started());
    // The signal may go out only once the slow request has reached the engine. Sent earlier, it
    // could end the program before anything was in flight, and the test would prove nothing.
    ASSERT_TRUE(AwaitRequests(1));
    ASSERT_EQ(Requests(), 1u);
    ASSERT_TRUE(cli.Signal(SIGINT));
    const CliRun run = cli.Wait();
    // A code below zero means that the signal itself ended the process. The program must instead
    // handle it and leave by itself with 130, which is the shell convention of 128 plus SIGINT,
    // number 2.
    ASSERT_GE(run.code, 0) << "ended by signal " << run.signal;
    EXPECT_EQ(run.code, 130);

    // The slow ping ended with its answer; nothing after it was sent.
    const std::string& out = run.out;
    EXPECT_NE(out.find("accepted: Thanks for the ping."), std::string::npos) << out;
    EXPECT_NE(out.find("(cancelled)"), std::string::npos) << out;
    ASSERT_TRUE(engine.Settle());
    EXPECT_EQ(Requests(), 1u);
    // The ping that was answered is recorded, so the guard knows of it in the next run. The one
    // that was cancelled leaves no record.
    ASSERT_EQ(LoadHistory(home.Path()).size(), 1u);
}

// An engine that answered 429 is not asked about that blog again for the
// interval, or until the time its Retry-After names.
TEST_F(CliPing, ThrottledPingsAreHeldBackLikeAcceptedOnes) {
    const auto inAnHour = HistoryClock::now() + std::chrono::hours(1);
    const std::time_t t = HistoryClock::to_time_t(inAnHour);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char httpDate[64];
    // The date becomes part of the engine path, so its spaces must be URL-encoded. In strftime
    // "%%" gives a plain percent sign, so "%%20" comes out as "%20". The time was split with
    // gmtime_r because an HTTP date is in GMT.
    std::strftime(httpDate, sizeof httpDate, "%a,%%20%d%%20%b%%20%Y%%20%H:%M:%S%%20GMT", &tm);
    struct Case {
        std::string path;
        int holdMinutes;  // from the run, as seen by the guard; 0: the interval
    };
    // The paths differ in their first part, so each case has an engine of its own and no hold from
    // the case before. 7200 seconds are 120 minutes, and the date lies 60 minutes ahead.
    const Case cases[] = {
        {"/a/throttle", 0},
        {"/b/throttle/7200", 120},
        {std::string("/c/throttle/") + httpDate, 60},
        {"/d/throttle/Thu,%2001%20Jan%202015%2000:00:00%20GMT", 0},  // a date gone by: the interval
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(SavePingSites(home.Path(), {Engine(c.path)}));
        const size_t before = Requests();
        CliRun first = Run({"ping"});
        EXPECT_EQ(first.code, 1) << first.out;  // throttled is not accepted
        EXPECT_NE(first.out.find("throttled"), std::string::npos) << first.out;
        EXPECT_EQ(Requests() - before, 1u);
        const auto recorded = LoadHistory(home.Path());
        ASSERT_FALSE(recorded.empty());
        EXPECT_EQ(recorded.back().outcome, "throttled");
        EXPECT_EQ(recorded.back().httpStatus, 429);
        // The record has an end time only when the engine named a usable one. With no Retry-After,
        // or a date gone by, the field stays empty and the interval decides.
        EXPECT_EQ(recorded.back().until.empty(), c.holdMinutes == 0) << recorded.back().until;

        CliRun second = Run({"ping"});
        EXPECT_EQ(second.code, 0) << second.out << second.err;
        EXPECT_EQ(Requests() - before, 1u) << second.out;
        const std::string reason = c.holdMinutes == 0
                                       ? "skipped: not sent: throttled less than a minute ago; engines ignore or ban "
                                         "repeated pings"
                                       : "skipped: not sent: throttled less than a minute ago; the engine asked to "
                                         "wait until " +
                                             recorded.back().until;
        EXPECT_NE(second.out.find(reason), std::string::npos) << second.out;

        // Later: past the interval, the hold lasts only as long as the engine asked.
        PingRunParams params;
        // Calls the guard directly with a later "now" instead of waiting. The folder holds one
        // blog and one engine, so the answer is one held-back ping or none.
        params.programDir = home.Path();
        const auto now = HistoryClock::now();
        const int interval = kDefaultMinPingInterval;
        EXPECT_EQ(FindTooSoonPings(params, interval, now + std::chrono::minutes(interval - 1)).size(), 1u);
        // The longer of the two holds counts. Without a Retry-After the ping is held at 13 minutes
        // and free at 17; with 7200 seconds it is held at 118 and free at 122. The two minutes on
        // either side absorb the time the runs themselves took.
        const int hold = std::max(c.holdMinutes, interval);
        EXPECT_EQ(FindTooSoonPings(params, interval, now + std::chrono::minutes(hold - 2)).size(), 1u);
        EXPECT_EQ(FindTooSoonPings(params, interval, now + std::chrono::minutes(hold + 2)).size(), 0u);

        // --force overrides even a wait the engine asked for. The request goes out, is throttled
        // again, and the run fails.
        EXPECT_EQ(Run({"ping", "--force"}).code, 1);
        EXPECT_EQ(Requests() - before, 2u);
    }
}

// A user name and password in an engine URL go with the request only.
TEST_F(CliPing, EngineCredentialsAreSentButNeverShownOrRecorded) {
    const std::string secret = "s3cr3t-pass";
    const std::string withCredentials =
        "http://pinger:" + secret + "@127.0.0.1:" + std::to_string(engine.Port()) + "/RPC2";
    ASSERT_TRUE(SavePingSites(home.Path(), {withCredentials}));
    CliRun json = Run({"ping", "--json", "--verbose"});
    EXPECT_EQ(json.code, 0) << json.out << json.err;
    ASSERT_EQ(engine.Lines().size(), 1u);
    // The engine must have received the user name and password as HTTP Basic authorization. The
    // JSON line of the same ping shows the engine URL without them.
    EXPECT_NE(engine.Lines()[0].find("Basic cGluZ2VyOnMzY3IzdC1wYXNz"), std::string::npos) << engine.Lines()[0];
    EXPECT_NE(json.out.find("\"engine\":\"" + Engine("/RPC2") + "\""), std::string::npos) << json.out;

    CliRun text = Run({"ping", "--force", "--verbose"});
    CliRun history = Run({"history"});
    CliRun historyJson = Run({"history", "--json"});
    CliRun results = Run({"results"});
    EXPECT_NE(history.out.find("\t" + Engine("/RPC2") + "\t"), std::string::npos) << history.out;
    // Gathers what a user or another program could read: the output of ping, history and results,
    // the raw history file and, in the loop below, each result page. --verbose is on for both
    // pings, as that is where extra detail would appear.
    std::string everything = json.out + json.err + text.out + text.err + history.out + historyJson.out + results.out +
                             ReadFileBytes(home.File(kHistoryFile));
    for (const auto& page : ListResultPages(home.Path())) everything += ReadFileBytes(page.path);
    EXPECT_EQ(everything.find(secret), std::string::npos) << everything;
    EXPECT_EQ(everything.find("pinger"), std::string::npos) << everything;

    // The guard knows the engine by the URL it recorded.
    const size_t sent = Requests();
    // The list still has the URL with the credentials, the history has it without. The guard has
    // to compare the form without them, or it would find no record and send again.
    CliRun again = Run({"ping"});
    EXPECT_EQ(Requests(), sent);
    EXPECT_NE(again.out.find("skipped: not sent: accepted"), std::string::npos) << again.out;
}

// Two runs at once: the second waits for the first (or gives up), and then
// sends nothing the first had sent.
TEST_F(CliPing, OneRunAtATime) {
    ASSERT_TRUE(AppendBlog(home.Path(), "http://second.example/", "Second"));
    // Two blogs and two engines make four pings. The slow engine and --jobs 1 keep the first run
    // busy long enough for the other two to meet its lock.
    ASSERT_TRUE(SavePingSites(home.Path(), {Engine("/slow/1"), Engine("/other")}));

    CliProcess first = Start({"ping", "--jobs", "1"});
    // A request at the engine shows that the first run is past taking the lock. Without this wait
    // either run could be the first.
    ASSERT_TRUE(AwaitRequests(1));
    CliRun refused = Run({"ping"});  // --wait 0: at once
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "pingtide-cli: another ping run is in progress\n");
    EXPECT_EQ(refused.out, "");
    // Waits for the lock and only then judges what is too soon. All four pings of the first run
    // are in the history by that time, so all four are skipped and the status is 0.
    CliRun waited = Run({"ping", "--wait", "30", "--json"});
    const CliRun firstRun = first.Wait();
    EXPECT_EQ(firstRun.code, 0) << firstRun.err;
    EXPECT_EQ(waited.code, 0) << waited.out << waited.err;
    EXPECT_NE(waited.out.find("\"pings\":4,\"accepted\":0,\"not_accepted\":0,\"skipped\":4"), std::string::npos)
        << waited.out;
    // Each engine got each blog once.
    std::vector<std::string> seen;
    // Cuts each line down to the path and what follows it, so two requests of the same blog to the
    // same engine compare as equal. After sorting, equal ones are neighbours, and adjacent_find
    // finds a repetition if there is one.
    for (const std::string& line : engine.Lines()) seen.push_back(line.substr(line.find("\"path\"")));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    // Their pages did not mix: the second run's are all skipped pages.
    for (const auto& page : ListResultPages(home.Path()))
        EXPECT_NE(ReadFileBytes(page.path).find("Result: <B>skipped: not sent: accepted"), std::string::npos);

    // The wait is a whole number of seconds from 0. 86401 is one second more than a day and too
    // much; a negative number, a word and an empty value are usage errors as well.
    for (const char* bad : {"-1", "x", "86401", ""}) EXPECT_EQ(Run({"ping", "--wait", bad}).code, 2) << bad;
    EXPECT_EQ(Run({"ping", "--wait"}).code, 2);
    EXPECT_NE(Run({"help", "ping"}).out.find("--wait SECONDS"), std::string::npos);
}

// A record that cannot be written is said, fails the run under --fail-on
// any, and the run goes on; history.jsonl that is no file of ours is left alone.
TEST_F(CliPing, UnwritableHistoryIsReportedAndTheRunGoesOn) {
    ASSERT_TRUE(AppendBlog(home.Path(), "http://second.example/", "Second"));
    ASSERT_TRUE(SavePingSites(home.Path(), {Engine("/RPC2"), Engine("/other")}));
    // A folder apart from home, with a file that stands for the user's own. The links below point
    // here, and the file must read "mine" after each case.
    TempDir outside;
    WriteFileBytes(outside.File("notes.txt"), "mine\n");
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* why;
    };
    const std::string history = home.File(kHistoryFile);
    // None of these may be opened like an ordinary file. A link would lead the writing elsewhere,
    // /dev/zero could be read without end, and opening a FIFO normally blocks until someone opens
    // its other end.
    const Case cases[] = {
        {"link to a folder", [&] { ASSERT_EQ(::symlink(outside.Path().c_str(), history.c_str()), 0); },
         "history.jsonl is a symbolic link"},
        {"link to a file", [&] { ASSERT_EQ(::symlink(outside.File("notes.txt").c_str(), history.c_str()), 0); },
         "history.jsonl is a symbolic link"},
        {"link to /dev/zero", [&] { ASSERT_EQ(::symlink("/dev/zero", history.c_str()), 0); },
         "history.jsonl is a symbolic link"},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(history.c_str(), 0644), 0); }, "history.jsonl is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(history.c_str());
        c.make();
        const size_t before = Requests();
        CliRun run = Run({"ping", "--force"});
        EXPECT_EQ(run.code, 1) << run.out << run.err;
        // Two blogs to two engines: all four pings go out although none can be recorded. The
        // failure counts in the exit status and is told once for all four, with the reason.
        EXPECT_EQ(Requests() - before, 4u);
        EXPECT_NE(run.out.find("4 pings: 4 accepted"), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(std::string("4 pings not recorded in the history: ") + c.why), std::string::npos)
            << run.err;
        // The same trouble with the history does not fail the run when the user asked for no
        // failures.
        EXPECT_EQ(Run({"ping", "--force", "--fail-on", "none"}).code, 0);
        CliRun shown = Run({"history"});
        EXPECT_EQ(shown.code, 1);
        EXPECT_NE(shown.err.find(c.why), std::string::npos) << shown.err;
        EXPECT_EQ(ReadFileBytes(outside.File("notes.txt")), "mine\n");
    }
    ::unlink(history.c_str());

    // A full disk: the record that does not fit whole is cut back.
    for (int i = 0; i < 20; ++i) Remember(Engine("/old"), "refused", 600);
    const std::string old = ReadFileBytes(history);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered, so the process may raise it again afterwards. The child
    // inherits the limit, and with it the ignored SIGXFSZ: a write past the limit then fails with
    // an error instead of killing the program.
    rlimit limit = saved;
    // Leaves 300 bytes beyond the 20 planted records. The first new record fits and the other
    // three do not, hence "3 pings not recorded" below.
    limit.rlim_cur = old.size() + 300;  // one record fits, the second does not
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    CliRun full = Run({"ping", "--force", "--jobs", "1"});
    // Restored straight after the run, because the limit holds for the test process too and would
    // hit later writes.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_EQ(full.code, 1) << full.out << full.err;
    EXPECT_NE(full.out.find("4 pings: 4 accepted"), std::string::npos) << full.out;
    EXPECT_NE(full.err.find("3 pings not recorded in the history: cannot write to history.jsonl: "), std::string::npos)
        << full.err;
    const std::string bytes = ReadFileBytes(history);
    const auto records = LoadHistory(home.Path());
    // As many newlines as readable records means that no half line was left behind. The total is
    // 21, the 20 planted ones and the one that fitted.
    EXPECT_EQ(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')), records.size());
    EXPECT_EQ(records.size(), 21u);
    EXPECT_EQ(bytes.back(), '\n');
}

// Killed in the middle of a run, the history holds whole records only.
TEST_F(CliPing, HistoryLinesStayWholeWhenARunIsKilled) {
    std::vector<BlogEntry> blogs;
    // 60 blogs and two engines make 120 pings, enough to be caught in the middle. The titles are
    // long, and the slower engine stretches the run.
    for (int i = 0; i < 60; ++i)
        blogs.push_back({"http://b" + std::to_string(i) + ".example/", "Blog " + std::string(300, 't')});
    ASSERT_TRUE(SaveBlogs(home.Path(), blogs));
    ASSERT_TRUE(SavePingSites(home.Path(), {Engine("/RPC2"), Engine("/slow/0.02")}));
    CliProcess run = Start({"ping", "--jobs", "2"});
    AwaitRequests(30);
    run.Signal(SIGKILL);
    // Ending by SIGKILL shows that the run was still going when the signal came. The process had
    // no chance to finish or tidy up a line.
    EXPECT_EQ(run.Wait().signal, SIGKILL);
    const std::string bytes = ReadFileBytes(home.File(kHistoryFile));
    size_t lines = 0;
    for (size_t start = 0, end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
        ++lines;
        EXPECT_TRUE(ParseHistoryLine(bytes.substr(start, end - start))) << bytes.substr(start, end - start);
    }
    // 30 requests had arrived, but those still in flight have no record yet, so the lower bound is
    // 20. Fewer than 120 shows that the run was cut short.
    EXPECT_GE(lines, 20u);
    EXPECT_LT(lines, 120u);
    EXPECT_EQ(bytes.back(), '\n');
    // The next run takes the lock the killed one held.
    EXPECT_EQ(Run({"ping", "--blog", "http://b0.example/"}).code, 0);
}

// A bad MinPingInterval is said once and the guard keeps its default.
TEST_F(CliPing, BadIntervalIsReportedOnce) {
    ASSERT_TRUE(SavePingSites(home.Path(), {Engine("/RPC2")}));
    SetInterval("-1");
    // Five minutes is within the default of 15. Had -1 been taken as 0 or as no guard, the ping
    // would have been sent and the request count would not be 0.
    Remember(Engine("/RPC2"), "accepted", 5);
    CliRun run = Run({"ping"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Requests(), 0u);
    const std::string said =
        "pingtide-cli: the setting MinPingInterval=-1 is not a number of minutes (0 or more); 15 is used\n";
    EXPECT_EQ(run.err.find(said), 0u) << run.err;
    // The message stands at position 0, so a search from position 1 finds only a second copy.
    EXPECT_EQ(run.err.find(said, 1), std::string::npos) << run.err;
}

TEST(CliVersion, VersionAndHelpCommand) {
    CliRun version = RunCliProcess({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, std::string("Pingtide ") + kVersionText + "\n");
    // Compares with a version text kept for the tests, apart from the constant built into the
    // program, so the two have to agree.
    EXPECT_EQ(version.out, std::string("Pingtide ") + pingtide::test::kTestVersion + "\n");

    // "help ping" and "ping --help" must give the same text. These runs need no home folder of
    // their own, as they only print.
    for (const char* command : {"ping", "history", "results", "blogs"}) {
        CliRun help = RunCliProcess({"help", command});
        CliRun same = RunCliProcess({command, "--help"});
        EXPECT_EQ(help.code, 0) << command;
        EXPECT_FALSE(help.out.empty());
        EXPECT_EQ(help.out, same.out) << command;
    }
    EXPECT_EQ(RunCliProcess({"help", "nonsense"}).code, 2);
    EXPECT_NE(RunCliProcess({"help"}).out.find("history"), std::string::npos);
}

TEST(TooSoonGuard, TextsAndSetting) {
    // Ages are rounded down to whole minutes: 200 seconds are 3 minutes and 20 seconds and read as
    // 3; 61 seconds read as 1, in the singular.
    EXPECT_EQ(TooSoonText(std::chrono::seconds(200)),
              "not sent: accepted 3 minutes ago; engines ignore or ban repeated pings");
    EXPECT_EQ(TooSoonText(std::chrono::seconds(61)),
              "not sent: accepted 1 minute ago; engines ignore or ban repeated pings");
    EXPECT_EQ(TooSoonQuestion(3, 15), "3 pings were accepted less than 15 minutes ago. Ping them again anyway?");

    // A record from the future (the clock was set back) holds nothing back.
    HistoryRecord future;
    // The age of this record is minus five minutes, which is less than the interval of 15.
    // Compared without regard to the sign, it would block the ping until the clock had caught up.
    future.time = FormatUtcTime(HistoryClock::now() + std::chrono::minutes(5));
    future.blogUrl = kBlog;
    future.engineUrl = "http://e.example/";
    future.outcome = "accepted";
    EXPECT_FALSE(TooSoonReason({future}, kBlog, "http://e.example/", HistoryClock::now(), 15));

    TempDir dir;
    const std::string ini = dir.File("Pingtide.conf");
    struct Setting {
        const char* text;
        int minutes;
        bool reported;  // a value that cannot be meant: said, and the default used
    };
    // A missing key silently gives the default, but a key with no value is reported. Too large a
    // number is lowered to 10080 minutes, a week, without a report, while a negative one is
    // reported however large. Spaces around the number do no harm.
    const Setting settings[] = {
        {"", kDefaultMinPingInterval, false},
        {"MinPingInterval=0\n", 0, false},
        {"MinPingInterval=45\n", 45, false},
        {"MinPingInterval=-3\n", 15, true},
        {"MinPingInterval=-1\n", 15, true},
        {"MinPingInterval=x\n", 15, true},
        {"MinPingInterval=\n", 15, true},
        {"MinPingInterval=99999999\n", 10080, false},
        {"MinPingInterval=-99999999999\n", 15, true},
        {"MinPingInterval= 20 \n", 20, false},
    };
    for (const Setting& c : settings) {
        WriteFileBytes(ini, std::string("[General]\n") + c.text);
        const IntervalSetting read = ReadMinPingInterval(ini);
        EXPECT_EQ(read.minutes, c.minutes) << c.text;
        // The short form must give the same minutes as the full reading, which adds the text of
        // the problem for those who report it.
        EXPECT_EQ(MinPingInterval(ini), c.minutes) << c.text;
        EXPECT_EQ(!read.problem.empty(), c.reported) << c.text << read.problem;
        if (c.reported) {
            EXPECT_NE(read.problem.find("MinPingInterval="), std::string::npos) << read.problem;
        }
    }

    // Retry-After: seconds or an HTTP date; past, nonsense and far-off values.
    const auto now = HistoryClock::from_time_t(1800000000);  // 2027-01-15T08:00:00Z
    // The fixed "now" makes the results exact: 120 seconds after 08:00:00 is 08:02:00. The three
    // spellings of 15 January are the date forms HTTP allows. A number too large for an integer
    // counts as far off, not as nonsense, and is cut to one day. Zero, a negative number, a past
    // date and plain words give no time.
    const std::pair<const char*, const char*> waits[] = {
        {"120", "2027-01-15T08:02:00Z"},
        {" 60 ", "2027-01-15T08:01:00Z"},
        {"Fri, 15 Jan 2027 09:30:00 GMT", "2027-01-15T09:30:00Z"},
        {"Friday, 15-Jan-27 09:30:00 GMT", "2027-01-15T09:30:00Z"},
        {"Fri Jan 15 09:30:00 2027", "2027-01-15T09:30:00Z"},
        {"99999999999999999999", "2027-01-16T08:00:00Z"},  // a day at most
        {"Sat, 20 Feb 2027 09:30:00 GMT", "2027-01-16T08:00:00Z"},
        {"Fri, 31 Dec 9999 23:59:59 GMT", "2027-01-16T08:00:00Z"},
        {"0", ""},
        {"Thu, 14 Jan 2027 09:30:00 GMT", ""},
        {"-5", ""},
        {"soon", ""},
        {"", ""},
    };
    for (const auto& [value, until] : waits) {
        // The result is optional. No time is turned into an empty text here, so that one table can
        // hold both kinds of answer.
        const auto got = RetryAfterTime(value, now);
        EXPECT_EQ(got ? FormatUtcTime(*got) : std::string(), until) << value;
    }
}

}  // namespace
