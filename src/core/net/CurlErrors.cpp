#include "core/net/CurlErrors.h"

#include <cerrno>

namespace pingtide {

namespace {

struct ReasonRow {
    CURLcode code;
    long osErrno;          // 0: whatever the system said
    const char* reason;    // null: libcurl's own text
    const char* download;  // null: as reason
};

// A row with an error number comes before the general row of its code.
constexpr ReasonRow kReasons[] = {
    {CURLE_COULDNT_RESOLVE_HOST, 0, "could not resolve host", "cannot resolve the host name"},
    {CURLE_COULDNT_RESOLVE_PROXY, 0, "could not resolve proxy", nullptr},
    {CURLE_COULDNT_CONNECT, ECONNREFUSED, "connection refused", "cannot connect to the server"},
    {CURLE_COULDNT_CONNECT, 0, "could not connect", "cannot connect to the server"},
    {CURLE_OPERATION_TIMEDOUT, 0, "timed out", "the server did not answer in time"},
    {CURLE_SEND_ERROR, ECONNRESET, "connection reset", nullptr},
    {CURLE_SEND_ERROR, 0, "could not send the request", nullptr},
    {CURLE_RECV_ERROR, ECONNRESET, "connection reset", nullptr},
    {CURLE_RECV_ERROR, 0, "could not read the reply", nullptr},
    {CURLE_PARTIAL_FILE, 0, "reply cut short", nullptr},
    {CURLE_GOT_NOTHING, 0, "empty reply from server", nullptr},
    {CURLE_WEIRD_SERVER_REPLY, 0, "the server's reply is not HTTP", nullptr},
    // Pings and page downloads check the scheme before libcurl sees the URL
    // and follow no redirect themselves, so there an unsupported protocol is
    // a reply without an HTTP status line (libcurl takes it for HTTP/0.9 and
    // refuses it). The cache download hands libcurl the address as it is.
    {CURLE_UNSUPPORTED_PROTOCOL, 0, "the server's reply is not HTTP",
     "only http and https addresses can be downloaded"},
    // libcurl gives up on a header line past its 100 KB limit as out of memory.
    {CURLE_OUT_OF_MEMORY, 0, "the server's reply headers are too large", nullptr},
    {CURLE_PEER_FAILED_VERIFICATION, 0, "server certificate not trusted", nullptr},
    {CURLE_SSL_CONNECT_ERROR, 0, "secure connection failed", nullptr},
    {CURLE_SSL_CACERT_BADFILE, 0, "cannot read the CA bundle", nullptr},
    {CURLE_URL_MALFORMAT, 0, "bad URL", "not a valid address"},
    {CURLE_TOO_MANY_REDIRECTS, 0, "too many redirects", nullptr},
    {CURLE_ABORTED_BY_CALLBACK, 0, "cancelled", nullptr},
    {CURLE_WRITE_ERROR, 0, nullptr, "cannot write the cache file"},
};

const ReasonRow* RowFor(CURLcode code, long osErrno) {
    for (const ReasonRow& row : kReasons) {
        if (row.code == code && (row.osErrno == 0 || row.osErrno == osErrno)) return &row;
    }
    return nullptr;
}

}  // namespace

std::string CurlFailureReason(CURLcode code, long osErrno) {
    const ReasonRow* row = RowFor(code, osErrno);
    return row && row->reason ? row->reason : curl_easy_strerror(code);
}

std::string CurlDownloadReason(CURLcode code) {
    const ReasonRow* row = RowFor(code, 0);
    if (row && row->download) return row->download;
    return CurlFailureReason(code);
}

}  // namespace pingtide
