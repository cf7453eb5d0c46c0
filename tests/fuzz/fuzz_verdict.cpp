// The verdict on an engine's reply: accepted only for a well-formed
// methodResponse whose one param is a struct with one flerror, boolean 0 or
// int 0, nested no deeper than 64 levels. The input either builds such a
// reply from its choices (flag type and text, flag count, nesting depth), so
// the outcome is known, or is taken as the reply itself, and then an
// acceptance is checked against the document.
#include <pugixml.hpp>

#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "core/ping/PingMessage.h"

using namespace pingtide;

namespace {

ExchangeResult Reply(const std::string& body) {
    ExchangeResult r;
    r.completed = true;
    r.httpStatus = 200;
    r.reply = body;
    return r;
}

// Blanks around a value do not count (ASCII white space, as the parser of
// the program takes it).
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string Trimmed(std::string t) {
    while (!t.empty() && IsBlank(t.front())) t.erase(0, 1);
    while (!t.empty() && IsBlank(t.back())) t.pop_back();
    return t;
}

bool IsZeroNumber(const std::string& text, bool& number) {
    const std::string t = Trimmed(text);
    size_t i = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    number = i < t.size();
    bool zero = true;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') number = false;
        zero = zero && t[i] == '0';
    }
    return zero;
}

// Only letters, digits, blanks and signs: a flag text that cannot break the markup.
std::string FlagText(const std::string& raw) {
    std::string out;
    for (const char c : raw.substr(0, 8)) {
        const char k = "0123456789+- \tx1"[static_cast<unsigned char>(c) % 16];
        out += k;
    }
    return out;
}

void CheckBuilt(const uint8_t* data, size_t size) {
    if (size < 4) return;
    static const char* const kTypes[] = {"boolean", "int", "i4", "string", "", "double", "array", "struct"};
    const std::string type = kTypes[data[1] % 8];
    const int flags = data[2] % 3;  // 0, 1 or 2 flerror members
    const int depth = data[3];      // extra levels beside the flag, 0..255
    const std::string text = FlagText(std::string(reinterpret_cast<const char*>(data + 4), size - 4));
    std::string value;
    if (type.empty()) value = text;
    else if (type == "array") value = "<array><data><value><int>" + text + "</int></value></data></array>";
    else if (type == "struct") value = "<struct></struct>";
    else value = "<" + type + ">" + text + "</" + type + ">";
    std::string members;
    for (int i = 0; i < flags; ++i) members += "<member><name>flerror</name><value>" + value + "</value></member>";
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<a>";
        close += "</a>";
    }
    members += "<member><name>message</name><value>" + open + "m" + close + "</value></member>";
    const std::string reply = "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>" + members +
                              "</struct></value></param></params></methodResponse>";
    // methodResponse params param value struct member value: 7 levels before the nesting.
    const bool tooDeep = 7 + depth > 64;
    bool number = false;
    const bool zero = IsZeroNumber(text, number);
    PingOutcome expected = PingOutcome::Unrecognised;
    if (flags == 1 && !tooDeep) {
        if (type == "boolean") {
            // A boolean is "0" or "1" and nothing else.
            std::string trimmed;
            for (const char c : text)
                if (c != ' ' && c != '\t') trimmed += c;
            if (trimmed == "0") expected = PingOutcome::Accepted;
            if (trimmed == "1") expected = PingOutcome::Refused;
        } else if ((type == "int" || type == "i4") && number) {
            expected = zero ? PingOutcome::Accepted : PingOutcome::Refused;
        }
    }
    const PingVerdict verdict = ClassifyReply(Reply(reply));
    FUZZ_ASSERT(verdict.outcome == expected);
}

// An acceptance of a reply taken as it came: the document must bear it out.
void CheckRaw(const std::string& reply) {
    const PingVerdict verdict = ClassifyReply(Reply(reply));
    FUZZ_ASSERT(!fuzz::HasControl(verdict.text));
    if (verdict.outcome != PingOutcome::Accepted && verdict.outcome != PingOutcome::Refused) return;
    pugi::xml_document doc;
    FUZZ_ASSERT(doc.load_buffer(reply.data(), reply.size()));
    struct Depth : pugi::xml_tree_walker {
        int most = 0;
        bool for_each(pugi::xml_node& node) override {
            if (node.type() == pugi::node_element && depth() + 1 > most) most = depth() + 1;
            return true;
        }
    } walker;
    doc.traverse(walker);
    FUZZ_ASSERT(walker.most <= 64);
    FUZZ_ASSERT(std::string(doc.document_element().name()) == "methodResponse");
    const pugi::xml_node result = doc.document_element().child("params").child("param").child("value").child("struct");
    FUZZ_ASSERT(result);
    int count = 0;
    pugi::xml_node flag;
    for (pugi::xml_node member : result.children("member")) {
        if (Trimmed(member.child("name").text().get()) == "flerror") {
            ++count;
            flag = member.child("value").find_child(
                [](const pugi::xml_node& n) { return n.type() == pugi::node_element; });
        }
    }
    FUZZ_ASSERT(count == 1 && flag);
    const std::string type = flag.name();
    FUZZ_ASSERT(type == "boolean" || type == "int" || type == "i4");
    bool number = false;
    const bool zero = IsZeroNumber(flag.text().get(), number);
    FUZZ_ASSERT(number);
    FUZZ_ASSERT(zero == (verdict.outcome == PingOutcome::Accepted));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0 && data[0] % 2 == 0) CheckBuilt(data, size);
    else CheckRaw(size > 0 ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1) : std::string());
    return 0;
}
