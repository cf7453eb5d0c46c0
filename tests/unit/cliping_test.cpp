// pingtide-cli for scripts against a real engine on loopback: the too-soon
// guard, the history command, --json, --quiet, --fail-on and Ctrl-C.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "CliProcess.h"
#include "PeerProcess.h"
#include "core/app/BlogList.h"
#include "core/app/Settings.h"
#include "core/Version.h"
#include "core/ping/History.h"
#include "core/ping/ResultPages.h"
#include "core/ping/TooSoonGuard.h"

using namespace pingtide;
using pingtide::test::CliRun;
using pingtide::test::PeerProcess;
using pingtide::test::ReadFileBytes;
using pingtide::test::RunCliProcess;
using pingtide::test::TempDir;
using pingtide::test::WriteFileBytes;

extern char** environ;

namespace {

constexpr const char* kBlog = "http://blog.example/";

class CliPing : public ::testing::Test {
protected:
    TempDir home, config;
    PeerProcess& engine = pingtide::test::SharedPeer("xmlrpc_engine.py");  // one for the program

    void SetUp() override {
        ASSERT_GT(engine.Port(), 0);
        engine.ForgetLines();
        ASSERT_TRUE(AppendBlog(home.Path(), kBlog, "My blog"));
    }

    std::string Engine(const std::string& path) const { return engine.BaseUrl() + path; }

    CliRun Run(const std::vector<std::string>& args) {
        return RunCliProcess(args, {{"PINGTIDE_HOME", home.Path()}, {"XDG_CONFIG_HOME", config.Path()}});
    }

    void SetInterval(const std::string& minutes) {
        std::filesystem::create_directories(config.Path() + "/Pingtide");
        WriteFileBytes(config.Path() + "/Pingtide/Pingtide.conf", "[General]\nMinPingInterval=" + minutes + "\n");
    }

    // A record of an earlier run, minutesAgo before now.
    void Remember(const std::string& engineUrl, const std::string& outcome, int minutesAgo,
                  const std::string& blog = kBlog) {
        HistoryRecord r;
        r.time = FormatUtcTime(HistoryClock::now() - std::chrono::minutes(minutesAgo));
        r.blogUrl = blog;
        r.engineUrl = engineUrl;
        r.outcome = outcome;
        ASSERT_TRUE(AppendHistory(home.Path(), r));
    }

    size_t Requests() { return engine.Lines().size(); }
};

TEST_F(CliPing, TheGuardHoldsBackOnlyRecentlyAcceptedPings) {
    struct Case {
        const char* name;
        const char* outcome;  // the earlier record, none when empty
        int minutesAgo;
        std::string interval;  // MinPingInterval, "" for unset
        bool force;
        bool sent;
    };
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
        std::filesystem::remove_all(config.Path() + "/Pingtide");
        if (!c.interval.empty()) SetInterval(c.interval);
        if (*c.outcome) Remember(engineUrl, c.outcome, c.minutesAgo);

        const size_t before = Requests();
        std::vector<std::string> args = {"ping"};
        if (c.force) args.push_back("--force");
        CliRun run = Run(args);
        EXPECT_EQ(Requests() - before, c.sent ? 1u : 0u) << run.out << run.err;
        EXPECT_EQ(run.code, 0) << run.out << run.err;  // accepted or skipped: no failure
        // A value that cannot be used is told once, and the default holds.
        const bool unusable = c.interval == "soon" || c.interval == "-1";
        const std::string warning = "pingtide-cli: MinPingInterval=" + c.interval + " in " + config.Path() +
                                    "/Pingtide/Pingtide.conf is not a number of minutes (0 or more); the default, "
                                    "15 minutes, is used\n";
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
        ClearResults(home.Path());
    }
}

TEST_F(CliPing, SecondRunSendsOnlyWithForceAndTheHistoryOutlivesThePages) {
    ASSERT_TRUE(SavePingSites(home.Path(), {Engine("/RPC2")}));
    EXPECT_EQ(Run({"ping"}).code, 0);
    EXPECT_EQ(Requests(), 1u);
    CliRun second = Run({"ping"});
    EXPECT_EQ(second.code, 0) << second.out << second.err;
    EXPECT_EQ(Requests(), 1u);
    EXPECT_NE(second.err.find("--force"), std::string::npos) << second.err;
    CliRun results = Run({"results"});
    EXPECT_NE(results.out.find("blog.example\t127.0.0.1:" + std::to_string(engine.Port()) + "\tskipped\t"),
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
    for (size_t start = 0, end; (end = history.out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(history.out.substr(start, end - start));
    ASSERT_EQ(lines.size(), 3u) << history.out;
    // Newest first: time, outcome, engine, blog, text.
    EXPECT_NE(lines[0].find("Z\taccepted\t" + Engine("/RPC2") + "\t" + kBlog + "\tThanks for the ping."),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("\tskipped\t"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("\taccepted\t"), std::string::npos) << lines[2];
}

TEST_F(CliPing, HistoryFilters) {
    Remember(Engine("/a"), "accepted", 60 * 24 * 3, "http://old.example/");
    Remember(Engine("/a"), "refused", 30);
    Remember(Engine("/b"), "accepted", 10, "http://other.example/");
    Remember(Engine("/b"), "fault", 5);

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
    EXPECT_EQ(Outcomes({"--blog", "HTTP://BLOG.example"}), "fault refused");
    EXPECT_EQ(Outcomes({"--engine", Engine("/a")}), "refused accepted");
    EXPECT_EQ(Outcomes({"--since", "1h"}), "fault accepted refused");
    EXPECT_EQ(Outcomes({"--since", "20m", "--blog", kBlog}), "fault");
    EXPECT_EQ(Outcomes({"--since", "2w"}), "fault accepted refused accepted");

    CliRun json = Run({"history", "--json", "--since", "7m"});
    EXPECT_EQ(json.out.find("{\"time\":"), 0u) << json.out;
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 1);
    for (const char* bad : {"10", "m", "-5m", "5y"}) EXPECT_EQ(Run({"history", "--since", bad}).code, 2) << bad;
    EXPECT_EQ(Run({"history", "--blog"}).code, 2);
}

// Python's own json module must read every line of ping --json.
TEST_F(CliPing, JsonOutputIsReadByPython) {
    ASSERT_TRUE(SavePingSites(home.Path(), {Engine("/RPC2"), Engine("/refuse"), Engine("/fault")}));
    ASSERT_TRUE(AppendBlog(home.Path(), "http://q.example/\"quoted\"\\path", "Title with \"quotes\" and \xc3\xa9"));
    CliRun run = Run({"ping", "--json"});
    EXPECT_EQ(run.code, 1) << run.err;
    const std::string out = home.File("out.jsonl");
    WriteFileBytes(out, run.out);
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
    const std::string command = std::string(PINGTIDE_PYTHON) + " " + home.File("check.py") + " " + out + " 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string said;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) said.append(buf, n);
    EXPECT_EQ(::pclose(p), 0) << said << run.out;
    EXPECT_EQ(said, "ok\n") << run.out;
    EXPECT_EQ(run.err.find("Thanks"), std::string::npos);

    // --quiet: only what was not accepted, and the summary.
    CliRun quiet = Run({"ping", "--quiet", "--force"});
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
    CliRun skipped = Run({"ping", "--fail-on", "all"});
    EXPECT_EQ(skipped.code, 0) << skipped.out;
    EXPECT_NE(skipped.out.find("1 ping: 0 accepted, 0 refused or failed, 1 skipped"), std::string::npos)
        << skipped.out;
    ASSERT_TRUE(SavePingSites(home.Path(), {Engine("/ok"), Engine("/refuse")}));
    EXPECT_EQ(Run({"ping", "--fail-on", "all"}).code, 1);  // the only sent ping was refused
    EXPECT_EQ(Run({"ping"}).code, 1);

    EXPECT_EQ(Run({"ping", "--fail-on", "some"}).code, 2);
    EXPECT_EQ(Run({"ping", "--fail-on"}).code, 2);
}

TEST_F(CliPing, CtrlCEndsWith130AfterThePingInFlight) {
    ASSERT_TRUE(SavePingSites(home.Path(), {Engine("/slow/1"), Engine("/after")}));
    std::vector<std::string> envp;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("PINGTIDE_HOME=", 0) != 0 && entry.rfind("XDG_CONFIG_HOME=", 0) != 0) envp.push_back(entry);
    }
    envp.push_back("PINGTIDE_HOME=" + home.Path());
    envp.push_back("XDG_CONFIG_HOME=" + config.Path());
    std::vector<char*> cenvp;
    for (auto& e : envp) cenvp.push_back(e.data());
    cenvp.push_back(nullptr);
    std::string program = PINGTIDE_CLI, command = "ping";
    char* argv[] = {program.data(), command.data(), nullptr};
    const std::string outPath = home.File("ping.out");
    const int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(outFd, 0);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(outFd, 1);
        ::execve(argv[0], argv, cenvp.data());
        ::_exit(127);
    }
    ::close(outFd);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Requests() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(Requests(), 1u);
    ::kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 130);

    // The slow ping ended with its answer; nothing after it was sent.
    const std::string out = ReadFileBytes(outPath);
    EXPECT_NE(out.find("accepted: Thanks for the ping."), std::string::npos) << out;
    EXPECT_NE(out.find("(cancelled)"), std::string::npos) << out;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Requests(), 1u);
    ASSERT_EQ(LoadHistory(home.Path()).size(), 1u);
}

TEST(CliVersion, VersionAndHelpCommand) {
    CliRun version = RunCliProcess({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, std::string("Pingtide ") + kVersionText + "\n");
    EXPECT_EQ(version.out, "Pingtide 1.51\n");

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
    EXPECT_EQ(TooSoonText(std::chrono::seconds(200)), "not sent: accepted 3 minutes ago; engines ignore or ban repeated pings");
    EXPECT_EQ(TooSoonText(std::chrono::seconds(61)), "not sent: accepted 1 minute ago; engines ignore or ban repeated pings");
    EXPECT_EQ(TooSoonQuestion(3, 15), "3 pings were accepted less than 15 minutes ago. Ping them again anyway?");

    // A record from the future (the clock was set back) holds nothing back.
    HistoryRecord future;
    future.time = FormatUtcTime(HistoryClock::now() + std::chrono::minutes(5));
    future.blogUrl = kBlog;
    future.engineUrl = "http://e.example/";
    future.outcome = "accepted";
    EXPECT_FALSE(TooSoonReason({future}, kBlog, "http://e.example/", HistoryClock::now(), 15));

    TempDir dir;
    const std::string ini = dir.File("Pingtide.conf");
    const std::pair<const char*, int> settings[] = {
        {"", kDefaultMinPingInterval}, {"MinPingInterval=0\n", 0},   {"MinPingInterval=45\n", 45},
        {"MinPingInterval=-3\n", 15},  {"MinPingInterval=x\n", 15}, {"MinPingInterval=99999999\n", 10080},
    };
    for (const auto& [text, minutes] : settings) {
        WriteFileBytes(ini, std::string("[General]\n") + text);
        EXPECT_EQ(MinPingInterval(ini), minutes) << text;
    }
}

}  // namespace
