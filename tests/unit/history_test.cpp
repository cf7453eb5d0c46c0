// The ping history file: whole records, torn lines, trimming, files that are
// no history, short writes, the tail the guard reads, the last accepted ping.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <algorithm>
#include <csignal>
#include <functional>
#include <unistd.h>

#include "PeerProcess.h"
#include "core/app/BlogRules.h"
#include "core/ping/History.h"

using namespace pingtide;
using pingtide::test::ReadFileBytes;
using pingtide::test::TempDir;
using pingtide::test::WriteFileBytes;

namespace {

// The defaults hold a quote, a tab and a line break on purpose: written raw they would break the
// JSON string or split the record over two lines. The default blog and engine are also the pair
// that the LastAccepted test looks up.
HistoryRecord Record(const std::string& time, const std::string& outcome,
                     const std::string& blog = "http://blog.example/",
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

// Second 1800000000 is 2027-01-15T08:00:00Z, so Time(90) gives "2027-01-15T08:01:30Z". Fixed times
// keep the expected strings independent of the day the tests run.
std::string Time(int seconds) { return FormatUtcTime(HistoryClock::from_time_t(1800000000 + seconds)); }

TEST(History, RecordsGoInOneLineEachAndComeBackWhole) {
    TempDir home;
    ASSERT_TRUE(AppendHistory(home.Path(), Record(Time(0), "accepted")));
    HistoryRecord odd = Record(Time(1), "HTTP error");
    // In UTF-8 the byte 0xE9 opens a three-byte sequence, and here nothing follows it. It comes
    // back as U+FFFD, the bytes EF BF BD, while the letters before it stay.
    odd.blogTitle = std::string("Caf\xe9", 4);  // an older list's Windows-1252 byte
    odd.httpStatus = 503;
    ASSERT_TRUE(AppendHistory(home.Path(), odd));

    const std::string bytes = ReadFileBytes(home.File(kHistoryFile));
    // Both records carry a line break in their text, so a count of two shows that the break was
    // escaped and that each append ended its own line.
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
    // One good record, then four ways to be none: no JSON, JSON that is not an object, an object
    // whose time cannot be parsed, and half a record with no line end.
    WriteFileBytes(home.File(kHistoryFile),
                   whole + "\n" + "not json\n" + "[1,2]\n" +
                       "{\"time\":\"yesterday\",\"blog\":\"x\",\"engine\":\"y\",\"outcome\":\"accepted\"}\n" +
                       whole.substr(0, whole.size() / 2));
    EXPECT_EQ(LoadHistory(home.Path()).size(), 1u);

    // The file now ends in the middle of a line. The append has to end that line first; otherwise
    // the new record would be glued to the torn half and both would be passed over.
    ASSERT_TRUE(AppendHistory(home.Path(), Record(Time(5), "refused")));
    const auto records = LoadHistory(home.Path());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].outcome, "refused");
}

TEST(History, TrimKeepsTheNewestRecordsInOrderOnceAtTheEnd) {
    TempDir home;
    {
        HistoryWriter writer(home.Path(), 10);  // trims when past 11
        for (int i = 0; i < 11; ++i) ASSERT_TRUE(writer.Append(Record(Time(i), "accepted")));
        EXPECT_TRUE(writer.Finish());
        EXPECT_EQ(LoadHistory(home.Path()).size(), 11u);  // within the slack: left alone
    }
    // The new writer starts from the 11 lines already in the file, so 19 appends bring its count
    // to 30. Finish then leaves the newest 10, Time(20) to Time(29).
    HistoryWriter writer(home.Path(), 10);
    for (int i = 11; i < 30; ++i) ASSERT_TRUE(writer.Append(Record(Time(i), "accepted")));
    EXPECT_EQ(writer.Records(), 30u);
    EXPECT_EQ(LoadHistory(home.Path()).size(), 30u);  // nothing is rewritten during a run
    EXPECT_TRUE(writer.Finish());
    auto records = LoadHistory(home.Path());
    ASSERT_EQ(records.size(), 10u);
    EXPECT_EQ(records.front().time, Time(20));
    EXPECT_EQ(records.back().time, Time(29));

    // A later writer counts what the file holds, torn and foreign lines included.
    const std::string torn = HistoryLine(Record(Time(30), "refused"));
    // Ten records, a foreign line and a torn one make 12 lines, and the append below makes 13. The
    // newest five are Time(28), Time(29), the foreign line, the torn line and Time(31), which
    // leaves three records.
    WriteFileBytes(home.File(kHistoryFile),
                   ReadFileBytes(home.File(kHistoryFile)) + "not json\n" + torn.substr(0, torn.size() / 2));
    HistoryWriter later(home.Path(), 5);
    ASSERT_TRUE(later.Append(Record(Time(31), "refused")));
    EXPECT_EQ(later.Records(), 13u);
    EXPECT_TRUE(later.Finish());
    records = LoadHistory(home.Path());
    ASSERT_EQ(records.size(), 3u);  // of the newest 5 lines, two are not records
    EXPECT_EQ(records.front().time, Time(28));
    EXPECT_EQ(records.back().time, Time(31));
    // The temporary file of a trim must not outlast it, whether the trim moved it into place or
    // removed it.
    EXPECT_FALSE(pingtide::test::FileExists(home.File(std::string(kHistoryFile) + ".tmp")));
}

TEST(History, AppendsFromTwoProcessesAtOnceLoseNothingAndTrimKeepsTheNewest) {
    TempDir home;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which runs neither the destructor of the TempDir it shares
    // with the parent nor the exit work of the test program. It ignores the results of its
    // appends; a lost record shows up in the parent's count.
    if (child == 0) {
        HistoryWriter writer(home.Path(), 50);
        for (int i = 0; i < 300; ++i) writer.Append(Record(Time(i), "accepted", "http://child.example/"));
        ::_exit(0);
    }
    {
        // Neither writer calls Finish, so the limit of 50 does not come into play and all 600
        // records are still there to be counted.
        HistoryWriter writer(home.Path(), 50);
        for (int i = 0; i < 300; ++i) writer.Append(Record(Time(i), "refused", "http://parent.example/"));
    }
    // The wait has to come before the file is read, or the child could still be appending.
    int status = 0;
    ::waitpid(child, &status, 0);
    // Every line is a whole record, and each writer's records are all there in order.
    std::string bytes = ReadFileBytes(home.File(kHistoryFile));
    auto records = LoadHistory(home.Path());
    // Had two appends mixed their bytes, some line would not parse and there would be more line
    // ends than records.
    EXPECT_EQ(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')), records.size());
    ASSERT_EQ(records.size(), 600u);
    // How the two writers interleave is left open. Within one writer the record at place i must
    // carry Time(i), which rules out a loss, a duplicate and a change of order at once.
    for (const std::string blog : {"http://child.example/", "http://parent.example/"}) {
        std::vector<std::string> times;
        for (const auto& r : records)
            if (r.blogUrl == blog) times.push_back(r.time);
        ASSERT_EQ(times.size(), 300u) << blog;
        for (size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i], Time(static_cast<int>(i))) << blog;
    }
    EXPECT_EQ(TrimHistory(home.Path(), 50), 50u);
    records = LoadHistory(home.Path());
    ASSERT_EQ(records.size(), 50u);
    bytes = ReadFileBytes(home.File(kHistoryFile));
    // The last line on disk must equal the record written out anew, plus its line end. A trim that
    // cut the final line or dropped its line end would fail here and would spoil the next append.
    EXPECT_EQ(bytes.substr(bytes.size() - HistoryLine(records.back()).size() - 1), HistoryLine(records.back()) + "\n");
}

// history.jsonl that is not a regular file of its own is neither read nor
// written: no JSON goes into another file, nothing waits on a FIFO, nothing
// reads a device without end.
TEST(History, OnlyARegularFileIsOpened) {
    struct Case {
        const char* name;
        // The callback puts something in the place of the history file. It returns void because
        // the ASSERT macros inside it need that.
        std::function<void(const std::string& home, const std::string& outside)> make;
        const char* problem;
    };
    // A link is reported as a link whatever it points to: the folder and the device behind links
    // do not get the "not a regular file" message that a folder or FIFO in the file's own place
    // gets.
    const Case cases[] = {
        {"symbolic link to another file",
         [](const std::string& home, const std::string& outside) {
             ASSERT_EQ(::symlink((outside + "/other.txt").c_str(), (home + "/" + kHistoryFile).c_str()), 0);
         },
         "history.jsonl is a symbolic link"},
        {"symbolic link to a folder",
         [](const std::string& home, const std::string& outside) {
             ASSERT_EQ(::symlink(outside.c_str(), (home + "/" + kHistoryFile).c_str()), 0);
         },
         "history.jsonl is a symbolic link"},
        {"symbolic link to /dev/zero",
         [](const std::string& home, const std::string&) {
             ASSERT_EQ(::symlink("/dev/zero", (home + "/" + kHistoryFile).c_str()), 0);
         },
         "history.jsonl is a symbolic link"},
        {"FIFO",
         [](const std::string& home, const std::string&) {
             ASSERT_EQ(::mkfifo((home + "/" + kHistoryFile).c_str(), 0644), 0);
         },
         "history.jsonl is not a regular file"},
        {"folder",
         [](const std::string& home, const std::string&) {
             ASSERT_EQ(::mkdir((home + "/" + kHistoryFile).c_str(), 0755), 0);
         },
         "history.jsonl is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home, outside;
        // The file outside holds a valid record, so a reader that followed the link would return
        // one record instead of none.
        const std::string otherText = HistoryLine(Record(Time(0), "accepted")) + "\n";
        WriteFileBytes(outside.File("other.txt"), otherText);
        c.make(home.Path(), outside.Path());

        EXPECT_EQ(HistoryFileProblem(home.Path()), c.problem);
        std::string problem;
        EXPECT_TRUE(LoadHistory(home.Path(), &problem).empty());
        EXPECT_EQ(problem, c.problem);
        // The window starts at the epoch, so no record could be left out for its age; the result
        // is empty because the file was refused.
        EXPECT_TRUE(LoadRecentHistory(home.Path(), HistoryClock::from_time_t(0)).empty());

        HistoryWriter writer(home.Path());
        // The refusal is not a one-time matter: the second append fails as well, and the writer
        // keeps the reason for its caller.
        EXPECT_FALSE(writer.Append(Record(Time(1), "accepted")));
        EXPECT_EQ(writer.Problem(), c.problem);
        EXPECT_FALSE(writer.Append(Record(Time(2), "accepted")));
        EXPECT_TRUE(writer.Finish());  // nothing to trim
        EXPECT_FALSE(TrimHistory(home.Path(), 1));
        // Checked after the appends and the trim, so that it covers each of the writing paths
        // tried above.
        EXPECT_EQ(ReadFileBytes(outside.File("other.txt")), otherText);
    }
}

TEST(History, OverlongLinesArePassedOverAndInvalidUtf8IsShownAndKept) {
    TempDir home;
    // A record whose text holds bytes that are no UTF-8 (written by hand or by
    // another program): json readers refuse it whole, the history shows it.
    const std::string foreign = "{\"time\":\"" + Time(1) +
                                "\",\"blog\":\"http://blog.example/\",\"engine\":\"http://e.example/\","
                                "\"outcome\":\"refused\",\"text\":\"bad \xff\xfe bytes \xc3\"}";
    // This line is sound JSON with the needed fields. The engine alone is already kHistoryMaxLine
    // bytes, so it is the length that rules the record out.
    const std::string overlong = "{\"time\":\"" + Time(2) + "\",\"blog\":\"http://blog.example/\",\"engine\":\"" +
                                 std::string(kHistoryMaxLine, 'e') + "\",\"outcome\":\"accepted\"}";
    WriteFileBytes(home.File(kHistoryFile), HistoryLine(Record(Time(0), "accepted")) + "\n" + foreign + "\n" +
                                                overlong + "\n" + HistoryLine(Record(Time(3), "fault")) + "\n");
    auto records = LoadHistory(home.Path());
    ASSERT_EQ(records.size(), 3u);
    // 0xFF and 0xFE are replaced one by one. 0xC3 opens a two-byte sequence, but the next byte is
    // the closing quote: only 0xC3 may be replaced, for a reader that took the quote with it would
    // never see the string end.
    EXPECT_EQ(records[1].text, "bad \xef\xbf\xbd\xef\xbf\xbd bytes \xef\xbf\xbd");
    EXPECT_EQ(records[2].outcome, "fault");
    // The window runs from second 0 to second 10 and covers the records at 0, 1 and 3, so both
    // ways of loading must agree on them.
    const auto recent =
        LoadRecentHistory(home.Path(), HistoryClock::from_time_t(1800000000), HistoryClock::from_time_t(1800000010));
    ASSERT_EQ(recent.size(), 3u);
    EXPECT_EQ(recent[1].text, records[1].text);

    // A trim keeps it and drops nothing newer.
    ASSERT_EQ(TrimHistory(home.Path(), 3), 3u);
    // The limit counts lines, not records. The newest three lines are the foreign record, the
    // overlong line and the fault, so the record of Time(0) is the one to go.
    records = LoadHistory(home.Path());
    ASSERT_EQ(records.size(), 2u);  // the overlong line was one of the three
    EXPECT_EQ(records[0].outcome, "refused");
}

// A write the disk could not take whole is cut back: no half record stays,
// the next record goes on a line of its own, and the writer says why.
TEST(History, AShortWriteIsCutBack) {
    TempDir home;
    ASSERT_TRUE(AppendHistory(home.Path(), Record(Time(0), "accepted")));
    const std::string before = ReadFileBytes(home.File(kHistoryFile));
    // The size limit belongs to a process, and an ordinary process cannot raise a hard limit again
    // once it is lowered. Setting it in a child leaves the parent free to append afterwards.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The file may grow by 40 bytes: less than one record.
        ::signal(SIGXFSZ, SIG_IGN);
        // The write can put down only the first 40 bytes, and going on from there fails with
        // EFBIG. With SIGXFSZ ignored the child gets that error; by default the signal would kill
        // it.
        rlimit limit{static_cast<rlim_t>(before.size() + 40), static_cast<rlim_t>(before.size() + 40)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        HistoryWriter writer(home.Path());
        const bool first = writer.Append(Record(Time(1), "refused"));
        // Test failures noted in the child would not reach the parent, so both findings, the
        // refused append and its reason, travel in the exit code.
        const bool said = writer.Problem().find("cannot write to history.jsonl") != std::string::npos;
        ::_exit(!first && said ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code to read, so this check comes before WEXITSTATUS.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFileBytes(home.File(kHistoryFile)), before);
    ASSERT_TRUE(AppendHistory(home.Path(), Record(Time(2), "fault")));
    ASSERT_EQ(LoadHistory(home.Path()).size(), 2u);
}

TEST(History, AFailedTrimIsTriedOnceAndLosesNoRecord) {
    TempDir home;
    // The temporary file's place is taken: the trim cannot write it.
    ASSERT_EQ(::mkdir(home.File(std::string(kHistoryFile) + ".tmp").c_str(), 0755), 0);
    // Eight records are well past a limit of 2, so Finish does attempt the trim, and the folder in
    // the way makes it fail.
    HistoryWriter writer(home.Path(), 2);
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(writer.Append(Record(Time(i), "accepted")));
    EXPECT_FALSE(writer.Finish());
    EXPECT_NE(writer.Problem().find("cannot trim history.jsonl"), std::string::npos) << writer.Problem();
    // The folder is still in the way, so a second attempt would fail again. True here means that
    // no attempt was made.
    EXPECT_TRUE(writer.Finish());  // once per run
    EXPECT_EQ(LoadHistory(home.Path()).size(), 8u);
}

TEST(History, RecentHistoryIsWhatTheWholeFileSaysForTheWindow) {
    TempDir home;
    // Out of order by a few seconds here and there, as parallel pings end.
    std::vector<HistoryRecord> all;
    // Every third record is 5 seconds late, which makes the gaps 25, 30 and 35 seconds. The texts
    // run from 0 to 1600 bytes, so line ends fall at shifting offsets.
    for (int i = 0; i < 400; ++i) {
        HistoryRecord r = Record(Time(i * 30 + (i % 3 == 0 ? 5 : 0)), i % 4 == 0 ? "accepted" : "refused",
                                 "http://blog" + std::to_string(i % 7) + ".example/");
        r.text = std::string(static_cast<size_t>(i % 5) * 400, 'x');  // lines across chunk borders
        all.push_back(r);
    }
    HistoryRecord waiting = Record(Time(100), "throttled");
    // The wait ends 600 seconds after the "now" used below, so this record counts in every window
    // although it is 11900 seconds old. It is inserted behind the record of Time(120), so it is
    // also out of time order.
    waiting.until = Time(400 * 30 + 600);
    all.insert(all.begin() + 5, waiting);
    {
        HistoryWriter writer(home.Path());
        for (const auto& r : all) ASSERT_TRUE(writer.Append(r));
    }
    const auto now = HistoryClock::from_time_t(1800000000 + 400 * 30);
    // For one minute the window opens at second 11940, exactly the time of record 398, so the
    // start is inclusive. That window holds records 398 and 399 and the waiting one; 400 minutes
    // take in the whole file.
    for (int minutes : {1, 15, 60, 400}) {
        SCOPED_TRACE(minutes);
        const auto since = now - std::chrono::minutes(minutes);
        std::vector<std::string> expected;
        // The expected list comes from a plain filter over the full load, in file order. Comparing
        // whole lines checks each field as well as the choice and order of records.
        for (const auto& r : LoadHistory(home.Path())) {
            const bool waits = !r.until.empty() && *ParseUtcTime(r.until) > now;
            if (*ParseUtcTime(r.time) >= since || waits) expected.push_back(HistoryLine(r));
        }
        std::vector<std::string> got;
        for (const auto& r : LoadRecentHistory(home.Path(), since, now)) got.push_back(HistoryLine(r));
        EXPECT_EQ(got, expected);
        // Without this check both lists could lose the waiting record in the same way and still be
        // equal.
        EXPECT_NE(std::find(got.begin(), got.end(), HistoryLine(waiting)), got.end());
    }
}

// A line that is no record (torn, or written by hand) with an old-looking
// time does not end the look back: the records before it still count.
TEST(History, ALineThatIsNoRecordDoesNotEndTheLookBack) {
    TempDir home;
    const HistoryRecord kept = Record(Time(0), "accepted");
    // Read from the end, the first time met is from 1999, far outside the 15 minutes. A reader
    // that stopped there would miss the good record, which is only 60 seconds old. The middle line
    // has a misplaced quote and an impossible day 51.
    WriteFileBytes(home.File(kHistoryFile),
                   HistoryLine(kept) + "\n" +
                       R"({"time":"1013-01-51T08:01:00Z","blog":h"ttp://blog.example/","outcome":"accepted"})"
                       "\n" +
                       R"({"time":"1999-01-01T00:00:00Z","blog":)"
                       "\n");
    const auto now = HistoryClock::from_time_t(1800000000 + 60);
    std::vector<std::string> got;
    for (const auto& r : LoadRecentHistory(home.Path(), now - std::chrono::minutes(15), now))
        got.push_back(HistoryLine(r));
    EXPECT_EQ(got, std::vector<std::string>{HistoryLine(kept)});
}

TEST(History, LastAcceptedMatchesTheBlogLooselyAndTheEngineExactly) {
    // The answer is Time(50), whose blog differs in case and in the closing slash. Times 90 and 95
    // were not accepted, 99 went to another engine, and 20 stands last but is older, so the latest
    // time decides and not the place in the list.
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
    // Only the case of the engine's path differs, and that is enough for no match.
    EXPECT_FALSE(LastAccepted(history, "http://blog.example/", "http://127.0.0.1:9/rpc2"));
    EXPECT_FALSE(LastAccepted(history, "http://other.example/", "http://127.0.0.1:9/RPC2"));
}

TEST(History, UtcTimesRoundTripAndBadOnesAreRefused) {
    const auto when = HistoryClock::from_time_t(1800000000);
    EXPECT_EQ(FormatUtcTime(when), "2027-01-15T08:00:00Z");
    EXPECT_EQ(ParseUtcTime("2027-01-15T08:00:00Z"), when);
    // The fraction is accepted but dropped: the result equals the whole second.
    EXPECT_EQ(ParseUtcTime("2027-01-15T08:00:00.250Z"), when);
    // The last two are well formed and refused for their year. A clock that counts nanoseconds in
    // 64 bits, as libstdc++'s system clock does, reaches only from about 1677 to 2262, and such
    // years would overflow it.
    for (const char* bad : {"", "2027-01-15 08:00:00Z", "2027-01-15T08:00:00", "2027-13-15T08:00:00Z",
                            "2027-01-15T08:00:00Zjunk", "0001-01-01T00:00:00Z", "9999-12-31T23:59:59Z"}) {
        EXPECT_FALSE(ParseUtcTime(bad)) << bad;
    }
}

TEST(BlogRules, SameBlogIgnoresAsciiCaseAndOneTrailingSlash) {
    EXPECT_TRUE(SameBlogUrl("http://Blog.Example/Path/", "HTTP://blog.example/path"));
    // One slash is taken off and one remains, so the two addresses still differ.
    EXPECT_FALSE(SameBlogUrl("http://blog.example//", "http://blog.example"));
    EXPECT_FALSE(SameBlogUrl("http://blog.example/a", "http://blog.example/b"));
    // The result is a position in the list. It is optional, so a match at position 0 can be told
    // from no match, which the next line expects.
    EXPECT_EQ(FindSameBlog({{"http://a.example", ""}, {"http://b.example/", ""}}, "http://B.example"), 1u);
    EXPECT_FALSE(FindSameBlog({{"http://a.example", ""}}, "http://c.example"));
    // With no duplicates the second half of the sentence is left out, and a single blog takes the
    // singular.
    EXPECT_EQ(ImportSummaryLine(12, 3), "Imported 12 blogs; 3 were already in the list.");
    EXPECT_EQ(ImportSummaryLine(1, 0), "Imported 1 blog.");
}

}  // namespace
