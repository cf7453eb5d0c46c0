/*
 * Turns lines of the ping-site list into engine records and back, and decides whether a new engine
 * may join. Loading parses each line into kind and URL; adding runs the other way, from kind and
 * URL through the checks to a finished line. AppendEngine ties both together under the list's
 * lock, so its verdict rests on the file as it stands at that moment.
 */
#include "core/app/EngineList.h"

#include "core/app/BlogList.h"
#include "core/app/ListLock.h"
#include "core/net/EngineTest.h"

namespace pingtide {

namespace {

struct KindNameEntry {
    EngineKind kind;
    const char* name;
};

// Both name lookups scan this table, so a new kind needs a row here. Unknown has none: KindName
// falls through to its default, and the word "unknown" in a line gives no kind.
constexpr KindNameEntry kKindNames[] = {
    {EngineKind::XmlRpc, "xmlrpc"},
    {EngineKind::Extended, "extended"},
    {EngineKind::IndexNow, "indexnow"},
    {EngineKind::WebSub, "websub"},
};

}  // namespace

const char* KindName(EngineKind kind) {
    for (const KindNameEntry& entry : kKindNames)
        if (entry.kind == kind) return entry.name;
    return "unknown";
}

std::optional<EngineKind> KindFromName(const std::string& name) {
    for (const KindNameEntry& entry : kKindNames)
        if (name == entry.name) return entry.kind;
    return std::nullopt;
}

EngineLine ParseEngineLine(const std::string& line) {
    EngineLine engine;
    engine.line = line;
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) {
        engine.url = line;
        return engine;
    }
    engine.kindWord = line.substr(0, space);
    engine.url = line.substr(space + 1);
    const std::optional<EngineKind> kind = KindFromName(engine.kindWord);
    // A bare URL is how an XML-RPC engine is written; "xmlrpc URL" is no form of it.
    engine.kind = kind && *kind != EngineKind::XmlRpc ? *kind : EngineKind::Unknown;
    return engine;
}

std::string FormatEngineLine(EngineKind kind, const std::string& url) {
    if (kind == EngineKind::XmlRpc || kind == EngineKind::Unknown) return url;
    return std::string(KindName(kind)) + " " + url;
}

std::vector<EngineLine> LoadEngines(const std::string& programDir) {
    std::vector<EngineLine> engines;
    for (const std::string& line : LoadPingSites(programDir)) engines.push_back(ParseEngineLine(line));
    return engines;
}

std::vector<std::string> EngineUrls(const std::vector<EngineLine>& engines) {
    std::vector<std::string> urls;
    urls.reserve(engines.size());
    for (const EngineLine& engine : engines) urls.push_back(engine.url);
    return urls;
}

NewEngineCheck CheckNewEngine(const std::vector<EngineLine>& engines, EngineKind kind, std::string url) {
    NewEngineCheck check;
    if (kind == EngineKind::Unknown || !ValidateEngineUrl(url)) {
        check.status = NewEngineCheck::Status::BadUrl;
        check.message = kEnterEngineUrlMessage;
        return check;
    }
    check.url = url;
    check.line = FormatEngineLine(kind, url);
    // EngineUrls keeps order and length, so the position found also indexes engines. Kinds are not
    // compared: a URL listed as "extended URL" also blocks adding it as a plain XML-RPC engine.
    if (const int at = FindDuplicateEngine(EngineUrls(engines), url); at >= 0) {
        check.status = NewEngineCheck::Status::Duplicate;
        check.listedAs = engines[static_cast<std::size_t>(at)].line;
        check.message =
            "The blog search engine " + url + " already exists in the list.\nIt is listed as " + check.listedAs;
    }
    return check;
}

bool AppendEngine(const std::string& programDir, EngineKind kind, const std::string& url, NewEngineCheck* check,
                  std::string* why) {
    ListLock lock(programDir, kPingSitesFile);
    std::vector<std::string> lines = LoadPingSites(programDir);
    std::vector<EngineLine> engines;
    for (const std::string& line : lines) engines.push_back(ParseEngineLine(line));
    NewEngineCheck result = CheckNewEngine(engines, kind, url);
    // Handed out before the early return so that a refused caller gets the message. When the
    // result is false but check says Ok, the write itself failed.
    if (check) *check = result;
    if (result.status != NewEngineCheck::Status::Ok) return false;
    // The lines read go back as raw text, not rebuilt from the parsed records, which keeps the
    // first word of an Unknown engine.
    lines.push_back(result.line);
    return SavePingSites(programDir, lines, why);
}

}  // namespace pingtide
