#include <algorithm>
#include <iostream>

#include "cli/Command.h"
#include "core/app/BlogList.h"
#include "core/app/ProgramDir.h"
#include "core/app/Settings.h"
#include "core/Version.h"

namespace pingtide::cli {

std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}

int UsageError(const std::string& command, const std::string& message) {
    std::cerr << "pingtide-cli: " << message << "\n";
    std::cerr << "Try 'pingtide-cli " << (command.empty() ? "" : command + " ") << "--help'.\n";
    return kExitUsage;
}

bool WantsHelp(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}

static void PrintOverview(std::ostream& out) {
    out << "Usage: pingtide-cli COMMAND [ARGUMENTS]\n\n"
           "Pings your blogs to blog search engines, headless.\n\nCommands:\n";
    auto commands = Commands();
    std::sort(commands.begin(), commands.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
    for (const auto& c : commands) {
        out << "  " << c.name << std::string(c.name.size() < 10 ? 10 - c.name.size() : 1, ' ') << c.summary << "\n";
    }
    out << "\nData lives in the program directory (PINGTIDE_HOME overrides it).\n"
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
            std::vector<std::string> rest(args.begin() + 1, args.end());
            if (WantsHelp(rest)) {
                std::cout << c.usage;
                return kExitOk;
            }
            // A setting that cannot be used is an error the user must see.
            pingtide::SetSettingProblemReporter(
                [](const std::string& text) { std::cerr << "pingtide-cli: " << text << "\n"; });
            Context ctx;
            ctx.programDir = pingtide::FindProgramDir();
            pingtide::EnsureDefaultPingSites(ctx.programDir);
            // The result pages show this picture from the program directory.
            pingtide::CopySharedFileIfMissing(ctx.programDir, "globegraphic.gif");
            return c.run(ctx, rest);
        }
    }
    return UsageError("", "unknown command '" + args[0] + "'");
}
