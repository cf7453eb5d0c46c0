// Pingtide: tells blog search engines about your blogs.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/app/CPingtideApp.h"
#include "core/Version.h"

namespace {

// A variable that is set but empty counts as not set, so DISPLAY="" does not pass for a display.
bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// A display to open the window on: X11, Wayland, or a platform the user
// named (QT_QPA_PLATFORM or -platform).
bool DisplayGiven(int argc, char** argv) {
    if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM")) return true;
    // Both spellings are accepted, with the value as the next argument or after "=". The lengths
    // 10 and 11 take in the "=", so "-platform=offscreen" matches while "-platformtheme" does not.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0 ||
            std::strncmp(argv[i], "-platform=", 10) == 0 || std::strncmp(argv[i], "--platform=", 11) == 0)
            return true;
    }
    return false;
}

void PrintHelp() {
    std::fputs(
        "Usage: pingtide [--help] [--version]\n"
        "\n"
        "Pingtide tells blog search engines that your blogs have new posts: it keeps\n"
        "your blogs and a list of engines, pings every blog to every engine and shows\n"
        "what each engine answered.\n"
        "\n"
        "The window program needs a desktop session; pingtide-cli does the same work\n"
        "without one. Qt's own options (-platform, -style, ...) are accepted too.\n"
        "\n"
        "Data lives in the program directory: PINGTIDE_HOME if set; else the\n"
        "program's own folder when pingtide.portable lies beside it; else\n"
        "$XDG_DATA_HOME/pingtide (~/.local/share/pingtide).\n",
        stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // Answered before any window or display is touched.
    for (int i = 1; i < argc; ++i) {
        // The first match in argument order wins: "--version --help" prints the version only.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintHelp();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Pingtide %s\n", pingtide::kVersionText);
            return 0;
        }
    }
    // Checked before the application object exists, because QApplication aborts the process when
    // it cannot reach a display; this way the user gets a plain message and exit code 1.
    if (!DisplayGiven(argc, argv)) {
        std::fputs(
            "pingtide: no display found; the window program needs a desktop session (pingtide-cli works without "
            "one)\n",
            stderr);
        return 1;
    }
    // Must be constructed before any widget, and it keeps references to argc, so both live until
    // main returns.
    pingtide::gui::CPingtideApp app(argc, argv);
    // No exec() call is needed here: InitInstance returns once the main window's modal run is
    // over, and that window is destroyed before app.
    return app.InitInstance();
}
