// Result pages: one small HTML page per ping in <program dir>/submitok.
#pragma once
#include <string>
#include <vector>

#include "core/ping/PingMessage.h"

namespace pingtide {

inline constexpr const char* kResultFolder = "submitok";
inline constexpr const char* kFailureLog = "msg_dump.txt";

// Maps the characters that cannot stand in a file name (and the separator
// "____" pieces) reversibly, so the hosts can be read back from the name.
std::string EncodeHostForFileName(const std::string& host);
std::string DecodeHostFromFileName(const std::string& encoded);

// blogHost____counter____engineHost.HTML (hosts encoded).
std::string ResultPageName(const std::string& blogHost, int counter, const std::string& engineHost);

struct ResultPageInfo {
    std::string fileName;    // name inside submitok
    std::string path;        // full path
    std::string blogHost;    // decoded
    std::string engineHost;  // decoded
    int counter = 0;
};

// Splits a page name back; false when it is not a result page name.
bool ParseResultPageName(const std::string& fileName, ResultPageInfo& info);

// Writes the six lines of a result page (CR LF line ends), every outside
// text HTML-escaped (EscapeMarkup). Returns false when the file could not be written.
bool WriteResultPage(const std::string& path, const std::string& engineHost, const std::string& blogUrl,
                     const PingVerdict& verdict);

// The shown result of line 4: outcome word and the engine's own text.
std::string ShownResult(const PingVerdict& verdict);

// The outcome word (OutcomeWord) a result page shows, or "" when the page
// cannot be read or shows none.
std::string ReadPageOutcome(const std::string& pagePath);

// The blog URL a result page names (its markup undone), or "" when the page
// cannot be read or names none.
std::string ReadPageBlogUrl(const std::string& pagePath);

// Pages in submitok, ordered by run counter.
std::vector<ResultPageInfo> ListResultPages(const std::string& programDir);

// Deletes the pages, the submitok folder and msg_dump.txt.
void ClearResults(const std::string& programDir);

}  // namespace pingtide
