/*
 * Turns numeric transfer status codes into short English texts and passes them to the status sink.
 * The callback asks StatusText for the wording and, unless the code is a silent one, hands it to
 * ShowStatus, which caps its length.
 */
#include "core/net/PingSession.h"

#include <cstring>

namespace pingtide {

namespace {

constexpr std::size_t kMaxStatusText = 511;

// The information of 10 and 11 is a zero-terminated string; a length, when
// given, bounds it.
std::string InfoString(const void* info, std::size_t infoLength) {
    if (info == nullptr) return {};
    const char* text = static_cast<const char*>(info);
    // With a length of 5, "ab\0cd" gives "ab", and a string without a zero stops after 5 bytes. A
    // length of 0 means unknown, so the zero must be there.
    std::size_t n = infoLength > 0 ? strnlen(text, infoLength) : std::strlen(text);
    return std::string(text, n);
}

}  // namespace

// False means there is nothing to show, and text is left as it was. info is read for the two name
// codes only.
bool CPingSession::StatusText(unsigned long status, const void* info, std::size_t infoLength, std::string& text) {
    switch (status) {
        case kStatusResolvingName: text = "Resolving name for " + InfoString(info, infoLength); return true;
        case kStatusNameResolved: text = "Resolved name for " + InfoString(info, infoLength); return true;
        case kStatusConnectingToServer: text = "Connecting to socket address "; return true;
        case kStatusConnectedToServer: text = "Connected to socket address"; return true;
        case kStatusSendingRequest: text = "Sending request..."; return true;
        case kStatusRequestSent: text = "Request sent"; return true;
        case kStatusReceivingResponse:
        case kStatusHandleClosing: return false;
        case kStatusResponseReceived: text = "Response received"; return true;
        case kStatusClosingConnection: text = "Closing the connection to the server"; return true;
        case kStatusConnectionClosed: text = "Connection to the server closed"; return true;
        // Returns true with an empty text, so the sink is still called, with "".
        case kStatusHandleCreated: text.clear(); return true;
        default: text = "Unknown status: " + std::to_string(status); return true;
    }
}

void CPingSession::OnStatusCallback(unsigned long /*context*/, unsigned long status, const void* info,
                                    std::size_t infoLength) {
    std::string text;
    if (StatusText(status, info, infoLength, text)) ShowStatus(text);
}

void CPingSession::ShowStatus(const std::string& text) {
    if (m_pStatusSink == nullptr) return;
    // A text of 511 bytes passes whole; one of 600 keeps its first 511.
    m_pStatusSink->ShowStatus(text.size() > kMaxStatusText ? text.substr(0, kMaxStatusText) : text);
}

}  // namespace pingtide
