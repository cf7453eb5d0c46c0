#include "core/app/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/app/ProgramDir.h"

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

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string UserHome() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // A service or a cron job may run without HOME; the user still has a home.
    std::vector<char> buf(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return "/tmp";
}

// The base directory rule: the variable when it is an absolute path, else
// the default under the home folder.
std::string XdgBase(const char* variable, const char* underHome) {
    if (const char* value = std::getenv(variable); value && value[0] == '/') return WithoutTrailingSlash(value);
    return JoinPath(WithoutTrailingSlash(UserHome()), underHome);
}

}  // namespace

std::string ProgramLocation(const std::string& exeFolder) {
    if (const char* home = std::getenv("PINGTIDE_HOME"); home && *home) {
        // Made when missing, as the data folder is; a folder that cannot be
        // made shows in the first write's reason.
        const std::string dir = WithoutTrailingSlash(home);
        MakeFolders(dir);
        return dir;
    }

    // A portable copy or a build tree keeps its data beside the program; an
    // installed program never does, whoever runs it.
    if (!exeFolder.empty() && IsRegularFile(JoinPath(exeFolder, kPortableMarkerFile)))
        return WithoutTrailingSlash(exeFolder);

    const std::string dir = Location(Folder::Data);
    MakeFolders(dir);
    return dir;
}

std::string Location(Folder folder) {
    switch (folder) {
        case Folder::Program: return ProgramLocation(ExecutableFolder());
        case Folder::Config: return JoinPath(XdgBase("XDG_CONFIG_HOME", ".config"), "Pingtide");
        case Folder::Cache: return JoinPath(XdgBase("XDG_CACHE_HOME", ".cache"), "pingtide");
        case Folder::Data: return JoinPath(XdgBase("XDG_DATA_HOME", ".local/share"), "pingtide");
    }
    return {};
}

}  // namespace pingtide
