// The weblogUpdates.ping request body and what an engine's reply means.
#pragma once
#include <cstddef>
#include <string>

namespace pingtide {

// The XML-RPC body: title first, URL second; '&', '<', '>' escaped. The body
// is well-formed XML in UTF-8 whatever the texts hold: bytes that are no
// UTF-8 are read as Windows-1252, characters XML 1.0 does not allow are left out.
std::string BuildPingRequest(const std::string& title, const std::string& url);

// The weblogUpdates.extendedPing body: the blog's title, its URL, the page to
// check and its feed URL, each text as in BuildPingRequest.
std::string BuildExtendedPingRequest(const std::string& title, const std::string& url, const std::string& checkUrl,
                                     const std::string& feedUrl);

// The text of the "message" member, starting with its "<value>" tag, or the
// whole reply when it has none.
std::string ExtractReplyMessage(const std::string& reply);

// Skipped: the ping was not sent (the reason is the verdict's text).
enum class PingOutcome { Accepted, Refused, Fault, Throttled, HttpError, Failed, Unrecognised, Skipped };

// Short word for an outcome: "accepted", "refused", "fault", "throttled",
// "HTTP error", "failed", "unrecognised reply", "skipped".
const char* OutcomeWord(PingOutcome outcome);

// What the transport knew about one exchange.
struct ExchangeResult {
    bool completed = false;  // false: transport failure (reason says why)
    long httpStatus = 0;     // 0 when no status line arrived
    std::string reason;      // transport failure reason, plain words
    std::string reply;       // reply text (up to the first zero byte)
    std::string retryAfter;  // the reply's Retry-After header, "" when it had none
};

// The longest engine text a verdict keeps, in characters ("..." marks a cut).
inline constexpr std::size_t kMaxEngineTextCharacters = 2000;

struct PingVerdict {
    PingOutcome outcome = PingOutcome::Failed;
    std::string text;  // engine's message, faultString (faultCode N), reason, or an excerpt; one line
};

// Accepted only for a well-formed methodResponse whose one param is a struct
// with flerror false (boolean 0 or int 0); refused for flerror true (boolean
// 1 or a non-zero int). A struct without flerror, an flerror of any other
// type, or a reply nested deeper than 64 levels is an unrecognised reply
// (with the struct's message when it has one).
PingVerdict ClassifyReply(const ExchangeResult& exchange);

}  // namespace pingtide
