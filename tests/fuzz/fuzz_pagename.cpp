// Result page names: any two hosts and a counter give one plain file name in
// the results folder that maps back to the same hosts and counter.
#include <cstdint>

#include "FuzzSupport.h"
#include "core/ping/HostPart.h"
#include "core/ping/ResultPages.h"

using namespace pingtide;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto fields = fuzz::Fields(data, size);
    const std::string blog = fields[0];
    const std::string engine = fields.size() > 1 ? fields[1] : "";
    const int counter = size > 0 ? data[size - 1] * 3917 % 1000000 : 1;

    for (const auto& [blogHost, engineHost] : {std::pair{blog, engine}, std::pair{HostPart(blog), HostPart(engine)}}) {
        const std::string name = ResultPageName(blogHost, counter, engineHost);
        FUZZ_ASSERT(!name.empty() && name[0] != '.');
        FUZZ_ASSERT(name.find('/') == std::string::npos && name.find('\0') == std::string::npos);
        ResultPageInfo info;
        FUZZ_ASSERT(ParseResultPageName(name, info));
        FUZZ_ASSERT(info.blogHost == blogHost);
        FUZZ_ASSERT(info.engineHost == engineHost);
        FUZZ_ASSERT(info.counter == counter);
    }
    // Credentials in an engine address never reach a host shown or named.
    if (engine.find('@') == std::string::npos && engine.find("secret") == std::string::npos) {
        const std::string withUser = "http://user:secret@" + engine;
        FUZZ_ASSERT(HostPart(withUser).find("secret") == std::string::npos);
        FUZZ_ASSERT(WithoutUserInfo(withUser).find("secret") == std::string::npos);
    }
    return 0;
}
