// The settings file: any file reads without harm; MinPingInterval is always
// a usable interval, and said when the file's value is not one; a value
// written reads back as it was, and every other key keeps its value.
#include <cstdint>
#include <fstream>

#include "FuzzSupport.h"
#include "core/app/ProgramDir.h"
#include "core/app/Settings.h"

using namespace pingtide;

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto fields = fuzz::Fields(data, size);
    const std::string path = JoinPath(fuzz::ScratchDir(), "Pingtide.conf");
    WriteFile(path, fields[0]);

    const IntervalSetting interval = ReadMinPingInterval(path);
    FUZZ_ASSERT(interval.minutes >= 0 && interval.minutes <= 7 * 24 * 60);
    const auto raw = ReadIniValue(path, kGeneralGroup, "MinPingInterval");
    if (!raw) FUZZ_ASSERT(interval.problem.empty() && interval.minutes == kDefaultMinPingInterval);
    if (!interval.problem.empty()) FUZZ_ASSERT(interval.minutes == kDefaultMinPingInterval);
    if (raw && interval.problem.empty()) {
        // A value taken as it is: a whole number ("-0" is 0).
        bool digits = false;
        for (const char c : *raw) {
            FUZZ_ASSERT((c >= '0' && c <= '9') || c == ' ' || c == '\t' || c == '+' || c == '-');
            digits |= c >= '0' && c <= '9';
        }
        FUZZ_ASSERT(digits);
    }

    // The other fields: a value for a key that is written, then read back.
    if (fields.size() < 2) return 0;
    const std::string& value = fields[1];
    const std::string key = "FuzzKey";
    const auto vendorBefore = ReadIniValue(path, kGeneralGroup, "VendorSite");
    const auto otherBefore = ReadIniValue(path, "Other", key);
    if (!WriteIniValue(path, kGeneralGroup, key, value)) return 0;
    const auto back = ReadIniValue(path, kGeneralGroup, key);
    FUZZ_ASSERT(back && *back == value);
    FUZZ_ASSERT(ReadIniValue(path, kGeneralGroup, "VendorSite") == vendorBefore);
    FUZZ_ASSERT(ReadIniValue(path, "Other", key) == otherBefore);
    return 0;
}
