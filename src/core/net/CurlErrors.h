// Why a libcurl transfer failed, in the user's words: one table for every
// ping and download.
#pragma once
#include <curl/curl.h>

#include <string>

namespace pingtide {

// A few words for a ping's result or a page's failure ("connection
// refused"). osErrno: the connection's system error number, 0 when unknown.
std::string CurlFailureReason(CURLcode code, long osErrno = 0);

// The same for the page cache download, whose reasons read as a message
// where they differ ("cannot connect to the server").
std::string CurlDownloadReason(CURLcode code);

}  // namespace pingtide
