// Status texts of a ping exchange, by the codes of the stages of a request.
#pragma once
#include <cstddef>
#include <string>

#include "core/net/StatusSink.h"

namespace pingtide {

enum StatusCode : unsigned long {
    kStatusResolvingName = 10,
    kStatusNameResolved = 11,
    kStatusConnectingToServer = 20,
    kStatusConnectedToServer = 21,
    kStatusSendingRequest = 30,
    kStatusRequestSent = 31,
    kStatusReceivingResponse = 40,
    kStatusResponseReceived = 41,
    kStatusClosingConnection = 50,
    kStatusConnectionClosed = 51,
    kStatusHandleCreated = 60,
    kStatusHandleClosing = 70,
};

class CPingSession {
public:
    IStatusSink* m_pStatusSink = nullptr;

    // Maps a status code (and its information bytes) to its text and shows it.
    void OnStatusCallback(unsigned long context, unsigned long status, const void* info, std::size_t infoLength);
    // Shows a text (cut at 511 characters); nothing without a sink.
    void ShowStatus(const std::string& text);

    // The text for a code; false when the code shows nothing (40, 70).
    static bool StatusText(unsigned long status, const void* info, std::size_t infoLength, std::string& text);
};

}  // namespace pingtide
