#include "FuzzSupport.h"

#include <dirent.h>
#include <unistd.h>

namespace pingtide::fuzz {

std::string ScratchDir() {
    // Never destroyed: the exit handler below still needs it.
    static const std::string& dir = *new std::string([] {
        // In memory where there is such a folder: the list writers sync every file.
        std::string pattern =
            ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/pingtide-fuzz-XXXXXX" : "/tmp/pingtide-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        std::atexit([] {
            const std::string& path = ScratchDir();
            if (DIR* d = ::opendir(path.c_str())) {
                while (const dirent* e = ::readdir(d)) {
                    const std::string name = e->d_name;
                    if (name != "." && name != "..") ::unlink((path + "/" + name).c_str());
                }
                ::closedir(d);
            }
            ::rmdir(path.c_str());
        });
        return pattern;
    }());
    return dir;
}

}  // namespace pingtide::fuzz
