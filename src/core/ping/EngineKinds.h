// What each kind of engine is sent besides weblogUpdates.ping, and what its
// answer means: a hub publish (websub) and a JSON submission (indexnow).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "core/ping/PingMessage.h"

namespace pingtide {

inline constexpr const char* kWebSubContentType = "application/x-www-form-urlencoded";
inline constexpr const char* kIndexNowContentType = "application/json; charset=utf-8";
// The most URLs one IndexNow request holds; more go in further requests.
inline constexpr std::size_t kIndexNowMaxUrls = 10000;

// text percent-encoded as application/x-www-form-urlencoded: letters, digits
// and "*-._" stay, a space is '+', every other byte %XX.
std::string FormEncode(const std::string& text);

// "hub.mode=publish&hub.url=FEED", FEED form-encoded.
std::string WebSubBody(const std::string& feedUrl);

// Any 2xx accepted, 429 throttled, any other status an HTTP error with the
// first line of the body as its text; no answer at all failed.
PingVerdict ReadWebSubAnswer(const ExchangeResult& exchange);

// {"host": HOST, "key": KEY, "keyLocation": LOC, "urlList": [...]}, without
// keyLocation when it is empty.
std::string IndexNowBody(const std::string& host, const std::string& key, const std::string& keyLocation,
                         const std::vector<std::string>& urls);

// The keyLocation a submission names: "" when location is empty or exactly
// https://HOST/KEY.txt (where an engine looks without being told).
std::string SubmittedKeyLocation(const std::string& host, const std::string& key, const std::string& location);

// Where the key file is fetched before a submission: the key's location,
// else SCHEME://HOST[:PORT]/KEY.txt of the blog's URL. "" when the blog's URL
// names no host.
std::string KeyFileUrl(const std::string& blogUrl, const std::string& key, const std::string& location);

// The host name alone of a blog's URL (no port, no user); "" when it has none.
std::string IndexNowHost(const std::string& blogUrl);

// What is wrong with the key file, "" when it answered 200 with the key as its
// body (surrounding white space ignored).
std::string KeyFileProblem(long status, const std::string& body, const std::string& key, const std::string& error);

// 200 and 202 accepted; 400, 403 and 422 refused, each with what it means;
// 429 throttled; any other status an HTTP error; no answer at all failed.
PingVerdict ReadIndexNowAnswer(const ExchangeResult& exchange);

}  // namespace pingtide
