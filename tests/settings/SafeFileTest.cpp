// Whole-or-nothing file replacement and the temporaries it names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/TempFolder.h"
#include "util/SafeFile.h"

namespace orvane {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;
namespace fs = std::filesystem;

// The id of a process that has ended.
pid_t EndedProcess() {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

TEST(OwnTemporaries, NamesAreRecognisedExactly) {
    TempFolder dir;
    const std::string made = OwnTemporaryPath(dir.path(), "config.ini");
    pid_t pid = 0;
    ASSERT_TRUE(IsOwnTemporaryName(fs::path(made).filename().string(), pid));
    EXPECT_EQ(pid, ::getpid());
    EXPECT_NE(OwnTemporaryPath(dir.path(), "config.ini"), made);  // never the same name twice
    const char* others[] = {"config.ini",
                            "config.ini.orvane-12-1.tmp",    // not hidden
                            ".config.ini.orvane-12.tmp",     // no sequence number
                            ".config.ini.orvane-x2-1.tmp",   // not a number
                            ".config.ini.orvane-0-1.tmp",    // no process has id 0
                            ".config.ini.orvane-12-1.tmpx",  //
                            ".orvane-12-1.tmp",              // no name
                            ".20240305_140709.jpg.Ab12Cd"};  // someone else's temporary
    for (const char* name : others)
        EXPECT_FALSE(IsOwnTemporaryName(name, pid)) << name;
}

// Only temporaries of ended writers go; a running writer's, look-alikes and links stay.
TEST(OwnTemporaries, OnlyThoseOfEndedWritersAreRemoved) {
    TempFolder dir, elsewhere;
    const std::string dead = ".a.ini.orvane-" + std::to_string(EndedProcess()) + "-1.tmp";
    const std::string deadLink = ".b.ini.orvane-" + std::to_string(EndedProcess()) + "-1.tmp";
    const std::string deadFolder = ".c.ini.orvane-" + std::to_string(EndedProcess()) + "-1.tmp";
    const std::string live = fs::path(OwnTemporaryPath(dir.path(), "a.ini")).filename().string();
    WriteFileBytes(dir / dead, "half");
    WriteFileBytes(dir / live, "being written");
    WriteFileBytes(dir / ".a.ini.Xy12Z9", "someone's");
    WriteFileBytes(elsewhere / "target", "outside");
    ::symlink((elsewhere / "target").c_str(), (dir / deadLink).c_str());
    fs::create_directory(dir / deadFolder);
    EXPECT_EQ(RemoveStaleTemporaries(dir.path()), 1);
    EXPECT_FALSE(fs::exists(dir / dead));
    EXPECT_TRUE(fs::exists(dir / live));
    EXPECT_TRUE(fs::exists(dir / ".a.ini.Xy12Z9"));
    EXPECT_TRUE(fs::is_symlink(dir / deadLink));
    EXPECT_TRUE(fs::is_directory(dir / deadFolder));
    EXPECT_EQ(ReadFileBytes(elsewhere / "target"), "outside");
}

TEST(ReplaceFileAtomically, KeepsModeBackupAndRefusesWhatIsNotAFile) {
    TempFolder dir;
    const std::string path = dir / "setting.ini";
    WriteFileBytes(path, "old");
    ASSERT_TRUE(ReplaceFileAtomically(path, "new", 0640, dir / "setting_backup.ini"));
    EXPECT_EQ(ReadFileBytes(path), "new");
    EXPECT_EQ(ReadFileBytes(dir / "setting_backup.ini"), "old");
    struct stat st {};
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // An existing backup name is never replaced; the file then stays as it was.
    std::string error;
    EXPECT_FALSE(ReplaceFileAtomically(path, "newer", 0640, dir / "setting_backup.ini", &error));
    EXPECT_EQ(error, "backup");
    EXPECT_EQ(ReadFileBytes(path), "new");

    ::mkfifo((dir / "fifo.ini").c_str(), 0644);
    ::symlink(path.c_str(), (dir / "link.ini").c_str());
    EXPECT_FALSE(ReplaceFileAtomically(dir / "fifo.ini", "x", 0644));
    EXPECT_FALSE(ReplaceFileAtomically(dir / "link.ini", "x", 0644));
    EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
    EXPECT_EQ(ReadFileBytes(path), "new");
    EXPECT_FALSE(ReplaceFileAtomically(dir / "no-folder/x.ini", "x", 0644, {}, &error));
    EXPECT_EQ(error, "create");
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".orvane-"), std::string::npos) << e.path();
}

// Where the file system refuses the link (here: another file system), the backup is a copy.
TEST(ReplaceFileAtomically, BackupIsACopyWhereLinksAreRefused) {
    TempFolder dir;
    struct stat here {
    }, shm{};
    if (::stat(dir.path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm to refuse a link";
    const std::string backup = "/dev/shm/orvane-backup-" + std::to_string(::getpid());
    WriteFileBytes(dir / "a", "original");
    ::chmod((dir / "a").c_str(), 0600);
    ASSERT_TRUE(LinkOrCopyAt(AT_FDCWD, dir / "a", AT_FDCWD, backup));
    EXPECT_EQ(ReadFileBytes(backup), "original");
    ::stat(backup.c_str(), &shm);
    EXPECT_EQ(shm.st_mode & 07777, 0600u);
    EXPECT_FALSE(LinkOrCopyAt(AT_FDCWD, dir / "a", AT_FDCWD, backup));  // never replaced
    EXPECT_EQ(errno, EEXIST);
    ::unlink(backup.c_str());
}

}  // namespace
}  // namespace orvane
