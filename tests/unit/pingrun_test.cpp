// The whole ping run against real engines on loopback, and pingtide-cli ping.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "CliProcess.h"
#include "PeerProcess.h"
#include "core/app/BlogList.h"
#include "core/ping/PingRun.h"
#include "core/ping/ResultPages.h"

using namespace pingtide;
using pingtide::test::CliRun;
using pingtide::test::PeerProcess;
using pingtide::test::ReadFileBytes;
using pingtide::test::RunCliProcess;
using pingtide::test::TempDir;

namespace {

// Records what the run tells the progress window, in order.
class RecordingProgress : public IPingProgress {
public:
    // One string per event, such as "blog ...", "engine ...", "ping 3" or "hide", so that a test
    // can compare the order of different kinds of callback in a single list.
    std::vector<std::string> calls;
    std::string lastBlog;
    int totalSteps = 0;
    int currentSteps = 0;
    int enginesSet = 0;
    // Zero, the default, means no cancel: the counter is raised before it is compared, so it is at
    // least 1 by then.
    int cancelAtEngine = 0;    // set the cancel token when this ping starts
    int cancelAtFinished = 0;  // set the cancel token when this many pings have ended
    int finished = 0;
    // The run reads this through a pointer while the callbacks set it, hence the atomic. The other
    // members are plain, so the recorder relies on callbacks that don't overlap.
    std::atomic<bool> cancel{false};
    std::vector<PingRecord> records;  // in the order they ended

    void ShowStatus(const std::string&) override {}
    void PingStarted(const std::string& url, const std::string& host) override {
        lastBlog = url;
        calls.push_back("blog " + url);
        calls.push_back("engine " + host);
        // Sets the token while this ping is only starting. With cancelAtEngine at 3, the third
        // ping is under way when the run can first see the cancel.
        if (++enginesSet == cancelAtEngine) cancel = true;
    }
    void PingEnded(const PingRecord& r) override {
        calls.push_back("ping " + std::to_string(r.counter));
        records.push_back(r);
        if (++finished == cancelAtFinished) cancel = true;
    }
    // Told as the progress window shows it: ranges and shown first, hidden at the end.
    void TotalsChanged(const PingRunTotals& t) override {
        // Happens once, at the first totals that aren't the final ones. A run that is over at once
        // sends only ended totals, so it records "hide" without "ranges" or "show".
        if (!shown && !t.ended) {
            shown = true;
            calls.push_back("ranges " + std::to_string(t.blogs) + " " + std::to_string(t.pings));
            calls.push_back("show");
        }
        // The totals are running counts, so they are copied and not added up.
        totalSteps = t.blogsDone;
        currentSteps = t.pingsDone;
        if (t.ended) calls.push_back("hide");
    }

private:
    // Keeps the later totals from recording "ranges" and "show" again.
    bool shown = false;
};

class PingRunTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so blog list, engine list, result pages and
    // logs start out empty every time. The engine below is shared and outlives the fixture.
    TempDir home;
    PeerProcess& engine = pingtide::test::SharedPeer("xmlrpc_engine.py");  // one for the program

    void SetUp() override {
        // Without a port the engine isn't running, and the ASSERT keeps the test body from
        // starting.
        ASSERT_GT(engine.Port(), 0);
        // The shared engine still holds the lines of earlier tests. Without this, ReceivedTitles
        // would count their pings too.
        engine.ForgetLines();
    }

    std::string Engine(const std::string& path) const { return engine.BaseUrl() + path; }

    PingRunSummary Run(RecordingProgress& progress, bool selectedOnly = false, std::vector<std::string> selected = {},
                       int jobs = kDefaultPingJobs) {
        PingRunParams params;
        params.programDir = home.Path();
        params.selectedOnly = selectedOnly;
        params.selectedUrls = std::move(selected);
        params.jobs = jobs;
        // Points into the recorder, which must live until PingBlogs returns; the callers keep it
        // as a local of the test. A callback can thus cancel the very run that called it.
        params.cancel = &progress.cancel;
        return PingBlogs(params, progress);
    }

    // The engine's record: the decoded params of every ping it received.
    std::vector<std::string> ReceivedTitles() {
        std::vector<std::string> titles;
        for (const auto& line : engine.Lines()) {
            // Lines that record no ping lack this key and are skipped. The searched text is 12
            // characters long, so pos then stands on the first letter of the title, which runs to
            // the next quote: params of ["One", ...] give One. Titles used with this helper must
            // not contain a double quote.
            auto pos = line.find("\"params\": [\"");
            if (pos == std::string::npos) continue;
            pos += 12;
            titles.push_back(line.substr(pos, line.find('"', pos) - pos));
        }
        return titles;
    }
};

// The plan alone, nothing sent: one lane per engine server (scheme, host and
// port), counters over blogs x engines without those passed over by name,
// and the guard's pings matched as the guard names them.
TEST(PingPlanTest, LanesCountersAndHeldBackPings) {
    // Index 4 has blogrolling in its host and is the one passed over. The rest vary one part at a
    // time against index 0: path, scheme, port, and finally host with a login.
    const std::vector<std::string> engines = {
        "http://a.example/RPC2",      "http://a.example/other",       "https://a.example/RPC2",
        "http://a.example:8080/RPC2", "http://blogrolling.example/x", "http://user:pw@b.example/RPC2",
    };
    const std::vector<TooSoonPing> tooSoon = {{"HTTP://TWO.example", "http://a.example/RPC2", "too soon"}};
    const PingPlan plan =
        PlanPingRun({{"http://one.example/", "One"}, {"http://two.example/", "Two"}}, engines, tooSoon);

    ASSERT_EQ(plan.engines.size(), engines.size());
    const auto lane = [&](std::size_t e) { return plan.engines[e].lane; };
    // A different path on the same server stays in the same lane; a different scheme, port or host
    // opens another.
    EXPECT_EQ(lane(0), lane(1));
    EXPECT_NE(lane(0), lane(2));
    EXPECT_NE(lane(0), lane(3));
    EXPECT_NE(lane(2), lane(3));
    EXPECT_NE(lane(5), lane(0));
    // The login is taken out of the address meant for display, while the address used for sending
    // keeps it.
    EXPECT_EQ(plan.engines[5].shownUrl, "http://b.example/RPC2");
    EXPECT_EQ(plan.engines[5].url, engines[5]);
    EXPECT_EQ(plan.engines[3].host, "a.example:8080");

    // 2 blogs x 5 remaining engines = 10 pings. The passed-over engine stays in plan.engines, so
    // engine indexes still match the input list.
    ASSERT_EQ(plan.pings.size(), 10u);
    EXPECT_EQ(plan.pingsOfBlog, (std::vector<int>{5, 5}));
    // Engine index for each of a blog's five pings; 4 is absent. Ping i = 7 belongs to blog 7 / 5
    // = 1 and goes to engine sentTo[2] = 2, with counter 8.
    const std::size_t sentTo[] = {0, 1, 2, 3, 5};
    for (std::size_t i = 0; i < plan.pings.size(); ++i) {
        const PlannedPing& p = plan.pings[i];
        EXPECT_EQ(p.counter, static_cast<int>(i) + 1);
        EXPECT_EQ(p.blog, i / 5);
        EXPECT_EQ(p.engine, sentTo[i % 5]);
        // Only this pair is held back. Ping 6 goes from the same blog to the same server under
        // /other and isn't affected. A held-back ping still takes up a counter.
        const bool held = i == 5;  // two.example to a.example/RPC2
        EXPECT_EQ(p.heldBack, held) << i;
        EXPECT_EQ(p.heldBackReason, held ? "too soon" : "") << i;
    }
}

TEST_F(PingRunTest, SkipsEnginesByNameAndNumbersPagesOverTheRun) {
    // Here the name is in the path, not in the host, and the engine is skipped all the same,
    // leaving 2 blogs x 2 engines = 4 pings.
    ASSERT_TRUE(SavePingSites(home.Path(), {Engine("/RPC2"), Engine("/blogrolling/RPC2"), Engine("/other")}));
    ASSERT_TRUE(AppendBlog(home.Path(), "http://one.example/", "One"));
    ASSERT_TRUE(AppendBlog(home.Path(), "http://two.example:8080/blog", "Two"));

    RecordingProgress progress;
    PingRunSummary summary = Run(progress);

    EXPECT_EQ(summary.pings, 4);
    EXPECT_EQ(summary.accepted, 4);
    // One step per ping that ended, one per blog whose pings all ended.
    EXPECT_EQ(progress.currentSteps, 4);
    EXPECT_EQ(progress.totalSteps, 2);
    EXPECT_TRUE(summary.resultsReady);
    EXPECT_FALSE(summary.cancelled);
    // The totals must come before the first ping starts, since a progress bar needs its range
    // first.
    EXPECT_EQ(progress.calls.front(), "ranges 2 4");

    auto pages = ListResultPages(home.Path());
    // ASSERT, because the loop below indexes four pages.
    ASSERT_EQ(pages.size(), 4u);
    const std::string engineHost = "127.0.0.1:" + std::to_string(engine.Port());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pages[i].counter, i + 1);
        EXPECT_EQ(pages[i].engineHost, engineHost);
        // Counters go blog by blog: 1 and 2 for the first blog, 3 and 4 for the second. The blog's
        // port is kept as part of its host.
        EXPECT_EQ(pages[i].blogHost, i < 2 ? "one.example" : "two.example:8080");
    }
    std::string page = ReadFileBytes(pages[0].path);
    EXPECT_NE(page.find("Result: <B>accepted: Thanks for the ping.</B>"), std::string::npos) << page;
    EXPECT_NE(page.find("Blog URL: <B>http://one.example/</B><BR>\r\n\r\n"), std::string::npos);
    // Both engines are paths on one server and so share a lane, which makes the order of arrival
    // predictable even with several jobs.
    EXPECT_EQ(ReceivedTitles(), (std::vector<std::string>{"One", "One", "Two", "Two"}));
}

TEST_F(PingRunTest, RefusedFaultAndUnreachableEnginesAreToldApart) {
    const pingtide::test::ClosedPort closed;
    ASSERT_GT(closed.Port(), 0);
    ASSERT_TRUE(SavePingSites(home.Path(), {Engine("/refuse"), Engine("/fault"), closed.BaseUrl() + "/RPC2"}));
    ASSERT_TRUE(AppendBlog(home.Path(), "http://blog.example/", "Fish & Chips <daily>"));

    RecordingProgress progress;
    PingRunSummary summary = Run(progress);
    ASSERT_EQ(summary.records.size(), 3u);
    EXPECT_EQ(summary.accepted, 0);
    // The records follow the order of the engine list, not the order in which pings ended: the
    // closed port is a lane of its own and could finish first, yet it is expected last.
    EXPECT_EQ(summary.records[0].verdict.outcome, PingOutcome::Refused);
    EXPECT_NE(summary.records[0].verdict.text.find("Blog not allowed"), std::string::npos);
    EXPECT_EQ(summary.records[1].verdict.outcome, PingOutcome::Fault);
    EXPECT_NE(summary.records[1].verdict.text.find("No such blog"), std::string::npos);
    EXPECT_EQ(summary.records[2].verdict.outcome, PingOutcome::Failed);

    // The title reached the engine intact, markup characters included.
    auto titles = ReceivedTitles();
    // Two and not three, as the ping to the closed port reached no engine.
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0], "Fish & Chips <daily>");

    // The failed exchange left its three lines in the failure log.
    std::string log = ReadFileBytes(home.File(kFailureLog));
    int lines = 0;
    // The comparison adds 1 for each newline and 0 for other characters.
    for (char c : log) lines += c == '\n';
    EXPECT_EQ(lines, 3) << log;
    EXPECT_NE(log.find("The server was 127.0.0.1:" + std::to_string(closed.Port())), std::string::npos);

    std::string failedPage = ReadFileBytes(summary.records[2].pagePath);
    EXPECT_NE(failedPage.find("Result: <B>failed"), std::string::npos) << failedPage;
}

TEST_F(PingRunTest, CancelLetsThePingInProgressFinishAndStartsNoOther) {
    std::vector<std::string> engines;
    // Five paths on one server make one lane, so no other ping is in progress when the third one
    // sets the cancel token. Engines on different servers could make the count of 3 vary.
    for (int i = 1; i <= 5; ++i) engines.push_back(Engine("/e" + std::to_string(i)));
    ASSERT_TRUE(SavePingSites(home.Path(), engines));
    ASSERT_TRUE(AppendBlog(home.Path(), "http://first.example/", "First"));
    ASSERT_TRUE(AppendBlog(home.Path(), "http://second.example/", "Second"));

    RecordingProgress progress;
    progress.cancelAtEngine = 3;
    PingRunSummary summary = Run(progress);

    EXPECT_EQ(summary.pings, 3);
    EXPECT_TRUE(summary.cancelled);
    EXPECT_TRUE(summary.resultsReady);
    EXPECT_EQ(ListResultPages(home.Path()).size(), 3u);
    EXPECT_EQ(ReceivedTitles().size(), 3u);
    // "From:" shows the last ping that started; no blog had all its pings end.
    EXPECT_EQ(progress.lastBlog, "http://first.example/");
    EXPECT_EQ(progress.totalSteps, 0);
    // The three pings count as steps, but the first blog has five, so it isn't done and totalSteps
    // stays at 0.
    EXPECT_EQ(progress.currentSteps, 3);
}

TEST_F(PingRunTest, SelectedOnlyPingsThatBlogWithItsOwnTitle) {
    ASSERT_TRUE(SavePingSites(home.Path(), {Engine("/RPC2")}));
    ASSERT_TRUE(AppendBlog(home.Path(), "http://a.example/", "A"));
    ASSERT_TRUE(AppendBlog(home.Path(), "http://b.example/", "B"));
    // Appending an address that is already listed succeeds, so the duplicate really is in the file
    // and has to be dropped by the run.
    ASSERT_TRUE(AppendBlog(home.Path(), "http://b.example/", "B again"));

    RecordingProgress progress;
    PingRunSummary summary = Run(progress, true, {"http://b.example/"});
    // The list holds b twice (an older file): it is pinged once, with its first title.
    EXPECT_EQ(summary.pings, 1);
    EXPECT_EQ(ReceivedTitles(), (std::vector<std::string>{"B"}));
    for (const auto& p : ListResultPages(home.Path())) EXPECT_EQ(p.blogHost, "b.example");
}

TEST_F(PingRunTest, EmptyListsEndTheRunInOrder) {
    // No blogs: the end at once, no results; the front end says why.
    ASSERT_TRUE(SavePingSites(home.Path(), {Engine("/RPC2")}));
    RecordingProgress noBlogs;
    PingRunSummary summary = Run(noBlogs);
    EXPECT_FALSE(summary.blogsLoaded);
    // No ranges and no show: the progress window must not appear for a run with nothing to do.
    EXPECT_EQ(noBlogs.calls, (std::vector<std::string>{"hide"}));
    EXPECT_FALSE(summary.resultsReady);

    // No engines: every blog walked, results ready with no pages.
    ASSERT_TRUE(SavePingSites(home.Path(), {}));
    ASSERT_TRUE(AppendBlog(home.Path(), "http://a.example/", "A"));
    ASSERT_TRUE(AppendBlog(home.Path(), "http://b.example/", "B"));
    RecordingProgress noEngines;
    summary = Run(noEngines);
    EXPECT_EQ(summary.pings, 0);
    // A blog with no engines to ping has no ping outstanding and counts as done, so the total bar
    // still reaches its end.
    EXPECT_EQ(noEngines.totalSteps, 2);
    EXPECT_TRUE(summary.resultsReady);
    EXPECT_TRUE(ListResultPages(home.Path()).empty());
    EXPECT_TRUE(ReceivedTitles().empty());
}

// pingtide-cli ping as a user runs it.
CliRun RunCli(const std::string& home, const std::vector<std::string>& args) {
    // The environment variable points the separate process at the test's own folder, so it reads
    // the lists written here and leaves the user's alone.
    return RunCliProcess(args, {{"PINGTIDE_HOME", home}});
}

TEST_F(PingRunTest, CliPrintsEachPingAndExitsByTheOutcomes) {
    ASSERT_TRUE(SavePingSites(home.Path(), {Engine("/RPC2")}));
    ASSERT_TRUE(AppendBlog(home.Path(), "http://a.example/", "A"));
    CliRun ok = RunCli(home.Path(), {"ping"});
    // Exit codes: 0 when the pings were accepted, 1 when one was refused or there was nothing to
    // ping, 2 for a command line that can't be used.
    EXPECT_EQ(ok.code, 0) << ok.out << ok.err;
    EXPECT_NE(ok.out.find("[1] 127.0.0.1:" + std::to_string(engine.Port()) +
                          "  http://a.example/  accepted: Thanks for the ping."),
              std::string::npos)
        << ok.out;
    EXPECT_NE(ok.out.find("1 ping: 1 accepted, 0 refused or failed, 0 skipped; "), std::string::npos) << ok.out;
    // The summary ends in the time taken, which varies, so only the unit and the newline are
    // compared.
    EXPECT_EQ(ok.out.substr(ok.out.size() - 3), " s\n") << ok.out;

    ASSERT_TRUE(SavePingSites(home.Path(), {Engine("/RPC2"), Engine("/refuse")}));
    CliRun mixed = RunCli(home.Path(), {"ping"});
    // One refusal is enough for exit code 1, whatever the other engine answered.
    EXPECT_EQ(mixed.code, 1) << mixed.out << mixed.err;
    EXPECT_NE(mixed.out.find("refused: Blog not allowed"), std::string::npos) << mixed.out;

    CliRun results = RunCli(home.Path(), {"results"});
    EXPECT_EQ(results.code, 0);
    EXPECT_NE(results.out.find("http://a.example/\t127.0.0.1:"), std::string::npos) << results.out;
    CliRun cleared = RunCli(home.Path(), {"results", "--clear"});
    EXPECT_EQ(cleared.code, 0);
    // Clearing removes the folder itself, not just the pages in it.
    EXPECT_FALSE(std::filesystem::exists(home.File(kResultFolder)));

    EXPECT_EQ(RunCli(home.Path(), {"ping", "--bogus"}).code, 2);
    EXPECT_EQ(RunCli(home.Path(), {"ping", "--blog"}).code, 2);
    // One value below the range, one that is no number, one negative and one just above the upper
    // limit of 256.
    for (const char* jobs : {"0", "x", "-1", "257"}) {
        CliRun bad = RunCli(home.Path(), {"ping", "--jobs", jobs});
        EXPECT_EQ(bad.code, 2) << jobs;
        EXPECT_NE(bad.err.find("--jobs takes a number from 1 to 256"), std::string::npos) << bad.err;
    }
    EXPECT_EQ(RunCli(home.Path(), {"ping", "--jobs"}).code, 2);
    CliRun serial = RunCli(home.Path(), {"ping", "--jobs", "1"});
    EXPECT_EQ(serial.code, 1);
    // With one job the numbering stays the same: /refuse is second in the engine list, so its ping
    // is number 2.
    EXPECT_NE(serial.out.find("[2] 127.0.0.1:" + std::to_string(engine.Port()) + "  http://a.example/  refused"),
              std::string::npos)
        << serial.out;
    CliRun none = RunCli(home.Path(), {"ping", "--blog", "http://nowhere.example/"});
    // The command line is well formed and only the blog is unknown, so this is 1 and not the 2 of
    // a usage error.
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(none.err.find("no blog in the blog list"), std::string::npos) << none.err;
}

TEST_F(PingRunTest, CliOnAnEmptyBlogListSaysSo) {
    CliRun run = RunCli(home.Path(), {"ping"});
    EXPECT_EQ(run.code, 1);
    // The message goes to standard error, so a script reading the ping lines from standard output
    // doesn't get it mixed in.
    EXPECT_NE(run.err.find(kEmptyBlogListMessage), std::string::npos) << run.err;
    // First start put the default engines in place.
    EXPECT_NE(ReadFileBytes(home.File(kPingSitesFile)).find("http://rpc.pingomatic.com/\r\n"), std::string::npos);
}

}  // namespace
