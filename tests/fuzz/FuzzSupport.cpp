#include "FuzzSupport.h"

#include <dirent.h>
#include <unistd.h>

namespace pingtide::fuzz {

std::string ScratchDir() {
    // Never destroyed: the exit handler below still needs it.
    static const std::string& dir = *new std::string([] {
        std::string pattern = "/tmp/pingtide-fuzz-XXXXXX";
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
