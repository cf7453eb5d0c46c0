// The program's version as CMake states it (project VERSION), for the texts
// the tests expect: a new version then needs no change to any test.
#pragma once
#include <cstdio>
#include <string>

namespace pingtide::test {

// As written in CMakeLists.txt: what --version and the About box show.
inline constexpr const char* kTestVersion = PINGTIDE_TEST_VERSION;

// The version moved by plusHundredths, with two decimals as the upgrade texts
// show a version (0: the program's own; 1: the next one up).
inline std::string VersionText(int plusHundredths = 0) {
    const std::string text = kTestVersion;
    const std::size_t dot = text.find('.');
    const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    const int hundredths =
        std::stoi(text.substr(0, dot)) * 100 + std::stoi((fraction + "00").substr(0, 2)) + plusHundredths;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%02d", hundredths / 100, hundredths % 100);
    return buf;
}

}  // namespace pingtide::test
