// The real TavelonOrvane in child processes on the test's X display: one copy at a time, a killed copy
// never blocks the next, the crash report and message, the refused session. Each test runs its own
// copy of the program from a folder of its own (its own lock, dump file and settings).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/RegistryStore.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"

extern char** environ;

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing_support::CommandOutput;
using testing_support::FileText;
using testsupport::Eventually;

class ProgramFolder : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = testing::TempDir() + "orvane_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                  std::to_string(::getpid());
        fs::remove_all(folder_);
        fs::create_directories(folder_ + "/language");
        fs::copy_file(ORVANE_PROGRAM, folder_ + "/TavelonOrvane");
        fs::copy_file(ORVANE_ENGLISH_PACK, folder_ + "/language/Tavelon OrvaneEng.rcc");
    }
    void TearDown() override {
        for (pid_t pid : started_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, WNOHANG);
        }
        fs::remove_all(folder_);
    }

    void SetLanguage(const std::u16string& code) {
        RegistryStore(ProgramName(), folder_ + "/config/TavelonLogin")
            .WriteString(u"config", u"language", code);
    }
    static std::string ProgramName() { return "TavelonOrvane"; }

    pid_t Start(const std::vector<std::string>& extraEnv = {}, const std::string& stderrName = "stderr") {
        // Everything is prepared before fork: this process has threads, so the child may only make
        // async-signal-safe calls until it runs the program.
        std::vector<std::string> env = {"XDG_CONFIG_HOME=" + folder_ + "/config", "QT_QPA_PLATFORM=xcb"};
        env.insert(env.begin(), extraEnv.begin(), extraEnv.end());  // the first of a name counts
        auto named = [&](const std::string& entry) {
            for (const std::string& e : env)
                if (entry.compare(0, e.find('=') + 1, e, 0, e.find('=') + 1) == 0)
                    return true;
            return false;
        };
        for (char** e = environ; *e; ++e)
            if (!named(*e))
                env.push_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string program = folder_ + "/TavelonOrvane";
        std::string autostart = "/autostart";
        char* argv[] = {const_cast<char*>(program.c_str()), autostart.data(), nullptr};
        const std::string errPath = folder_ + "/" + stderrName;
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(folder_.c_str()) != 0)
                ::_exit(126);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, 2);
            ::execve(program.c_str(), argv, envp.data());
            ::_exit(127);
        }
        started_.push_back(pid);
        return pid;
    }

    // The exit code once `pid` has ended; -1 when it was ended by a signal or is still running.
    static int WaitExit(pid_t pid) {
        int code = -1;
        Eventually([&] {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) != pid)
                return false;
            code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        });
        return code;
    }

    // A visible window of `pid` with exactly this title; its X id, or empty.
    static std::string WindowOf(pid_t pid, const std::string& title) {
        std::string found;
        Eventually([&] {
            std::istringstream ids(CommandOutput("xdotool search --all --onlyvisible --pid " +
                                                 std::to_string(pid) + " --name 'Orvane' 2>/dev/null"));
            for (std::string id; std::getline(ids, id);) {
                if (CommandOutput("xprop -id " + id + " _NET_WM_NAME 2>/dev/null") ==
                    "_NET_WM_NAME(UTF8_STRING) = \"" + title + "\"\n") {
                    found = id;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // Whether `pid` comes to show at least `count` visible windows.
    static bool ShowsWindows(pid_t pid, int count) {
        return Eventually([&] {
            std::istringstream ids(CommandOutput("xdotool search --all --onlyvisible --pid " +
                                                 std::to_string(pid) + " --name '' 2>/dev/null"));
            int n = 0;
            for (std::string id; std::getline(ids, id);)
                ++n;
            return n >= count;
        });
    }

    // A real click (through the X test extension) at (x, y) of the window.
    static void Click(const std::string& window, int x, int y) {
        CommandOutput("xdotool mousemove --window " + window + " " + std::to_string(x) + " " +
                      std::to_string(y) + " click 1 2>/dev/null");
    }

    // The program that `parent` started (once it runs: between fork and exec the child still shows the
    // parent's command line), with its command line split at NUL.
    static pid_t ChildOf(pid_t parent, std::vector<std::string>* commandLine) {
        pid_t found = 0;
        Eventually([&] {
            for (const auto& entry : fs::directory_iterator("/proc")) {
                const std::string name = entry.path().filename();
                if (name.find_first_not_of("0123456789") != std::string::npos)
                    continue;
                const std::string stat = FileText(entry.path().string() + "/stat");
                const size_t close = stat.rfind(')');
                if (close == std::string::npos)
                    continue;
                int ppid = 0;
                char state = 0;
                if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) {
                    found = std::stoi(name);
                    const std::string raw = FileText(entry.path().string() + "/cmdline");
                    commandLine->clear();
                    std::string arg;
                    for (char c : raw) {
                        if (c == '\0') {
                            commandLine->push_back(arg);
                            arg.clear();
                        } else {
                            arg += c;
                        }
                    }
                    if (commandLine->size() > 1 && (*commandLine)[1].rfind("--", 0) == 0)
                        return true;
                }
            }
            return false;
        });
        return found;
    }

    std::string folder_;
    std::vector<pid_t> started_;
};

TEST_F(ProgramFolder, SecondCopyEndsSilentlyAndAKilledCopyNeverBlocks) {
    const pid_t first = Start();
    ASSERT_FALSE(WindowOf(first, "Tavelon Orvane").empty());

    const pid_t second = Start({}, "stderr2");
    EXPECT_EQ(WaitExit(second), 0);
    EXPECT_EQ(FileText(folder_ + "/stderr2").find("TavelonOrvane:"), std::string::npos);

    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);

    const pid_t third = Start();
    const std::string window = WindowOf(third, "Tavelon Orvane");
    ASSERT_FALSE(window.empty());
    // The login dialog's close button ends the program normally, without a question.
    Click(window, 337 + 19, 17);
    EXPECT_EQ(WaitExit(third), 0);
    EXPECT_FALSE(fs::exists(folder_ + "/OrvaneDump.dmp"));
}

TEST_F(ProgramFolder, CrashWritesTheDumpAndTellsTheUserInTheirLanguage) {
    const struct {
        std::u16string registry;  // empty: no value
        bool pack;
        std::string code;
    } cases[] = {{u"", true, "Kor"}, {u"Eng", true, "Eng"}, {u"Eng", false, "Kor"}};
    for (const auto& c : cases) {
        SCOPED_TRACE("language " + c.code + (c.pack ? " with the pack" : " without the pack"));
        if (!c.registry.empty())
            SetLanguage(c.registry);
        if (!c.pack)
            fs::remove(folder_ + "/language/Tavelon OrvaneEng.rcc");
        fs::remove(folder_ + "/OrvaneDump.dmp");

        const pid_t program = Start();
        ASSERT_FALSE(WindowOf(program, "Tavelon Orvane").empty()) << FileText(folder_ + "/stderr");
        ::kill(program, SIGSEGV);

        std::vector<std::string> commandLine;
        const pid_t teller = ChildOf(program, &commandLine);
        ASSERT_GT(teller, 0) << FileText(folder_ + "/OrvaneDump.dmp");
        ASSERT_GE(commandLine.size(), 5u);
        EXPECT_EQ(commandLine[1], "--orvane-crash-message");
        EXPECT_EQ(commandLine[2], c.code);
        EXPECT_EQ(commandLine[3] != "-", c.code == "Eng");
        const std::string message = WindowOf(teller, "Tavelon Orvane");
        // The message is on screen; the crashed copy waits until it has been dismissed.
        ASSERT_FALSE(WindowOf(teller, "Tavelon Orvane").empty()) << FileText(folder_ + "/stderr");
        int status = 0;
        EXPECT_EQ(::waitpid(program, &status, WNOHANG), 0);
        ::kill(teller, SIGTERM);
        EXPECT_EQ(WaitExit(program), 0);

        const std::string dump = FileText(folder_ + "/OrvaneDump.dmp");
        EXPECT_NE(dump.find("Signal: 11 SIGSEGV"), std::string::npos);
        EXPECT_NE(dump.find("Sent by process: " + std::to_string(::getpid())), std::string::npos);
        EXPECT_NE(dump.find("Language: " + c.code), std::string::npos);
        EXPECT_NE(dump.find("Backtrace"), std::string::npos);
        EXPECT_NE(dump.find("End of report"), std::string::npos);
        EXPECT_NE(dump.find("Reporter: ended"), std::string::npos);
    }
}

TEST_F(ProgramFolder, CrashWhileAMessageIsOpenSkipsTheMessage) {
    const pid_t program = Start();
    const std::string window = WindowOf(program, "Tavelon Orvane");
    ASSERT_FALSE(window.empty());
    // OK with an empty teacher ID opens a message box over the login dialog.
    Click(window, 220 + 33, 260 + 17);
    ASSERT_TRUE(ShowsWindows(program, 2));
    ::kill(program, SIGSEGV);
    EXPECT_EQ(WaitExit(program), 0);
    const std::string dump = FileText(folder_ + "/OrvaneDump.dmp");
    EXPECT_NE(dump.find("SIGSEGV"), std::string::npos);
    EXPECT_NE(dump.find("Reporter: skipped, a message was open"), std::string::npos);
}

TEST_F(ProgramFolder, PackageManagedFolderIsOnlyRead) {
    // The package's marker; a settings file left in the folder is the system's default.
    std::ofstream(folder_ + "/package-managed") << "";
    std::ofstream(folder_ + "/setting.ini") << "[default]\nrsip=10.1.2.3\n";
    const std::string state = folder_ + "/state";
    const pid_t program = Start({"XDG_STATE_HOME=" + state});
    ASSERT_FALSE(WindowOf(program, "Tavelon Orvane").empty()) << FileText(folder_ + "/stderr");
    const std::string user = folder_ + "/config/TavelonLogin";
    EXPECT_TRUE(fs::exists(user + "/config.ini"));
    EXPECT_TRUE(fs::exists(user + "/setting.ini"));
    EXPECT_EQ(FileText(folder_ + "/setting.ini"), "[default]\nrsip=10.1.2.3\n");

    ::kill(program, SIGSEGV);
    std::vector<std::string> commandLine;
    const pid_t teller = ChildOf(program, &commandLine);
    ASSERT_GT(teller, 0);
    ::kill(teller, SIGTERM);
    EXPECT_EQ(WaitExit(program), 0);
    EXPECT_NE(FileText(state + "/TavelonLogin/OrvaneDump.dmp").find("SIGSEGV"), std::string::npos);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    const std::vector<std::string> untouched = {"TavelonOrvane", "config", "language", "package-managed",
                                                "setting.ini",   "state",  "stderr"};
    EXPECT_EQ(names, untouched);  // no config.ini, no converted copy, no dump
}

// What a settings file is, to the byte: its type, mode, link target and (for a regular file) bytes.
struct FileSnapshot {
    mode_t type = 0;
    mode_t mode = 0;
    std::string target;
    std::string bytes;
    bool operator==(const FileSnapshot&) const = default;
};

FileSnapshot Snapshot(const std::string& path) {
    FileSnapshot s;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return s;
    s.type = st.st_mode & S_IFMT;
    s.mode = st.st_mode & 07777;
    if (S_ISLNK(st.st_mode))
        s.target = fs::read_symlink(path).string();
    else if (S_ISREG(st.st_mode))
        s.bytes = FileText(path);
    return s;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Settings files that are not what they seem: the program starts with its defaults and shows the
// login dialog, ends normally when it is closed, and leaves every byte, mode and link of the odd
// file as it found it (no rewrite, no conversion, no dated backup).
TEST_F(ProgramFolder, HostileSettingsFilesAreLeftAloneAndTheProgramStarts) {
    const std::string ansiSetting = "[default]\r\nrsip=10.1.2.3\r\nrsport=10240\r\n";
    const std::string noAddress = "[default]\r\nnote=\xC7\xD1\xB1\xDB\r\n";  // ANSI: would be converted
    const struct {
        const char* name;
        const char* file;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"directory", "config.ini", [](const std::string& p) { fs::create_directory(p); }},
        {"directory", "setting.ini", [](const std::string& p) { fs::create_directory(p); }},
        {"FIFO", "config.ini", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }},
        {"FIFO", "setting.ini", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }},
        {"link to /dev/zero", "config.ini", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
        {"link to /dev/zero", "setting.ini",
         [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
        {"mode 000", "setting.ini",
         [&](const std::string& p) {
             std::ofstream(p, std::ios::binary) << noAddress;
             fs::permissions(p, fs::perms::none);
         }},
        {"mode 444", "setting.ini",
         [&](const std::string& p) {
             std::ofstream(p, std::ios::binary) << noAddress;
             fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         }},
        {"mode 444", "config.ini",
         [&](const std::string& p) {
             std::ofstream(p, std::ios::binary) << ansiSetting;
             fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         }},
        {"oversized", "setting.ini",
         [&](const std::string& p) {
             std::ofstream out(p, std::ios::binary);
             out << "[default]\r\n";
             const std::string line = "padding=" + std::string(1000, 'x') + "\r\n";
             for (int i = 0; i < 6 * 1024; ++i)
                 out << line;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " as " + c.name);
        for (const char* name : {"config.ini", "setting.ini"})
            fs::remove_all(folder_ + "/" + name);
        const std::string path = folder_ + "/" + c.file;
        c.make(path);
        const FileSnapshot before = Snapshot(path);
        const auto entriesBefore = FolderEntries(folder_);

        const pid_t program = Start();
        const std::string window = WindowOf(program, "Tavelon Orvane");
        ASSERT_FALSE(window.empty()) << FileText(folder_ + "/stderr");
        Click(window, 337 + 19, 17);  // the login dialog's close button
        EXPECT_EQ(WaitExit(program), 0) << FileText(folder_ + "/stderr");
        EXPECT_FALSE(fs::exists(folder_ + "/OrvaneDump.dmp"));

        EXPECT_TRUE(Snapshot(path) == before);
        // Only the other settings file (and its dated backup) may have appeared beside the user's
        // values folder and the captured error output.
        for (const std::string& name : FolderEntries(folder_)) {
            if (name == "stderr" || name == "config" ||
                std::find(entriesBefore.begin(), entriesBefore.end(), name) != entriesBefore.end())
                continue;
            const std::string other = std::string(c.file) == "config.ini" ? "setting" : "config.ini";
            EXPECT_EQ(name.rfind(other, 0), 0u) << name;
        }
        fs::remove(folder_ + "/stderr");
    }
}

TEST_F(ProgramFolder, RefusesASessionWithoutX11) {
    const pid_t program = Start({"QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(WaitExit(program), 0);
    const std::string said = FileText(folder_ + "/stderr");
    EXPECT_NE(said.find("X11"), std::string::npos) << said;
    EXPECT_NE(said.find("offscreen"), std::string::npos) << said;
}

}  // namespace
}  // namespace orvane
