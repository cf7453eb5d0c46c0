/*
 * Checks the text side of an XML-RPC weblog ping without a network: the request body that goes out
 * and the verdict read from what comes back. Replies are put together by nesting the helpers,
 * Member inside StructReply inside Ok, or are printed by a Python process through PythonReply, and
 * then go to ClassifyReply. The table tests compare outcome and text together, so a right outcome
 * with the wrong explanation still fails, and SCOPED_TRACE names the row that did. The tests share
 * no mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "core/ping/PingMessage.h"

using namespace pingtide;

namespace {

// Both values are empty, so these 190 bytes are what a request carries besides its title and URL.
// Lines end in CRLF throughout, also after the last tag, and the comparison is byte for byte, so
// changing a single line end in the builder fails the test.
const char* const kEmptyBody =
    "<?xml version=\"1.0\"?>\r\n"
    "<methodCall>\r\n"
    "<methodName>weblogUpdates.ping</methodName>\r\n"
    "<params>\r\n"
    "<param>\r\n"
    "<value></value>\r\n"
    "</param>\r\n"
    "<param>\r\n"
    "<value></value>\r\n"
    "</param>\r\n"
    "</params>\r\n"
    "</methodCall>\r\n";

// What Python's own XML-RPC library sends for a response or a fault.
std::string PythonReply(const std::string& expression) {
    // The expression sits inside a double-quoted shell argument. Python strings in it therefore
    // use single quotes, and a double quote must reach the shell with a backslash before it, as
    // the fault row does around foo. sys.stdout.write adds no newline to the reply, as print
    // would.
    const std::string command =
        std::string(PINGTIDE_PYTHON) + " -c \"import sys, xmlrpc.client as x; sys.stdout.write(" + expression + ")\"";
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    // A pipe that can't be opened gives an empty string, not a failure here. The caller's search
    // for methodResponse stops the test in that case, and also when Python starts but writes
    // nothing to standard output.
    if (!pipe) return out;
    char buf[4096];
    // fread may return a short block, so exactly n bytes are appended each time. The loop ends at
    // the first zero, which means end of output or a read error.
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    ::pclose(pipe);
    return out;
}

// The members go inside five open elements: methodResponse, params, param, value and struct. They
// are inserted as raw XML, so callers escape text themselves and can pass repeated or odd members
// on purpose. The nesting test counts on this depth.
std::string StructReply(const std::string& members) {
    return "<?xml version=\"1.0\"?>\n<methodResponse><params><param><value><struct>" + members +
           "</struct></value></param></params></methodResponse>";
}

// Neither argument is escaped. The value can be a typed element, such as a boolean, or bare text,
// which XML-RPC takes as a string; that is why an untyped 0 doesn't count as a flag further down.
std::string Member(const std::string& name, const std::string& value) {
    return "<member><name>" + name + "</name><value>" + value + "</value></member>";
}

// Marks the exchange as completed, which a reply needs to be judged at all. With completed false
// the verdict carries the reason instead, whatever the status and reply hold, as the timed-out row
// shows.
ExchangeResult Ok(const std::string& reply, long status = 200) {
    ExchangeResult r;
    r.completed = true;
    r.httpStatus = status;
    r.reply = reply;
    return r;
}

}  // namespace

TEST(BuildPingRequest, EmptyTitleAndUrlGiveTheFixedParts) {
    const std::string body = BuildPingRequest("", "");
    EXPECT_EQ(body, kEmptyBody);
    EXPECT_EQ(body.size(), 190u);
}

TEST(BuildPingRequest, TitleFirstUrlSecondOnTheirOwnLines) {
    const std::string body = BuildPingRequest("My Blog", "http://blog.example/");
    // The title adds 7 bytes and the URL 20 to the 190 fixed ones, 217 in all, so no extra blank
    // or newline can slip in around the values.
    EXPECT_EQ(body.size(), 190u + 7u + 20u);
    // Both params are plain values without names, so position alone tells the title from the URL.
    EXPECT_NE(body.find("<param>\r\n<value>My Blog</value>\r\n</param>\r\n<param>\r\n"
                        "<value>http://blog.example/</value>\r\n</param>\r\n</params>\r\n"),
              std::string::npos);
    EXPECT_EQ(body.substr(body.size() - 15), "</methodCall>\r\n");
}

TEST(BuildPingRequest, MarkupCharactersAreEscapedAndTheBodyParses) {
    // The ampersand must be escaped before the angle brackets, or all in one pass. Done after
    // them, it would turn the new &lt; into &amp;lt; and the search below would fail.
    const std::string title = "Tom & Jerry <3 >_<";
    const std::string url = "http://blog.example/?a=1&b=<2>";
    const std::string body = BuildPingRequest(title, url);
    EXPECT_NE(body.find("<value>Tom &amp; Jerry &lt;3 &gt;_&lt;</value>\r\n"), std::string::npos);
    EXPECT_NE(body.find("<value>http://blog.example/?a=1&amp;b=&lt;2&gt;</value>\r\n"), std::string::npos);
    // Other bytes, quotes included, go in unchanged.
    EXPECT_NE(BuildPingRequest("\"It's\" caf\xc3\xa9", "u").find("<value>\"It's\" caf\xc3\xa9</value>"),
              std::string::npos);

    pugi::xml_document doc;
    // ASSERT and not EXPECT, because the lookups below mean nothing on a body that didn't parse.
    ASSERT_TRUE(doc.load_string(body.c_str()));
    const pugi::xml_node call = doc.child("methodCall");
    EXPECT_STREQ(call.child_value("methodName"), "weblogUpdates.ping");
    const pugi::xml_node first = call.child("params").child("param");
    // Parsing undoes the escaping, so the original strings must come back unchanged. This also
    // covers damage to the XML outside the two lines searched for above.
    EXPECT_EQ(std::string(first.child_value("value")), title);
    EXPECT_EQ(std::string(first.next_sibling("param").child_value("value")), url);
}

// The function works on text, not on parsed XML. It finds the name element holding message, takes
// the next value tag after it, and returns everything from that tag up to, but without, the
// closing value tag. The opening tag stays in the result, and entities aren't decoded.
TEST(ExtractReplyMessage, FollowsTheSubstringRules) {
    struct Case {
        const char* name;
        std::string reply;
        std::string expected;
    };
    const std::string typed = "<member><name>message</name><value><string>Thanks!</string></value></member>";
    // The two ways of finding nothing differ. Without the name, or without a value tag after it,
    // the whole reply comes back, so a bare FAILED is still shown. With an opening value tag but
    // no closing one the result is empty.
    const std::vector<Case> cases = {
        {"plain message", "<name>message</name>\n<value>Thanks for the ping</value>", "<value>Thanks for the ping"},
        {"typed value keeps its element", typed, "<value><string>Thanks!</string>"},
        {"FAILED has no member", "FAILED", "FAILED"},
        {"capital M is another name", "<name>Message</name><value>x</value>", "<name>Message</name><value>x</value>"},
        {"no value after the name", "<value>a</value><name>message</name>", "<value>a</value><name>message</name>"},
        {"no closing value", "<name>message</name><value>never closed", ""},
        {"empty reply", "", ""},
        {"first of several", "<name>message</name><value>one</value><name>message</name><value>two</value>",
         "<value>one"},
        {"entities stay as they are", "<name>message</name><value> a &amp; b </value>", "<value> a &amp; b "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExtractReplyMessage(c.reply), c.expected);
    }
}

TEST(ClassifyReply, RepliesOfPythonsXmlRpcLibrary) {
    struct Case {
        const char* expression;
        PingOutcome outcome;
        std::string text;
    };
    // Python writes False and True as typed booleans and 0 and 1 as typed ints, so both forms of
    // the flag are covered as a real sender writes them. The library escapes the angle brackets
    // and ampersand on the way out, and the verdict must show them decoded. A fault gets its code
    // added after the text.
    const std::vector<Case> cases = {
        {"x.dumps(({'flerror': False, 'message': 'Thanks for the ping.'},), methodresponse=True)",
         PingOutcome::Accepted, "Thanks for the ping."},
        {"x.dumps(({'flerror': True, 'message': 'Ping rejected <spam> & more'},), methodresponse=True)",
         PingOutcome::Refused, "Ping rejected <spam> & more"},
        // No flerror: no word on the ping, whatever the message says.
        {"x.dumps(({'message': 'Pings are welcome'},), methodresponse=True)", PingOutcome::Unrecognised,
         "Pings are welcome"},
        {"x.dumps(({'flerror': 0, 'message': 'int zero'},), methodresponse=True)", PingOutcome::Accepted, "int zero"},
        {"x.dumps(({'flerror': 1, 'message': 'int flag'},), methodresponse=True)", PingOutcome::Refused, "int flag"},
        {"x.dumps(x.Fault(-32601, 'method \\\"foo\\\" is not supported'))", PingOutcome::Fault,
         "method \"foo\" is not supported (faultCode -32601)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        const std::string reply = PythonReply(c.expression);
        // Stops the test when Python gave no reply, so a missing interpreter isn't mistaken for an
        // unrecognised reply.
        ASSERT_NE(reply.find("methodResponse"), std::string::npos) << reply;
        const PingVerdict verdict = ClassifyReply(Ok(reply));
        EXPECT_EQ(verdict.outcome, c.outcome) << reply;
        EXPECT_EQ(verdict.text, c.text);
    }
}

TEST(ClassifyReply, TellsWhatEachReplyMeans) {
    struct Case {
        const char* name;
        ExchangeResult exchange;
        PingOutcome outcome;
        std::string text;
    };
    // Only the reason is set. completed keeps its default, which the row below expects to count as
    // a failed exchange.
    ExchangeResult refusedConnection;
    refusedConnection.reason = "could not connect to 127.0.0.1:9";
    // Starts as a completed exchange with status 200 and some body, then becomes a failure, to
    // show that neither of them outweighs completed being false.
    ExchangeResult timedOut = Ok("partial <methodResponse>");
    timedOut.completed = false;
    timedOut.reason = "timed out";

    // The line break becomes one space, so the opening tags take 13 characters. Another 187 of the
    // 300 x's make 200, where the text is cut and three dots are added.
    const std::string longPage = "<html>\n<body>" + std::string(300, 'x') + "</body></html>";
    // Status 429 has an outcome of its own, while 301, 404 and 500 give an HTTP error; the text
    // puts the status first and drops the dash when the body is empty. Status 0 doesn't stop the
    // XML from being read, so such a reply can still be accepted. A reply that isn't a response
    // with one struct is shown as it came, with runs of whitespace folded into one space. A
    // message member loses its outer blanks.
    const std::vector<Case> cases = {
        {"untyped values", Ok(StructReply(Member("flerror", "<boolean>0</boolean>") + Member("message", "Thanks"))),
         PingOutcome::Accepted, "Thanks"},
        {"bare message text",
         Ok(StructReply(Member("flerror", "<boolean>0</boolean>") + Member("message", "  Got it, thanks  "))),
         PingOutcome::Accepted, "Got it, thanks"},
        {"flerror i4 zero", Ok(StructReply(Member("flerror", "<i4>0</i4>") + Member("message", "ok"))),
         PingOutcome::Accepted, "ok"},
        {"entities and CDATA decoded",
         Ok(StructReply(Member("flerror", "<boolean>0</boolean>") +
                        Member("message", "<string>a &amp; b <![CDATA[<c>]]></string>"))),
         PingOutcome::Accepted, "a & b <c>"},
        {"no message member", Ok(StructReply(Member("flerror", "<boolean>0</boolean>"))), PingOutcome::Accepted, ""},
        {"members in any order",
         Ok(StructReply(Member("message", "<string>Blocked</string>") + Member("flerror", "<boolean>1</boolean>"))),
         PingOutcome::Refused, "Blocked"},
        {"fault with i4 code",
         Ok("<methodResponse><fault><value><struct>" + Member("faultString", "Bad call") +
            Member("faultCode", "<i4>7</i4>") + "</struct></value></fault></methodResponse>"),
         PingOutcome::Fault, "Bad call (faultCode 7)"},
        {"HTML page", Ok("<html><head><title>Welcome</title></head>\n\n<body>  Hello   there </body></html>"),
         PingOutcome::Unrecognised, "<html><head><title>Welcome</title></head> <body> Hello there </body></html>"},
        {"long HTML page is cut", Ok(longPage), PingOutcome::Unrecognised,
         "<html> <body>" + std::string(187, 'x') + "..."},
        {"not XML", Ok("OK thanks"), PingOutcome::Unrecognised, "OK thanks"},
        {"empty body", Ok(""), PingOutcome::Unrecognised, ""},
        {"XML but no methodResponse", Ok("<methodCall><params/></methodCall>"), PingOutcome::Unrecognised,
         "<methodCall><params/></methodCall>"},
        {"response without struct",
         Ok("<methodResponse><params><param><value>ok</value></param></params></methodResponse>"),
         PingOutcome::Unrecognised,
         "<methodResponse><params><param><value>ok</value></param></params></methodResponse>"},
        {"429", Ok("Slow down", 429), PingOutcome::Throttled, "status 429 - Slow down"},
        {"500", Ok("<h1>Internal\nServer Error</h1>", 500), PingOutcome::HttpError,
         "status 500 - <h1>Internal Server Error</h1>"},
        {"404 without body", Ok("", 404), PingOutcome::HttpError, "status 404"},
        {"301 is not success", Ok("<p>moved</p>", 301), PingOutcome::HttpError, "status 301 - <p>moved</p>"},
        {"no status line yet XML-RPC",
         Ok(StructReply(Member("flerror", "<boolean>0</boolean>") + Member("message", "hi")), 0), PingOutcome::Accepted,
         "hi"},
        {"transport failure", refusedConnection, PingOutcome::Failed, "could not connect to 127.0.0.1:9"},
        {"failure wins over a partial reply", timedOut, PingOutcome::Failed, "timed out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PingVerdict verdict = ClassifyReply(c.exchange);
        EXPECT_EQ(verdict.outcome, c.outcome);
        EXPECT_EQ(verdict.text, c.text);
    }
}

// The ping protocol always sends flerror, as a boolean: anything else is no
// acceptance, since an acceptance goes into the history and holds back retries.
TEST(ClassifyReply, AcceptsOnlyAFlagThatSaysSo) {
    // The message reads like a refusal even in the rows that expect an acceptance, so the outcome
    // can come from the flag alone.
    const std::string spam = Member("message", "Ping rejected: spam");
    struct Case {
        const char* name;
        std::string reply;
        PingOutcome outcome;
        std::string text;
    };
    // A boolean counts only as 0 or 1, with blanks around it ignored. An int or i4 is read as a
    // number, so -0 accepts and 7 refuses, while 0x is no number. Strings, untyped text and arrays
    // don't count even when they hold 0. Two flags, two params, a second top element or params
    // beside a fault leave the reply unrecognised although a zero flag is in it.
    const std::vector<Case> cases = {
        {"no flerror", StructReply(spam), PingOutcome::Unrecognised, "Ping rejected: spam"},
        {"boolean 0", StructReply(Member("flerror", "<boolean>0</boolean>") + spam), PingOutcome::Accepted,
         "Ping rejected: spam"},
        {"boolean 1 with spaces", StructReply(Member("flerror", "<boolean> 1 </boolean>") + spam), PingOutcome::Refused,
         "Ping rejected: spam"},
        {"int 0", StructReply(Member("flerror", "<int>0</int>") + spam), PingOutcome::Accepted, "Ping rejected: spam"},
        {"i4 -0", StructReply(Member("flerror", "<i4>-0</i4>") + spam), PingOutcome::Accepted, "Ping rejected: spam"},
        {"int 7", StructReply(Member("flerror", "<int>7</int>") + spam), PingOutcome::Refused, "Ping rejected: spam"},
        {"boolean 2", StructReply(Member("flerror", "<boolean>2</boolean>") + spam), PingOutcome::Unrecognised,
         "Ping rejected: spam"},
        {"boolean false spelt out", StructReply(Member("flerror", "<boolean>false</boolean>") + spam),
         PingOutcome::Unrecognised, "Ping rejected: spam"},
        {"int not a number", StructReply(Member("flerror", "<int>0x</int>") + spam), PingOutcome::Unrecognised,
         "Ping rejected: spam"},
        {"array holding 1",
         StructReply(Member("flerror", "<array><data><value><int>1</int></value></data></array>") + spam),
         PingOutcome::Unrecognised, "Ping rejected: spam"},
        {"array holding 0",
         StructReply(Member("flerror", "<array><data><value><boolean>0</boolean></value></data></array>") + spam),
         PingOutcome::Unrecognised, "Ping rejected: spam"},
        {"string 0", StructReply(Member("flerror", "<string>0</string>") + spam), PingOutcome::Unrecognised,
         "Ping rejected: spam"},
        {"untyped 0", StructReply(Member("flerror", "0") + spam), PingOutcome::Unrecognised, "Ping rejected: spam"},
        {"untyped TRUE", StructReply(Member("flerror", "TRUE") + spam), PingOutcome::Unrecognised,
         "Ping rejected: spam"},
        {"two flerror members",
         StructReply(Member("flerror", "<boolean>1</boolean>") + Member("flerror", "<boolean>0</boolean>") + spam),
         PingOutcome::Unrecognised, "Ping rejected: spam"},
        {"two params",
         "<methodResponse><params><param><value><struct>" + Member("flerror", "<boolean>0</boolean>") +
             "</struct></value></param><param><value>x</value></param></params></methodResponse>",
         PingOutcome::Unrecognised, ""},
        {"a second top element",
         "<methodResponse><params><param><value><struct>" + Member("flerror", "<boolean>0</boolean>") +
             "</struct></value></param></params></methodResponse><methodResponse/>",
         PingOutcome::Unrecognised, ""},
        {"params beside a fault",
         "<methodResponse><params><param><value><struct>" + Member("flerror", "<boolean>0</boolean>") +
             "</struct></value></param></params><fault/></methodResponse>",
         PingOutcome::Unrecognised, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PingVerdict verdict = ClassifyReply(Ok(c.reply));
        EXPECT_EQ(verdict.outcome, c.outcome);
        // A reply that is no single struct shows its start.
        if (c.text.empty()) {
            // rfind with position 0 can match only at the very start, so this is a prefix test. An
            // empty expected text in the table stands for this check, not for an empty verdict
            // text.
            EXPECT_EQ(verdict.text.rfind("<methodResponse><params>", 0), 0u) << verdict.text;
        } else {
            EXPECT_EQ(verdict.text, c.text);
        }
    }
}

// A reply nested deeper than any XML-RPC reply is refused as a whole, and
// reading it neither overflows the stack nor accepts the ping.
TEST(ClassifyReply, DeepNestingIsUnrecognised) {
    // Flag and message are valid and the nesting sits in a third member, so depth alone decides
    // between accepted and unrecognised.
    const std::string ok = Member("flerror", "<boolean>0</boolean>") + Member("message", "deep");
    // The struct's members at a depth that only nesting inside the message reaches.
    auto nested = [&](int levels, const std::string& inner = "x") {
        std::string open, close;
        for (int i = 0; i < levels; ++i) {
            open += "<array><data><value>";
            close += "</value></data></array>";  // every level is the same
        }
        return StructReply(ok + Member("extra", open + inner + close));
    };
    // 7 element levels down to a member's value, 3 more per array.
    EXPECT_EQ(ClassifyReply(Ok(nested(19))).outcome, PingOutcome::Accepted);                            // 64 levels
    // 7 + 19 x 3 = 64 levels still pass above. The string element around x adds one, and 65 is
    // over the limit, so the two lines fix the limit from both sides.
    EXPECT_EQ(ClassifyReply(Ok(nested(19, "<string>x</string>"))).outcome, PingOutcome::Unrecognised);  // 65
    // 7 + 100000 x 3 = 300007 levels. The text is then the start of the raw reply, XML declaration
    // first, and not the message from the struct.
    const PingVerdict huge = ClassifyReply(Ok(nested(100000)));
    EXPECT_EQ(huge.outcome, PingOutcome::Unrecognised);
    EXPECT_EQ(huge.text.rfind("<?xml", 0), 0u);
}

TEST(OutcomeWord, NamesEveryOutcome) {
    // The loop checks only the pairs listed, so a new outcome needs its own row here.
    const std::vector<std::pair<PingOutcome, std::string>> words = {
        {PingOutcome::Accepted, "accepted"},
        {PingOutcome::Refused, "refused"},
        {PingOutcome::Fault, "fault"},
        {PingOutcome::Throttled, "throttled"},
        {PingOutcome::HttpError, "HTTP error"},
        {PingOutcome::Failed, "failed"},
        {PingOutcome::Unrecognised, "unrecognised reply"},
    };
    for (const auto& [outcome, word] : words) EXPECT_EQ(OutcomeWord(outcome), word);
}
