#include "PingMessage.h"

#include <pugixml.hpp>

#include <cctype>
#include <cstdlib>
#include <string>
#include "app/Text.h"

namespace pingtide {

namespace {

// Title and URL go into element content: escaping keeps the body well-formed.
std::string XmlText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// The start of a reply that means nothing to us, white space made single
// spaces so it reads on one line.
std::string Excerpt(const std::string& text) {
    constexpr size_t kMax = 200;
    std::string out;
    bool pendingSpace = false;
    for (const char c : text) {
        if (c == '\0') break;
        if (IsAsciiSpace(c)) {
            pendingSpace = !out.empty();
            continue;
        }
        if (out.size() >= kMax) return out + "...";
        if (pendingSpace) {
            out += ' ';
            pendingSpace = false;
            if (out.size() >= kMax) return out + "...";
        }
        out += c;
    }
    return out;
}

// The text of an XML-RPC <value>: typed (<string>, <int>, ...) or bare.
std::string ValueText(const pugi::xml_node& value) {
    pugi::xml_node holder = value;
    if (pugi::xml_node typed = value.find_child([](const pugi::xml_node& n) {
            return n.type() == pugi::node_element;
        })) {
        holder = typed;
    }
    std::string text;
    for (pugi::xml_node part = holder.first_child(); part; part = part.next_sibling()) {
        if (part.type() == pugi::node_pcdata || part.type() == pugi::node_cdata) text += part.value();
    }
    return text;
}

pugi::xml_node Member(const pugi::xml_node& structNode, const char* name) {
    for (pugi::xml_node member : structNode.children("member")) {
        if (TrimSpace(member.child("name").text().get()) == name) return member.child("value");
    }
    return {};
}

bool IsTrue(const pugi::xml_node& value) {
    const std::string text = AsciiLower(TrimSpace(ValueText(value)));
    if (text == "true") return true;
    if (text.empty() || text == "false") return false;
    // boolean 1/0 and int flags: any non-zero number is an error flag.
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    return end && *end == '\0' && n != 0;
}

}  // namespace

std::string BuildPingRequest(const std::string& title, const std::string& url) {
    std::string body;
    body.reserve(190 + title.size() + url.size());
    body += "<?xml version=\"1.0\"?>\r\n";
    body += "<methodCall>\r\n";
    body += "<methodName>weblogUpdates.ping</methodName>\r\n";
    body += "<params>\r\n";
    body += "<param>\r\n";
    body += "<value>";
    body += XmlText(title);
    body += "</value>\r\n";
    body += "</param>\r\n";
    body += "<param>\r\n";
    body += "<value>";
    body += XmlText(url);
    body += "</value>\r\n";
    body += "</param>\r\n";
    body += "</params>\r\n";
    body += "</methodCall>\r\n";
    return body;
}

std::string ExtractReplyMessage(const std::string& reply) {
    const size_t name = reply.find("<name>message</name>");
    if (name == std::string::npos) return reply;
    const size_t open = reply.find("<value>", name);
    if (open == std::string::npos) return reply;
    const size_t close = reply.find("</value>", open);
    if (close == std::string::npos) return {};
    return reply.substr(open, close - open);
}

const char* OutcomeWord(PingOutcome outcome) {
    switch (outcome) {
        case PingOutcome::Accepted: return "accepted";
        case PingOutcome::Refused: return "refused";
        case PingOutcome::Fault: return "fault";
        case PingOutcome::Throttled: return "throttled";
        case PingOutcome::HttpError: return "HTTP error";
        case PingOutcome::Failed: return "failed";
        case PingOutcome::Unrecognised: return "unrecognised reply";
        case PingOutcome::Skipped: return "skipped";
    }
    return "unrecognised reply";
}

PingVerdict ClassifyReply(const ExchangeResult& exchange) {
    PingVerdict verdict;
    if (!exchange.completed) {
        verdict.outcome = PingOutcome::Failed;
        verdict.text = exchange.reason.empty() ? std::string("no reply") : exchange.reason;
        return verdict;
    }
    const long status = exchange.httpStatus;
    if (status == 429 || (status != 0 && (status < 200 || status > 299))) {
        verdict.outcome = status == 429 ? PingOutcome::Throttled : PingOutcome::HttpError;
        verdict.text = "status " + std::to_string(status);
        const std::string excerpt = Excerpt(exchange.reply);
        if (!excerpt.empty()) verdict.text += " - " + excerpt;
        return verdict;
    }

    verdict.outcome = PingOutcome::Unrecognised;
    verdict.text = Excerpt(exchange.reply);

    pugi::xml_document doc;
    if (!doc.load_buffer(exchange.reply.data(), exchange.reply.size())) return verdict;
    const pugi::xml_node response = doc.document_element();
    if (std::string(response.name()) != "methodResponse") return verdict;

    if (const pugi::xml_node fault = response.child("fault").child("value").child("struct")) {
        const pugi::xml_node faultString = Member(fault, "faultString");
        const pugi::xml_node faultCode = Member(fault, "faultCode");
        if (!faultString && !faultCode) return verdict;
        verdict.outcome = PingOutcome::Fault;
        verdict.text = TrimSpace(ValueText(faultString));
        if (faultCode) {
            if (!verdict.text.empty()) verdict.text += ' ';
            verdict.text += "(faultCode " + TrimSpace(ValueText(faultCode)) + ")";
        }
        return verdict;
    }

    const pugi::xml_node result = response.child("params").child("param").child("value").child("struct");
    if (!result) return verdict;
    const pugi::xml_node flerror = Member(result, "flerror");
    verdict.outcome = flerror && IsTrue(flerror) ? PingOutcome::Refused : PingOutcome::Accepted;
    verdict.text = TrimSpace(ValueText(Member(result, "message")));
    return verdict;
}

}  // namespace pingtide
