#include "BlogList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "ProgramDir.h"

namespace pingtide {

namespace {

// Lines go through a 1000-byte buffer: a read takes at most 999 bytes of a
// line, and the rest of a longer line comes back as the next line.
constexpr size_t kLineBuffer = 1000;

// Reads a list file the way a text-mode stream does: CR LF and LF end a line.
class ListReader {
public:
    explicit ListReader(const std::string& path) { Open(path); }

    // False when nothing is left. eofInLine: the line ran into the end of the
    // file without a line break.
    bool ReadLine(std::string& line, bool* eofInLine = nullptr) {
        line.clear();
        if (m_pos >= m_data.size()) {
            if (eofInLine) *eofInLine = true;
            return false;
        }
        const size_t limit = kLineBuffer - 1;
        bool sawLineEnd = false;
        while (m_pos < m_data.size() && line.size() < limit) {
            const char c = m_data[m_pos++];
            if (c == '\n') {
                sawLineEnd = true;
                break;
            }
            line.push_back(c);
        }
        if (eofInLine) *eofInLine = !sawLineEnd && m_pos >= m_data.size();
        return true;
    }

private:
    std::string m_data;  // file bytes with CR LF already made LF
    size_t m_pos = 0;

    void Open(const std::string& path) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            // A missing list is created empty and reads as an empty list.
            const int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (created >= 0) ::close(created);
            return;
        }
        if (fd < 0) return;  // cannot be opened: an empty list
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return;
        }
        std::string raw;
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            raw.append(buf, static_cast<size_t>(n));
        }
        ::close(fd);
        m_data.reserve(raw.size());
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
            m_data.push_back(raw[i]);
        }
    }
};

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The new list goes into a temporary file beside the old one and replaces it
// only once it is safely on disk, so a crash leaves the old list or the new.
bool ReplaceFile(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    const int dirFd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace

bool LoadBlogs(const std::string& programDir, std::vector<std::string>& urls,
               std::vector<std::string>& titles, const std::vector<std::string>* selected) {
    std::vector<std::string> wanted;
    if (selected) {
        for (const std::string& text : *selected)
            if (!text.empty()) wanted.push_back(text);
    }

    ListReader reader(JoinPath(programDir, kBlogListFile));
    bool result = false;
    std::string url;
    bool eofInUrl = false;
    while (reader.ReadLine(url, &eofInUrl)) {
        if (url.empty()) continue;  // an empty line at a URL position takes no title
        int copies = 1;
        if (selected) {
            copies = 0;
            for (const std::string& text : wanted)
                if (text == url) ++copies;
        }
        for (int i = 0; i < copies; ++i) urls.push_back(url);
        if (!eofInUrl) {
            std::string title;
            reader.ReadLine(title);
            for (int i = 0; i < copies; ++i) titles.push_back(title);
        }
        result = true;
    }
    return result;
}

bool SaveBlogs(const std::string& programDir, const std::vector<BlogEntry>& rows) {
    std::string bytes;
    for (const BlogEntry& row : rows) {
        bytes += row.url;
        bytes += "\r\n";
        bytes += row.title;
        bytes += "\r\n";
    }
    return ReplaceFile(JoinPath(programDir, kBlogListFile), bytes);
}

bool AppendBlog(const std::string& programDir, const std::string& url, const std::string& title) {
    const std::string path = JoinPath(programDir, kBlogListFile);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // One write for the pair: a crash cannot leave a URL without its title line.
    const std::string pair = url + "\r\n" + title + "\r\n";
    bool ok = WriteAll(fd, pair);
    ok = (::close(fd) == 0) && ok;
    return ok;
}

std::vector<std::string> LoadPingSites(const std::string& programDir) {
    std::vector<std::string> sites;
    ListReader reader(JoinPath(programDir, kPingSitesFile));
    std::string line;
    while (reader.ReadLine(line)) {
        if (line.size() > 3) sites.push_back(line);
    }
    return sites;
}

bool SavePingSites(const std::string& programDir, const std::vector<std::string>& urls) {
    std::string bytes;
    for (const std::string& url : urls) {
        if (url.empty()) continue;
        bytes += url;
        bytes += "\r\n";
    }
    return ReplaceFile(JoinPath(programDir, kPingSitesFile), bytes);
}

void EnsureDefaultPingSites(const std::string& programDir) {
    const std::string path = JoinPath(programDir, kPingSitesFile);
    if (::access(path.c_str(), F_OK) == 0) return;
    // The installed list, so a packager can change it; ours when none is found.
    std::string bytes;
    if (!ReadSharedFile(kPingSitesFile, bytes) || bytes.empty()) bytes = kDefaultPingSites;
    PlaceFileOnce(path, bytes);
}

}  // namespace pingtide
