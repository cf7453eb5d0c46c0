// The kinds of blog search engine and the lines of pingsites.txt that name
// them: a URL alone is an XML-RPC engine, "KIND URL" (one space between) an
// engine of that kind.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace pingtide {

enum class EngineKind {
    XmlRpc,    // weblogUpdates.ping
    Extended,  // weblogUpdates.extendedPing
    IndexNow,  // a JSON POST of the blogs' URLs
    WebSub,    // a hub publish of each blog's feed
    Unknown,   // a first word this version does not know: kept, not pinged
};

// "xmlrpc", "extended", "indexnow", "websub"; "unknown" for Unknown.
const char* KindName(EngineKind kind);

// The kind a name gives (the four names above, exactly), or none.
std::optional<EngineKind> KindFromName(const std::string& name);

struct EngineLine {
    EngineKind kind = EngineKind::XmlRpc;
    std::string url;       // the URL part (the whole line for an XML-RPC engine)
    std::string kindWord;  // the first word as written; empty for an XML-RPC engine
    std::string line;      // the line as the file holds it

    bool operator==(const EngineLine&) const = default;
};

// Reads one line of the list: without a space it is an XML-RPC engine's URL;
// otherwise the word before the first space names the kind and the rest is the
// URL. A word that is no kind of engine ("xmlrpc" included, which is written
// as the URL alone) gives Unknown, with the word in kindWord.
EngineLine ParseEngineLine(const std::string& line);

// The line that names an engine of this kind: the URL alone for XML-RPC,
// otherwise "KIND URL". Unknown is not written (gives the URL alone).
std::string FormatEngineLine(EngineKind kind, const std::string& url);

// The engines of pingsites.txt in ping order, each line read as above (the
// lines LoadPingSites returns).
std::vector<EngineLine> LoadEngines(const std::string& programDir);

// The URL parts of the lines, in order.
std::vector<std::string> EngineUrls(const std::vector<EngineLine>& engines);

// The rules for a new engine, on the URL part: the Add Engine address rule
// (ValidateEngineUrl: "http://" in front when missing, too short refused) and
// the duplicate rule (FindDuplicateEngine over the URL parts of every line).
struct NewEngineCheck {
    enum class Status { Ok, BadUrl, Duplicate };
    Status status = Status::Ok;
    std::string url;       // the URL as it will be written (with "http://" when it was missing)
    std::string line;      // the line that will be written
    std::string listedAs;  // Duplicate: the line of the engine that is already there
    // BadUrl: kEnterEngineUrlMessage; Duplicate: "The blog search engine URL
    // already exists in the list.\nIt is listed as LINE"; empty when Ok.
    std::string message;
};
NewEngineCheck CheckNewEngine(const std::vector<EngineLine>& engines, EngineKind kind, std::string url);

// Adds an engine at the end of the list, holding the list's lock while it
// reads the list again, checks the rules above and writes. check receives what
// CheckNewEngine said; why the reason of a failed write. True when added.
[[nodiscard]] bool AppendEngine(const std::string& programDir, EngineKind kind, const std::string& url,
                                NewEngineCheck* check = nullptr, std::string* why = nullptr);

}  // namespace pingtide
