// The lines of pingsites.txt and the kind each names, and the rules for a new engine.
#include <gtest/gtest.h>

#include "PeerProcess.h"
#include "core/app/BlogList.h"
#include "core/app/EngineList.h"

using namespace pingtide;
using namespace pingtide::test;

// One line of pingsites.txt and the parts it must be split into: kindWord before the first space
// and url after it. An empty word stands both for a URL alone and for a line that begins with a
// space; the kind tells the two apart, XmlRpc for the first and Unknown for the second.
struct LineCase {
    const char* line;
    EngineKind kind;
    const char* url;
    const char* word;
};

TEST(EngineLine, ParseTable) {
    const LineCase cases[] = {
        {"http://rpc.example/RPC2", EngineKind::XmlRpc, "http://rpc.example/RPC2", ""},
        {"extended http://rpc.example/", EngineKind::Extended, "http://rpc.example/", "extended"},
        {"indexnow https://api.indexnow.example/indexnow", EngineKind::IndexNow,
         "https://api.indexnow.example/indexnow", "indexnow"},
        {"websub https://hub.example/", EngineKind::WebSub, "https://hub.example/", "websub"},
        // Only the names as written: letter case matters, and "xmlrpc" is written as the URL alone.
        {"Extended http://rpc.example/", EngineKind::Unknown, "http://rpc.example/", "Extended"},
        {"xmlrpc http://rpc.example/", EngineKind::Unknown, "http://rpc.example/", "xmlrpc"},
        {"foo https://x/", EngineKind::Unknown, "https://x/", "foo"},
        // A URL with a space is no URL alone: its first part is read as a kind.
        {"http://rpc.example/a b", EngineKind::Unknown, "b", "http://rpc.example/a"},
        {" http://rpc.example/", EngineKind::Unknown, "http://rpc.example/", ""},
        // One space between; whatever follows it is the URL part.
        {"websub  https://hub.example/", EngineKind::WebSub, " https://hub.example/", "websub"},
    };
    for (const LineCase& c : cases) {
        const EngineLine engine = ParseEngineLine(c.line);
        EXPECT_EQ(engine.kind, c.kind) << c.line;
        EXPECT_EQ(engine.url, c.url) << c.line;
        EXPECT_EQ(engine.kindWord, c.word) << c.line;
        // The line is kept whole whatever its kind, so an Unknown one loses nothing by being
        // parsed.
        EXPECT_EQ(engine.line, c.line);
    }
}

// Formats a line for each kind that can be written, then parses it again. Unknown is left out
// because its name is not read back, as the last checks show.
TEST(EngineLine, FormatIsReadBack) {
    for (EngineKind kind : {EngineKind::XmlRpc, EngineKind::Extended, EngineKind::IndexNow, EngineKind::WebSub}) {
        const std::string line = FormatEngineLine(kind, "https://e.example/x");
        const EngineLine engine = ParseEngineLine(line);
        EXPECT_EQ(engine.kind, kind) << line;
        EXPECT_EQ(engine.url, "https://e.example/x");
        // This holds for XmlRpc too: it has a name that KindFromName reads back, although a
        // formatted XmlRpc line carries no kind word.
        EXPECT_EQ(KindFromName(KindName(kind)), kind);
    }
    EXPECT_EQ(FormatEngineLine(EngineKind::XmlRpc, "http://a/"), "http://a/");
    EXPECT_EQ(FormatEngineLine(EngineKind::IndexNow, "http://a/"), "indexnow http://a/");
    // KindName gives "unknown" for Unknown, but KindFromName does not take it back, so Unknown
    // cannot be picked by its name. Letter case counts here as it does in a line.
    EXPECT_EQ(KindFromName("unknown"), std::nullopt);
    EXPECT_EQ(KindFromName("XMLRPC"), std::nullopt);
    EXPECT_STREQ(KindName(EngineKind::Unknown), "unknown");
}

TEST(EngineList, FileIsReadAndWrittenAsItIs) {
    TempDir home;
    const std::string bytes =
        "http://rpc.one.example/RPC2\r\nextended http://rpc.two.example/\r\nabc\r\n"
        "foo https://x/\r\nindexnow https://in.example/indexnow\r\n";
    WriteFileBytes(home.File(kPingSitesFile), bytes);
    const std::vector<EngineLine> engines = LoadEngines(home.Path());
    ASSERT_EQ(engines.size(), 4u);
    EXPECT_EQ(engines[0].kind, EngineKind::XmlRpc);
    EXPECT_EQ(engines[1].kind, EngineKind::Extended);
    EXPECT_EQ(engines[2].kind, EngineKind::Unknown);
    EXPECT_EQ(engines[3].kind, EngineKind::IndexNow);
    // EngineUrls strips the kind word and keeps the order, so an index into engines also fits its
    // result.
    EXPECT_EQ(EngineUrls(engines)[3], "https://in.example/indexnow");

    // Adding keeps every line as it was, the unknown one included.
    NewEngineCheck check;
    ASSERT_TRUE(AppendEngine(home.Path(), EngineKind::WebSub, "hub.example/", &check));
    EXPECT_EQ(check.line, "websub http://hub.example/");
    // The new line goes last and ends in CRLF like the others. "abc", which was not read as an
    // engine, is gone once the file is written.
    EXPECT_EQ(ReadFileBytes(home.File(kPingSitesFile)),
              "http://rpc.one.example/RPC2\r\nextended http://rpc.two.example/\r\n"
              "foo https://x/\r\nindexnow https://in.example/indexnow\r\nwebsub http://hub.example/\r\n");
}

// One attempt to add an engine. The status decides which text is compared: line for Ok, listedAs
// for Duplicate; the rest stay "" and are not looked at.
struct AddCase {
    EngineKind kind;
    const char* url;
    NewEngineCheck::Status status;
    const char* line;      // Ok: the line written
    const char* listedAs;  // Duplicate: the line named
};

TEST(EngineList, AddRulesApplyToTheUrlPart) {
    // One of the three is an Unknown line, since its URL blocks a duplicate as well. The list is
    // const, so an Ok row adds nothing to it and the order of the rows does not matter.
    const std::vector<EngineLine> engines = {ParseEngineLine("http://rpc.one.example/RPC2"),
                                             ParseEngineLine("indexnow https://in.example/indexnow"),
                                             ParseEngineLine("foo https://x.example/")};
    const AddCase cases[] = {
        {EngineKind::XmlRpc, "new.example/RPC2", NewEngineCheck::Status::Ok, "http://new.example/RPC2", ""},
        {EngineKind::Extended, "new.example/", NewEngineCheck::Status::Ok, "extended http://new.example/", ""},
        {EngineKind::IndexNow, "https://in.example/indexnow/v2", NewEngineCheck::Status::Ok,
         "indexnow https://in.example/indexnow/v2", ""},
        // A duplicate whatever the kind, on either side.
        {EngineKind::Extended, "http://RPC.ONE.example/rpc", NewEngineCheck::Status::Duplicate, "",
         "http://rpc.one.example/RPC2"},
        {EngineKind::XmlRpc, "https://in.example/", NewEngineCheck::Status::Duplicate, "",
         "indexnow https://in.example/indexnow"},
        {EngineKind::WebSub, "https://x.example/", NewEngineCheck::Status::Duplicate, "", "foo https://x.example/"},
        // The kind word is no part of the URL: "indexnow" does not begin an existing line's URL.
        {EngineKind::XmlRpc, "indexnow", NewEngineCheck::Status::Ok, "http://indexnow", ""},
        {EngineKind::WebSub, "ab", NewEngineCheck::Status::BadUrl, "", ""},
        {EngineKind::WebSub, "http://a b/", NewEngineCheck::Status::BadUrl, "", ""},
        {EngineKind::Unknown, "http://new.example/", NewEngineCheck::Status::BadUrl, "", ""},
    };
    for (const AddCase& c : cases) {
        const NewEngineCheck check = CheckNewEngine(engines, c.kind, c.url);
        EXPECT_EQ(check.status, c.status) << c.url;
        if (c.status == NewEngineCheck::Status::Ok) {
            EXPECT_EQ(check.line, c.line) << c.url;
        }
        if (c.status == NewEngineCheck::Status::Duplicate) {
            EXPECT_EQ(check.listedAs, c.listedAs) << c.url;
            EXPECT_NE(check.message.find("It is listed as " + std::string(c.listedAs)), std::string::npos);
        }
        if (c.status == NewEngineCheck::Status::BadUrl) {
            EXPECT_NE(check.message.find("Please enter a URL"), std::string::npos) << c.url;
        }
    }
}

TEST(EngineList, AppendRefusesADuplicateAndLeavesTheFile) {
    TempDir home;
    const std::string bytes = "websub https://hub.example/\r\n";
    WriteFileBytes(home.File(kPingSitesFile), bytes);
    NewEngineCheck check;
    // The host differs in letter case and the kind differs too; neither makes it a new engine.
    // check is filled in on failure as well, so the caller can tell why.
    EXPECT_FALSE(AppendEngine(home.Path(), EngineKind::XmlRpc, "https://HUB.example/", &check));
    EXPECT_EQ(check.status, NewEngineCheck::Status::Duplicate);
    EXPECT_EQ(ReadFileBytes(home.File(kPingSitesFile)), bytes);
}
