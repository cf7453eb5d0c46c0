/*
 * Looks up the program's read-only files along a list of folders, and reads, places, replaces and
 * moves aside data files by plain system calls. A shared file's name goes through the folder
 * search to a size-capped reader and, when it is to be copied, on to a write that leaves an
 * existing file alone. Data files take another way: they are opened only if regular, and a new
 * version is written beside the old one and renamed over it. No state is kept between calls, so
 * the folder search runs anew each time.
 */
#include "core/app/ProgramDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace pingtide {

namespace {

// Our own files are small; anything larger is not one of them.
constexpr off_t kMaxSharedFileBytes = 4 * 1024 * 1024;

// A lone "/" is kept, so the root does not turn into an empty path.
std::string WithoutTrailingSlash(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

// stat follows symbolic links, so a link to a regular file counts too.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// On false, bytes may already hold a part of the file, so callers must go by the result.
bool ReadSmallFile(const std::string& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // fstat asks about the open descriptor, so the file checked is the very one read below.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxSharedFileBytes;
    bytes.clear();
    char buf[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        bytes.append(buf, static_cast<size_t>(n));
        // The file can grow after the size check, so the bytes that really came are counted too.
        // Exactly 4 MiB still passes.
        if (bytes.size() > static_cast<size_t>(kMaxSharedFileBytes)) ok = false;
    }
    ::close(fd);
    return ok;
}

// The order is the search order. With exeFolder "/opt/p/bin" and XDG_DATA_DIRS unset it gives
// /opt/p/bin/share/pingtide, /opt/p/share/pingtide, /usr/local/share/pingtide and
// /usr/share/pingtide.
std::vector<std::string> SharedFolders(const std::string& exeFolder) {
    std::vector<std::string> folders;
    if (!exeFolder.empty()) {
        folders.push_back(JoinPath(exeFolder, "share/pingtide"));
        // The prefix of bin/, spelled without "..".
        const size_t slash = exeFolder.rfind('/');
        if (slash != std::string::npos && exeFolder != "/")
            folders.push_back(JoinPath(exeFolder.substr(0, slash), "share/pingtide"));
    }
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    const std::string list = (dirs && *dirs) ? dirs : "/usr/local/share:/usr/share";
    size_t start = 0;
    // The last entry ends at list.size(), which puts start one past it and ends the loop. After a
    // trailing ':' start equals the size, and the empty entry is skipped.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        const std::string dir = list.substr(start, end - start);
        // Relative entries are ignored, as the base directory rules say.
        if (!dir.empty() && dir[0] == '/') folders.push_back(JoinPath(WithoutTrailingSlash(dir), "pingtide"));
        start = end + 1;
    }
    return folders;
}

// A bare file name lies in the current folder, hence ".", and a file directly under the root keeps
// its "/".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

std::string ExecutableFolder() {
    char buf[4096];
    // readlink adds no terminating NUL, so the string below is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return {};
    const std::string exe(buf, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::string FindSharedFile(const std::string& name) { return FindSharedFile(name, ExecutableFolder()); }

std::string FindSharedFile(const std::string& name, const std::string& exeFolder) {
    // The first folder that holds a regular file of this name wins; a folder of the same name is
    // passed over.
    for (const std::string& folder : SharedFolders(exeFolder)) {
        const std::string path = JoinPath(folder, name);
        if (IsRegularFile(path)) return path;
    }
    return {};
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // A short write moves done forward, and the next round sends only the rest.
        done += static_cast<size_t>(n);
    }
    return true;
}

bool PlaceFileOnce(const std::string& path, const std::string& bytes) {
    if (::access(path.c_str(), F_OK) == 0) return true;
    // Written aside and linked into place: link never replaces a file.
    const std::string temp = path + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is closed even when writing
    // failed; its own error counts as a failure too.
    ok = (::close(fd) == 0) && ok;
    // The result of link is not needed: if another process placed the file first, link fails with
    // EEXIST and the check below still finds a file.
    if (ok) ::link(temp.c_str(), path.c_str());
    ::unlink(temp.c_str());
    return ::access(path.c_str(), F_OK) == 0;
}

bool ReadSharedFile(const std::string& name, std::string& bytes) {
    const std::string source = FindSharedFile(name);
    return !source.empty() && ReadSmallFile(source, bytes);
}

bool CopySharedFileIfMissing(const std::string& dir, const std::string& name) {
    const std::string target = JoinPath(dir, name);
    // Tested before the source is looked up, so a start with the file in place reads nothing.
    if (::access(target.c_str(), F_OK) == 0) return true;
    std::string bytes;
    return ReadSharedFile(name, bytes) && PlaceFileOnce(target, bytes);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

RegularFile OpenRegularFile(const std::string& path, int flags, unsigned createMode) {
    RegularFile file;
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, static_cast<mode_t>(createMode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Kept at once, as later calls may change errno.
        file.error = errno;
        return file;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        file.error = errno;
        ::close(fd);
        return file;
    }
    if (!S_ISREG(st.st_mode)) {
        // error stays 0 here, which is how ReadDataFile tells a wrong kind of file from a failed
        // open.
        file.mode = st.st_mode;
        ::close(fd);
        return file;
    }
    file.fd = fd;
    file.size = static_cast<long long>(st.st_size);
    return file;
}

DataFileRead ReadDataFile(const std::string& path) {
    DataFileRead result;
    const RegularFile file = OpenRegularFile(path, O_RDONLY);
    // Only ENOENT counts as missing. Any other failure, such as denied access, must not look like
    // an absent file.
    if (file.fd < 0 && file.error == ENOENT) return result;
    result.kind = DataFileRead::Kind::kUnreadable;
    if (file.fd < 0) {
        result.reason = file.error != 0 ? std::error_code(file.error, std::generic_category()).message()
                                        : "it is not a regular file";
        return result;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.reason = std::error_code(errno, std::generic_category()).message();
            // A partly read file is never handed out: the bytes go when a read fails.
            result.bytes.clear();
            ::close(file.fd);
            return result;
        }
        if (n == 0) break;
        result.bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(file.fd);
    result.kind = DataFileRead::Kind::kRead;
    return result;
}

std::string MoveStoreAside(const std::string& programDir, const std::string& name, const std::string& badName,
                           const std::string& reason) {
    const std::string path = JoinPath(programDir, name);
    const std::string bad = JoinPath(programDir, badName);
    int err = ::rename(path.c_str(), bad.c_str()) == 0 ? 0 : errno;
    // rename replaces a plain file by itself but fails with one of these when a folder is in the
    // way: EISDIR for a file onto a folder, ENOTDIR for a folder onto a file, the other two for a
    // folder that is not empty.
    if (err == EISDIR || err == ENOTDIR || err == ENOTEMPTY || err == EEXIST) {
        // An older one of another kind (a folder, say) is replaced too.
        std::error_code ec;
        // ec only keeps remove_all from throwing; if something is left over, the second rename
        // reports it.
        std::filesystem::remove_all(bad, ec);
        err = ::rename(path.c_str(), bad.c_str()) == 0 ? 0 : errno;
    }
    if (err != 0) {
        return name + " could not be read (" + reason + "), nor moved to " + badName + " (" +
               std::error_code(err, std::generic_category()).message() + ")";
    }
    return name + " could not be read (" + reason + "); it was moved to " + badName;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* why) {
    // mkstemp fills in the X's in place to make a name not yet in use. The file must be in the
    // same folder as path, since rename does not work across file systems.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        if (why) *why = std::error_code(errno, std::generic_category()).message();
        return false;
    }
    ::fchmod(fd, 0644);
    int err = 0;
    for (size_t done = 0; done < bytes.size() && err == 0;) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 sets no errno, so EIO stands in and the loop cannot spin forever.
        if (n <= 0) err = n < 0 ? errno : EIO;
        else done += static_cast<size_t>(n);
    }
    // The data must be on disk before the rename; otherwise a crash could leave the new name with
    // incomplete contents.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    // The first error is kept, as it is the one that why should tell.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        if (why) *why = std::error_code(err, std::generic_category()).message();
        return false;
    }
    // Syncing the folder makes the rename itself durable. It is best effort: the new file is
    // already in place, so a failure here does not change the result.
    const int dirFd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace pingtide
