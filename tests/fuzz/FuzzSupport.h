// Shared by the fuzz targets: stop at a broken invariant the way a sanitizer
// stops at a fault, so libFuzzer saves the input.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define FUZZ_ASSERT(cond)                                                                       \
    do {                                                                                        \
        if (!(cond)) {                                                                          \
            std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                       \
        }                                                                                       \
    } while (0)

namespace pingtide::fuzz {

// Splits the input at zero bytes, so one input can carry several texts.
inline std::vector<std::string> Fields(const uint8_t* data, size_t size) {
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) fields.emplace_back();
        else fields.back() += static_cast<char>(data[i]);
    }
    return fields;
}

inline bool HasLineBreak(const std::string& text) {
    return text.find('\n') != std::string::npos || text.find('\r') != std::string::npos;
}

// No C0 control and no DEL (what a list line or a printed line must not hold).
inline bool HasControl(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

// A private folder for the list files of one fuzz process.
std::string ScratchDir();

}  // namespace pingtide::fuzz
