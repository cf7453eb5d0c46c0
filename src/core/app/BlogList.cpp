#include "core/app/BlogList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "core/app/BlogData.h"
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
        // A pipe or device in the list's place reads as an empty list, and
        // so does a missing or unreadable one.
        m_fd = OpenRegularFile(path, O_RDONLY).fd;
    }
};

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string ErrorText(int err) { return std::error_code(err, std::generic_category()).message(); }

// Writes all of bytes at offset (or at the file position when offset < 0),
// going on after short writes. 0, or the errno of the failure.
int WriteFully(int fd, const std::string& bytes, off_t offset = -1) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            offset < 0 ? ::write(fd, bytes.data() + done, bytes.size() - done)
                       : ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}

// Why text cannot be written as one line of a list file, or "".
std::string LineProblem(const std::string& text) {
    if (text.find('\n') != std::string::npos) return "an entry holds a line break";
    if (text.size() > kMaxReadLine) return "an entry is longer than " + std::to_string(kMaxReadLine) + " bytes";
    return {};
}

std::string PairProblem(const std::string& url, const std::string& title) {
    std::string problem = LineProblem(url);
    return problem.empty() ? LineProblem(title) : problem;
}

// A blog as lines of the list. A URL as long as the reader's buffer was read
// without its line end, and its title is the rest of that line: written so,
// it reads back as the same pair.
std::string PairText(const std::string& url, const std::string& title) {
    if (url.size() == kMaxReadLine) return url + title + "\r\n";
    return url + "\r\n" + title + "\r\n";
}

void SetWhy(std::string* why, const std::string& text) {
    if (why) *why = text;
}

// Collects a new list in a temporary file beside the old one (a name of its
// own, so writers never share one) and puts it in place only once it is
// safely on disk: a crash leaves the old list or the new.
class ListWriter {
public:
    explicit ListWriter(const std::string& path) : m_path(path), m_temp(path + ".XXXXXX") {
        m_fd = ::mkstemp(m_temp.data());
        if (m_fd < 0) m_err = errno;
        else ::fchmod(m_fd, 0644);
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

    void Pair(const std::string& url, const std::string& title) {
        m_pending += PairText(url, title);
        if (m_pending.size() >= 65536) Flush();
    }

    bool Commit(std::string* why) {
        Flush();
        if (m_err == 0 && ::fsync(m_fd) != 0) m_err = errno;
        if (m_err != 0) {
            SetWhy(why, ErrorText(m_err));
            return false;
        }
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 || ::rename(m_temp.c_str(), m_path.c_str()) != 0) {
            SetWhy(why, ErrorText(errno));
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
    int m_err = 0;

    void Flush() {
        if (m_err == 0 && !m_pending.empty()) m_err = WriteFully(m_fd, m_pending);
        m_pending.clear();
    }
};

// What completes the list's last blog before another is added: nothing when
// the list ends after a title line, a line end when its last line has none,
// and an empty title line when the last URL has no title line. Pairs are
// read as LoadBlogs reads them.
std::string ListEndCompletion(const std::string& path) {
    ListReader reader(path);
    std::string line;
    bool eof = false;
    std::string completion;
    while (reader.ReadLine(line, &eof)) {
        if (line.empty()) continue;  // an empty line at a URL position ended with its line end
        if (eof) return "\r\n\r\n";
        if (!reader.ReadLine(line, &eof)) return "\r\n";
        completion = eof ? "\r\n" : "";
    }
    return completion;
}

// Streams the blog pairs of the list at path into out, leaving out the pair
// at index skip. The number of pairs read.
long CopyPairsExcept(const std::string& path, ListWriter& out, long skip) {
    ListReader reader(path);
    std::string url, title;
    bool eofInUrl = false;
    long index = 0;
    while (reader.ReadLine(url, &eofInUrl)) {
        if (url.empty()) continue;
        title.clear();
        if (!eofInUrl) reader.ReadLine(title);
        if (index++ != skip) out.Pair(url, title);
    }
    return index;
}

}  // namespace

std::vector<BlogEntry> LoadBlogs(const std::string& programDir) {
    std::vector<BlogEntry> blogs;
    ListReader reader(JoinPath(programDir, kBlogListFile));
    BlogEntry blog;
    bool eofInUrl = false;
    while (reader.ReadLine(blog.url, &eofInUrl)) {
        if (blog.url.empty()) continue;  // an empty line at a URL position takes no title
        blog.title.clear();
        blog.hasTitleLine = !eofInUrl;
        if (blog.hasTitleLine) reader.ReadLine(blog.title);
        blogs.push_back(blog);
    }
    return blogs;
}

std::vector<BlogEntry> SelectBlogs(const std::vector<BlogEntry>& blogs, const std::vector<std::string>& selected) {
    std::vector<BlogEntry> out;
    for (const BlogEntry& blog : blogs) {
        for (const std::string& text : selected)
            if (text == blog.url) out.push_back(blog);  // a blog's URL is never empty
    }
    return out;
}

void EnsureBlogList(const std::string& programDir) {
    // O_EXCL: only a missing list is made; nothing in its place is opened.
    const int fd = ::open(JoinPath(programDir, kBlogListFile).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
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

bool SaveBlogs(const std::string& programDir, const std::vector<BlogEntry>& rows, std::string* why) {
    for (const BlogEntry& row : rows) {
        if (row.url.empty()) continue;
        if (const std::string problem = PairProblem(row.url, row.title); !problem.empty()) {
            SetWhy(why, problem);
            return false;
        }
    }
    ListLock lock(programDir, kBlogListFile);
    ListWriter out(JoinPath(programDir, kBlogListFile));
    for (const BlogEntry& row : rows) {
        if (row.url.empty()) continue;  // would read back as no blog, its title as the next URL
        out.Pair(row.url, row.title);
    }
    if (!out.Commit(why)) return false;
    ForgetRemovedBlogData(programDir);
    return true;
}

bool AppendBlog(const std::string& programDir, const std::string& url, const std::string& newTitle, std::string* why) {
    if (url.empty()) {
        SetWhy(why, "the blog has no URL");
        return false;
    }
    // A new title, from wherever it came, is made one line.
    const std::string title = OneLineText(newTitle);
    if (const std::string problem = LineProblem(url); !problem.empty()) {
        SetWhy(why, problem);
        return false;
    }
    ListLock lock(programDir, kBlogListFile);
    const std::string path = JoinPath(programDir, kBlogListFile);
    const RegularFile file = OpenRegularFile(path, O_RDWR | O_CREAT);
    if (file.fd < 0) {
        SetWhy(why, file.error != 0 ? ErrorText(file.error) : std::string("it is not a regular file"));
        return false;
    }
    const int fd = file.fd;
    const off_t oldSize = static_cast<off_t>(file.size);
    const std::string bytes = (oldSize == 0 ? std::string() : ListEndCompletion(path)) + PairText(url, title);
    int err = WriteFully(fd, bytes, oldSize);
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (err != 0) {
        // All or nothing: a torn pair would merge with the next blog added.
        while (::ftruncate(fd, oldSize) != 0 && errno == EINTR) {
        }
        ::fsync(fd);
        ::close(fd);
        SetWhy(why, ErrorText(err));
        return false;
    }
    ::close(fd);  // the pair is on disk (fsync above)
    return true;
}

long RemoveBlogs(const std::string& programDir, const std::string& url, std::string* why) {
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
        out.Pair(line, title);
    }
    if (removed == 0) return 0;
    if (!out.Commit(why)) return -1;
    ForgetRemovedBlogData(programDir);
    return removed;
}

long SetBlogTitles(const std::string& programDir, const std::string& url, const std::string& newTitle,
                   std::string* why) {
    const std::string title = OneLineText(newTitle);
    ListLock lock(programDir, kBlogListFile);
    const std::string path = JoinPath(programDir, kBlogListFile);
    ListReader reader(path);
    ListWriter out(path);
    long changed = 0;
    std::string line, oldTitle;
    bool eofInUrl = false;
    // Pairs as LoadBlogs reads them, one at a time.
    while (reader.ReadLine(line, &eofInUrl)) {
        if (line.empty()) continue;
        oldTitle.clear();
        if (!eofInUrl) reader.ReadLine(oldTitle);
        if (line == url) {
            ++changed;
            out.Pair(line, title);
        } else {
            out.Pair(line, oldTitle);
        }
    }
    if (changed == 0) return 0;
    return out.Commit(why) ? changed : -1;
}

int RemoveBlogEntry(const std::string& programDir, const BlogEntry& blog, std::string* why) {
    ListLock lock(programDir, kBlogListFile);
    const std::string path = JoinPath(programDir, kBlogListFile);
    long sameUrl = -1, samePair = -1;
    {
        ListReader reader(path);
        std::string url, title;
        bool eofInUrl = false;
        for (long index = 0; samePair < 0 && reader.ReadLine(url, &eofInUrl);) {
            if (url.empty()) continue;
            title.clear();
            if (!eofInUrl) reader.ReadLine(title);
            if (url == blog.url) {
                if (sameUrl < 0) sameUrl = index;
                if (title == blog.title) samePair = index;
            }
            ++index;
        }
    }
    const long skip = samePair >= 0 ? samePair : sameUrl;
    if (skip < 0) return 0;
    ListWriter out(path);
    CopyPairsExcept(path, out, skip);
    if (!out.Commit(why)) return -1;
    ForgetRemovedBlogData(programDir);
    return 1;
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

bool SavePingSites(const std::string& programDir, const std::vector<std::string>& urls, std::string* why) {
    for (const std::string& url : urls) {
        if (const std::string problem = LineProblem(url); !problem.empty()) {
            SetWhy(why, problem);
            return false;
        }
    }
    ListLock lock(programDir, kPingSitesFile);
    ListWriter out(JoinPath(programDir, kPingSitesFile));
    for (const std::string& url : urls)
        if (!url.empty()) out.Line(url);
    return out.Commit(why);
}

namespace {

std::string NotWritten(const std::string& what, const std::string& path, const std::string& why) {
    return what + " could not be written to " + path + (why.empty() ? "." : ": " + why + ".");
}

}  // namespace

std::string BlogListNotWrittenMessage(const std::string& programDir, const std::string& why) {
    return NotWritten("The blog list", JoinPath(programDir, kBlogListFile), why);
}

std::string PingSitesNotWrittenMessage(const std::string& programDir, const std::string& why) {
    return NotWritten("The list of blog search engines", JoinPath(programDir, kPingSitesFile), why);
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
