// pingtide-cli commands. Each command file registers itself with a static
// CommandRegistration, so adding a command touches only its own file.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace pingtide::cli {

// Exit codes shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // something did not succeed
inline constexpr int kExitUsage = 2;   // bad usage

struct Context {
    std::string programDir;  // where the lists live
};

struct Command {
    std::string name;     // "ping", "blogs", ...
    std::string summary;  // one line for the overview
    std::string usage;    // full --help text
    std::function<int(Context&, const std::vector<std::string>& args)> run;
    // The long options that take a value ("--jobs") and those that take none
    // ("--json"). Either may be given as "--jobs=4" or "--jobs 4"; "--json=x"
    // is a usage error.
    std::vector<std::string> valueOptions = {};
    std::vector<std::string> flagOptions = {};
};

std::vector<Command>& Commands();

struct CommandRegistration {
    explicit CommandRegistration(Command command) { Commands().push_back(std::move(command)); }
};

// Prints "pingtide-cli: <message>" on stderr; returns kExitFailed.
int Fail(const std::string& message);

// Prints "pingtide-cli: <message>" and the hint to --help on stderr; returns kExitUsage.
int UsageError(const std::string& command, const std::string& message);

// args with each "--option=value" of a value option split into "--option"
// and "value", as the command's own parsing expects. Sets error (and returns
// nothing useful) when a flag was given a value.
std::vector<std::string> SplitOptionValues(const Command& command, const std::vector<std::string>& args,
                                           std::string& error);

// True when args hold "--help" or "-h".
bool WantsHelp(const std::vector<std::string>& args);

}  // namespace pingtide::cli
