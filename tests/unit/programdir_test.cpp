// Where the data lives (the program directory) and where the program's own
// read-only files are found.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "PeerProcess.h"
#include "core/app/BlogList.h"
#include "core/app/ProgramDir.h"

using namespace pingtide;
using pingtide::test::FileExists;
using pingtide::test::ReadFileBytes;
using pingtide::test::TempDir;
using pingtide::test::WriteFileBytes;

namespace {

// Sets (or, with nullopt, unsets) a variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old) ::setenv(m_name, m_old->c_str(), 1);
        else ::unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TEST(ProgramDir, ChosenFromTheVariablesAndThePortableMarker) {
    TempDir home;        // HOME
    TempDir exe;         // a folder holding the program
    TempDir portable;    // a folder holding the program and the marker
    TempDir pinned;      // PINGTIDE_HOME
    WriteFileBytes(portable.File(kPortableMarkerFile), "");

    struct Case {
        const char* name;
        std::optional<std::string> pingtideHome, xdgDataHome;
        std::string exeFolder, expected;
    };
    const std::vector<Case> cases = {
        {"PINGTIDE_HOME wins, without its trailing slash", pinned.Path() + "/", home.File("data"), portable.Path(),
         pinned.Path()},
        {"a PINGTIDE_HOME that does not exist is made", pinned.File("new/home"), home.File("data"), exe.Path(),
         pinned.File("new/home")},
        {"a portable folder keeps its data", std::nullopt, home.File("data"), portable.Path(), portable.Path()},
        {"an empty PINGTIDE_HOME counts as unset", "", home.File("data"), portable.Path(), portable.Path()},
        // The test can write beside exe: being writable is not being portable.
        {"an installed program uses XDG_DATA_HOME", std::nullopt, home.File("data"), exe.Path(),
         home.File("data/pingtide")},
        {"XDG_DATA_HOME unset", std::nullopt, std::nullopt, exe.Path(), home.File(".local/share/pingtide")},
        {"a relative XDG_DATA_HOME is ignored", std::nullopt, "relative/data", exe.Path(),
         home.File(".local/share/pingtide")},
        {"no executable folder", std::nullopt, home.File("data2"), "", home.File("data2/pingtide")},
    };
    ScopedEnv homeVar("HOME", home.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv pinnedVar("PINGTIDE_HOME", c.pingtideHome);
        ScopedEnv dataVar("XDG_DATA_HOME", c.xdgDataHome);
        const std::string dir = FindProgramDir(c.exeFolder);
        EXPECT_EQ(dir, c.expected);
        EXPECT_TRUE(IsFolder(dir));
    }
    // Nothing was put beside the non-portable program.
    EXPECT_FALSE(FileExists(exe.File(kPingSitesFile)));

    // The first list written there works at once.
    ScopedEnv fresh("PINGTIDE_HOME", pinned.File("fresh"));
    std::string why;
    EXPECT_TRUE(AppendBlog(FindProgramDir(exe.Path()), "http://a.example/", "A", &why)) << why;
}

TEST(ProgramDir, TheRunningTestIsNoPortableProgram) {
    // The test programs sit in the build tree's tests/ folder, which has no
    // marker: without PINGTIDE_HOME they use the XDG folder.
    TempDir home;
    ScopedEnv homeVar("HOME", home.Path());
    ScopedEnv dataVar("XDG_DATA_HOME", std::nullopt);
    ScopedEnv pinnedVar("PINGTIDE_HOME", std::nullopt);
    EXPECT_FALSE(ExecutableFolder().empty());
    EXPECT_EQ(FindProgramDir(), home.File(".local/share/pingtide"));

    EXPECT_EQ(JoinPath("/data", "pingsites.txt"), "/data/pingsites.txt");
    EXPECT_EQ(JoinPath("/data/", "pingsites.txt"), "/data/pingsites.txt");
    EXPECT_EQ(JoinPath("", "pingsites.txt"), "pingsites.txt");
}

TEST(SharedFiles, FoundBesideTheProgramUnderItsPrefixThenInXdgDataDirs) {
    TempDir root;
    const std::string bin = root.File("prefix/bin");
    const std::string beside = root.File("prefix/bin/share/pingtide");
    const std::string prefix = root.File("prefix/share/pingtide");
    const std::string system1 = root.File("system1/pingtide");
    const std::string system2 = root.File("system2/pingtide");
    for (const std::string& dir : {bin, beside, prefix, system1, system2})
        ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    WriteFileBytes(beside + "/a.html", "beside");
    WriteFileBytes(prefix + "/a.html", "prefix");
    WriteFileBytes(prefix + "/b.gif", "prefix");
    WriteFileBytes(system1 + "/c.txt", "system1");
    WriteFileBytes(system2 + "/c.txt", "system2");
    WriteFileBytes(system2 + "/d.txt", "system2");
    ASSERT_EQ(std::system(("mkdir -p '" + system1 + "/e.txt'").c_str()), 0);  // a folder is no file
    WriteFileBytes(system2 + "/e.txt", "system2");

    ScopedEnv dirs("XDG_DATA_DIRS", "relative/share:" + root.File("system1") + ":" + root.File("system2") + "/");
    EXPECT_EQ(FindSharedFile("a.html", bin), beside + "/a.html");
    EXPECT_EQ(FindSharedFile("b.gif", bin), prefix + "/b.gif");
    EXPECT_EQ(FindSharedFile("c.txt", bin), system1 + "/c.txt");
    EXPECT_EQ(FindSharedFile("d.txt", bin), system2 + "/d.txt");
    EXPECT_EQ(FindSharedFile("e.txt", bin), system2 + "/e.txt");
    EXPECT_EQ(FindSharedFile("missing.txt", bin), "");
    EXPECT_EQ(FindSharedFile("a.html", ""), "");
}

TEST(SharedFiles, TheBuildTreeHoldsTheDefaultEngineList) {
    // The test programs find the build tree's share/pingtide (one folder up),
    // as an installed program finds its prefix's. The list there is the one
    // built in.
    const std::string path = FindSharedFile(kPingSitesFile);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(ReadFileBytes(path), kDefaultPingSites);
    EXPECT_FALSE(FindSharedFile("globegraphic.gif").empty());
    EXPECT_FALSE(FindSharedFile("Pingtide.html").empty());
}

TEST(SharedFiles, CopiedIntoTheProgramDirectoryOnlyWhenMissing) {
    TempDir dir;
    std::string ours;
    ASSERT_TRUE(ReadSharedFile("globegraphic.gif", ours));
    ASSERT_FALSE(ours.empty());
    EXPECT_TRUE(CopySharedFileIfMissing(dir.Path(), "globegraphic.gif"));
    EXPECT_EQ(ReadFileBytes(dir.File("globegraphic.gif")), ours);

    WriteFileBytes(dir.File("globegraphic.gif"), "the user's own picture");
    EXPECT_TRUE(CopySharedFileIfMissing(dir.Path(), "globegraphic.gif"));
    EXPECT_EQ(ReadFileBytes(dir.File("globegraphic.gif")), "the user's own picture");

    EXPECT_FALSE(CopySharedFileIfMissing(dir.Path(), "no-such-file.txt"));
    EXPECT_FALSE(FileExists(dir.File("no-such-file.txt")));
    EXPECT_FALSE(CopySharedFileIfMissing(dir.File("missing-folder"), "globegraphic.gif"));
}
