#include "core/ping/History.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/app/BlogRules.h"
#include "core/app/Charset.h"
#include "core/app/ProgramDir.h"

namespace pingtide {

namespace {

using json = nlohmann::ordered_json;

constexpr size_t kChunk = 64 * 1024;
// Records of one run are close to time order; older lines than this before
// the window still may hold one that counts.
constexpr auto kOrderSlack = std::chrono::hours(1);

std::string HistoryPath(const std::string& programDir) { return JoinPath(programDir, kHistoryFile); }

// Opens history.jsonl only when it is a regular file: a symbolic link is
// not followed, and a FIFO or a device is not waited on. -1 with problem set
// when it cannot be used; -1 with problem empty when it is missing (and
// flags do not create it).
int OpenHistoryFile(const std::string& path, int flags, std::string& problem) {
    problem.clear();
    const RegularFile file = OpenRegularFile(path, flags | O_NOFOLLOW);
    if (file.fd >= 0 || file.error == ENOENT) return file.fd;
    if (file.error == ELOOP) {
        problem = std::string(kHistoryFile) + " is a symbolic link";
    } else if (file.error == 0 || file.error == ENXIO || file.error == EISDIR) {
        problem = std::string(kHistoryFile) + " is not a regular file";
    } else {
        problem = std::string("cannot open ") + kHistoryFile + ": " + std::strerror(file.error);
    }
    return -1;
}

ssize_t ReadSome(int fd, char* buf, size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buf, size);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

ssize_t ReadAt(int fd, char* buf, size_t size, off_t at) {
    for (;;) {
        const ssize_t n = ::pread(fd, buf, size, at);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

// flock() on the history file while it lives. Appends share it; a writer
// that looks at how the file ends takes it alone, so a line another program
// is still writing is never taken for a torn one.
class HistoryTurn {
public:
    HistoryTurn(int fd, int operation) : m_fd(fd) {
        while (::flock(m_fd, operation) != 0 && errno == EINTR) {
        }
    }
    ~HistoryTurn() { ::flock(m_fd, LOCK_UN); }
    HistoryTurn(const HistoryTurn&) = delete;
    HistoryTurn& operator=(const HistoryTurn&) = delete;

private:
    int m_fd;
};

// Calls line for every line of fd from where it stands, each at most
// kHistoryMaxLine bytes (longer ones are dropped as they stream past).
bool StreamLines(int fd, const std::function<void(const std::string&)>& line) {
    std::string current;
    bool overlong = false;
    std::vector<char> buf(kChunk);
    for (;;) {
        const ssize_t n = ReadSome(fd, buf.data(), buf.size());
        if (n < 0) return false;
        if (n == 0) break;
        const char* p = buf.data();
        const char* end = p + n;
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            const char* stop = nl != nullptr ? nl : end;
            if (!overlong) {
                if (current.size() + static_cast<size_t>(stop - p) > kHistoryMaxLine) {
                    overlong = true;
                    current.clear();
                    current.shrink_to_fit();
                } else {
                    current.append(p, stop);
                }
            }
            if (nl == nullptr) break;
            if (!overlong) line(current);
            current.clear();
            overlong = false;
            p = nl + 1;
        }
    }
    if (!overlong && !current.empty()) line(current);
    return true;
}

// Bytes that are no UTF-8 become U+FFFD, one a byte; valid text is unchanged.
std::string ReplaceInvalidUtf8(const std::string& s) {
    std::string out;
    out.reserve(s.size() + 8);
    for (size_t i = 0; i < s.size();) {
        if (const size_t length = Utf8CharAt(s, i).length) {
            out.append(s, i, length);
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

std::string Text(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

long long Number(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

// The time text of a line as HistoryLine writes it ("2026-12-16T17:07:02Z"),
// without parsing the rest; empty when the line does not begin that way.
// Such texts sort as their times do.
std::string_view QuickTime(std::string_view line) {
    constexpr std::string_view prefix = "{\"time\":\"";
    constexpr size_t kLength = 20;  // FormatUtcTime's
    if (line.size() < prefix.size() + kLength + 1 || line.substr(0, prefix.size()) != prefix ||
        line[prefix.size() + kLength] != '"' || line[prefix.size() + kLength - 1] != 'Z')
        return {};
    return line.substr(prefix.size(), kLength);
}

bool MayWait(std::string_view line) { return line.find("\"until\":\"") != std::string_view::npos; }

}  // namespace

const char* HistoryOutcomeWord(PingOutcome outcome) {
    // The page says "unrecognised reply"; history keeps the bare outcome.
    return outcome == PingOutcome::Unrecognised ? "unrecognised" : OutcomeWord(outcome);
}

std::string FormatUtcTime(HistoryClock::time_point when) {
    const std::time_t t = HistoryClock::to_time_t(when);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

std::optional<HistoryClock::time_point> ParseUtcTime(const std::string& text) {
    std::tm tm{};
    int used = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec, &used) != 6) {
        return std::nullopt;
    }
    size_t pos = static_cast<size_t>(used);
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    }
    if (pos + 1 != text.size() || text[pos] != 'Z') return std::nullopt;
    // Years the clock can hold (and no history of ours was written outside).
    if (tm.tm_year < 1970 || tm.tm_year > 2200 || tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 ||
        tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60) {
        return std::nullopt;
    }
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return HistoryClock::from_time_t(::timegm(&tm));
}

std::string HistoryLine(const HistoryRecord& record) {
    json object = {
        {"time", record.time},         {"blog", record.blogUrl},    {"title", record.blogTitle},
        {"engine", record.engineUrl},  {"outcome", record.outcome}, {"text", record.text},
        {"status", record.httpStatus}, {"ms", record.durationMs},   {"kind", record.kind},
    };
    if (!record.until.empty()) object["until"] = record.until;
    // Titles of older lists and engine replies need not be UTF-8: such bytes
    // become U+FFFD rather than losing the record.
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<HistoryRecord> ParseHistoryLine(const std::string& line) {
    if (line.size() > kHistoryMaxLine) return std::nullopt;
    json object = json::parse(line, nullptr, false);
    if (object.is_discarded()) object = json::parse(ReplaceInvalidUtf8(line), nullptr, false);
    if (object.is_discarded() || !object.is_object()) return std::nullopt;
    HistoryRecord record;
    record.time = Text(object, "time");
    record.blogUrl = Text(object, "blog");
    record.blogTitle = Text(object, "title");
    record.engineUrl = Text(object, "engine");
    record.outcome = Text(object, "outcome");
    record.text = Text(object, "text");
    record.httpStatus = static_cast<long>(Number(object, "status"));
    record.durationMs = Number(object, "ms");
    record.until = Text(object, "until");
    if (const std::string kind = Text(object, "kind"); !kind.empty()) record.kind = kind;
    if (!record.until.empty() && !ParseUtcTime(record.until)) record.until.clear();
    if (!ParseUtcTime(record.time) || record.blogUrl.empty() || record.engineUrl.empty() || record.outcome.empty())
        return std::nullopt;
    return record;
}

std::string HistoryFileProblem(const std::string& programDir) {
    std::string problem;
    const int fd = OpenHistoryFile(HistoryPath(programDir), O_RDONLY, problem);
    if (fd >= 0) ::close(fd);
    return problem;
}

bool ForEachHistoryLine(const std::string& programDir, const std::function<void(const std::string&)>& line,
                        std::string* problem) {
    std::string why;
    const int fd = OpenHistoryFile(HistoryPath(programDir), O_RDONLY, why);
    if (problem != nullptr) *problem = why;
    if (fd < 0) return why.empty();
    const bool ok = StreamLines(fd, line);
    ::close(fd);
    if (!ok && problem != nullptr) *problem = std::string("cannot read ") + kHistoryFile;
    return ok;
}

std::vector<HistoryRecord> LoadHistory(const std::string& programDir, std::string* problem, size_t newest) {
    std::deque<HistoryRecord> records;
    if (newest == 0) return {};
    ForEachHistoryLine(
        programDir,
        [&](const std::string& line) {
            if (auto record = ParseHistoryLine(line)) {
                if (records.size() == newest) records.pop_front();
                records.push_back(std::move(*record));
            }
        },
        problem);
    return {std::make_move_iterator(records.begin()), std::make_move_iterator(records.end())};
}

std::vector<HistoryRecord> LoadRecentHistory(const std::string& programDir, HistoryClock::time_point since,
                                             HistoryClock::time_point now) {
    std::vector<HistoryRecord> found;
    std::string problem;
    const int fd = OpenHistoryFile(HistoryPath(programDir), O_RDONLY, problem);
    if (fd < 0) return found;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return found;
    }
    // Older lines matter only for a throttled record's longer wait.
    const auto stopBefore = std::min(since, now - kMaxRetryAfterHold) - kOrderSlack;
    // Lines from the end back; tail holds the start of the line the last
    // chunk cut (or the whole file's last line).
    off_t at = st.st_size;
    std::string tail;
    bool tailOverlong = false;
    bool done = false;
    std::vector<char> buf(kChunk);
    const std::string sinceText = FormatUtcTime(since);
    const std::string stopText = FormatUtcTime(stopBefore);
    auto take = [&](std::string_view line) {
        if (line.empty()) return;
        const std::string_view quick = QuickTime(line);
        // Only a record this program wrote says how far back the file goes:
        // a torn or foreign line with an old-looking time ends nothing.
        if (!quick.empty() && quick < sinceText && !MayWait(line)) {
            // Before the window only a throttled record's longer wait counts.
            if (quick < stopText && ParseHistoryLine(std::string(line))) done = true;
            return;
        }
        auto record = ParseHistoryLine(std::string(line));
        if (!record) return;
        if (record->time < stopText) done = true;
        const auto when = ParseUtcTime(record->time);
        const auto until = record->until.empty() ? std::nullopt : ParseUtcTime(record->until);
        if ((when && *when >= since) || (until && *until > now)) found.push_back(std::move(*record));
    };
    while (at > 0 && !done) {
        const size_t want = static_cast<size_t>(std::min<off_t>(at, static_cast<off_t>(kChunk)));
        at -= static_cast<off_t>(want);
        const ssize_t n = ReadAt(fd, buf.data(), want, at);
        if (n != static_cast<ssize_t>(want)) break;
        size_t end = want;
        while (end > 0 && !done) {
            const char* base = buf.data();
            const void* nl = ::memrchr(base, '\n', end);
            const size_t start = nl == nullptr ? 0 : static_cast<size_t>(static_cast<const char*>(nl) - base) + 1;
            if (nl != nullptr && tail.empty() && !tailOverlong) {
                // The whole line is in this chunk: no copy.
                if (end - start <= kHistoryMaxLine) take(std::string_view(base + start, end - start));
                end = start - 1;
                continue;
            }
            if (!tailOverlong) {
                if (tail.size() + (end - start) > kHistoryMaxLine) {
                    tailOverlong = true;
                    tail.clear();
                    tail.shrink_to_fit();
                } else {
                    tail.insert(0, base + start, end - start);
                }
            }
            if (nl == nullptr) break;  // the line goes on in the chunk before
            if (!tailOverlong) take(tail);
            tail.clear();
            tailOverlong = false;
            end = start - 1;
        }
    }
    if (at == 0 && !done && !tailOverlong) take(tail);
    ::close(fd);
    std::reverse(found.begin(), found.end());
    return found;
}

std::optional<size_t> TrimHistory(const std::string& programDir, size_t keep) {
    const std::string path = HistoryPath(programDir);
    std::string problem;
    const int fd = OpenHistoryFile(path, O_RDONLY, problem);
    if (fd < 0) return problem.empty() ? std::optional<size_t>(0) : std::nullopt;
    // Another trim (another program's run without the run lock) waits.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    // From the end back to the start of the newest keep lines.
    off_t from = 0;
    size_t lines = 0;
    {
        std::vector<char> buf(kChunk);
        off_t at = st.st_size;
        bool found = false;
        bool sawText = false;  // a last line without its line end counts too
        if (keep == 0) {
            from = st.st_size;
            found = true;
        }
        while (at > 0 && !found) {
            const size_t want = static_cast<size_t>(std::min<off_t>(at, static_cast<off_t>(kChunk)));
            at -= static_cast<off_t>(want);
            if (ReadAt(fd, buf.data(), want, at) != static_cast<ssize_t>(want)) {
                ::close(fd);
                return std::nullopt;
            }
            for (size_t i = want; i-- > 0;) {
                if (buf[i] != '\n') {
                    sawText = true;
                    continue;
                }
                if (at + static_cast<off_t>(i) + 1 == st.st_size) continue;  // the file's own last line end
                if (sawText) ++lines;
                sawText = false;
                if (lines == keep) {
                    from = at + static_cast<off_t>(i) + 1;
                    found = true;
                    break;
                }
            }
        }
        if (!found && sawText) ++lines;
    }

    const std::string temp = path + ".tmp";
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool ok = out >= 0;
    std::vector<char> buf(kChunk);
    for (off_t at = from; ok && at < st.st_size;) {
        const size_t want = static_cast<size_t>(std::min<off_t>(st.st_size - at, static_cast<off_t>(kChunk)));
        const ssize_t n = ReadAt(fd, buf.data(), want, at);
        ok = n > 0 && WriteAll(out, std::string(buf.data(), static_cast<size_t>(n)));
        at += n > 0 ? n : 0;
    }
    ok = ok && ::fsync(out) == 0;
    if (out >= 0) ok = (::close(out) == 0) && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        if (out >= 0) ::unlink(temp.c_str());
        ::close(fd);
        return std::nullopt;
    }
    ::close(fd);
    return std::min(lines, keep);
}

HistoryWriter::HistoryWriter(std::string programDir, size_t maxRecords)
    : m_programDir(std::move(programDir)), m_maxRecords(maxRecords) {}

HistoryWriter::~HistoryWriter() {
    if (m_fd >= 0) ::close(m_fd);
}

bool HistoryWriter::Open() {
    if (m_tried) return m_fd >= 0;
    m_tried = true;
    m_fd = OpenHistoryFile(HistoryPath(m_programDir), O_RDWR | O_APPEND | O_CREAT, m_openProblem);
    if (m_fd < 0) {
        if (m_openProblem.empty()) m_openProblem = std::string("cannot open ") + kHistoryFile;
        return false;
    }
    // Counted once, when the run starts; a torn last line (a crash of an
    // older version) must not swallow the first new record.
    const HistoryTurn alone(m_fd, LOCK_EX);
    {
        std::vector<char> buf(kChunk);
        for (ssize_t n; (n = ReadSome(m_fd, buf.data(), buf.size())) > 0;)
            m_count += static_cast<size_t>(std::count(buf.data(), buf.data() + n, '\n'));
    }
    char last = '\n';
    struct stat st {};
    if (::fstat(m_fd, &st) == 0 && st.st_size > 0 && ReadAt(m_fd, &last, 1, st.st_size - 1) == 1)
        m_needsBreak = last != '\n';
    if (m_needsBreak) ++m_count;  // the torn line is a line once the break is written
    return true;
}

bool HistoryWriter::Append(const HistoryRecord& record) {
    if (!Open()) {
        m_problem = m_openProblem;
        return false;
    }
    std::string line = HistoryLine(record) + "\n";
    if (m_needsBreak) line.insert(line.begin(), '\n');
    // One write of the whole line; O_APPEND puts it at the end even when
    // another program appends too.
    const HistoryTurn shared(m_fd, LOCK_SH);
    ssize_t n;
    do {
        n = ::write(m_fd, line.data(), line.size());
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(line.size())) {
        m_needsBreak = false;
        ++m_count;
        return true;
    }
    const int error = n < 0 ? errno : ENOSPC;
    if (n > 0) {
        // Part of the line went in (a full disk, a size limit): cut it back
        // so no half record stays. It went to the end, wherever that was.
        struct stat st {};
        if (::fstat(m_fd, &st) != 0 || ::ftruncate(m_fd, st.st_size - n) != 0) m_needsBreak = true;
    }
    m_problem = std::string("cannot write to ") + kHistoryFile + ": " + std::strerror(error);
    return false;
}

bool HistoryWriter::Finish() {
    if (m_finished) return true;
    m_finished = true;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_count <= m_maxRecords + m_maxRecords / 10) return true;
    if (auto kept = TrimHistory(m_programDir, m_maxRecords)) {
        m_count = *kept;
        return true;
    }
    m_problem =
        std::string("cannot trim ") + kHistoryFile + " to the newest " + std::to_string(m_maxRecords) + " records";
    return false;
}

bool AppendHistory(const std::string& programDir, const HistoryRecord& record) {
    return HistoryWriter(programDir).Append(record);
}

std::optional<HistoryClock::time_point> LastAccepted(const std::vector<HistoryRecord>& history,
                                                     const std::string& blogUrl, const std::string& engineUrl) {
    std::optional<HistoryClock::time_point> last;
    const std::string key = BlogUrlKey(blogUrl);
    for (const HistoryRecord& record : history) {
        if (record.outcome != "accepted" || record.engineUrl != engineUrl || BlogUrlKey(record.blogUrl) != key)
            continue;
        const auto when = ParseUtcTime(record.time);
        if (when && (!last || *when > *last)) last = when;
    }
    return last;
}

}  // namespace pingtide
