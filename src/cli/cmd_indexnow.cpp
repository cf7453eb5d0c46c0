// pingtide-cli indexnow: a new IndexNow key, and how to put it to use.
#include <iostream>

#include "cli/Command.h"
#include "core/app/IndexNowKey.h"

namespace pingtide::cli {

namespace {

// Makes an IndexNow key and prints the steps for using it. RunIndexNow checks its arguments, asks
// NewIndexNowKey for a key and prints it; the key is not stored here, so the user has to store it
// with the blogs command.
const char* kIndexNowUsage =
    "Usage: pingtide-cli indexnow key\n\n"
    "key     prints a new IndexNow key (32 hex digits from the system's secure\n"
    "        random source) and what to do with it.\n\n"
    "IndexNow tells search engines that a page changed. Bing, Yandex, Naver,\n"
    "Seznam and Yep share what they are sent: one submission to one of them,\n"
    "or to api.indexnow.org, reaches them all.\n\n"
    "To set a blog up:\n"
    "  1. pingtide-cli indexnow key            makes a key, KEY.\n"
    "  2. Put a file KEY.txt that holds the key at the root of the blog's site\n"
    "     (https://blog.example/KEY.txt). Another place on the site works too\n"
    "     when the next step names it (the key location, LOCATION).\n"
    "  3. pingtide-cli blogs set URL --indexnow-key KEY [--key-location LOCATION]\n"
    "An IndexNow engine is added with 'pingtide-cli engines add --kind indexnow URL'.\n"
    "A key has 8 to 128 characters: letters a-z and A-Z, digits 0-9 and '-'.\n";

int RunIndexNow(Context&, const std::vector<std::string>& args) {
    if (args.empty()) return UsageError("indexnow", "indexnow needs key");
    // The action is checked before the argument count, so a wrong word is named even when more
    // arguments follow it.
    if (args[0] != "key") return UsageError("indexnow", "unknown action '" + args[0] + "'");
    if (args.size() != 1) return UsageError("indexnow", "indexnow key takes no arguments");
    const std::string key = NewIndexNowKey();
    // An empty string means that no key could be made. Standard output then stays empty, so a
    // script does not take a message for a key.
    if (key.empty()) {
        std::cerr << "pingtide-cli: the system's secure random source gave no key\n";
        return kExitFailed;
    }
    // The key stands alone on the first line, where a script can pick it up.
    std::cout << key << "\n"
              << "Put a file " << key << ".txt that holds this key at the root of your blog's site\n"
              << "(https://blog.example/" << key << ".txt), then store the key with\n"
              << "  pingtide-cli blogs set URL --indexnow-key " << key << "\n";
    return kExitOk;
}

CommandRegistration registration({"indexnow", "make an IndexNow key for a blog", kIndexNowUsage, RunIndexNow});

}  // namespace

}  // namespace pingtide::cli
