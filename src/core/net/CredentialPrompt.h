// How a download asks the user for a password.
#pragma once
#include <string>

namespace pingtide {

// Asks the user for a user name and a password when a server answers 401.
// The window program shows a small dialog; the command line has none.
// Called on the thread doing the download. False: the user gave nothing.
class ICredentialPrompt {
public:
    virtual ~ICredentialPrompt() = default;
    virtual bool AskCredentials(const std::string& url, std::string& user, std::string& password) = 0;
};

}  // namespace pingtide
