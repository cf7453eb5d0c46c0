// Program directories as tests set them up, and a file size limit that
// makes writes fail the way a full disk does.
#pragma once
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "core/app/BlogData.h"

namespace pingtide::test {

// A blog of a test's blog list, with what blogs.json holds for it.
struct ListedBlog {
    std::string url;
    std::string title;
    BlogData data;
};

// Writes the blog list and the engine list (lines as pingsites.txt holds
// them) of programDir, and each blog's data. False, with why set, when the
// data could not be stored.
bool WriteProgramLists(const std::string& programDir, const std::vector<ListedBlog>& blogs,
                       const std::vector<std::string>& engines, std::string* why);

// While it lives, no file of this process (nor of the processes it starts)
// may grow past limit bytes: a write across it is cut short there and the
// next one fails, as on a full disk ("File too large", not a killed process).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit tiny{limit, m_old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
};

}  // namespace pingtide::test
