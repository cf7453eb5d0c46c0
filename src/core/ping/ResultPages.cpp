/*
 * Turns ping verdicts into small HTML files and later recovers hosts, counters, URLs and outcomes
 * from them without any separate index. A listing takes its data from the file names, so building
 * and parsing a name must stay exact inverses. The URL and the outcome stand only inside the page
 * and are found by searching its first bytes for the marker texts the writer puts there, so a
 * change to those lines needs the same change in the readers. Clearing the folder relies on the
 * extension and on the writer's temporary name pattern.
 */
#include "core/ping/ResultPages.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "core/app/ProgramDir.h"
#include "core/app/Text.h"

namespace pingtide {

namespace {

constexpr const char* kSeparator = "____";
constexpr size_t kSeparatorLen = 4;
// Must stay upper case, because EndsWithPageExtension upper-cases the name before comparing, and
// its length constant must follow any change to the text.
constexpr const char* kPageExtension = ".HTML";
constexpr size_t kPageExtensionLen = 5;

// '%' is the escape itself, '_' so no separator can form inside a host, '/'
// and control bytes cannot stand in a name; bytes above 127 are kept out so
// every name is plain ASCII whatever the locale.
bool NeedsEscape(unsigned char c) { return c == '%' || c == '_' || c == '/' || c < 0x20 || c >= 0x7F; }

// Ignores case, so "x.html" and "x.HTML" both pass. The cast to unsigned char is needed because
// toupper is undefined for negative values.
bool EndsWithPageExtension(const std::string& name) {
    if (name.size() < kPageExtensionLen) return false;
    const std::string tail = name.substr(name.size() - kPageExtensionLen);
    for (size_t i = 0; i < kPageExtensionLen; ++i) {
        if (std::toupper(static_cast<unsigned char>(tail[i])) != kPageExtension[i]) return false;
    }
    return true;
}

// stat follows symbolic links, so a link to a regular file counts, while a folder named like a
// page does not.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Collects all names and closes the folder before returning, so ClearResults can delete entries
// without disturbing a folder that is still being read. A folder that cannot be opened gives an
// empty list, the same as an empty one.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

}  // namespace

// Writes each escaped byte as '%' and two upper-case hex digits: "a_b" becomes "a%5Fb", and ".x"
// becomes "%2Ex". Since '%' is escaped too, a '%' in the result is always the start of an escape,
// which makes the mapping reversible.
std::string EncodeHostForFileName(const std::string& host) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(host.size());
    for (const char ch : host) {
        const auto c = static_cast<unsigned char>(ch);
        // A leading '.' would hide the page (and "." or ".." would be no file).
        if (NeedsEscape(c) || (out.empty() && c == '.')) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}

// Reverses the escapes: "%5F" gives 5 * 16 + 15 = 95, the underscore. Names made by other means
// may hold a '%' without two hex digits after it; that '%' is kept as it is.
std::string DecodeHostFromFileName(const std::string& encoded) {
    std::string out;
    out.reserve(encoded.size());
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%' && i + 2 < encoded.size() && HexDigit(encoded[i + 1]) >= 0 &&
            HexDigit(encoded[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(encoded[i + 1]) * 16 + HexDigit(encoded[i + 2]));
            // Skips the two digits; the loop's own step passes the '%'.
            i += 2;
        } else {
            out += encoded[i];
        }
    }
    return out;
}

// For "a_b", 7 and "c" the name is "a%5Fb____7____c.HTML". Neither encoded host can hold an
// underscore, so the two separators are the only ones in the name.
std::string ResultPageName(const std::string& blogHost, int counter, const std::string& engineHost) {
    return EncodeHostForFileName(blogHost) + kSeparator + std::to_string(counter) + kSeparator +
           EncodeHostForFileName(engineHost) + kPageExtension;
}

// Leaves info untouched when it returns false, and never sets info.path. For
// "a%5Fb____7____c.HTML" the first separator is at 5, the number starts at 9, the second separator
// is at 10 and the engine host starts at 14.
bool ParseResultPageName(const std::string& fileName, ResultPageInfo& info) {
    if (!EndsWithPageExtension(fileName)) return false;
    const std::string stem = fileName.substr(0, fileName.size() - kPageExtensionLen);
    const size_t first = stem.find(kSeparator);
    if (first == std::string::npos) return false;
    const size_t numberStart = first + kSeparatorLen;
    const size_t second = stem.find(kSeparator, numberStart);
    if (second == std::string::npos) return false;
    const std::string number = stem.substr(numberStart, second - numberStart);
    // At most nine digits, so the largest value is 999999999, which fits an int and keeps stoi
    // from throwing. Signs and blanks are refused as well.
    if (number.empty() || number.size() > 9 ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;

    info.fileName = fileName;
    // Decoding comes after the split; an unescaped underscore run in a host would otherwise be
    // taken for a separator.
    info.blogHost = DecodeHostFromFileName(stem.substr(0, first));
    info.engineHost = DecodeHostFromFileName(stem.substr(second + kSeparatorLen));
    info.counter = std::stoi(number);
    return true;
}

std::string ShownResult(const PingVerdict& verdict) {
    std::string shown = OutcomeWord(verdict.outcome);
    if (!verdict.text.empty()) shown += ": " + verdict.text;
    return shown;
}

namespace {

// The start of a page: enough for the lines before the picture of any page
// this program writes, whatever lies in the folder.
std::string ReadPageStart(const std::string& pagePath, size_t max) {
    std::ifstream in(pagePath, std::ios::binary);
    if (!in) return "";
    std::string page(max, '\0');
    in.read(page.data(), static_cast<std::streamsize>(page.size()));
    // A page shorter than max ends the read early, so the string is cut to the bytes that really
    // arrived.
    page.resize(static_cast<size_t>(in.gcount()));
    return page;
}

// Undoes EscapeMarkup; any other '&' stays as it is.
std::string UnescapeMarkup(const std::string& text) {
    static const std::pair<const char*, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [entity, c] : kEntities) {
            if (text.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
                out += c;
                i += std::char_traits<char>::length(entity);
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

}  // namespace

std::string ReadPageBlogUrl(const std::string& pagePath) {
    // A URL line of the blog list is far shorter than this.
    const std::string page = ReadPageStart(pagePath, 64 * 1024);
    const std::string marker = "Blog URL: <B>";
    const size_t at = page.find(marker);
    if (at == std::string::npos) return "";
    const size_t start = at + marker.size();
    // The first "</B>" is the end of the value, because the writer escapes any '<' inside the URL.
    const size_t end = page.find("</B>", start);
    if (end == std::string::npos) return "";
    return UnescapeMarkup(page.substr(start, end - start));
}

// Tries every outcome from Accepted to Skipped, so the enum values between these two must stay
// consecutive and a new outcome must lie within them to be recognised.
std::string ReadPageOutcome(const std::string& pagePath) {
    const std::string page = ReadPageStart(pagePath, 4096);
    const std::string marker = "Result: <B>";
    const size_t at = page.find(marker);
    if (at == std::string::npos) return "";
    const std::string shown = page.substr(at + marker.size());
    std::string best;
    for (int o = static_cast<int>(PingOutcome::Accepted); o <= static_cast<int>(PingOutcome::Skipped); ++o) {
        const std::string word = OutcomeWord(static_cast<PingOutcome>(o));
        if (shown.size() <= word.size() || shown.compare(0, word.size(), word) != 0) continue;
        const char next = shown[word.size()];
        // The word must be followed by the ':' before the engine's text or the '<' of the closing
        // tag; otherwise a word that merely begins a longer one would match. Among several matches
        // the longest wins.
        if ((next == ':' || next == '<') && word.size() > best.size()) best = word;
    }
    return best;
}

bool WriteResultPage(const std::string& path, const std::string& engineHost, const std::string& blogUrl,
                     const PingVerdict& verdict) {
    // Written as a text-mode file would be: every "\n" becomes CR LF.
    std::string page;
    page += "<HTML><FONT FACE=Verdana SIZE=2>Pingtide Result for: <B></FONT><FONT FACE=Verdana SIZE=3>\n";
    page += EscapeMarkup(engineHost) + "</B><BR></FONT><FONT FACE=Verdana SIZE=2><BR>\n\n";
    page += "Blog URL: <B>" + EscapeMarkup(blogUrl) + "</B><BR>\n\n";
    page += "Result: <B>" + EscapeMarkup(ShownResult(verdict)) + "</B><BR><BR>\n\n";
    page += "<BR><BR><CENTER><IMG SRC=\"../globegraphic.gif\"></CENTER>\n";
    page += "</FONT></HTML>\n";

    std::string bytes;
    bytes.reserve(page.size() + 16);
    for (const char c : page) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }

    // A page appears whole or not at all: it is written beside its place
    // under a name the results window does not list, then renamed.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    // The temporary file lies in the same folder because rename cannot cross file systems.
    // ClearResults looks for this prefix and suffix, so they must change together.
    std::string temp = JoinPath(folder, ".page-XXXXXX.tmp");
    // The 4 is the length of ".tmp", which mkstemps leaves alone while it fills in the X's before
    // it.
    const int fd = ::mkstemps(temp.data(), 4);
    if (fd < 0) return false;
    const char* data = bytes.data();
    size_t left = bytes.size();
    bool ok = true;
    while (ok && left > 0) {
        // write may take only part of the data, so the loop moves on by what was taken. An
        // interrupted call is repeated; any other error, or zero bytes written, ends the loop as a
        // failure.
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) {
            data += n;
            left -= static_cast<size_t>(n);
        }
    }
    // mkstemps creates the file readable by its owner only, so the mode is widened here. The call
    // stands before "&& ok" so that it, and the close below, run even after a failed write.
    ok = ::fchmod(fd, 0644) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
}

std::vector<ResultPageInfo> ListResultPages(const std::string& programDir) {
    const std::string folder = JoinPath(programDir, kResultFolder);
    std::vector<ResultPageInfo> pages;
    for (const std::string& name : FolderEntries(folder)) {
        ResultPageInfo info;
        if (!ParseResultPageName(name, info)) continue;
        info.path = JoinPath(folder, name);
        if (!IsRegularFile(info.path)) continue;
        pages.push_back(std::move(info));
    }
    // readdir gives no useful order. Counters are compared as numbers, so 2 comes before 10, and
    // the file name settles ties so that the order is the same each time.
    std::sort(pages.begin(), pages.end(), [](const ResultPageInfo& a, const ResultPageInfo& b) {
        if (a.counter != b.counter) return a.counter < b.counter;
        return a.fileName < b.fileName;
    });
    return pages;
}

void ClearResults(const std::string& programDir) {
    const std::string folder = JoinPath(programDir, kResultFolder);
    for (const std::string& name : FolderEntries(folder)) {
        // A page being written when a run was killed leaves its temporary file.
        const bool leftover =
            name.rfind(".page-", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
        // Goes by the extension alone, so an HTML file whose name ParseResultPageName would refuse
        // is deleted too.
        if (EndsWithPageExtension(name) || leftover) ::unlink(JoinPath(folder, name).c_str());
    }
    // Fails quietly when files other than pages remain in it.
    ::rmdir(folder.c_str());
    ::unlink(JoinPath(programDir, kFailureLog).c_str());
}

}  // namespace pingtide
