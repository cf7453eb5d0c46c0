// The run with engines side by side, against engines on loopback that record
// what they saw and how many requests they were handling at once: the order
// each engine sees, one request at a time per server, the same pages whatever
// the number of jobs, dead engines cut short, Cancel, and whole pages only.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "CliProcess.h"
#include "PeerProcess.h"
#include "TestCert.h"
#include "core/app/BlogList.h"
#include "core/app/ProgramDir.h"
#include "core/ping/PingRun.h"
#include "core/ping/ResultPages.h"

using namespace pingtide;
using pingtide::test::FileExists;
using pingtide::test::PeerProcess;
using pingtide::test::ReadFileBytes;
using pingtide::test::TempDir;
using pingtide::test::WriteFileBytes;

namespace {

// ---- what the engine recorded ----

std::string JsonString(const std::string& line, const std::string& key) {
    // This is a text search, not a JSON parser: it relies on the peer writing exactly one space
    // after the colon.
    const std::string marker = "\"" + key + "\": \"";
    std::size_t at = line.find(marker);
    // A missing key gives a visible text instead of an empty string, so that a failed comparison
    // says what was absent.
    if (at == std::string::npos) return "<missing " + key + ">";
    std::string out;
    for (std::size_t i = at + marker.size(); i < line.size() && line[i] != '"'; ++i) {
        // A backslash is skipped and the character behind it taken as it is. An escaped quote
        // therefore does not end the value: a\"b is read as a"b.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        out += line[i];
    }
    return out;
}

// Gives -1 for a missing key, which no port or request count can be. atoi stops at the first
// character after the digits, so the rest of the line does no harm.
int JsonInt(const std::string& line, const std::string& key) {
    const std::string marker = "\"" + key + "\": ";
    std::size_t at = line.find(marker);
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + marker.size());
}

// One ping as the engine saw it. The two counters were taken on arrival, which lets a test judge
// overlap afterwards without measuring time.
struct Request {
    int port = 0;
    std::string path;
    std::string title;      // the ping's first parameter
    int concurrent = 0;     // requests on its port unanswered when it came, itself included
    int allConcurrent = 0;  // the same over every port of the peer
};

// Keeps the order in which the peer recorded the requests; the checks on blog order depend on
// that.
std::vector<Request> Requests(PeerProcess& engine) {
    std::vector<Request> requests;
    for (const std::string& line : engine.Lines()) {
        // Lines without this key are not pings and would otherwise distort the counts.
        if (line.find("\"method_line\"") == std::string::npos) continue;
        Request r;
        r.port = JsonInt(line, "port");
        r.path = JsonString(line, "path");
        r.concurrent = JsonInt(line, "concurrent");
        r.allConcurrent = JsonInt(line, "all_concurrent");
        const std::string params = "\"params\": [\"";
        // The title is read up to the next quote without regard to escapes, which is enough for
        // titles like "Blog 3". If the first parameter is not a string, the title stays empty.
        if (std::size_t at = line.find(params); at != std::string::npos) {
            at += params.size();
            r.title = line.substr(at, line.find('"', at) - at);
        }
        requests.push_back(r);
    }
    return requests;
}

// ---- the run ----

class CountingProgress : public IPingProgress {
public:
    // The maxima start at -1, so a run that never reported its totals cannot be mistaken for one
    // that reported zero.
    int totalSteps = 0, currentSteps = 0, totalMax = -1, currentMax = -1;
    // With 0 the run is never cancelled from here, because at least one ping has been added by the
    // time of the comparison.
    int cancelAtFinished = 0;  // set the token when this many pings have ended
    // Atomic because the run reads it through a pointer while this object sets it from a callback,
    // possibly on another thread.
    std::atomic<bool> cancel{false};
    std::vector<PingRecord> ended;  // in the order they ended

    void ShowStatus(const std::string&) override {}
    void PingStarted(const std::string&, const std::string&) override {}
    void PingEnded(const PingRecord& r) override {
        ended.push_back(r);
        // Sets the token from inside the run's own callback, at a known point: the given number of
        // pings have ended and others may still be on their way.
        if (static_cast<int>(ended.size()) == cancelAtFinished) cancel = true;
    }
    // Each report overwrites the one before, so after the run these hold the last report. The
    // total counts blogs, the current one counts pings.
    void TotalsChanged(const PingRunTotals& t) override {
        totalMax = t.blogs, currentMax = t.pings;
        totalSteps = t.blogsDone, currentSteps = t.pingsDone;
    }
};

// The run is given the address of progress.cancel, so progress has to live until PingBlogs
// returns. A shorter idleSeconds makes a silent engine time out sooner.
PingRunSummary RunPings(const std::string& home, CountingProgress& progress, int jobs, int idleSeconds = 10) {
    PingRunParams params;
    params.programDir = home;
    params.jobs = jobs;
    params.idleSeconds = idleSeconds;
    params.cancel = &progress.cancel;
    return PingBlogs(params, progress);
}

std::string Url(int port, const std::string& path) { return "http://127.0.0.1:" + std::to_string(port) + path; }
// The server without scheme and path, the form found in page names and in the texts of skipped
// pings.
std::string Host(int port) { return "127.0.0.1:" + std::to_string(port); }

std::vector<std::string> BlogTitles(int blogs) {
    std::vector<std::string> titles;
    // Numbering starts at 1, as the pings' own counter does.
    for (int b = 1; b <= blogs; ++b) titles.push_back("Blog " + std::to_string(b));
    return titles;
}

void WriteBlogs(const std::string& home, int blogs) {
    std::vector<BlogEntry> rows;
    for (const std::string& title : BlogTitles(blogs)) {
        rows.push_back({"http://blog" + title.substr(5) + ".example/", title});
    }
    // This returns from the helper only; a test whose list could not be saved goes on, marked as
    // failed.
    ASSERT_TRUE(SaveBlogs(home, rows));
}

// Every file in submitok: name -> bytes.
std::map<std::string, std::string> FolderFiles(const std::string& home) {
    std::map<std::string, std::string> files;
    const std::string folder = JoinPath(home, kResultFolder);
    // directory_iterator throws for a folder that is not there, so a run that wrote no pages gives
    // an empty map instead.
    if (!std::filesystem::exists(folder)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
    return files;
}

bool IsWholePage(const std::string& bytes) {
    const std::string tail = "</FONT></HTML>\r\n";
    // The size is compared before the tail is looked at. For a shorter text the subtraction would
    // wrap around and compare would throw, so such a text counts as not whole.
    return bytes.rfind("<HTML><FONT FACE=Verdana SIZE=2>Pingtide Result for: ", 0) == 0 && bytes.size() > tail.size() &&
           bytes.compare(bytes.size() - tail.size(), tail.size(), tail) == 0;
}

int MsgDumpLines(const std::string& home) {
    int lines = 0;
    // The comparison adds 1 for each line break and 0 for any other character.
    for (char c : ReadFileBytes(JoinPath(home, kFailureLog))) lines += c == '\n';
    return lines;
}

}  // namespace

// ---- order, politeness and equal results ----

struct EngineLayout {
    // Each path on each server is an engine of its own. Two servers with two paths make four
    // engines, and with four blogs that gives 16 pings.
    const char* name;
    int ports;                       // engine servers
    std::vector<std::string> paths;  // engine URLs per server
    int blogs;
};

TEST(ParallelRun, EachEngineSeesTheBlogOrderOneRequestAtATimeAndPagesDoNotDependOnJobs) {
    // The layouts come to 20, 16 and 3 pings. In the second one two engines share a server, which
    // shows that requests are held back per server and not per engine address.
    const EngineLayout layouts[] = {
        {"four servers", 4, {"/RPC2"}, 5},
        {"two engines on each of two servers", 2, {"/a", "/b"}, 4},
        {"one server", 1, {"/RPC2"}, 3},
    };
    // Peers with as many servers as the largest layout; a layout uses the
    // first of them. The answers of the one for several jobs take a while,
    // so that pings side by side overlap; one job has no overlap to show.
    PeerProcess slow("xmlrpc_engine.py", {"--ports", "4", "--latency", "0.05"});
    PeerProcess quick("xmlrpc_engine.py", {"--ports", "4"});
    ASSERT_TRUE(slow.Start());
    ASSERT_TRUE(quick.Start());
    ASSERT_EQ(slow.Ports().size(), 4u);
    ASSERT_EQ(quick.Ports().size(), 4u);
    for (const EngineLayout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        // Filled by the run with one job, which therefore has to come first in the list of job
        // counts.
        std::map<std::string, std::string> serialPages;
        for (int jobs : {1, 2, kDefaultPingJobs}) {
            SCOPED_TRACE("jobs " + std::to_string(jobs));
            PeerProcess& engine = jobs == 1 ? quick : slow;
            const std::vector<int> ports(engine.Ports().begin(), engine.Ports().begin() + layout.ports);
            // The peer serves several runs, and the counts below are meant for this one alone.
            engine.ForgetLines();
            // A new home for each run keeps pages of an earlier run out of the comparison.
            TempDir home;
            std::vector<std::string> engines;
            // Saves the engines server by server and, within a server, path by path. The check for
            // one job relies on this order.
            for (int port : ports)
                for (const std::string& path : layout.paths) engines.push_back(Url(port, path));
            ASSERT_TRUE(SavePingSites(home.Path(), engines));
            WriteBlogs(home.Path(), layout.blogs);

            CountingProgress progress;
            PingRunSummary summary = RunPings(home.Path(), progress, jobs);
            const int pings = layout.blogs * static_cast<int>(engines.size());
            EXPECT_EQ(summary.pings, pings);
            EXPECT_EQ(summary.accepted, pings);
            EXPECT_EQ(summary.skipped, 0);
            EXPECT_EQ(progress.currentMax, pings);
            EXPECT_EQ(progress.currentSteps, pings);
            EXPECT_EQ(progress.totalMax, layout.blogs);
            EXPECT_EQ(progress.totalSteps, layout.blogs);

            const std::vector<Request> requests = Requests(engine);
            ASSERT_EQ(requests.size(), static_cast<std::size_t>(pings));
            int mostAtOnce = 0;
            for (const Request& r : requests) {
                // The count includes the request itself, so 1 means that no other was open on this
                // server, not even one for its other path.
                EXPECT_EQ(r.concurrent, 1) << "two requests at once on port " << r.port;
                // Over all servers together, no more requests may be open than there are jobs.
                EXPECT_LE(r.allConcurrent, jobs);
                mostAtOnce = std::max(mostAtOnce, r.allConcurrent);
            }
            // With one job or one server nothing can overlap. Elsewhere the absence of any overlap
            // would mean the jobs were not used.
            if (jobs > 1 && layout.ports > 1) {
                EXPECT_GT(mostAtOnce, 1) << "the engines were not pinged side by side";
            }
            // Each engine got the blogs in the blog order.
            for (int port : ports) {
                for (const std::string& path : layout.paths) {
                    std::vector<std::string> titles;
                    for (const Request& r : requests)
                        if (r.port == port && r.path == path) titles.push_back(r.title);
                    EXPECT_EQ(titles, BlogTitles(layout.blogs)) << Url(port, path);
                }
            }
            // One job: exactly the order blogs x engines.
            if (jobs == 1) {
                // For two blogs and engines A and B the expected sequence is 1A, 1B, 2A, 2B; n
                // walks through the recorded requests in step with it.
                std::size_t n = 0;
                for (const std::string& title : BlogTitles(layout.blogs)) {
                    for (const std::string& url : engines) {
                        ASSERT_LT(n, requests.size());
                        EXPECT_EQ(Url(requests[n].port, requests[n].path), url);
                        EXPECT_EQ(requests[n].title, title);
                        ++n;
                    }
                }
            }

            // The pages (names and contents, the engines' ports aside) are
            // those of the run with one job.
            std::map<std::string, std::string> pages;
            for (const auto& [foundName, foundBytes] : FolderFiles(home.Path())) {
                std::string name = foundName, bytes = foundBytes;
                for (std::size_t i = 0; i < ports.size(); ++i) {
                    const std::string host = Host(ports[i]), label = "ENGINE" + std::to_string(i);
                    // The loop ends because the label does not contain the host it replaces.
                    for (std::size_t at; (at = name.find(host)) != std::string::npos;)
                        name.replace(at, host.size(), label);
                    for (std::size_t at; (at = bytes.find(host)) != std::string::npos;)
                        bytes.replace(at, host.size(), label);
                }
                EXPECT_TRUE(IsWholePage(bytes)) << name;
                pages[name] = bytes;
            }
            // Pages with the same name would overwrite one another and leave fewer entries than
            // pings.
            EXPECT_EQ(pages.size(), static_cast<std::size_t>(pings));
            // Comparing the maps checks names and contents together.
            if (jobs == 1) serialPages = pages;
            else EXPECT_EQ(pages, serialPages);

            // The summary lists the pings by counter, whatever order they ended in.
            ASSERT_EQ(summary.records.size(), static_cast<std::size_t>(pings));
            for (int i = 0; i < pings; ++i) EXPECT_EQ(summary.records[i].counter, i + 1);
        }
    }
}

// ---- engines that do not answer ----

enum class Dead { Silent, Refused, UntrustedTls };

// reason is used twice: as the complete text of the first, failed ping and as the part in brackets
// in the text of the pings skipped after it.
struct DeadEngineCase {
    const char* name;
    Dead how;
    std::string reason;
    int jobs;
};

TEST(ParallelRun, AnEngineThatDoesNotAnswerIsTriedOncePerRun) {
    TempDir certs;
    // This certificate is made for the test and not made known to the client, so connecting to the
    // engine that uses it has to fail.
    ASSERT_TRUE(pingtide::test::MakeTestCertificate(certs.Path()));
    // Shared by the cases: the live engine, a server that reads and never
    // answers (its path "/hang"), an engine whose certificate nobody trusts.
    PeerProcess live("xmlrpc_engine.py");
    PeerProcess silent("hostile_server.py");
    PeerProcess untrusted("xmlrpc_engine.py", {"--tls", certs.Path()});
    ASSERT_TRUE(live.Start());
    ASSERT_TRUE(silent.Start());
    ASSERT_TRUE(untrusted.Start());
    // Kept for the whole test, because its port number is part of the expected texts.
    const pingtide::test::ClosedPort nobody;
    ASSERT_GT(nobody.Port(), 0);
    const DeadEngineCase cases[] = {
        {"silent", Dead::Silent, "timed out", kDefaultPingJobs},
        {"silent, one job", Dead::Silent, "timed out", 1},
        {"nobody listening", Dead::Refused, "connection refused", kDefaultPingJobs},
        {"untrusted certificate", Dead::UntrustedTls, "server certificate not trusted", kDefaultPingJobs},
    };
    for (const DeadEngineCase& c : cases) {
        SCOPED_TRACE(c.name);
        live.ForgetLines();
        silent.ForgetLines();
        int deadPort = 0;
        std::string deadUrl;
        switch (c.how) {
            case Dead::Silent: deadPort = silent.Port(), deadUrl = silent.BaseUrl() + "/hang/RPC2"; break;
            case Dead::Refused: deadPort = nobody.Port(), deadUrl = nobody.BaseUrl() + "/RPC2"; break;
            case Dead::UntrustedTls: deadPort = untrusted.Port(), deadUrl = untrusted.BaseUrl("https") + "/RPC2"; break;
        }
        TempDir home;
        // The live engine is saved first and the dead one second, so with four blogs the odd
        // counters belong to the live engine and the even ones to the dead. Counter 2 is the only
        // real attempt at the dead one.
        ASSERT_TRUE(SavePingSites(home.Path(), {live.BaseUrl() + "/RPC2", deadUrl}));
        WriteBlogs(home.Path(), 4);

        CountingProgress progress;
        // One idle second is enough to call an engine silent and keeps the test short.
        PingRunSummary summary = RunPings(home.Path(), progress, c.jobs, 1);
        // The 8 pings are 4 accepted, 1 failed and 3 skipped.
        ASSERT_EQ(summary.records.size(), 8u);
        EXPECT_EQ(summary.accepted, 4);
        EXPECT_EQ(summary.skipped, 3);
        // Skipped pings count as done, otherwise the progress would stop short of its maximum.
        EXPECT_EQ(progress.currentSteps, 8);
        EXPECT_EQ(progress.totalSteps, 4);

        // The text names host and port, not the engine's address, since it is the server that did
        // not answer.
        const std::string skippedText =
            "not sent: " + Host(deadPort) + " did not answer earlier in this run (" + c.reason + ")";
        for (const PingRecord& r : summary.records) {
            if (r.engineUrl != deadUrl) {
                EXPECT_EQ(r.verdict.outcome, PingOutcome::Accepted) << r.counter;
            } else if (r.counter == 2) {
                EXPECT_EQ(r.verdict.outcome, PingOutcome::Failed);
                EXPECT_EQ(r.verdict.text, c.reason);
            } else {
                EXPECT_EQ(r.verdict.outcome, PingOutcome::Skipped) << r.counter;
                EXPECT_EQ(r.verdict.text, skippedText);
                // A skipped ping gets a result page of its own, so the user finds the reason in
                // the same place as for any other result.
                EXPECT_NE(ReadFileBytes(r.pagePath).find("Result: <B>skipped: " + skippedText + "</B>"),
                          std::string::npos);
            }
        }
        // One connection reached the silent engine; one failure was logged.
        if (c.how == Dead::Silent) {
            EXPECT_EQ(silent.Lines().size(), 1u);
        }
        // The one logged failure takes up three lines of the log; the three skipped pings add
        // none.
        EXPECT_EQ(MsgDumpLines(home.Path()), 3);
        EXPECT_EQ(Requests(live).size(), 4u);
    }
}

TEST(ParallelRun, HttpErrorsFaultsAndRefusalsDoNotCutAnEngineShort) {
    PeerProcess engine("xmlrpc_engine.py", {"--ports", "2"});
    ASSERT_TRUE(engine.Start());
    TempDir home;
    const int a = engine.Ports()[0], b = engine.Ports()[1];
    // Two of the engines share server a. If an HTTP error counted as not answering, the pings to
    // its other path would be skipped as well.
    ASSERT_TRUE(SavePingSites(home.Path(), {Url(a, "/http500"), Url(a, "/fault"), Url(b, "/refuse")}));
    WriteBlogs(home.Path(), 3);

    CountingProgress progress;
    PingRunSummary summary = RunPings(home.Path(), progress, kDefaultPingJobs);
    // Three blogs times three engines, and all nine reach the peer: an answer of any kind proves
    // that the server is there.
    EXPECT_EQ(summary.pings, 9);
    EXPECT_EQ(summary.skipped, 0);
    EXPECT_EQ(Requests(engine).size(), 9u);
    const PingOutcome expected[] = {PingOutcome::HttpError, PingOutcome::Fault, PingOutcome::Refused};
    // The counter runs through the engines within each blog. Counter 5 gives (5 - 1) % 3 = 1, the
    // second engine, which answers with a fault.
    for (const PingRecord& r : summary.records)
        EXPECT_EQ(r.verdict.outcome, expected[(r.counter - 1) % 3]) << r.counter;
}

// ---- Cancel and whole pages ----

TEST(ParallelRun, CancelMidRunLeavesWholePagesAndSendsNothingMore) {
    // The delay keeps the other servers' pings open when the first one ends, which is the moment
    // the test is about.
    PeerProcess engine("xmlrpc_engine.py", {"--ports", "3", "--latency", "0.3"});
    ASSERT_TRUE(engine.Start());
    TempDir home;
    std::vector<std::string> engines;
    for (int port : engine.Ports()) engines.push_back(Url(port, "/RPC2"));
    ASSERT_TRUE(SavePingSites(home.Path(), engines));
    WriteBlogs(home.Path(), 4);

    CountingProgress progress;
    // The token is set as soon as the first ping has ended.
    progress.cancelAtFinished = 1;
    PingRunSummary summary = RunPings(home.Path(), progress, kDefaultPingJobs);
    EXPECT_TRUE(summary.cancelled);
    // The first ping of each server was in flight; each ended, none followed.
    EXPECT_EQ(summary.pings, 3);
    // Cancel does not break off a ping that was already sent: it runs to its end and counts with
    // its real outcome.
    for (const PingRecord& r : summary.records) EXPECT_EQ(r.verdict.outcome, PingOutcome::Accepted);

    // The peer has to be done recording before its requests are counted, or a late one would be
    // missed.
    ASSERT_TRUE(engine.Settle());
    EXPECT_EQ(Requests(engine).size(), 3u);
    const auto files = FolderFiles(home.Path());
    EXPECT_EQ(files.size(), 3u);  // no temporary file is left either
    for (const auto& [name, bytes] : files) {
        EXPECT_TRUE(IsWholePage(bytes)) << name;
        ResultPageInfo info;
        // A leftover under any other name would fail to parse as the name of a result page.
        EXPECT_TRUE(ParseResultPageName(name, info)) << name;
    }
}

TEST(ParallelRun, NothingButAWholePageIsEverWrittenAtAPagePath) {
    PeerProcess engine("xmlrpc_engine.py", {"--ports", "2", "--latency", "0.1"});
    ASSERT_TRUE(engine.Start());
    TempDir home;
    std::vector<std::string> engines;
    for (int port : engine.Ports()) engines.push_back(Url(port, "/RPC2"));
    ASSERT_TRUE(SavePingSites(home.Path(), engines));
    WriteBlogs(home.Path(), 3);

    // Each page's place holds a file beforehand that also has a second name
    // outside the folder: whatever is written into the file at the page's
    // path (a reply, half a page) shows under that second name. A page put
    // in place by rename leaves it alone.
    const std::string folder = JoinPath(home.Path(), kResultFolder);
    // The folder has to exist before the placeholders can be put into it.
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    std::vector<std::string> watched;
    // Counts blogs times engines from 1, as the run does. With two servers, blog 2 starts at
    // counter 3. The names only match the run's own if both loops keep this order.
    int counter = 1;
    for (int b = 1; b <= 3; ++b) {
        for (int port : engine.Ports()) {
            const std::string page =
                JoinPath(folder, ResultPageName("blog" + std::to_string(b) + ".example", counter, Host(port)));
            const std::string watch = home.File("watch" + std::to_string(counter++));
            WriteFileBytes(page, "placeholder");
            // A hard link gives the same file a second name. Writing into the file changes what
            // both names show, while a rename over one of them leaves the other with the old
            // content.
            ASSERT_EQ(::link(page.c_str(), watch.c_str()), 0);
            watched.push_back(watch);
        }
    }

    CountingProgress progress;
    PingRunSummary summary = RunPings(home.Path(), progress, kDefaultPingJobs);
    // All six pings have to succeed first; otherwise untouched placeholders could simply mean that
    // no page was written.
    ASSERT_EQ(summary.accepted, 6);
    for (const std::string& watch : watched) EXPECT_EQ(ReadFileBytes(watch), "placeholder") << watch;
    for (const PingRecord& r : summary.records) {
        const std::string page = ReadFileBytes(r.pagePath);
        EXPECT_TRUE(IsWholePage(page)) << r.pagePath;
        // methodResponse is the root element of an XML-RPC reply, so finding it would mean that
        // the raw answer had ended up in the page.
        EXPECT_EQ(page.find("methodResponse"), std::string::npos);
    }
}

// ---- pingtide-cli ping: Ctrl-C ----

TEST(ParallelRun, CtrlCInTheCliStartsNoFurtherPing) {
    // Half a second per answer leaves time for the signal to arrive while both pings are still
    // open.
    PeerProcess engine("xmlrpc_engine.py", {"--ports", "2", "--latency", "0.5"});
    ASSERT_TRUE(engine.Start());
    TempDir home;
    ASSERT_TRUE(SavePingSites(home.Path(), {Url(engine.Ports()[0], "/RPC2"), Url(engine.Ports()[1], "/RPC2")}));
    WriteBlogs(home.Path(), 5);

    // The variable points the program to the test's own folder, where the lists were just saved.
    pingtide::test::CliProcess cli = pingtide::test::StartCliProcess({"ping"}, {{"PINGTIDE_HOME", home.Path()}});
    ASSERT_TRUE(cli.Started());
    // When both engines have their first ping, press Ctrl-C.
    ASSERT_TRUE(engine.AwaitLines([](const std::vector<std::string>& lines) { return lines.size() >= 2; }));
    ASSERT_TRUE(cli.Signal(SIGINT));
    const pingtide::test::CliRun run = cli.Wait();
    // A negative code means that the signal itself ended the process. The program has to catch it,
    // finish what is open and leave by its own exit.
    ASSERT_GE(run.code, 0) << "ended by signal " << run.signal;

    ASSERT_TRUE(engine.Settle());
    const std::string& printed = run.out;
    // Ten pings were due, five blogs times two engines, and only the two already on their way were
    // sent.
    EXPECT_EQ(Requests(engine).size(), 2u) << printed;
    EXPECT_NE(printed.find("2 pings: 2 accepted, 0 refused or failed, 0 skipped (cancelled)"), std::string::npos)
        << printed;
    std::size_t pages = 0;
    for (const auto& [name, bytes] : FolderFiles(home.Path())) {
        EXPECT_TRUE(IsWholePage(bytes)) << name;
        ++pages;
    }
    // Both open pings still got their pages, and the pings that never started left none.
    EXPECT_EQ(pages, 2u);
}
