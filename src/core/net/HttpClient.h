// Pingtide's web client: ping submission, page lines and file downloads.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "StatusSink.h"
#include "ping/PingMessage.h"

namespace pingtide {

class CHttpClient {
public:
    // logDir: where msg_dump.txt is written (the program directory).
    explicit CHttpClient(std::string logDir = "");
    ~CHttpClient();

    int m_nTimeout = 10000;  // ping connect time-out, ms

    // Posts one ping body to an engine, writes the reply text (CR LF) to
    // outputFile, logs a failed exchange in msg_dump.txt. Returns the reply
    // text (at most 4999 characters) or "FAILED".
    std::string SubmitPing(const std::string& engineUrl, const std::string& outputFile,
                           const std::string& body, IStatusSink* statusWnd);

    // What the last SubmitPing knew: completed, HTTP status, reason, reply text.
    const ExchangeResult& LastExchange() const { return m_lastExchange; }

private:
    std::string m_sLogDir;
    ExchangeResult m_lastExchange;
};

// The CA bundle for https (PINGTIDE_CA_BUNDLE overrides the system's).
// Applied to every libcurl handle the program makes.
void ApplyTlsSettings(void* curlHandle);

}  // namespace pingtide
