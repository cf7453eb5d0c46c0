#include "core/ping/History.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "core/app/BlogRules.h"
#include "core/app/ProgramDir.h"

namespace pingtide {

namespace {

using json = nlohmann::ordered_json;

std::string ReadAll(int fd) {
    std::string data;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    return data;
}

std::string HistoryPath(const std::string& programDir) { return JoinPath(programDir, kHistoryFile); }

// Opens the history file for appending under an exclusive lock. A trim
// replaces the file while holding the lock on the old one, so after the lock
// is ours the descriptor must still name the file at path.
int OpenLocked(const std::string& path) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return -1;
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd);
                return -1;
            }
        }
        struct stat open {}, named {};
        if (::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_ino == named.st_ino &&
            open.st_dev == named.st_dev) {
            return fd;
        }
        ::close(fd);  // replaced meanwhile: take the new file
    }
    return -1;
}

void Unlock(int fd) {
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

size_t CountLines(const std::string& data) {
    size_t n = 0;
    for (const char c : data)
        if (c == '\n') ++n;
    return n;
}

std::string Text(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

long long Number(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

std::vector<HistoryRecord> ParseAll(const std::string& data) {
    std::vector<HistoryRecord> records;
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        if (auto record = ParseHistoryLine(data.substr(start, end - start))) records.push_back(std::move(*record));
        start = end + 1;
    }
    return records;
}

}  // namespace

const char* HistoryOutcomeWord(PingOutcome outcome) {
    // The page says "unrecognised reply"; history keeps the bare outcome.
    return outcome == PingOutcome::Unrecognised ? "unrecognised" : OutcomeWord(outcome);
}

std::string FormatUtcTime(HistoryClock::time_point when) {
    const std::time_t t = HistoryClock::to_time_t(when);
    std::tm tm {};
    ::gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

std::optional<HistoryClock::time_point> ParseUtcTime(const std::string& text) {
    std::tm tm {};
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
    if (tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
        tm.tm_min > 59 || tm.tm_sec > 60) {
        return std::nullopt;
    }
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return HistoryClock::from_time_t(::timegm(&tm));
}

std::string HistoryLine(const HistoryRecord& record) {
    json object = {
        {"time", record.time},       {"blog", record.blogUrl},          {"title", record.blogTitle},
        {"engine", record.engineUrl}, {"outcome", record.outcome},      {"text", record.text},
        {"status", record.httpStatus}, {"ms", record.durationMs},
    };
    // Titles of older lists and engine replies need not be UTF-8: such bytes
    // become U+FFFD rather than losing the record.
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<HistoryRecord> ParseHistoryLine(const std::string& line) {
    const json object = json::parse(line, nullptr, false);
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
    if (!ParseUtcTime(record.time) || record.blogUrl.empty() || record.engineUrl.empty() || record.outcome.empty())
        return std::nullopt;
    return record;
}

std::vector<HistoryRecord> LoadHistory(const std::string& programDir) {
    const int fd = ::open(HistoryPath(programDir).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const std::string data = ReadAll(fd);
    ::close(fd);
    return ParseAll(data);
}

std::optional<size_t> TrimHistory(const std::string& programDir, size_t keep) {
    const std::string path = HistoryPath(programDir);
    const int fd = OpenLocked(path);
    if (fd < 0) return std::nullopt;
    ::lseek(fd, 0, SEEK_SET);
    std::vector<HistoryRecord> records = ParseAll(ReadAll(fd));
    const size_t first = records.size() > keep ? records.size() - keep : 0;
    std::string bytes;
    for (size_t i = first; i < records.size(); ++i) bytes += HistoryLine(records[i]) + "\n";

    const std::string temp = path + ".tmp";
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = out >= 0 && WriteAll(out, bytes) && ::fsync(out) == 0;
    if (out >= 0) ok = (::close(out) == 0) && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        Unlock(fd);
        return std::nullopt;
    }
    Unlock(fd);
    return records.size() - first;
}

HistoryWriter::HistoryWriter(std::string programDir, size_t maxRecords)
    : m_programDir(std::move(programDir)), m_maxRecords(maxRecords) {}

bool HistoryWriter::Append(const HistoryRecord& record) {
    const int fd = OpenLocked(HistoryPath(m_programDir));
    if (fd < 0) return false;
    std::string line = HistoryLine(record) + "\n";
    struct stat st {};
    const bool statOk = ::fstat(fd, &st) == 0;
    if (statOk && st.st_size > 0) {
        // A torn last line (a crash before this program wrote whole lines)
        // must not swallow the new record.
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') line.insert(line.begin(), '\n');
    }
    // Counted again only when another writer (another run) changed the file
    // since this writer's last append: a lone run reads the file once.
    if (!m_count || !statOk || !m_size || *m_size != static_cast<long long>(st.st_size)) {
        ::lseek(fd, 0, SEEK_SET);
        m_count = CountLines(ReadAll(fd));
    }
    const bool ok = WriteAll(fd, line);
    struct stat after {};
    m_size = ok && ::fstat(fd, &after) == 0 ? std::optional<long long>(after.st_size) : std::nullopt;
    Unlock(fd);
    if (!ok) return false;
    ++*m_count;
    if (*m_count > m_maxRecords + m_maxRecords / 10) {
        m_size.reset();
        if (auto kept = TrimHistory(m_programDir, m_maxRecords)) m_count = *kept;
    }
    return true;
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
