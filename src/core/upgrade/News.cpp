#include "core/upgrade/News.h"

#include <fstream>
#include <sstream>

#include "core/net/CacheDownload.h"
#include "core/upgrade/Installer.h"

namespace pingtide {

namespace {

// Reads the page the way a 100-byte line buffer does: at most 99 bytes per
// line, CR LF or LF ends a line, and the end is noticed only when a read runs
// into it.
class LineReader {
public:
    explicit LineReader(const std::string& data) : m_data(data) {}
    bool Eof() const { return m_bEof; }
    std::string ReadLine() {
        std::string line;
        while (line.size() < 99) {
            if (m_pos >= m_data.size()) {
                m_bEof = true;
                return line;
            }
            char c = m_data[m_pos++];
            if (c == '\r' && m_pos < m_data.size() && m_data[m_pos] == '\n') continue;
            if (c == '\n') return line;
            line += c;
        }
        // A line of exactly 99 bytes still ends at its own line break.
        if (m_data.compare(m_pos, 2, "\r\n") == 0) m_pos += 2;
        else if (m_pos < m_data.size() && m_data[m_pos] == '\n') ++m_pos;
        return line;
    }

private:
    const std::string& m_data;
    size_t m_pos = 0;
    bool m_bEof = false;
};

}  // namespace

std::optional<FeedLink> ParseNewsPage(const std::string& page, const std::string& vendorSite) {
    LineReader reader(page);
    // The text buffer takes line 1 first: a page of the marker line alone
    // keeps that line as the text.
    std::string text = reader.ReadLine();
    std::string target;
    if (text.find(kNewsMarker) == std::string::npos) return std::nullopt;
    if (!reader.Eof()) text = reader.ReadLine();
    if (!reader.Eof()) target = reader.ReadLine();
    if (target.empty()) return FeedLink{text, vendorSite + kNewsDefaultTargetPath};
    // The page is outside text: only a web address may become the link's target.
    if (!IsWebLink(target)) return FeedLink{text, std::nullopt};
    return FeedLink{text, target};
}

std::optional<FeedLink> NewsFetch(const std::string& vendorSite, const std::atomic<bool>* cancel) {
    CacheDownloadResult r = DownloadToCacheFile(vendorSite + kNewsPagePath, cancel);
    if (!r.ok) return std::nullopt;
    std::ifstream in(r.path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return ParseNewsPage(content.str(), vendorSite);
}

}  // namespace pingtide
