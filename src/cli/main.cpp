/*
 * Turns the command line into one call of a registered command. main answers version and general
 * help itself, then looks up the first word in the list behind Commands() and passes the remaining
 * words through SplitOptionValues. A command's usage text is printed before its code can run, and
 * the command's return value becomes the exit status.
 */
#include <algorithm>
#include <iostream>

#include "cli/Command.h"
#include "core/app/StartUp.h"
#include "core/Version.h"

namespace pingtide::cli {

// The vector is built on the first call, so code running during static initialization can use it
// whatever order the source files are initialized in.
std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}

int Fail(const std::string& message) {
    std::cerr << "pingtide-cli: " << message << "\n";
    return kExitFailed;
}

// An empty command leaves its name out of the hint, which then reads 'pingtide-cli --help'.
int UsageError(const std::string& command, const std::string& message) {
    std::cerr << "pingtide-cli: " << message << "\n";
    std::cerr << "Try 'pingtide-cli " << (command.empty() ? "" : command + " ") << "--help'.\n";
    return kExitUsage;
}

// Gives commands a single form to parse: with --jobs as a value option, "--jobs=4" becomes
// "--jobs", "4". An empty result is also valid for empty args, so the caller must test error, not
// the result.
std::vector<std::string> SplitOptionValues(const Command& command, const std::vector<std::string>& args,
                                           std::string& error) {
    auto Has = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    std::vector<std::string> out;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (Has(command.valueOptions, a)) {
            // "--blog --x=y": the next word is the value as it stands.
            out.push_back(a);
            // A value option that comes last is passed on alone; the command sees it without a
            // value.
            if (i + 1 < args.size()) out.push_back(args[++i]);
            continue;
        }
        const size_t eq = a.find('=');
        if (a.rfind("--", 0) != 0 || eq == std::string::npos) {
            out.push_back(a);
            continue;
        }
        const std::string name = a.substr(0, eq);
        if (Has(command.valueOptions, name)) {
            out.push_back(name);
            out.push_back(a.substr(eq + 1));
        } else if (Has(command.flagOptions, name) || name == "--help") {
            error = name + " takes no value";
            return {};
        } else {
            out.push_back(a);  // the command says what it does not know
        }
    }
    return out;
}

bool WantsHelp(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}

static void PrintOverview(std::ostream& out) {
    out << "Usage: pingtide-cli COMMAND [ARGUMENTS]\n\n"
           "Pings your blogs to blog search engines, headless.\n\nCommands:\n";
    // Sorts a copy, leaving the registered list in its own order.
    auto commands = Commands();
    std::sort(commands.begin(), commands.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
    for (const auto& c : commands) {
        // Pads names to 10 columns: "results" gets 3 spaces. The size test keeps the unsigned
        // subtraction from wrapping for longer names, which get one space.
        out << "  " << c.name << std::string(c.name.size() < 10 ? 10 - c.name.size() : 1, ' ') << c.summary << "\n";
    }
    out << "\nAn option's value follows it as the next word or after '=' (--jobs 4, --jobs=4).\n"
           "Data lives in the program directory (PINGTIDE_HOME overrides it).\n"
           "'pingtide-cli help COMMAND' tells more about a command;\n"
           "'pingtide-cli --version' prints the version.\n";
}

}  // namespace pingtide::cli

int main(int argc, char** argv) {
    using namespace pingtide::cli;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        PrintOverview(std::cerr);
        return kExitUsage;
    }
    if (args[0] == "--version" || args[0] == "-V") {
        std::cout << "Pingtide " << pingtide::kVersionText << "\n";
        return kExitOk;
    }
    if (args[0] == "help" && args.size() > 1) {
        // "help COMMAND" is "COMMAND --help".
        args = {args[1], "--help"};
    } else if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintOverview(std::cout);
        return kExitOk;
    }
    for (const auto& c : Commands()) {
        if (c.name == args[0]) {
            std::string error;
            std::vector<std::string> rest = SplitOptionValues(c, {args.begin() + 1, args.end()}, error);
            if (!error.empty()) return UsageError(c.name, error);
            if (WantsHelp(rest)) {
                std::cout << c.usage;
                return kExitOk;
            }
            Context ctx;
            // Prepared only now, so help and malformed options end without touching the program
            // directory.
            ctx.programDir = pingtide::PrepareProgramDir();
            return c.run(ctx, rest);
        }
    }
    return UsageError("", "unknown command '" + args[0] + "'");
}
