// Work items run side by side on a few threads of their own, for requests
// that block (page and file downloads); the caller waits for them all.
#pragma once
#include <atomic>
#include <cstddef>
#include <functional>

namespace pingtide {

// Page fetches a run makes side by side at most (news checks, key files),
// whatever its jobs.
inline constexpr int kMaxSideBySideFetches = 16;

// Calls work(i) for every i below count, at most threads at a time. Once
// cancel is true no further item starts (those running end). ended(n), when
// given, is called on the calling thread as items end or are passed over,
// with the number so far.
void RunSideBySide(std::size_t count, int threads, const std::function<void(std::size_t)>& work,
                   const std::atomic<bool>* cancel = nullptr, const std::function<void(std::size_t)>& ended = {});

}  // namespace pingtide
