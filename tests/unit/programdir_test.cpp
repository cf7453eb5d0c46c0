// Where things live (the program directory, the configuration, cache and
// data folders) and where the program's own read-only files are found.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "PeerProcess.h"
#include "core/app/BlogList.h"
#include "core/app/Paths.h"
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
    TempDir home;      // HOME
    TempDir exe;       // a folder holding the program
    TempDir portable;  // a folder holding the program and the marker
    TempDir pinned;    // PINGTIDE_HOME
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
        const std::string dir = ProgramLocation(c.exeFolder);
        EXPECT_EQ(dir, c.expected);
        EXPECT_TRUE(IsFolder(dir));
    }
    // Nothing was put beside the non-portable program.
    EXPECT_FALSE(FileExists(exe.File(kPingSitesFile)));

    // The first list written there works at once.
    ScopedEnv fresh("PINGTIDE_HOME", pinned.File("fresh"));
    std::string why;
    EXPECT_TRUE(AppendBlog(ProgramLocation(exe.Path()), "http://a.example/", "A", &why)) << why;
}

TEST(ProgramDir, TheRunningTestIsNoPortableProgram) {
    // The test programs sit in the build tree's tests/ folder, which has no
    // marker: without PINGTIDE_HOME they use the XDG folder.
    TempDir home;
    ScopedEnv homeVar("HOME", home.Path());
    ScopedEnv dataVar("XDG_DATA_HOME", std::nullopt);
    ScopedEnv pinnedVar("PINGTIDE_HOME", std::nullopt);
    EXPECT_FALSE(ExecutableFolder().empty());
    EXPECT_EQ(Location(Folder::Program), home.File(".local/share/pingtide"));

    EXPECT_EQ(JoinPath("/data", "pingsites.txt"), "/data/pingsites.txt");
    EXPECT_EQ(JoinPath("/data/", "pingsites.txt"), "/data/pingsites.txt");
    EXPECT_EQ(JoinPath("", "pingsites.txt"), "pingsites.txt");
}

TEST(Folders, EachTakesItsXdgVariableOnlyWhenItIsAnAbsolutePath) {
    TempDir home;
    TempDir xdg;
    struct Case {
        const char* name;
        Folder folder;
        const char* variable;
        std::optional<std::string> value;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"config: absolute", Folder::Config, "XDG_CONFIG_HOME", xdg.File("config"), xdg.File("config/Pingtide")},
        {"config: trailing slash", Folder::Config, "XDG_CONFIG_HOME", xdg.File("config/"), xdg.File("config/Pingtide")},
        {"config: relative", Folder::Config, "XDG_CONFIG_HOME", "relative/config", home.File(".config/Pingtide")},
        {"config: empty", Folder::Config, "XDG_CONFIG_HOME", "", home.File(".config/Pingtide")},
        {"config: unset", Folder::Config, "XDG_CONFIG_HOME", std::nullopt, home.File(".config/Pingtide")},
        {"cache: absolute", Folder::Cache, "XDG_CACHE_HOME", xdg.File("cache"), xdg.File("cache/pingtide")},
        {"cache: trailing slash", Folder::Cache, "XDG_CACHE_HOME", xdg.File("cache/"), xdg.File("cache/pingtide")},
        {"cache: relative", Folder::Cache, "XDG_CACHE_HOME", "relative/cache", home.File(".cache/pingtide")},
        {"cache: dot", Folder::Cache, "XDG_CACHE_HOME", ".", home.File(".cache/pingtide")},
        {"cache: empty", Folder::Cache, "XDG_CACHE_HOME", "", home.File(".cache/pingtide")},
        {"cache: unset", Folder::Cache, "XDG_CACHE_HOME", std::nullopt, home.File(".cache/pingtide")},
        {"data: absolute", Folder::Data, "XDG_DATA_HOME", xdg.File("data"), xdg.File("data/pingtide")},
        {"data: trailing slash", Folder::Data, "XDG_DATA_HOME", xdg.File("data/"), xdg.File("data/pingtide")},
        {"data: relative", Folder::Data, "XDG_DATA_HOME", "relative/data", home.File(".local/share/pingtide")},
        {"data: empty", Folder::Data, "XDG_DATA_HOME", "", home.File(".local/share/pingtide")},
        {"data: unset", Folder::Data, "XDG_DATA_HOME", std::nullopt, home.File(".local/share/pingtide")},
    };
    ScopedEnv homeVar("HOME", home.Path());
    ScopedEnv configVar("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv cacheVar("XDG_CACHE_HOME", std::nullopt);
    ScopedEnv dataVar("XDG_DATA_HOME", std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv var(c.variable, c.value);
        EXPECT_EQ(Location(c.folder), c.expected);
    }
    // Only the program directory is made by asking where it is.
    EXPECT_FALSE(IsFolder(home.File(".config")));
    EXPECT_FALSE(IsFolder(home.File(".cache")));
    EXPECT_FALSE(IsFolder(home.File(".local")));
}

TEST(Folders, WithoutHomeTheUsersOwnHomeFolderIsUsed) {
    // Never a folder relative to wherever the program was started.
    const struct passwd* entry = ::getpwuid(::getuid());
    ASSERT_TRUE(entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/');
    const std::string home = entry->pw_dir;
    ScopedEnv homeVar("HOME", std::nullopt);
    ScopedEnv configVar("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv cacheVar("XDG_CACHE_HOME", "relative/cache");
    ScopedEnv dataVar("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(Location(Folder::Config), JoinPath(home, ".config/Pingtide"));
    EXPECT_EQ(Location(Folder::Cache), JoinPath(home, ".cache/pingtide"));
    EXPECT_EQ(Location(Folder::Data), JoinPath(home, ".local/share/pingtide"));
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
