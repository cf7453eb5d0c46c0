// The reply classification and the request body: whatever an engine sends,
// the verdict's text is one line of bounded length; whatever a title or URL
// holds, the request body is well-formed XML in valid UTF-8.
#include <pugixml.hpp>

#include <cstdint>

#include "FuzzSupport.h"
#include "core/ping/PingMessage.h"

using namespace pingtide;

namespace {

bool IsValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80                   ? 1
                   : (c >= 0xC2 && c <= 0xDF) ? 2
                   : (c >= 0xE0 && c <= 0xEF) ? 3
                   : (c >= 0xF0 && c <= 0xF4) ? 4
                                              : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

size_t Characters(const std::string& s) {
    size_t n = 0;
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    // The first byte picks the transport's side of the exchange.
    ExchangeResult exchange;
    const uint8_t pick = size > 0 ? data[0] : 0;
    exchange.completed = (pick & 1) != 0;
    static const long kStatuses[] = {0, 200, 201, 299, 301, 404, 429, 500, 100, 999};
    exchange.httpStatus = kStatuses[(pick >> 1) % 10];
    exchange.reason = input.substr(0, 64);
    exchange.reply = size > 0 ? input.substr(1) : input;
    const PingVerdict verdict = ClassifyReply(exchange);
    FUZZ_ASSERT(!fuzz::HasControl(verdict.text));
    FUZZ_ASSERT(Characters(verdict.text) <= kMaxEngineTextCharacters + 3);
    (void)ExtractReplyMessage(exchange.reply);

    const auto fields = fuzz::Fields(data, size);
    const std::string title = fields[0];
    const std::string url = fields.size() > 1 ? fields[1] : input;
    const std::string body = BuildPingRequest(title, url);
    FUZZ_ASSERT(IsValidUtf8(body));
    pugi::xml_document doc;
    FUZZ_ASSERT(doc.load_buffer(body.data(), body.size()));
    FUZZ_ASSERT(std::string(doc.document_element().name()) == "methodCall");
    return 0;
}
