#include "ResultPages.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "app/ProgramDir.h"

namespace pingtide {

namespace {

constexpr const char* kSeparator = "____";
constexpr size_t kSeparatorLen = 4;
constexpr const char* kPageExtension = ".HTML";
constexpr size_t kPageExtensionLen = 5;

// '%' is the escape itself, '_' so no separator can form inside a host, '/'
// and control bytes cannot stand in a name; bytes above 127 are kept out so
// every name is plain ASCII whatever the locale.
bool NeedsEscape(unsigned char c) {
    return c == '%' || c == '_' || c == '/' || c < 0x20 || c >= 0x7F;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool EndsWithPageExtension(const std::string& name) {
    if (name.size() < kPageExtensionLen) return false;
    const std::string tail = name.substr(name.size() - kPageExtensionLen);
    for (size_t i = 0; i < kPageExtensionLen; ++i) {
        if (std::toupper(static_cast<unsigned char>(tail[i])) != kPageExtension[i]) return false;
    }
    return true;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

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

std::string DecodeHostFromFileName(const std::string& encoded) {
    std::string out;
    out.reserve(encoded.size());
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%' && i + 2 < encoded.size() && HexDigit(encoded[i + 1]) >= 0 &&
            HexDigit(encoded[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(encoded[i + 1]) * 16 + HexDigit(encoded[i + 2]));
            i += 2;
        } else {
            out += encoded[i];
        }
    }
    return out;
}

std::string ResultPageName(const std::string& blogHost, int counter, const std::string& engineHost) {
    return EncodeHostForFileName(blogHost) + kSeparator + std::to_string(counter) + kSeparator +
           EncodeHostForFileName(engineHost) + kPageExtension;
}

bool ParseResultPageName(const std::string& fileName, ResultPageInfo& info) {
    if (!EndsWithPageExtension(fileName)) return false;
    const std::string stem = fileName.substr(0, fileName.size() - kPageExtensionLen);
    const size_t first = stem.find(kSeparator);
    if (first == std::string::npos) return false;
    const size_t numberStart = first + kSeparatorLen;
    const size_t second = stem.find(kSeparator, numberStart);
    if (second == std::string::npos) return false;
    const std::string number = stem.substr(numberStart, second - numberStart);
    if (number.empty() || number.size() > 9 ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;

    info.fileName = fileName;
    info.blogHost = DecodeHostFromFileName(stem.substr(0, first));
    info.engineHost = DecodeHostFromFileName(stem.substr(second + kSeparatorLen));
    info.counter = std::stoi(number);
    return true;
}

std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string ShownResult(const PingVerdict& verdict) {
    std::string shown = OutcomeWord(verdict.outcome);
    if (!verdict.text.empty()) shown += ": " + verdict.text;
    return shown;
}

bool WriteResultPage(const std::string& path, const std::string& engineHost,
                     const std::string& blogUrl, const PingVerdict& verdict) {
    // Written as a text-mode file would be: every "\n" becomes CR LF.
    std::string page;
    page += "<HTML><FONT FACE=Verdana SIZE=2>Pingtide Result for: <B></FONT><FONT FACE=Verdana SIZE=3>\n";
    page += HtmlEscape(engineHost) + "</B><BR></FONT><FONT FACE=Verdana SIZE=2><BR>\n\n";
    page += "Blog URL: <B>" + HtmlEscape(blogUrl) + "</B><BR>\n\n";
    page += "Result: <B>" + HtmlEscape(ShownResult(verdict)) + "</B><BR><BR>\n\n";
    page += "<BR><BR><CENTER><IMG SRC=\"../globegraphic.gif\"></CENTER>\n";
    page += "</FONT></HTML>\n";

    std::string bytes;
    bytes.reserve(page.size() + 16);
    for (const char c : page) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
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
    std::sort(pages.begin(), pages.end(), [](const ResultPageInfo& a, const ResultPageInfo& b) {
        if (a.counter != b.counter) return a.counter < b.counter;
        return a.fileName < b.fileName;
    });
    return pages;
}

void ClearResults(const std::string& programDir) {
    const std::string folder = JoinPath(programDir, kResultFolder);
    for (const std::string& name : FolderEntries(folder)) {
        if (EndsWithPageExtension(name)) ::unlink(JoinPath(folder, name).c_str());
    }
    // Fails quietly when files other than pages remain in it.
    ::rmdir(folder.c_str());
    ::unlink(JoinPath(programDir, kFailureLog).c_str());
}

}  // namespace pingtide
