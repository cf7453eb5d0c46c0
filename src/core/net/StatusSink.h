#pragma once
#include <string>

namespace pingtide {

// Receives the transport's status texts (the progress window's status line,
// or the command line with --verbose). Called on the thread doing the request.
class IStatusSink {
public:
    virtual ~IStatusSink() = default;
    virtual void ShowStatus(const std::string& text) = 0;
};

}  // namespace pingtide
