/*
 * Keeps a second run out with an flock that lasts as long as the descriptor stays open. Take polls
 * for the lock until it succeeds, the wait ends or the caller cancels, and Release closes the
 * descriptor but leaves the file in place.
 */
#include "core/ping/RunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "core/app/ProgramDir.h"

namespace pingtide {

namespace {
// How often a waiting run looks again (flock has no time-out of its own).
constexpr auto kRetry = std::chrono::milliseconds(50);
}  // namespace

RunLock::State RunLock::Take(const std::string& programDir, std::chrono::milliseconds wait,
                             const std::atomic<bool>* cancel) {
    // A lock this object already holds would block the new descriptor too, even within one
    // process.
    Release();
    m_problem.clear();
    const std::string path = JoinPath(programDir, kRunLockFile);
    const RegularFile file = OpenRegularFile(path, O_RDWR | O_CREAT | O_NOFOLLOW);
    if (file.fd < 0) {
        m_problem = std::string("cannot use ") + path + ": " +
                    (file.error != 0 ? std::strerror(file.error) : "not a regular file");
        return State::Unavailable;
    }
    const int fd = file.fd;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Tried before the deadline is checked, so a zero wait still gets one attempt.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return State::Held;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            m_problem = std::string("cannot lock ") + path + ": " + std::strerror(errno);
            ::close(fd);
            return State::Unavailable;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || (cancel != nullptr && cancel->load())) break;
        // Never sleeps past the deadline: with a wait of 120 ms the tries come at about 0, 50, 100
        // and 120 ms.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kRetry, deadline - now));
    }
    ::close(fd);
    return State::Busy;
}

void RunLock::Release() {
    if (m_fd >= 0) {
        ::close(m_fd);  // releases the flock
        m_fd = -1;
    }
}

}  // namespace pingtide
