// Where Pingtide finds its own read-only files (help page, pictures, the
// default engine list), and how the data files in the program directory
// (core/app/Paths.h) are opened and placed.
#pragma once
#include <string>

namespace pingtide {

// The folder of the running executable ("" when it cannot be told).
std::string ExecutableFolder();

// The path of one of the program's own read-only files, or "" when none is
// found. Looked for in <exe>/share/pingtide (build tree, portable folder),
// <exe>/../share/pingtide (an installed prefix), then each folder of
// $XDG_DATA_DIRS (default /usr/local/share:/usr/share) + "/pingtide".
std::string FindSharedFile(const std::string& name);
std::string FindSharedFile(const std::string& name, const std::string& exeFolder);

// Reads a shared file whole (at most a few MiB). False when none is found
// or it cannot be read.
bool ReadSharedFile(const std::string& name, std::string& bytes);

// Writes all of bytes to fd, going on after short writes and interruptions.
[[nodiscard]] bool WriteAll(int fd, const std::string& bytes);

// Puts bytes at path unless a file is there already. The file appears whole
// or not at all, and a file made meanwhile is never replaced. True when a
// file is at path afterwards.
bool PlaceFileOnce(const std::string& path, const std::string& bytes);

// Copies the shared file name into dir when dir does not have it yet.
// True when dir holds the file afterwards.
bool CopySharedFileIfMissing(const std::string& dir, const std::string& name);

// A file opened only when it is a regular file. It is opened without
// waiting (a FIFO would block the open), so a FIFO or a device in a data
// file's place is refused at once instead of hanging or never ending.
struct RegularFile {
    int fd = -1;         // open when the file is a regular one
    int error = 0;       // errno of a failed open (ENOENT: missing)
    unsigned mode = 0;   // the kind of file it was when it is not a regular one
    long long size = 0;  // its size when opened
};
// flags for open(2) (O_CLOEXEC and O_NONBLOCK are added); createMode when
// flags hold O_CREAT.
RegularFile OpenRegularFile(const std::string& path, int flags, unsigned createMode = 0644);

// A data file read whole: missing, read, or unreadable (a read error, or
// not a regular file) with why.
struct DataFileRead {
    enum class Kind { kMissing, kRead, kUnreadable } kind = Kind::kMissing;
    std::string bytes;   // kRead
    std::string reason;  // kUnreadable
};
DataFileRead ReadDataFile(const std::string& path);

// Moves an unreadable store (name in programDir) aside to badName, replacing
// an older one of any kind, so that the next write does not overwrite it
// silently. The message that says so, for the user.
std::string MoveStoreAside(const std::string& programDir, const std::string& name, const std::string& badName,
                           const std::string& reason);

// Writes bytes to a temporary file beside path and renames it over path
// once it is on disk: a crash leaves the old file or the new one. False,
// with why set, when it could not: the old file stays.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* why);

// dir + "/" + name (name alone when dir is empty).
std::string JoinPath(const std::string& dir, const std::string& name);

}  // namespace pingtide
