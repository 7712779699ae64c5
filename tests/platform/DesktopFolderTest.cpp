#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/DesktopFolder.h"
#include "support/TempFolder.h"

namespace orvane {
namespace {

using testing_support::TempFolder;
using testing_support::WriteFileBytes;

TEST(DesktopFolderTest, ParsesTheDesktopLineOfUserDirs) {
    struct Case {
        const char* text;
        const char* expected;  // with "/home/t" as the home folder
    };
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/home/t/Desktop"},
        {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"$HOME/바탕화면\"\n",
         "/home/t/바탕화면"},
        {"  XDG_DESKTOP_DIR = \"/srv/desk/\"\r\n", "/srv/desk"},                 // blanks, CR, trailing "/"
        {"XDG_DESKTOP_DIR=\"$HOME\"\n", "/home/t"},                              // the home folder itself
        {"XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n", "/home/t/My \"Desk\""},  // escaped quotes
        {"XDG_DESKTOP_DIR=\"$HOME/a\"\nXDG_DESKTOP_DIR=\"$HOME/b\"\n", "/home/t/b"},  // the last wins
        {"XDG_DESKTOP_DIR=\"$HOME/a\"\nXDG_DESKTOP_DIR=\"Desktop\"\n", "/home/t/a"},  // relative: skipped
        // Lines that name no desktop folder.
        {"", ""},
        {"#XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", ""},
        {"XDG_DESKTOP_DIR=$HOME/Desktop\n", ""},       // unquoted
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\n", ""},     // unterminated
        {"XDG_DESKTOP_DIR=\"$HOMEX/Desktop\"\n", ""},  // not $HOME
        {"XDG_DESKTOP_DIRS=\"$HOME/Desktop\"\n", ""},  // another key
        {"XDG_DESKTOP_DIR\"$HOME/Desktop\"\n", ""},    // no "="
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseXdgDesktopDir(c.text, "/home/t"), c.expected) << c.text;
    EXPECT_EQ(ParseXdgDesktopDir("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", ""), "") << "no home to expand";
}

TEST(DesktopFolderTest, FallsBackFromUserDirsToDesktopToTheDefault) {
    TempFolder home;
    const std::string config = home / "config";
    std::filesystem::create_directories(config);
    // 1. No user-dirs.dirs and no Desktop folder: the default.
    EXPECT_EQ(DesktopFolderFor(home.path(), config, "/fallback"), "/fallback");
    // 2. A Desktop folder in the home folder.
    std::filesystem::create_directories(home / "Desktop");
    EXPECT_EQ(DesktopFolderFor(home.path(), config, "/fallback"), home / "Desktop");
    // 3. user-dirs.dirs without a desktop line changes nothing.
    WriteFileBytes(config + "/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Music\"\n");
    EXPECT_EQ(DesktopFolderFor(home.path(), config, "/fallback"), home / "Desktop");
    // 4. Its desktop line wins, whether that folder exists yet or not.
    WriteFileBytes(config + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/바탕화면\"\n");
    EXPECT_EQ(DesktopFolderFor(home.path(), config, "/fallback"), home / "바탕화면");
    // 5. Without a configuration folder the file is looked for in ~/.config.
    std::filesystem::create_directories(home / ".config");
    WriteFileBytes(home / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"/srv/board\"\n");
    EXPECT_EQ(DesktopFolderFor(home.path(), "", "/fallback"), "/srv/board");
    // 6. A "Desktop" that is a file is no folder.
    TempFolder other;
    WriteFileBytes(other / "Desktop", "x");
    EXPECT_EQ(DesktopFolderFor(other.path(), "", "/fallback"), "/fallback");
}

TEST(DesktopFolderTest, ReadsTheRunningUsersEnvironment) {
    TempFolder home;
    std::filesystem::create_directories(home / "cfg");
    WriteFileBytes(home / "cfg/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = oldConfig ? oldConfig : "";
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "cfg").c_str(), 1);
    EXPECT_EQ(UserHomeFolder(), home.path());
    EXPECT_EQ(GetDesktopFolder("/fallback"), home / "Schreibtisch");
    ::setenv("XDG_CONFIG_HOME", "relative/cfg", 1);  // not absolute: ignored, ~/.config instead
    EXPECT_EQ(GetDesktopFolder("/fallback"), "/fallback");
    ::setenv("HOME", oldHome.c_str(), 1);
    if (oldConfig)
        ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace orvane
