/*
 * Decides whether an address belongs to the public internet, and stops a transfer that moves from
 * a public address to a non-public one. IPv4 addresses, written plainly or carried inside IPv6,
 * are judged by one table of blocks. A guard attached to a libcurl handle is asked once a
 * connection stands and before its request goes out. Its two flags carry over from one request to
 * the next, so one guard belongs to one sequence of requests.
 */
#include "core/net/AddressRule.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>

namespace pingtide {

namespace {

bool IsPublicV4(const unsigned char a[4]) {
    const uint32_t ip = (uint32_t(a[0]) << 24) | (uint32_t(a[1]) << 16) | (uint32_t(a[2]) << 8) | a[3];
    struct Block {
        uint32_t base;
        int bits;
    };
    static const Block kNotPublic[] = {
        {0x00000000, 8},   // "this network"
        {0x0A000000, 8},   // private
        {0x64400000, 10},  // shared (carrier-grade NAT)
        {0x7F000000, 8},   // loopback
        {0xA9FE0000, 16},  // link-local
        {0xAC100000, 12},  // private
        {0xC0000000, 24},  // protocol assignments
        {0xC0A80000, 16},  // private
        {0xC6120000, 15},  // benchmarking
        {0xE0000000, 4},   // multicast
        {0xF0000000, 4},   // reserved, broadcast
    };
    for (const Block& b : kNotPublic) {
        const uint32_t mask = ~uint32_t(0) << (32 - b.bits);
        if ((ip & mask) == b.base) return false;
    }
    return true;
}

}  // namespace

bool IsPublicAddress(const std::string& ip) {
    unsigned char v4[4];
    if (inet_pton(AF_INET, ip.c_str(), v4) == 1) return IsPublicV4(v4);
    unsigned char v6[16];
    // An address in brackets or with a zone ("fe80::1%eth0") is read without them.
    std::string bare = ip;
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
    if (const size_t zone = bare.find('%'); zone != std::string::npos) bare.erase(zone);
    if (inet_pton(AF_INET6, bare.c_str(), v6) != 1) return false;
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(v6, kMapped, 12) == 0) return IsPublicV4(v6 + 12);
    static const unsigned char kZero[16] = {};
    if (std::memcmp(v6, kZero, 15) == 0 && (v6[15] == 0 || v6[15] == 1)) return false;  // :: and ::1
    if ((v6[0] & 0xFE) == 0xFC) return false;                                           // unique local
    if (v6[0] == 0xFE && (v6[1] & 0xC0) == 0x80) return false;                          // link-local
    if (v6[0] == 0xFE && (v6[1] & 0xC0) == 0xC0) return false;                          // site-local (old)
    if (v6[0] == 0xFF) return false;                                                    // multicast
    // NAT64 of an IPv4 address: the IPv4 address decides.
    static const unsigned char kNat64[12] = {0x00, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
    if (std::memcmp(v6, kNat64, 12) == 0) return IsPublicV4(v6 + 12);
    return true;
}

// The order of calls counts: loopback, a public address, then loopback again gives true, true,
// false. After that even a public address is refused.
bool RedirectGuard::Allow(const std::string& ip) {
    if (m_refused) return false;
    if (m_isPublic(ip)) {
        m_seenPublic = true;
        return true;
    }
    if (m_seenPublic) m_refused = true;
    return !m_refused;
}

namespace {

int OnPrereq(void* self, char* primaryIp, char*, int, int) {
    auto* guard = static_cast<RedirectGuard*>(self);
    return guard->Allow(primaryIp ? primaryIp : "") ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

}  // namespace

void RedirectGuard::Attach(CURL* handle) {
    // libcurl keeps a plain pointer to this guard, so the guard must stay in place until the
    // handle's last transfer ends.
    curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, OnPrereq);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, this);
}

}  // namespace pingtide
