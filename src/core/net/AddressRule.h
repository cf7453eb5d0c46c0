// Which addresses a redirect may lead to: a page on the internet must not
// send Pingtide to the user's own machine or network.
#pragma once
#include <curl/curl.h>

#include <functional>
#include <string>

namespace pingtide {

// False for loopback, private, link-local, shared (100.64/10), unspecified,
// multicast and reserved addresses (IPv4, IPv6, and IPv4 inside IPv6), and
// for text that is no address at all.
bool IsPublicAddress(const std::string& ip);

// Watches the connections of one download, its redirects included: once a
// request has gone to a public address, none may go to a non-public one.
// Loopback to loopback (a local blog, a test) stays allowed.
class RedirectGuard {
public:
    using Rule = std::function<bool(const std::string& ip)>;
    explicit RedirectGuard(Rule isPublic = IsPublicAddress) : m_isPublic(std::move(isPublic)) {}

    // Checks every connection of handle before its request is sent, on the
    // address the name resolved to.
    void Attach(CURL* handle);
    // False (and Refused() from then on) when ip may not be reached now.
    bool Allow(const std::string& ip);
    bool Refused() const { return m_refused; }

private:
    Rule m_isPublic;
    bool m_seenPublic = false;
    bool m_refused = false;
};

inline constexpr const char* kPrivateRedirectReason = "a redirect from a public address to a private one was refused";

}  // namespace pingtide
