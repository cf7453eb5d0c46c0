// An advisory lock on one list file, held over a whole read-modify-write.
// The lock is flock() on "<list>.lock" beside the list, so the window
// program, pingtide-cli and any other process that edits the same folder
// take turns. Inside one process a thread may take it again while it holds
// it (the list writers lock too); other threads wait.
#pragma once
#include <string>

namespace pingtide {

class ListLock {
public:
    // listName: kBlogListFile or kPingSitesFile. Blocks until the lock is held.
    ListLock(const std::string& programDir, const std::string& listName);
    ~ListLock();
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

    struct Entry;  // one per lock file in this process

private:
    Entry* m_entry;
};

}  // namespace pingtide
