/*
 * Builds the request bodies for WebSub hubs and IndexNow engines and turns finished exchanges into
 * verdicts. Nothing here sends or keeps state: builders return strings, and both answer readers
 * check that the exchange completed before they look at its status. For IndexNow, KeyFileUrl gives
 * the address to fetch, and KeyFileProblem judges the status and body that come back.
 */
#include "core/ping/EngineKinds.h"

#include <nlohmann/json.hpp>

#include "core/app/Text.h"
#include "core/net/Url.h"

namespace pingtide {

namespace {

// The first line of a body, white space made single spaces.
std::string FirstLine(const std::string& body) { return CollapseSpaces(body.substr(0, body.find('\n')), 200); }

PingVerdict NoAnswer(const ExchangeResult& exchange) {
    return {PingOutcome::Failed, exchange.reason.empty() ? std::string("no reply") : exchange.reason};
}

// With a meaning the result reads "status 429 - slow down"; without one it stops at "status 202",
// with no dangling dash.
std::string StatusText(long status, const std::string& meaning) {
    return "status " + std::to_string(status) + (meaning.empty() ? "" : " - " + meaning);
}

}  // namespace

std::string FormEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // Where char is signed, a byte from 0x80 up is negative and would index hex out of range
        // below. As unsigned, 0xC3 gives hex[12] and hex[3], so "%C3".
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out += ch;
        } else if (c == ' ') {
            // A literal '+' falls to the last branch and becomes "%2B", so the two stay distinct.
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

// Encoding turns '&' and '=' inside the feed's URL into "%26" and "%3D", so its query cannot start
// another form field.
std::string WebSubBody(const std::string& feedUrl) { return "hub.mode=publish&hub.url=" + FormEncode(feedUrl); }

PingVerdict ReadWebSubAnswer(const ExchangeResult& exchange) {
    if (!exchange.completed) return NoAnswer(exchange);
    const long status = exchange.httpStatus;
    if (status >= 200 && status <= 299) return {PingOutcome::Accepted, StatusText(status, FirstLine(exchange.reply))};
    if (status == 429) return {PingOutcome::Throttled, StatusText(status, FirstLine(exchange.reply))};
    return {PingOutcome::HttpError, StatusText(status, FirstLine(exchange.reply))};
}

std::string IndexNowBody(const std::string& host, const std::string& key, const std::string& keyLocation,
                         const std::vector<std::string>& urls) {
    nlohmann::ordered_json body;
    body["host"] = host;
    body["key"] = key;
    if (!keyLocation.empty()) body["keyLocation"] = keyLocation;
    body["urlList"] = urls;
    // A URL of an older list need not be UTF-8: such bytes become U+FFFD.
    return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string SubmittedKeyLocation(const std::string& host, const std::string& key, const std::string& location) {
    // The comparison is exact: an http address, a port or another letter case counts as a
    // different location and is returned.
    if (location.empty() || location == "https://" + host + "/" + key + ".txt") return {};
    return location;
}

std::string IndexNowHost(const std::string& blogUrl) {
    const std::optional<ParsedUrl> parsed = ParseUrl(WithDefaultScheme(blogUrl));
    return parsed ? parsed->host : std::string();
}

std::string KeyFileUrl(const std::string& blogUrl, const std::string& key, const std::string& location) {
    if (!location.empty()) return location;
    const std::optional<ParsedUrl> parsed = ParseUrl(WithDefaultScheme(blogUrl));
    if (!parsed || parsed->host.empty()) return {};
    std::string host = parsed->host;
    // A colon in the host marks an IPv6 address, which needs brackets to keep it apart from the
    // port: "::1" with port 8080 gives "[::1]:8080".
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return parsed->scheme + "://" + host + (parsed->port.empty() ? "" : ":" + parsed->port) + "/" + key + ".txt";
}

std::string KeyFileProblem(long status, const std::string& body, const std::string& key, const std::string& error) {
    if (status == 0) return error.empty() ? std::string("no answer") : error;
    if (status != 200) return "it answered status " + std::to_string(status);
    // Only the body is trimmed; the key must match it exactly, letter case included.
    if (TrimSpace(body) != key) return "it does not hold the key " + key;
    return {};
}

PingVerdict ReadIndexNowAnswer(const ExchangeResult& exchange) {
    if (!exchange.completed) return NoAnswer(exchange);
    const long status = exchange.httpStatus;
    // Unlike the WebSub reader, other 2xx codes are not accepted here: 204 reaches default and is
    // an HTTP error.
    switch (status) {
        case 200:
        case 202: return {PingOutcome::Accepted, StatusText(status, {})};
        case 400: return {PingOutcome::Refused, StatusText(status, "bad request")};
        case 403: return {PingOutcome::Refused, StatusText(status, "key not valid for this host")};
        case 422:
            return {PingOutcome::Refused,
                    StatusText(status, "the URLs do not belong to the host, or the key does not fit")};
        case 429: return {PingOutcome::Throttled, StatusText(status, FirstLine(exchange.reply))};
        default: return {PingOutcome::HttpError, StatusText(status, FirstLine(exchange.reply))};
    }
}

}  // namespace pingtide
