#include "core/net/EngineTest.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>

#include "core/net/FileHandle.h"
#include "core/net/PageDownload.h"
#include "core/net/PingTransfers.h"
#include "core/net/Url.h"
#include "core/app/ListText.h"

namespace pingtide {

namespace {

constexpr std::size_t kMaxShownReply = 3000;

std::string ReadJoinedLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string joined, line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        joined += line;
    }
    return joined;
}

// The reply file holds the reply as the original's text mode wrote it (every
// LF a CR LF) and one line end more. No file when it cannot be created.
void WriteReplyFile(const std::string& path, const std::string& reply) {
    FileHandle f(std::fopen(path.c_str(), "wb"));
    if (!f) return;
    std::string out;
    out.reserve(reply.size() + reply.size() / 16 + 2);
    for (char c : reply) {
        if (c == '\n') out += '\r';
        out += c;
    }
    out += "\r\n";
    std::fwrite(out.data(), 1, out.size(), f.get());
}

}  // namespace

std::string EngineHostOf(const std::string& url) {
    const std::optional<ParsedUrl> parsed = ParseUrl(WithDefaultScheme(url));
    if (!parsed || parsed->host.empty()) return url;
    return parsed->port.empty() ? parsed->host : parsed->host + ":" + parsed->port;
}

HttpEngineTestResult TestHttpEngine(const std::string& url) {
    const PageResult page = DownloadPage(PageRequest(url));
    return {page.status, EngineHostOf(url), page.error};
}

std::string HttpEngineUnreachedText(const HttpEngineTestResult& result) {
    return "Could not reach " + result.host + ": " + (result.error.empty() ? std::string("no reply") : result.error) +
           ".";
}

std::string EngineTestFailureText(const EngineTestResult& result) {
    if (!result.reached) {
        const std::string reason = result.exchange.reason.empty() ? "no reply" : result.exchange.reason;
        return "Could not reach " + result.host + ": " + reason + ".";
    }
    return kInvalidEngineMessage + result.reply;
}

EngineTestResult TestEngine(const std::string& programDir, const std::string& url) {
    EngineTestResult result;
    std::string file = programDir.empty() ? std::string(kTestReplyFile) : programDir + "/" + kTestReplyFile;
    // The run's transport, as a run would send the ping.
    CPingTransfers transport(programDir);
    result.exchange = transport.Ping({url, BuildPingRequest(kTestBlogTitle, kTestBlogUrl)}).exchange;
    WriteReplyFile(file, result.exchange.reply);
    result.host = EngineHostOf(url);
    // A status line, or any byte of a reply, shows that the server was there.
    result.reached = result.exchange.completed || result.exchange.httpStatus != 0 || !result.exchange.reply.empty();
    result.reply = ReadJoinedLines(file).substr(0, kMaxShownReply);
    // Any page with an XML declaration would do for a word search; only an
    // answer to the ping shows that pings will be understood.
    // The transport may have put a heading in front of an engine's answer.
    const std::string& reply = result.exchange.reply;
    std::size_t start = std::min(reply.find("<?xml"), reply.find("<methodResponse"));
    // An XML-RPC server may still refuse the test ping: what it said is told
    // too. A reply that is XML-RPC but says nothing about the ping (a struct
    // without flerror) is no engine.
    ExchangeResult answer = result.exchange;
    if (start != std::string::npos) answer.reply = reply.substr(start);
    result.verdict = ClassifyReply(answer);
    const PingOutcome outcome = result.verdict.outcome;
    result.valid =
        result.exchange.completed && start != std::string::npos &&
        (outcome == PingOutcome::Accepted || outcome == PingOutcome::Refused || outcome == PingOutcome::Fault);
    return result;
}

bool ValidateEngineUrl(std::string& url) {
    if (url.size() < 3 || !IsOneLineUrl(url)) return false;
    if (url.compare(0, 4, "http") == 0) return true;
    url = "http://" + url;
    return true;
}

int FindDuplicateEngine(const std::vector<std::string>& engines, const std::string& url) {
    for (std::size_t i = 0; i < engines.size(); ++i) {
        const std::string& entry = engines[i];
        if (entry.size() < url.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < url.size() && same; ++k) {
            same =
                std::tolower(static_cast<unsigned char>(entry[k])) == std::tolower(static_cast<unsigned char>(url[k]));
        }
        if (same) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace pingtide
