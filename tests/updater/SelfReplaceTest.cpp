// Backup names, applying staged files, and the helper script run for real in folders with hostile names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

#include "support/Eventually.h"
#include "support/TempFolder.h"
#include "updater/SelfReplace.h"

extern char** environ;

namespace orvane::updater {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;
using testsupport::Eventually;
namespace fs = std::filesystem;

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(UpdaterApply, KeepsBackupsAndPermissionBits) {
    TempFolder f;
    const std::string installed = f / "tool", staged = f / "tool_new";
    WriteFileBytes(installed, "old");
    ::chmod(installed.c_str(), 0750);
    WriteFileBytes(staged, "new 1");
    EXPECT_EQ(ApplyStagedFile(installed, staged, "_20261212_"), ApplyOutcome::kReplaced);
    EXPECT_EQ(ReadFileBytes(installed), "new 1");
    EXPECT_EQ(ModeOf(installed), 0750u);
    EXPECT_EQ(ReadFileBytes(installed + "_20261212_1"), "old");
    EXPECT_FALSE(fs::exists(staged));

    // The same day again: the second backup gets 2.
    WriteFileBytes(staged, "new 2");
    EXPECT_EQ(ApplyStagedFile(installed, staged, "_20261212_"), ApplyOutcome::kReplaced);
    EXPECT_EQ(ReadFileBytes(installed + "_20261212_2"), "new 1");
    EXPECT_EQ(ApplyStagedFile(installed, staged, "_20261212_"), ApplyOutcome::kNoStagedFile);

    // Every backup of the day taken: the new file replaces the old one in place.
    for (int n = 3; n <= 99; ++n)
        WriteFileBytes(installed + "_20261212_" + std::to_string(n), "b");
    WriteFileBytes(staged, "new 3");
    EXPECT_EQ(ApplyStagedFile(installed, staged, "_20261212_"), ApplyOutcome::kReplaced);
    EXPECT_EQ(ReadFileBytes(installed), "new 3");
    EXPECT_FALSE(fs::exists(installed + "_20261212_100"));

    // No installed file: the staged file simply takes its place.
    WriteFileBytes(f / "fresh_new", "fresh");
    EXPECT_EQ(ApplyStagedFile(f / "fresh", f / "fresh_new", "_20261212_"), ApplyOutcome::kReplaced);
    EXPECT_EQ(ReadFileBytes(f / "fresh"), "fresh");
}

// Both ways of resolving (openat2 and the walk) stay beneath the program folder and follow no link.
TEST(UpdaterApply, FoldersResolveBeneathTheProgramFolderOnly) {
    TempFolder prog, outside;
    fs::create_directories(prog / "a/b");
    fs::create_directory_symlink(outside.path(), prog / "linked");
    fs::create_directory_symlink(prog / "a", prog / "a/b/back");
    WriteFileBytes(prog / "file", "x");
    const FileDescriptor root(::open(prog.path().c_str(), O_RDONLY | O_DIRECTORY));
    for (const Resolve resolve : {Resolve::kAuto, Resolve::kWalkOnly}) {
        SCOPED_TRACE(resolve == Resolve::kAuto ? "openat2" : "walk");
        EXPECT_TRUE(OpenFolderBeneath(root.get(), "", false, resolve).valid());
        EXPECT_TRUE(OpenFolderBeneath(root.get(), "a/b/", false, resolve).valid());
        EXPECT_FALSE(OpenFolderBeneath(root.get(), "missing/", false, resolve).valid());
        EXPECT_EQ(errno, ENOENT);
        for (const char* refused : {"linked/", "linked/new/", "a/b/back/", "file/", "../"})
            EXPECT_FALSE(OpenFolderBeneath(root.get(), refused, true, resolve).valid()) << refused;
        EXPECT_TRUE(fs::is_empty(outside.path()));
        const std::string made = resolve == Resolve::kAuto ? "new1/x/" : "new2/x/";
        EXPECT_TRUE(OpenFolderBeneath(root.get(), made, true, resolve).valid());
        EXPECT_TRUE(fs::is_directory(prog / made));
    }
}

TEST(UpdaterApply, DownloadsAppearOnlyWhenComplete) {
    TempFolder f;
    bool createFailed = true;
    ASSERT_TRUE(WriteFileComplete(f / "a_new", std::string(5000, 'x'), createFailed));
    EXPECT_FALSE(createFailed);
    EXPECT_EQ(ReadFileBytes(f / "a_new").size(), 5000u);
    EXPECT_FALSE(fs::exists(f / "a_new.download"));
    EXPECT_FALSE(WriteFileComplete(f / "missing-folder/a_new", "x", createFailed));
    EXPECT_TRUE(createFailed);
}

TEST(UpdaterScript, QuotesEveryPath) {
    EXPECT_EQ(ShellQuote("a b"), "'a b'");
    EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
    EXPECT_EQ(ShellQuote("$(x)`y`"), "'$(x)`y`'");
}

pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

// True when a process whose program is `program` (its name in /proc/<pid>/comm) is a child of `parent`.
bool HasChild(pid_t parent, const std::string& program) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string id = entry.path().filename();
        if (id.find_first_not_of("0123456789") != std::string::npos)
            continue;  // not a process
        const std::string stat = ReadFileBytes(entry.path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        // After the name: " <state> <parent pid> ...".
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent &&
            ReadFileBytes(entry.path() / "comm") == program + "\n")
            return true;
    }
    return false;
}

// The script waits for the old updater, swaps the executable, starts the new one in the program
// folder and removes itself, whatever the folder is called; nothing in a name runs.
TEST(UpdaterScript, SwapsAndStartsInHostileFolders) {
    const char* names[] = {
        "plain",
        "with space",
        "it's \"quoted\"",
        "$(touch INJECTED) `touch INJECTED` $HOME",
        "한글 폴더; touch INJECTED",
        "-dash & back\\slash\nnewline",
    };
    for (const char* name : names) {
        TempFolder root;
        const std::string dir = root / name;
        fs::create_directories(dir);
        ScriptPaths paths{dir + "/TavelonUpdaterR_new", dir + "/TavelonUpdaterR", dir, dir + "/aUpdate.sh"};
        WriteFileBytes(paths.exe, "#!/bin/sh\necho old\n");
        ::chmod(paths.exe.c_str(), 0755);
        // The "new updater" records where it was started.
        WriteFileBytes(paths.staged, "#!/bin/sh\npwd > started-in\n");

        // The old updater: a process that lives until the test ends it.
        const pid_t old = Spawn({"/bin/sleep", "60"});
        std::string error;
        ASSERT_TRUE(WriteUpdateScript(paths, old, error)) << error;
        EXPECT_EQ(ModeOf(paths.staged), 0755u);
        const pid_t script = Spawn({"/bin/sh", paths.script});
        // The script must not swap while the old process lives: once it waits between two looks at
        // the old process (its pause is a child of its own), it has seen it alive and left the files.
        EXPECT_TRUE(Eventually([&] { return HasChild(script, "sleep"); }, std::chrono::seconds(10))) << name;
        EXPECT_TRUE(fs::exists(paths.staged)) << name;
        int status = 0;
        ::kill(old, SIGTERM);
        ::waitpid(old, &status, 0);
        ::waitpid(script, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;

        // The new updater has written where it runs (whole: the line ends).
        EXPECT_TRUE(Eventually([&] { return ReadFileBytes(dir + "/started-in") == dir + "\n"; },
                               std::chrono::seconds(10)))
            << name;
        EXPECT_EQ(ReadFileBytes(dir + "/started-in"), dir + "\n") << name;
        EXPECT_EQ(ReadFileBytes(paths.exe), "#!/bin/sh\npwd > started-in\n") << name;
        EXPECT_EQ(ModeOf(paths.exe), 0755u) << name;
        EXPECT_FALSE(fs::exists(paths.staged)) << name;
        EXPECT_FALSE(fs::exists(paths.script)) << name;
        for (const auto& e : fs::recursive_directory_iterator(root.path()))
            EXPECT_NE(e.path().filename().string(), "INJECTED") << e.path();
        EXPECT_FALSE(fs::exists("INJECTED"));
    }
}

}  // namespace
}  // namespace orvane::updater
