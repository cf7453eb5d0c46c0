// IndexNow keys: what a key may hold, and a new one from the system's
// secure random source.
#pragma once
#include <string>

namespace pingtide {

inline constexpr std::size_t kMinIndexNowKey = 8;
inline constexpr std::size_t kMaxIndexNowKey = 128;

// Why key cannot be an IndexNow key, or "" when it can: 8 to 128
// characters, each a letter a-z or A-Z, a digit or '-'.
std::string IndexNowKeyProblem(const std::string& key);

// A new key: 32 lower-case hex digits (128 bits from the system's secure
// random source). "" when that source cannot give them.
std::string NewIndexNowKey();

}  // namespace pingtide
