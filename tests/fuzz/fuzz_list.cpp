// List files: any file loads without harm; a list that was read is written
// back as the same list; rows the writer takes load back as the same rows;
// an added blog comes after the blogs the file held, whatever its last line;
// engine lines are read as their kinds and written back as they were.
#include <algorithm>
#include <cstdint>
#include <fstream>

#include "FuzzSupport.h"
#include "core/app/BlogList.h"
#include "core/app/EngineList.h"
#include "core/app/ListText.h"
#include "core/app/ProgramDir.h"

using namespace pingtide;

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<BlogEntry> Load(const std::string& dir) {
    std::vector<BlogEntry> rows = LoadBlogs(dir);
    // Only the last blog can lack its title line, and it then has no title.
    for (size_t i = 0; i < rows.size(); ++i) {
        FUZZ_ASSERT(rows[i].hasTitleLine || (i + 1 == rows.size() && rows[i].title.empty()));
        rows[i].hasTitleLine = true;
    }
    return rows;
}

bool Fits(const std::string& line) { return line.find('\n') == std::string::npos && line.size() <= kMaxReadLine; }

// load(save(rows)) == rows without the empty URLs; a refusal only for a row
// that cannot be a line.
void CheckRoundTrip(const std::string& dir, const std::vector<BlogEntry>& rows) {
    std::vector<BlogEntry> kept;
    bool fits = true;
    for (const BlogEntry& row : rows) {
        if (row.url.empty()) continue;
        fits = fits && Fits(row.url) && Fits(row.title);
        kept.push_back(row);
    }
    std::string why;
    const bool saved = SaveBlogs(dir, rows, &why);
    FUZZ_ASSERT(saved == fits);
    if (!saved) {
        FUZZ_ASSERT(!why.empty());
        return;
    }
    const std::vector<BlogEntry> loaded = Load(dir);
    FUZZ_ASSERT(loaded.size() == kept.size());
    for (size_t k = 0; k < kept.size(); ++k) {
        FUZZ_ASSERT(loaded[k].url == kept[k].url);
        FUZZ_ASSERT(loaded[k].title == kept[k].title);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string dir = fuzz::ScratchDir();
    const std::string listPath = JoinPath(dir, kBlogListFile);

    // The input as a blog list file someone left there: written back as read.
    WriteFile(listPath, input);
    const std::vector<BlogEntry> loaded = Load(dir);
    CheckRoundTrip(dir, loaded);

    // An added blog is a pair of its own after the blogs the file held.
    WriteFile(listPath, input);
    FUZZ_ASSERT(AppendBlog(dir, "http://new.example/n", "New"));
    const std::vector<BlogEntry> appended = Load(dir);
    FUZZ_ASSERT(appended.size() == loaded.size() + 1);
    for (size_t k = 0; k < loaded.size(); ++k) {
        FUZZ_ASSERT(appended[k].url == loaded[k].url);
        FUZZ_ASSERT(appended[k].title == loaded[k].title);
    }
    FUZZ_ASSERT(appended.back().url == "http://new.example/n" && appended.back().title == "New");

    // The input as texts from outside: URL, title, URL, title, ...
    const auto fields = fuzz::Fields(data, size);
    std::vector<BlogEntry> rows;
    for (size_t i = 0; i + 1 < fields.size(); i += 2) rows.push_back({fields[i], fields[i + 1]});
    CheckRoundTrip(dir, rows);
    std::vector<BlogEntry> oneLine;
    for (const BlogEntry& row : rows)
        if (IsOneLineUrl(row.url)) oneLine.push_back({row.url, OneLineText(row.title)});
    CheckRoundTrip(dir, oneLine);

    // The same for the engine list.
    WriteFile(JoinPath(dir, kPingSitesFile), input);
    std::vector<std::string> sites = LoadPingSites(dir);
    FUZZ_ASSERT(SavePingSites(dir, sites));
    FUZZ_ASSERT(LoadPingSites(dir) == sites);

    // Every engine line is read as a kind and written back as it was read.
    const std::vector<EngineLine> engines = LoadEngines(dir);
    FUZZ_ASSERT(engines.size() == sites.size());
    for (size_t k = 0; k < engines.size(); ++k) {
        FUZZ_ASSERT(engines[k].line == sites[k]);
        if (engines[k].kind != EngineKind::Unknown)
            FUZZ_ASSERT(FormatEngineLine(engines[k].kind, engines[k].url) == sites[k]);
        if (engines[k].kind == EngineKind::XmlRpc) FUZZ_ASSERT(engines[k].url == sites[k]);
    }
    // An added engine comes after the lines the file held, which stay as they were.
    NewEngineCheck check;
    if (AppendEngine(dir, EngineKind::WebSub, "http://hub.fuzz.example/h", &check)) {
        const std::vector<std::string> after = LoadPingSites(dir);
        FUZZ_ASSERT(after.size() == sites.size() + 1);
        FUZZ_ASSERT(std::equal(sites.begin(), sites.end(), after.begin()));
        FUZZ_ASSERT(after.back() == "websub http://hub.fuzz.example/h");
    } else {
        FUZZ_ASSERT(check.status == NewEngineCheck::Status::Duplicate);
    }
    return 0;
}
