// List files: any file loads without harm, and a list that was saved loads
// back as the same list (titles made one line, nothing shifted).
#include <cstdint>
#include <fstream>

#include "FuzzSupport.h"
#include "core/app/BlogList.h"
#include "core/app/ListText.h"
#include "core/app/ProgramDir.h"

using namespace pingtide;

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// load(save(rows)) == rows, for rows the writer takes.
void CheckRoundTrip(const std::string& dir, const std::vector<BlogEntry>& rows) {
    if (!SaveBlogs(dir, rows)) {
        bool refusable = false;
        for (const BlogEntry& row : rows) refusable |= !row.url.empty() && !IsOneLineUrl(row.url);
        FUZZ_ASSERT(refusable);
        return;
    }
    std::vector<std::string> urls, titles;
    LoadBlogs(dir, urls, titles);
    size_t k = 0;
    for (const BlogEntry& row : rows) {
        if (row.url.empty()) continue;
        FUZZ_ASSERT(k < urls.size() && k < titles.size());
        FUZZ_ASSERT(urls[k] == row.url);
        FUZZ_ASSERT(titles[k] == OneLineText(row.title));
        ++k;
    }
    FUZZ_ASSERT(k == urls.size() && k == titles.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string dir = fuzz::ScratchDir();

    // The input as a blog list file someone left there.
    WriteFile(JoinPath(dir, kBlogListFile), input);
    std::vector<std::string> urls, titles;
    LoadBlogs(dir, urls, titles);
    FUZZ_ASSERT(titles.size() <= urls.size() && urls.size() <= titles.size() + 1);
    std::vector<BlogEntry> loaded;
    for (size_t i = 0; i < urls.size(); ++i) loaded.push_back({urls[i], i < titles.size() ? titles[i] : ""});
    CheckRoundTrip(dir, loaded);

    // The input as texts from outside: URL, title, URL, title, ...
    const auto fields = fuzz::Fields(data, size);
    std::vector<BlogEntry> rows;
    for (size_t i = 0; i + 1 < fields.size(); i += 2) rows.push_back({fields[i], fields[i + 1]});
    CheckRoundTrip(dir, rows);
    std::vector<BlogEntry> oneLine;
    for (const BlogEntry& row : rows)
        if (IsOneLineUrl(row.url)) oneLine.push_back(row);
    CheckRoundTrip(dir, oneLine);

    // The same for the engine list.
    WriteFile(JoinPath(dir, kPingSitesFile), input);
    std::vector<std::string> sites = LoadPingSites(dir);
    if (SavePingSites(dir, sites)) FUZZ_ASSERT(LoadPingSites(dir) == sites);
    return 0;
}
