#include "core/app/BlogList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/app/ProgramDir.h"
#include "core/app/ListLock.h"
#include "core/app/ListText.h"

namespace pingtide {

namespace {

// Lines go through a 1000-byte buffer: a read takes at most 999 bytes of a
// line, and the rest of a longer line comes back as the next line.
constexpr size_t kLineBuffer = 1000;

// Reads a list file the way a text-mode stream does: CR LF and LF end a line.
// The file is read through a small buffer, so a long list costs no memory.
class ListReader {
public:
    explicit ListReader(const std::string& path) { Open(path); }
    ~ListReader() {
        if (m_fd >= 0) ::close(m_fd);
    }
    ListReader(const ListReader&) = delete;
    ListReader& operator=(const ListReader&) = delete;

    // False when nothing is left. eofInLine: the line ran into the end of the
    // file without a line break.
    bool ReadLine(std::string& line, bool* eofInLine = nullptr) {
        line.clear();
        if (Peek() < 0) {
            if (eofInLine) *eofInLine = true;
            return false;
        }
        const size_t limit = kLineBuffer - 1;
        bool sawLineEnd = false;
        while (line.size() < limit) {
            int c = Get();
            if (c < 0) break;
            if (c == '\r' && Peek() == '\n') c = Get();  // CR LF reads as LF
            if (c == '\n') {
                sawLineEnd = true;
                break;
            }
            line.push_back(static_cast<char>(c));
        }
        if (eofInLine) *eofInLine = !sawLineEnd && Peek() < 0;
        return true;
    }

private:
    int m_fd = -1;
    char m_buf[65536];
    size_t m_len = 0;
    size_t m_pos = 0;

    int Peek() {
        if (m_pos >= m_len && !Fill()) return -1;
        return static_cast<unsigned char>(m_buf[m_pos]);
    }
    int Get() {
        const int c = Peek();
        if (c >= 0) ++m_pos;
        return c;
    }
    bool Fill() {
        if (m_fd < 0) return false;
        for (;;) {
            const ssize_t n = ::read(m_fd, m_buf, sizeof m_buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(m_fd);
                m_fd = -1;
                return false;
            }
            m_len = static_cast<size_t>(n);
            m_pos = 0;
            return true;
        }
    }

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
        m_fd = fd;
    }
};

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Collects a new list in a temporary file beside the old one (a name of its
// own, so writers never share one) and puts it in place only once it is
// safely on disk: a crash leaves the old list or the new.
class ListWriter {
public:
    explicit ListWriter(const std::string& path) : m_path(path), m_temp(path + ".XXXXXX") {
        m_fd = ::mkstemp(m_temp.data());
        if (m_fd >= 0) ::fchmod(m_fd, 0644);
        m_ok = m_fd >= 0;
    }
    ~ListWriter() {
        if (m_fd >= 0) {
            ::close(m_fd);
            ::unlink(m_temp.c_str());
        }
    }
    ListWriter(const ListWriter&) = delete;
    ListWriter& operator=(const ListWriter&) = delete;

    void Line(const std::string& text) {
        m_pending += text;
        m_pending += "\r\n";
        if (m_pending.size() >= 65536) Flush();
    }

    bool Commit() {
        Flush();
        if (!m_ok || ::fsync(m_fd) != 0) return false;
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 || ::rename(m_temp.c_str(), m_path.c_str()) != 0) {
            ::unlink(m_temp.c_str());
            return false;
        }
        const int dirFd = ::open(FolderOf(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
        return true;
    }

private:
    std::string m_path;
    std::string m_temp;
    std::string m_pending;
    int m_fd = -1;
    bool m_ok = false;

    void Flush() {
        if (m_ok && !m_pending.empty()) m_ok = WriteAll(m_fd, m_pending);
        m_pending.clear();
    }
};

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

void ForEachBlogUrl(const std::string& programDir, const std::function<void(const std::string&)>& fn) {
    ListReader reader(JoinPath(programDir, kBlogListFile));
    std::string url, title;
    bool eofInUrl = false;
    // Pairs as LoadBlogs reads them.
    while (reader.ReadLine(url, &eofInUrl)) {
        if (url.empty()) continue;
        if (!eofInUrl) reader.ReadLine(title);
        fn(url);
    }
}

bool SaveBlogs(const std::string& programDir, const std::vector<BlogEntry>& rows) {
    for (const BlogEntry& row : rows)
        if (!row.url.empty() && !IsOneLineUrl(row.url)) return false;
    ListLock lock(programDir, kBlogListFile);
    ListWriter out(JoinPath(programDir, kBlogListFile));
    for (const BlogEntry& row : rows) {
        if (row.url.empty()) continue;  // would read back as no blog, its title as the next URL
        out.Line(row.url);
        out.Line(OneLineText(row.title));
    }
    return out.Commit();
}

bool AppendBlog(const std::string& programDir, const std::string& url, const std::string& title) {
    if (!IsOneLineUrl(url)) return false;
    ListLock lock(programDir, kBlogListFile);
    const std::string path = JoinPath(programDir, kBlogListFile);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // One write for the pair: a crash cannot leave a URL without its title line.
    const std::string pair = url + "\r\n" + OneLineText(title) + "\r\n";
    bool ok = WriteAll(fd, pair);
    ok = (::close(fd) == 0) && ok;
    return ok;
}

long RemoveBlogs(const std::string& programDir, const std::string& url) {
    ListLock lock(programDir, kBlogListFile);
    const std::string path = JoinPath(programDir, kBlogListFile);
    ListReader reader(path);
    ListWriter out(path);
    long removed = 0;
    std::string line, title;
    bool eofInUrl = false;
    // Pairs as LoadBlogs reads them, one at a time.
    while (reader.ReadLine(line, &eofInUrl)) {
        if (line.empty()) continue;
        title.clear();
        if (!eofInUrl) reader.ReadLine(title);
        if (line == url) {
            ++removed;
            continue;
        }
        out.Line(line);
        out.Line(title);
    }
    if (removed == 0) return 0;
    return out.Commit() ? removed : -1;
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
    for (const std::string& url : urls)
        if (!url.empty() && !IsOneLineUrl(url)) return false;
    ListLock lock(programDir, kPingSitesFile);
    ListWriter out(JoinPath(programDir, kPingSitesFile));
    for (const std::string& url : urls)
        if (!url.empty()) out.Line(url);
    return out.Commit();
}

std::string BlogListNotWrittenMessage(const std::string& programDir) {
    return "The blog list could not be written to " + JoinPath(programDir, kBlogListFile) + ".";
}

std::string PingSitesNotWrittenMessage(const std::string& programDir) {
    return "The list of blog search engines could not be written to " + JoinPath(programDir, kPingSitesFile) + ".";
}

void EnsureDefaultPingSites(const std::string& programDir) {
    const std::string path = JoinPath(programDir, kPingSitesFile);
    if (::access(path.c_str(), F_OK) == 0) return;
    ListLock lock(programDir, kPingSitesFile);
    // The installed list, so a packager can change it; ours when none is found.
    std::string bytes;
    if (!ReadSharedFile(kPingSitesFile, bytes) || bytes.empty()) bytes = kDefaultPingSites;
    PlaceFileOnce(path, bytes);
}

}  // namespace pingtide
