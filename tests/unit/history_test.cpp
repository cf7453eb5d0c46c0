// The ping history file: whole records, torn lines, trimming, the last accepted ping.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <algorithm>
#include <unistd.h>

#include "PeerProcess.h"
#include "core/app/BlogRules.h"
#include "core/ping/History.h"

using namespace pingtide;
using pingtide::test::ReadFileBytes;
using pingtide::test::TempDir;
using pingtide::test::WriteFileBytes;

namespace {

HistoryRecord Record(const std::string& time, const std::string& outcome, const std::string& blog = "http://blog.example/",
                     const std::string& engine = "http://127.0.0.1:9/RPC2") {
    HistoryRecord r;
    r.time = time;
    r.blogUrl = blog;
    r.blogTitle = "A \"quoted\" title\twith a tab";
    r.engineUrl = engine;
    r.outcome = outcome;
    r.text = "Thanks\nfor the ping";
    r.httpStatus = 200;
    r.durationMs = 42;
    return r;
}

std::string Time(int seconds) { return FormatUtcTime(HistoryClock::from_time_t(1800000000 + seconds)); }

TEST(History, RecordsGoInOneLineEachAndComeBackWhole) {
    TempDir home;
    ASSERT_TRUE(AppendHistory(home.Path(), Record(Time(0), "accepted")));
    HistoryRecord odd = Record(Time(1), "HTTP error");
    odd.blogTitle = std::string("Caf\xe9", 4);  // an older list's Windows-1252 byte
    odd.httpStatus = 503;
    ASSERT_TRUE(AppendHistory(home.Path(), odd));

    const std::string bytes = ReadFileBytes(home.File(kHistoryFile));
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 2);
    EXPECT_EQ(bytes.back(), '\n');

    const auto records = LoadHistory(home.Path());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].time, "2027-01-15T08:00:00Z");
    EXPECT_EQ(records[0].blogTitle, "A \"quoted\" title\twith a tab");
    EXPECT_EQ(records[0].text, "Thanks\nfor the ping");
    EXPECT_EQ(records[0].httpStatus, 200);
    EXPECT_EQ(records[0].durationMs, 42);
    EXPECT_EQ(records[1].outcome, "HTTP error");
    EXPECT_EQ(records[1].httpStatus, 503);
    EXPECT_EQ(records[1].blogTitle, "Caf\xef\xbf\xbd");  // replaced, not lost
}

TEST(History, TornAndForeignLinesArePassedOverAndNeverSwallowANewRecord) {
    TempDir home;
    const std::string whole = HistoryLine(Record(Time(0), "accepted"));
    WriteFileBytes(home.File(kHistoryFile), whole + "\n" + "not json\n" + "[1,2]\n" +
                                                "{\"time\":\"yesterday\",\"blog\":\"x\",\"engine\":\"y\",\"outcome\":\"accepted\"}\n" +
                                                whole.substr(0, whole.size() / 2));
    EXPECT_EQ(LoadHistory(home.Path()).size(), 1u);

    ASSERT_TRUE(AppendHistory(home.Path(), Record(Time(5), "refused")));
    const auto records = LoadHistory(home.Path());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].outcome, "refused");
}

TEST(History, TrimKeepsTheNewestRecordsInOrder) {
    TempDir home;
    HistoryWriter writer(home.Path(), 10);  // trims once past 11
    for (int i = 0; i < 11; ++i) ASSERT_TRUE(writer.Append(Record(Time(i), "accepted")));
    EXPECT_EQ(LoadHistory(home.Path()).size(), 11u);
    ASSERT_TRUE(writer.Append(Record(Time(11), "accepted")));
    auto records = LoadHistory(home.Path());
    ASSERT_EQ(records.size(), 10u);
    EXPECT_EQ(records.front().time, Time(2));
    EXPECT_EQ(records.back().time, Time(11));

    // A second writer (another run) counts what the file holds.
    HistoryWriter later(home.Path(), 5);
    ASSERT_TRUE(later.Append(Record(Time(12), "refused")));
    records = LoadHistory(home.Path());
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records.front().time, Time(8));
    EXPECT_EQ(records.back().outcome, "refused");
    EXPECT_FALSE(pingtide::test::FileExists(home.File(std::string(kHistoryFile) + ".tmp")));
}

TEST(History, AppendsFromTwoProcessesWhileTrimmingLoseNothingRecent) {
    TempDir home;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HistoryWriter writer(home.Path(), 50);
        for (int i = 0; i < 300; ++i) writer.Append(Record(Time(i), "accepted", "http://child.example/"));
        ::_exit(0);
    }
    HistoryWriter writer(home.Path(), 50);
    for (int i = 0; i < 300; ++i) writer.Append(Record(Time(i), "refused", "http://parent.example/"));
    int status = 0;
    ::waitpid(child, &status, 0);
    // Every line is a whole record, and the file is the newest part of what
    // was appended: of each writer, an unbroken run of its records up to its last.
    const std::string bytes = ReadFileBytes(home.File(kHistoryFile));
    const auto records = LoadHistory(home.Path());
    EXPECT_EQ(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')), records.size());
    EXPECT_GE(records.size(), 50u);
    EXPECT_LE(records.size(), 55u);
    for (const std::string blog : {"http://child.example/", "http://parent.example/"}) {
        std::vector<std::string> times;
        for (const auto& r : records)
            if (r.blogUrl == blog) times.push_back(r.time);
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_EQ(times[i], Time(static_cast<int>(300 - times.size() + i))) << blog;
    }
}

TEST(History, LastAcceptedMatchesTheBlogLooselyAndTheEngineExactly) {
    const std::vector<HistoryRecord> history = {
        Record(Time(0), "accepted"),
        Record(Time(50), "accepted", "HTTP://Blog.Example"),
        Record(Time(90), "refused"),
        Record(Time(95), "skipped"),
        Record(Time(99), "accepted", "http://blog.example/", "http://127.0.0.1:9/other"),
        Record(Time(20), "accepted"),  // an older clock: not the last
    };
    auto last = LastAccepted(history, "http://blog.example/", "http://127.0.0.1:9/RPC2");
    ASSERT_TRUE(last);
    EXPECT_EQ(FormatUtcTime(*last), Time(50));
    EXPECT_FALSE(LastAccepted(history, "http://blog.example/", "http://127.0.0.1:9/rpc2"));
    EXPECT_FALSE(LastAccepted(history, "http://other.example/", "http://127.0.0.1:9/RPC2"));
}

TEST(History, UtcTimesRoundTripAndBadOnesAreRefused) {
    const auto when = HistoryClock::from_time_t(1800000000);
    EXPECT_EQ(FormatUtcTime(when), "2027-01-15T08:00:00Z");
    EXPECT_EQ(ParseUtcTime("2027-01-15T08:00:00Z"), when);
    EXPECT_EQ(ParseUtcTime("2027-01-15T08:00:00.250Z"), when);
    for (const char* bad : {"", "2027-01-15 08:00:00Z", "2027-01-15T08:00:00", "2027-13-15T08:00:00Z",
                            "2027-01-15T08:00:00Zjunk"}) {
        EXPECT_FALSE(ParseUtcTime(bad)) << bad;
    }
}

TEST(BlogRules, SameBlogIgnoresAsciiCaseAndOneTrailingSlash) {
    EXPECT_TRUE(SameBlogUrl("http://Blog.Example/Path/", "HTTP://blog.example/path"));
    EXPECT_FALSE(SameBlogUrl("http://blog.example//", "http://blog.example"));
    EXPECT_FALSE(SameBlogUrl("http://blog.example/a", "http://blog.example/b"));
    EXPECT_EQ(FindSameBlog({"http://a.example", "http://b.example/"}, "http://B.example"), 1u);
    EXPECT_FALSE(FindSameBlog({"http://a.example"}, "http://c.example"));
    EXPECT_EQ(ImportSummaryLine(12, 3), "Imported 12 blogs; 3 were already in the list.");
    EXPECT_EQ(ImportSummaryLine(1, 0), "Imported 1 blog.");
}

}  // namespace
