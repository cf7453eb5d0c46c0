/*
 * Sets up a program directory for a test: the two list files are written first and the blogs' data
 * after them, because SetBlogData keeps data only for a URL that the blog list already holds.
 */
#include "TestFiles.h"

#include "PeerProcess.h"
#include "core/app/BlogList.h"
#include "core/app/ProgramDir.h"

namespace pingtide::test {

bool WriteProgramLists(const std::string& programDir, const std::vector<ListedBlog>& blogs,
                       const std::vector<std::string>& engines, std::string* why) {
    std::string list;
    for (const ListedBlog& blog : blogs) list += blog.url + "\r\n" + blog.title + "\r\n";
    WriteFileBytes(JoinPath(programDir, kBlogListFile), list);
    std::string sites;
    for (const std::string& line : engines) sites += line + "\r\n";
    WriteFileBytes(JoinPath(programDir, kPingSitesFile), sites);
    // Blogs without data are passed over, so a list of only such blogs causes no store to be made
    // here.
    for (const ListedBlog& blog : blogs)
        if (!blog.data.Empty() && !SetBlogData(programDir, blog.url, blog.data, why)) return false;
    return true;
}

}  // namespace pingtide::test
