/*
 * Worker threads take item numbers from a shared counter while the calling thread waits and
 * reports progress. One mutex guards both counters, but work and ended are called without it, so
 * neither holds up the other threads. The workers use this call's locals by reference, so they
 * must be joined before it returns.
 */
#include "core/app/Parallel.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace pingtide {

void RunSideBySide(std::size_t count, int threads, const std::function<void(std::size_t)>& work,
                   const std::atomic<bool>* cancel, const std::function<void(std::size_t)>& ended) {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;  // the next item to take
    std::size_t done = 0;  // items ended, or passed over after a cancel
    auto stopped = [cancel] { return cancel != nullptr && cancel->load(); };

    auto worker = [&] {
        for (;;) {
            std::size_t i = 0;
            {
                std::lock_guard<std::mutex> hold(mutex);
                if (next >= count) return;
                i = next++;
            }
            // A passed-over item is still counted below; otherwise the caller would wait forever
            // after a cancel.
            if (!stopped()) work(i);
            std::lock_guard<std::mutex> hold(mutex);
            ++done;
            changed.notify_all();
        }
    };

    // Never more threads than items, and at least one if there are items: 5 items with threads 16
    // start 5, with threads 0 one.
    const std::size_t pool = std::min<std::size_t>(count, static_cast<std::size_t>(std::max(threads, 1)));
    std::vector<std::thread> running;
    running.reserve(pool);
    for (std::size_t t = 0; t < pool; ++t) running.emplace_back(worker);
    {
        std::unique_lock<std::mutex> hold(mutex);
        std::size_t told = 0;
        while (told < count) {
            changed.wait(hold, [&] { return done > told; });
            // Several items may end between two wake-ups, so ended may hear 1 and then 4; the last
            // number is count.
            told = done;
            if (ended) {
                hold.unlock();
                ended(told);
                hold.lock();
            }
        }
    }
    for (std::thread& thread : running) thread.join();
}

}  // namespace pingtide
