// Settings and window geometry: where the files are, and that what is
// written reads back as it was with every other line kept.
#include <gtest/gtest.h>

#include <cstdlib>

#include "PeerProcess.h"
#include "core/app/Paths.h"
#include "core/app/Settings.h"

using namespace pingtide;
using namespace pingtide::test;

// Runs the settings functions against real files in temporary folders and compares the value read
// back and, where layout matters, the exact bytes left on disk. The path tests steer through HOME
// and XDG_CONFIG_HOME, which belong to the whole process, so a test sets the ones it depends on
// before asking for a path. The ini tests prepare a file, change it through WriteIniValue and read
// it again; the number tests check when the fallback stands in for the text.
TEST(Settings, ConfigFolderTakesOnlyAnAbsoluteXdgConfigHome) {
    TempDir dir;
    setenv("HOME", dir.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(SettingsFilePath(), dir.Path() + "/.config/Pingtide/Pingtide.conf");
    EXPECT_EQ(GeometryFilePath(), dir.Path() + "/.config/Pingtide/pingtide.ini");
    setenv("XDG_CONFIG_HOME", dir.File("cfg").c_str(), 1);
    EXPECT_EQ(SettingsFilePath(), dir.Path() + "/cfg/Pingtide/Pingtide.conf");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(Location(Folder::Config), dir.Path() + "/.config/Pingtide");
}

TEST(Settings, ValuesReadBackAsWritten) {
    const std::string values[] = {
        "",
        "http://127.0.0.1:8080/",
        "7 29 2009",
        " blanks at both ends ",
        "a,b;c=d",
        "quote \" and backslash \\ inside",
        "line\nbreak\r\tand \x01 control",
        "@at the start",
        "Caf\xc3\xa9 \xe2\x82\xac",
    };
    TempDir dir;
    const std::string ini = dir.File("sub/dir/settings.ini");  // folders are made
    // The same key is overwritten on every pass, so anything a value's escaping left behind would
    // spoil the next read.
    for (const std::string& value : values) {
        ASSERT_TRUE(WriteIniValue(ini, "General", "Key", value)) << value;
        EXPECT_EQ(ReadIniValue(ini, "General", "Key"), value) << value;
    }
}

TEST(Settings, WritingOneKeyKeepsEveryOtherLine) {
    TempDir dir;
    const std::string ini = dir.File("Pingtide.conf");
    WriteFileBytes(ini,
                   "; a comment\n[General]\nVendorSite=http://v.example\nUpgradeDate=7 29 2009\n\n[138d]\nCX=640\n");
    ASSERT_TRUE(WriteIniValue(ini, "General", "UpgradeDate", "1 2 2027"));
    // A new key goes below the last entry of its section and above the blank line that follows:
    // m_bFirstTimeNotice lands under UpgradeDate, not after the gap before [138d].
    ASSERT_TRUE(WriteIniValue(ini, "General", "m_bFirstTimeNotice", "1"));
    ASSERT_TRUE(WriteIniValue(ini, "138d", "CY", "480"));
    // A section that is not there yet is added at the end of the file, set off by a blank line.
    ASSERT_TRUE(WriteIniValue(ini, "5005", "CX", "800"));
    EXPECT_EQ(ReadFileBytes(ini),
              "; a comment\n[General]\nVendorSite=http://v.example\nUpgradeDate=1 2 2027\nm_bFirstTimeNotice=1\n\n"
              "[138d]\nCX=640\nCY=480\n\n[5005]\nCX=800\n");
}

// A key written twice by hand (the reader takes the last): a written value
// is the one read back, in place of both.
TEST(Settings, WritingAKeyThatIsThereTwiceLeavesOne) {
    TempDir dir;
    const std::string ini = dir.File("Pingtide.conf");
    // A key above the first section header counts as part of General. The new 30 takes the place
    // of the first line, the -1 under [General] is dropped, and the 9 under [Other] belongs to
    // another section and stays.
    WriteFileBytes(ini, "MinPingInterval=5\n[General]\nMinPingInterval=-1\nVendorSite=v\n[Other]\nMinPingInterval=9\n");
    ASSERT_TRUE(WriteIniValue(ini, "General", "MinPingInterval", "30"));
    EXPECT_EQ(ReadIniValue(ini, "General", "MinPingInterval"), "30");
    EXPECT_EQ(ReadFileBytes(ini), "MinPingInterval=30\n[General]\nVendorSite=v\n[Other]\nMinPingInterval=9\n");
}

TEST(Settings, SettingsFileAndWholeNumbers) {
    TempDir dir;
    setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    EXPECT_EQ(ReadSetting("MinPingInterval"), std::nullopt);
    EXPECT_EQ(ReadSettingInt("MinPingInterval", 15), 15);
    // Zero is a value of its own and must not be taken for an unset one: the answer is 0, not the
    // fallback 15.
    ASSERT_TRUE(WriteSetting("MinPingInterval", "0"));
    EXPECT_EQ(ReadSettingInt("MinPingInterval", 15), 0);
    ASSERT_TRUE(WriteSetting("MinPingInterval", "ten"));
    EXPECT_EQ(ReadSettingInt("MinPingInterval", 15), 15);
    EXPECT_EQ(ReadFileBytes(dir.File("Pingtide/Pingtide.conf")), "[General]\nMinPingInterval=ten\n");
    unsetenv("XDG_CONFIG_HOME");
}

// Both programs take PingJobs by one rule: a whole number from 1 to the most
// allowed, spaces and a plus sign as a number reads; anything else is unset.
TEST(Settings, PingJobs) {
    TempDir dir;
    const std::string ini = dir.File("Pingtide.conf");
    EXPECT_EQ(ReadPingJobs(ini), kDefaultPingJobs);  // no file
    struct Case {
        const char* line;
        int jobs;
    };
    const Case cases[] = {
        {"PingJobs=4", 4},
        {"PingJobs=1", 1},
        {"PingJobs=256", kMaxPingJobs},
        {"PingJobs= 8 ", 8},
        {"PingJobs=\" 8\"", 8},
        {"PingJobs=+8", 8},
        {"PingJobs=00008", 8},
        {"PingJobs=0", kDefaultPingJobs},
        {"PingJobs=-3", kDefaultPingJobs},
        {"PingJobs=257", kDefaultPingJobs},
        {"PingJobs=99999999999", kDefaultPingJobs},
        {"PingJobs=4x", kDefaultPingJobs},
        {"PingJobs=", kDefaultPingJobs},
        {"PingJobs=four", kDefaultPingJobs},
        {"[Other]\nPingJobs=4", kDefaultPingJobs},
    };
    for (const Case& c : cases) {
        // General is open when the case's line follows, so the [Other] row puts its PingJobs
        // outside that section and gets the default.
        WriteFileBytes(ini, std::string("[General]\n") + c.line + "\n");
        EXPECT_EQ(ReadPingJobs(ini), c.jobs) << c.line;
    }
}
