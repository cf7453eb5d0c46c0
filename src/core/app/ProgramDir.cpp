#include "ProgramDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace pingtide {

namespace {

std::string WithoutTrailingSlash(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

// mkdir -p; true when the folder exists afterwards.
bool MakeFolders(const std::string& dir) {
    if (dir.empty()) return false;
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos == dir.size() || dir[pos] == '/') {
            const std::string part = dir.substr(0, pos);
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ExecutableFolder() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return {};
    const std::string exe(buf, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

}  // namespace

std::string FindProgramDir() {
    if (const char* home = std::getenv("PINGTIDE_HOME"); home && *home)
        return WithoutTrailingSlash(home);

    // A portable copy or a build tree keeps its data beside the program.
    const std::string exeDir = ExecutableFolder();
    if (!exeDir.empty() && ::access(exeDir.c_str(), W_OK) == 0) return WithoutTrailingSlash(exeDir);

    std::string dataHome;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/') {
        dataHome = xdg;
    } else if (const char* userHome = std::getenv("HOME"); userHome && *userHome) {
        dataHome = std::string(userHome) + "/.local/share";
    } else {
        dataHome = "/tmp";
    }
    const std::string dir = WithoutTrailingSlash(dataHome) + "/pingtide";
    MakeFolders(dir);
    return dir;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

}  // namespace pingtide
