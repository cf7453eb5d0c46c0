#include "core/app/ListLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

#include "core/app/ProgramDir.h"

namespace pingtide {

// One per lock file path: the mutex keeps this process's threads apart (and
// lets the holding thread re-enter); the flock keeps other processes out.
struct ListLock::Entry {
    std::recursive_mutex mutex;
    int depth = 0;
    int fd = -1;
};

namespace {

std::mutex g_entriesMutex;
std::map<std::string, std::unique_ptr<ListLock::Entry>>& Entries() {
    static std::map<std::string, std::unique_ptr<ListLock::Entry>> entries;
    return entries;
}

}  // namespace

ListLock::ListLock(const std::string& programDir, const std::string& listName) {
    const std::string path = JoinPath(programDir, listName) + ".lock";
    {
        std::lock_guard<std::mutex> guard(g_entriesMutex);
        auto& slot = Entries()[path];
        if (!slot) slot = std::make_unique<Entry>();
        m_entry = slot.get();
    }
    m_entry->mutex.lock();
    if (m_entry->depth++ == 0) {
        // A folder where the lock file cannot be made cannot take the list
        // either: the write that follows fails and says so.
        m_entry->fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_entry->fd >= 0) {
            while (::flock(m_entry->fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
}

ListLock::~ListLock() {
    if (--m_entry->depth == 0 && m_entry->fd >= 0) {
        ::close(m_entry->fd);  // releases the flock
        m_entry->fd = -1;
    }
    m_entry->mutex.unlock();
}

}  // namespace pingtide
