#include "core/ping/PingMessage.h"

#include <pugixml.hpp>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/app/Charset.h"
#include "core/app/Text.h"

namespace pingtide {

namespace {

// The characters XML 1.0 allows in a document.
bool IsXmlChar(char32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Title and URL go into element content: the body must stay well-formed XML
// in UTF-8 whatever they hold. A byte that is no UTF-8 is read as
// Windows-1252 (what an older list line holds), characters XML does not
// allow are left out, and the markup characters are escaped.
std::string XmlText(const std::string& text) {
    std::string chars;
    chars.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        Utf8Char c = Utf8CharAt(text, i);
        if (c.length == 0) c = {Windows1252Char(static_cast<unsigned char>(text[i])), 1};
        i += c.length;
        if (IsXmlChar(c.codePoint)) PutUtf8(chars, c.codePoint);
    }
    return EscapeMarkup(chars, Quotes::Keep);
}

// The engine's text as it is shown: on one line, and no longer than a
// person reads (an engine may send a megabyte).
std::string ShownText(const std::string& text) {
    std::string out;
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80) {
            if (characters == kMaxEngineTextCharacters) return out + "...";
            ++characters;
        }
        out += (c < 0x20 || c == 0x7F) ? ' ' : text[i];
    }
    return out;
}

// The start of a reply that means nothing to us, white space made single
// spaces so it reads on one line.
std::string Excerpt(const std::string& text) { return CollapseSpaces(text, 200); }

// The text of an XML-RPC <value>: typed (<string>, <int>, ...) or bare.
std::string ValueText(const pugi::xml_node& value) {
    pugi::xml_node holder = value;
    if (pugi::xml_node typed =
            value.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; })) {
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

// The element children of a node (white space and comments between them do
// not count).
std::vector<pugi::xml_node> Elements(const pugi::xml_node& node) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) out.push_back(child);
    return out;
}

// The one element child of node with that name, or none when node holds
// anything else or more than one.
pugi::xml_node OnlyChild(const pugi::xml_node& node, const char* name) {
    const std::vector<pugi::xml_node> children = Elements(node);
    if (children.size() != 1 || std::string(children[0].name()) != name) return {};
    return children[0];
}

// No XML-RPC reply nests deeper than this; a deeper one is no reply we read.
constexpr int kMaxReplyDepth = 64;

bool NestsTooDeep(pugi::xml_document& doc) {
    struct Walker : pugi::xml_tree_walker {
        bool deep = false;
        bool for_each(pugi::xml_node& node) override {
            // depth() counts from 0 at the document's top element.
            if (node.type() == pugi::node_element && depth() >= kMaxReplyDepth) deep = true;
            return !deep;
        }
    } walker;
    doc.traverse(walker);
    return walker.deep;
}

// What flerror says: false, true, or nothing we can read. The ping protocol
// sends a boolean; an int is read the same way; any other type (a string, a
// bare value, an array) is no answer.
enum class Flag { False, True, Unreadable };

Flag ReadFlag(const pugi::xml_node& value) {
    const std::vector<pugi::xml_node> typed = Elements(value);
    if (typed.size() != 1) return Flag::Unreadable;
    const std::string type = typed[0].name();
    if (!Elements(typed[0]).empty()) return Flag::Unreadable;
    const std::string text = TrimSpace(typed[0].text().get());
    if (type == "boolean") {
        if (text == "0") return Flag::False;
        if (text == "1") return Flag::True;
        return Flag::Unreadable;
    }
    if (type != "int" && type != "i4") return Flag::Unreadable;
    size_t i = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
    if (i == text.size()) return Flag::Unreadable;
    bool zero = true;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return Flag::Unreadable;
        zero = zero && text[i] == '0';
    }
    return zero ? Flag::False : Flag::True;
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

std::string BuildExtendedPingRequest(const std::string& title, const std::string& url, const std::string& checkUrl,
                                     const std::string& feedUrl) {
    std::string body;
    body += "<?xml version=\"1.0\"?>\r\n";
    body += "<methodCall>\r\n";
    body += "<methodName>weblogUpdates.extendedPing</methodName>\r\n";
    body += "<params>\r\n";
    for (const std::string* text : {&title, &url, &checkUrl, &feedUrl}) {
        body += "<param>\r\n";
        body += "<value>";
        body += XmlText(*text);
        body += "</value>\r\n";
        body += "</param>\r\n";
    }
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

namespace {

PingVerdict ClassifyReplyText(const ExchangeResult& exchange) {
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
    if (NestsTooDeep(doc)) return verdict;
    const std::vector<pugi::xml_node> top = Elements(doc);
    if (top.size() != 1 || std::string(top[0].name()) != "methodResponse") return verdict;
    const pugi::xml_node response = top[0];

    if (const pugi::xml_node fault = OnlyChild(OnlyChild(OnlyChild(response, "fault"), "value"), "struct")) {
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

    // One param, and it is a struct.
    const pugi::xml_node result =
        OnlyChild(OnlyChild(OnlyChild(OnlyChild(response, "params"), "param"), "value"), "struct");
    if (!result) return verdict;
    const pugi::xml_node message = Member(result, "message");
    if (message) verdict.text = TrimSpace(ValueText(message));
    // The ping protocol always sends flerror: a struct without one, or with
    // two, or of a type we cannot read, says nothing about the ping.
    pugi::xml_node flerror;
    for (pugi::xml_node member : result.children("member")) {
        if (TrimSpace(member.child("name").text().get()) != "flerror") continue;
        if (flerror) return verdict;
        flerror = member.child("value");
        if (!flerror) return verdict;
    }
    if (!flerror) return verdict;
    const Flag flag = ReadFlag(flerror);
    if (flag == Flag::Unreadable) return verdict;
    verdict.outcome = flag == Flag::True ? PingOutcome::Refused : PingOutcome::Accepted;
    verdict.text = TrimSpace(ValueText(message));
    return verdict;
}

}  // namespace

PingVerdict ClassifyReply(const ExchangeResult& exchange) {
    PingVerdict verdict = ClassifyReplyText(exchange);
    verdict.text = ShownText(verdict.text);
    return verdict;
}

}  // namespace pingtide
