/*
 * Checks IndexNow keys for length and characters and makes new ones with OpenSSL's random
 * generator; an empty string means a good key from the check, but a failure from the generator.
 */
#include "core/app/IndexNowKey.h"

#include <openssl/rand.h>

#include <cstdio>

namespace pingtide {

namespace {

bool IsKeyCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

std::string IndexNowKeyProblem(const std::string& key) {
    if (key.size() < kMinIndexNowKey || key.size() > kMaxIndexNowKey) {
        return "an IndexNow key must be 8 to 128 characters long; this one has " + std::to_string(key.size());
    }
    for (const char c : key) {
        if (IsKeyCharacter(c)) continue;
        // char may be signed: without the cast a byte such as 0xE9 would be widened to a negative
        // int and print as FFFFFFE9.
        const unsigned char byte = static_cast<unsigned char>(c);
        // The character itself may not be printable: its code says which it is.
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", byte);
        // A space (0x20) is shown by its code, since it would be hard to see between quotes.
        const std::string which = byte > 0x20 && byte < 0x7F ? "'" + std::string(1, c) + "'" : std::string(code);
        return "an IndexNow key may hold only the letters a-z and A-Z, the digits 0-9 and '-'; this one holds " + which;
    }
    return {};
}

std::string NewIndexNowKey() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    static const char kHex[] = "0123456789abcdef";
    std::string key;
    for (const unsigned char b : bytes) {
        // High half first: 0x3F adds "3f", so 16 bytes give 32 characters.
        key += kHex[b >> 4];
        key += kHex[b & 0x0F];
    }
    return key;
}

}  // namespace pingtide
