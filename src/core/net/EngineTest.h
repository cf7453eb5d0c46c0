// The test ping that admits a blog search engine to the list, and the rules
// for the URL typed in.
#pragma once
#include <string>
#include <vector>

#include "core/ping/PingMessage.h"

namespace pingtide {

inline constexpr const char* kTestBlogTitle = "Test";
inline constexpr const char* kTestBlogUrl = "http://www.example.com/";
inline constexpr const char* kTestReplyFile = "test.html";

inline constexpr const char* kEnterEngineUrlMessage =
    "Please enter a URL to a blog search engine XML-RPC interface.\n"
    "For help on what an XML-RPC link is and locating them, please click the Help link.";
inline constexpr const char* kValidEngineMessage = "Congratulations! This is a valid blog search engine to ping!";
// Followed by the reply to show.
inline constexpr const char* kInvalidEngineMessage =
    "This does not appear to be valid XML-RPC server to ping. Please visit the search engine homepage to "
    "locate their XML-RPC link.\n\nThe server response was:\n\n";

struct EngineTestResult {
    bool valid = false;       // the engine answered like an XML-RPC server
    bool reached = false;     // some reply came (false: cannot resolve, refused, timed out, TLS failure)
    std::string host;         // the engine's host[:port], as the URL names it
    std::string reply;        // the reply as read back from test.html, lines joined, first 3000 characters
    ExchangeResult exchange;  // what the transport knew
    PingVerdict verdict;      // what the reply means for the test ping (refused, accepted, ...)
};

// Pings url once with the test blog; the reply is written to test.html in
// programDir (failures are logged in its msg_dump.txt). Valid when the reply
// answers the ping: accepted, refused or a fault (see ClassifyReply).
EngineTestResult TestEngine(const std::string& programDir, const std::string& url);

// What the user is told when the test fails: "Could not reach <host>:
// <reason>." when no reply came at all, otherwise kInvalidEngineMessage
// followed by the reply.
std::string EngineTestFailureText(const EngineTestResult& result);

// An IndexNow endpoint or a WebSub hub takes no XML-RPC: its test is that
// the address answers HTTP at all (a GET), whatever the status.
struct HttpEngineTestResult {
    long status = 0;   // 0: no status line came; error says why
    std::string host;  // host[:port] as the URL names it
    std::string error;
};
HttpEngineTestResult TestHttpEngine(const std::string& url);

// "Could not reach <host>: <reason>." for a test that got no reply.
std::string HttpEngineUnreachedText(const HttpEngineTestResult& result);

// host[:port] as an engine URL names it, read as the transport reads it;
// the URL itself when it names no host.
std::string EngineHostOf(const std::string& url);

// Refuses a URL shorter than 3 characters; puts "http://" in front of one
// that does not begin with "http" (case-sensitive). The Add Engine dialog's
// own check, not WithDefaultScheme: "HTTP://x" gets "http://" in front too.
bool ValidateEngineUrl(std::string& url);

// Index of the first engine that begins with url, letter case ignored, or -1.
int FindDuplicateEngine(const std::vector<std::string>& engines, const std::string& url);

}  // namespace pingtide
