// The real TavelonUpdaterR in a temporary program folder against the simulated update service
// (orvane-classroom --update-dir). Needs an X display (the window is shown); one case clicks on it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "sim/ClassroomHarness.h"
#include "support/Eventually.h"
#include "updater/ElfVersion.h"
#include "updater/Processes.h"
#include "util/LocalTime.h"

namespace orvane::updater {
namespace {

namespace fs = std::filesystem;
using sim_test::SimProcess;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

constexpr auto kRunLimit = std::chrono::seconds(60);

void Copy(const std::string& from, const std::string& to) {
    fs::create_directories(fs::path(to).parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    ::chmod(to.c_str(), 0755);
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

template <typename Done>
bool WaitFor(Done done, std::chrono::seconds limit = kRunLimit) {
    return testsupport::Eventually(done, limit);
}

// One program folder (the updater and the stand-in pad remote), the service's folder with the same
// files, and the simulated service started on demand.
class UpdaterRun : public ::testing::Test {
  protected:
    void SetUp() override { Prepare("program folder"); }

    void Prepare(const std::string& programName) {
        prog_ = root_ / programName;
        srv_ = root_ / "service";
        fs::create_directories(prog_);
        fs::create_directories(srv_);
        fs::create_directories(root_ / "config/TavelonLogin");
        Copy(ORVANE_UPDATER_BIN, prog_ + "/TavelonUpdaterR");
        Copy(ORVANE_FAKE_TARGET_BIN, prog_ + "/TavelonOrvane");
        Copy(ORVANE_UPDATER_BIN, srv_ + "/TavelonUpdaterR");
        Copy(ORVANE_FAKE_TARGET_BIN, srv_ + "/TavelonOrvane");
    }

    void TearDown() override {
        for (pid_t pid : updaters_)
            if (pid > 0 && ::kill(pid, 0) == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        // Stand-in pad remotes and updaters started by the ones under test.
        for (const auto& [pid, cwd] : TargetStarts())
            ::kill(pid, SIGKILL);
        WaitFor([&] { return !IsProcessRunning("TavelonUpdaterR", prog_); }, std::chrono::seconds(10));
    }

    void SetLanguage(const std::string& language) {
        WriteFileBytes(root_ / "config/TavelonLogin/TavelonOrvane.conf",
                       "[config]\nlanguage=" + language + "\n");
    }

    void StartService(std::vector<std::string> args) {
        args.insert(args.end(), {"--update-dir", srv_, "--write-product-ini", prog_, "--quiet"});
        sim_ = std::make_unique<SimProcess>(args);
        ASSERT_TRUE(sim_->ready()) << sim_->Stdout() << sim_->Stderr();
    }

    pid_t StartUpdater(int intervalMs = 200, const std::vector<std::string>& extraEnv = {}) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("XDG_CONFIG_HOME=", 0) != 0 && v.rfind("XDG_STATE_HOME=", 0) != 0 &&
                v.rfind("ORVANE_", 0) != 0)
                env.push_back(v);
        }
        env.push_back("XDG_CONFIG_HOME=" + (root_ / "config"));
        env.push_back("XDG_STATE_HOME=" + (root_ / "state"));
        env.push_back("ORVANE_UPDATER_INTERVAL_MS=" + std::to_string(intervalMs));
        env.push_back("ORVANE_FAKE_TARGET_LOG=" + (root_ / "targets.log"));
        env.push_back("ORVANE_FAKE_TARGET_SECONDS=" + std::to_string(targetSeconds_));
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (std::string& v : env)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string exe = prog_ + "/TavelonUpdaterR";
        char* argv[] = {exe.data(), nullptr};
        // The log lines (also written to stderr) of every run go to one file.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = root_ / "updater.log";
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        updaters_.push_back(pid);
        return pid;
    }

    // The exit code, or -1 when it still runs after the limit.
    int WaitExit(pid_t pid, std::chrono::seconds limit = kRunLimit) {
        int status = 0;
        const bool ended = WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit);
        if (!ended)
            return -1;
        updaters_.erase(std::remove(updaters_.begin(), updaters_.end(), pid), updaters_.end());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }

    std::vector<std::pair<pid_t, std::string>> TargetStarts() const {
        std::vector<std::pair<pid_t, std::string>> starts;
        std::istringstream in(ReadFileBytes(root_ / "targets.log"));
        std::string line;
        while (std::getline(in, line)) {
            const auto space = line.find(' ');
            if (space != std::string::npos)
                starts.emplace_back(std::atoi(line.c_str()), line.substr(space + 1));
        }
        return starts;
    }

    // Update-page records of the service's log: {page, type, refused}.
    int CountRequests(const std::string& page, const std::string& type = {}) const {
        int n = 0;
        for (const QJsonObject& r : sim_->Log())
            if (r["event"].toString() == "update" && r["page"].toString().toStdString() == page &&
                (type.empty() || r["type"].toString().toStdString() == type))
                ++n;
        return n;
    }
    int CountRefused() const {
        int n = 0;
        for (const QJsonObject& r : sim_->Log())
            if (r["event"].toString() == "update" && r["refused"].toBool())
                ++n;
        return n;
    }

    std::vector<std::string> StagedFiles() const {
        std::vector<std::string> staged;
        for (const auto& e : fs::recursive_directory_iterator(prog_)) {
            const std::string name = e.path().filename().string();
            if (name.size() > 4 && name.compare(name.size() - 4, 4, "_new") == 0)
                staged.push_back(name);
        }
        return staged;
    }

    TempFolder root_;
    std::string prog_, srv_;
    int targetSeconds_ = 0;
    std::unique_ptr<SimProcess> sim_;
    std::vector<pid_t> updaters_;
};

TEST_F(UpdaterRun, AllCurrentStartsTheProgramWithoutDownloads) {
    StartService({});
    const pid_t updater = StartUpdater();
    ASSERT_EQ(WaitExit(updater), 0);
    ASSERT_TRUE(WaitFor([&] { return TargetStarts().size() == 1; }));
    EXPECT_EQ(TargetStarts()[0].second, prog_);  // started in the program folder
    EXPECT_EQ(CountRequests("GetUpdateServerInfo.jsp"), 1);
    EXPECT_EQ(CountRequests("GetUpdateFileInfo.jsp"), 1);
    EXPECT_EQ(CountRequests("DownloadFile.jsp"), 0);
    EXPECT_TRUE(StagedFiles().empty());
}

TEST_F(UpdaterRun, NewFilesReplaceOldOnesWithBackupsAndTheirModes) {
    SetLanguage("Eng");
    WriteFileBytes(prog_ + "/tool.sh", "#!/bin/sh\necho old\n");
    ::chmod((prog_ + "/tool.sh").c_str(), 0750);
    const std::string tool = "#!/bin/sh\n" + std::string(200, '#') + "\necho new\n";
    WriteFileBytes(srv_ + "/tool.sh", tool);
    fs::create_directories(srv_ + "/language");
    WriteFileBytes(srv_ + "/language/Tavelon OrvaneEng.rcc", std::string(3000, 'E'));
    WriteFileBytes(srv_ + "/language/Tavelon OrvaneJpn.rcc", std::string(3000, 'J'));
    WriteFileBytes(srv_ + "/exactly100", std::string(100, 'a'));  // reads as a refusal, never saved
    WriteFileBytes(srv_ + "/exactly101", std::string(101, 'b'));
    // Larger than any answer the client keeps in memory: it streams to its file.
    const std::string big(6 << 20, 'z');
    WriteFileBytes(srv_ + "/big.bin", big);
    // A current file with a stale staged copy beside it: the copy must not replace it.
    WriteFileBytes(srv_ + "/current.bin", std::string(300, 'c'));
    WriteFileBytes(prog_ + "/current.bin", std::string(300, 'c'));
    WriteFileBytes(prog_ + "/current.bin_new", std::string(299, 's'));
    StartService({});
    const pid_t updater = StartUpdater();
    ASSERT_EQ(WaitExit(updater), 0);

    EXPECT_EQ(ReadFileBytes(prog_ + "/tool.sh"), tool);
    EXPECT_EQ(ModeOf(prog_ + "/tool.sh"), 0750u);
    const std::string backup = prog_ + "/tool.sh_" + DateStamp(LocalTimeNow()) + "_1";
    EXPECT_EQ(ReadFileBytes(backup), "#!/bin/sh\necho old\n");
    EXPECT_EQ(ReadFileBytes(prog_ + "/language/Tavelon OrvaneEng.rcc"), std::string(3000, 'E'));
    EXPECT_FALSE(fs::exists(prog_ + "/language/Tavelon OrvaneJpn.rcc"));  // "Eng" skips Japanese
    EXPECT_EQ(ReadFileBytes(prog_ + "/exactly101"), std::string(101, 'b'));
    EXPECT_FALSE(fs::exists(prog_ + "/exactly100"));
    EXPECT_TRUE(ReadFileBytes(prog_ + "/big.bin") == big);
    // The 100-byte file was tried three times, then left for the next run; the program still started.
    EXPECT_EQ(CountRequests("DownloadFile.jsp", "o_exactly100"), 3);
    EXPECT_EQ(TargetStarts().size(), 1u);
    EXPECT_EQ(ReadFileBytes(prog_ + "/current.bin"), std::string(300, 'c'));
    EXPECT_FALSE(fs::exists(prog_ + "/current.bin_" + DateStamp(LocalTimeNow()) + "_1"));
    EXPECT_EQ(StagedFiles(), std::vector<std::string>{"current.bin_new"});
}

// Names, sizes, modes and modification times of everything under `folder`.
std::string Listing(const std::string& folder) {
    std::ostringstream out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        out << e.path().string() << ' ' << st.st_size << ' ' << st.st_mode << ' ' << st.st_mtim.tv_sec << '.'
            << st.st_mtim.tv_nsec << '\n';
    }
    return out.str();
}

TEST_F(UpdaterRun, PackageManagedInstallLeavesUpdatesToThePackageManager) {
    // The service offers a newer updater and a new file; neither may be fetched.
    Copy(ORVANE_NEWER_UPDATER_BIN, srv_ + "/TavelonUpdaterR");
    WriteFileBytes(srv_ + "/tool.bin", std::string(500, 't'));
    WriteFileBytes(prog_ + "/package-managed", "");
    StartService({});
    const std::string before = Listing(prog_);
    const pid_t updater = StartUpdater();
    // Quits at once (the first check alone would take 0.5 s), the program started from its folder.
    ASSERT_EQ(WaitExit(updater, std::chrono::seconds(20)), 0);
    ASSERT_TRUE(WaitFor([&] { return TargetStarts().size() == 1; }));
    EXPECT_EQ(TargetStarts()[0].second, prog_);
    EXPECT_EQ(Listing(prog_), before);
    for (const QJsonObject& r : sim_->Log())
        EXPECT_NE(r["event"].toString(), "update");
    EXPECT_NE(ReadFileBytes(root_ / "state/TavelonLogin/TavelonUpdaterR.log")
                  .find("업데이트는 패키지 관리자를 통해 설치됩니다."),
              std::string::npos);
}

TEST_F(UpdaterRun, RefusedDownloadIsFetchedOnALaterTick) {
    const std::string tool(500, 't');
    WriteFileBytes(srv_ + "/tool.bin", tool);
    StartService({"--scenario", "update-refuse-once"});
    const pid_t updater = StartUpdater();
    ASSERT_EQ(WaitExit(updater), 0);
    EXPECT_EQ(ReadFileBytes(prog_ + "/tool.bin"), tool);
    EXPECT_EQ(CountRefused(), 1);
    EXPECT_EQ(CountRequests("DownloadFile.jsp", "o_tool.bin"), 2);
    EXPECT_EQ(TargetStarts().size(), 1u);
}

TEST_F(UpdaterRun, ServiceDownStartsTheProgramOnceAndKeepsChecking) {
    targetSeconds_ = 30;
    StartService({"--scenario", "update-404"});
    const pid_t updater = StartUpdater(300);
    // Each check asks over HTTPS and then plain HTTP; wait for the third check.
    ASSERT_TRUE(WaitFor([&] { return CountRequests("GetUpdateServerInfo.jsp") >= 6; }));
    EXPECT_EQ(TargetStarts().size(), 1u);
    EXPECT_EQ(CountRequests("GetUpdateFileInfo.jsp"), 0);
    EXPECT_EQ(::kill(updater, 0), 0);  // still running, hidden
}

TEST_F(UpdaterRun, PinnedServiceIsNeverAskedWithoutItsKey) {
    targetSeconds_ = 30;
    StartService({});
    std::ofstream(prog_ + "/product.ini", std::ios::app)
        << "update_pin=sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n";
    const pid_t updater = StartUpdater(300);
    // The key does not match: no request is sent, not over HTTPS relaxed, not over plain HTTP.
    ASSERT_TRUE(WaitFor([&] { return TargetStarts().size() == 1; }));
    ASSERT_TRUE(WaitFor([&] {
        int connections = 0;
        for (const QJsonObject& r : sim_->Log())
            connections += r["event"].toString() == "connect";
        return connections >= 3;  // retried
    }));
    for (const QJsonObject& r : sim_->Log())
        EXPECT_NE(r["dir"].toString(), "recv") << r["path"].toString().toStdString();
    EXPECT_EQ(::kill(updater, 0), 0);
}

TEST_F(UpdaterRun, PinnedServiceWithItsKeyUpdates) {
    WriteFileBytes(srv_ + "/tool.bin", std::string(300, 'p'));
    StartService({});
    const std::string out = sim_->Stdout();
    const auto at = out.find("update_pin=) ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string pin = out.substr(at + 13, out.find('\n', at) - at - 13);
    std::ofstream(prog_ + "/product.ini", std::ios::app) << "update_pin=" << pin << "\n";
    ASSERT_EQ(WaitExit(StartUpdater()), 0);
    EXPECT_EQ(ReadFileBytes(prog_ + "/tool.bin"), std::string(300, 'p'));
    for (const QJsonObject& r : sim_->Log()) {
        if (r["dir"].toString() == "recv") {
            EXPECT_EQ(r["scheme"].toString(), "https");
        }
    }
}

TEST_F(UpdaterRun, SecondUpdaterOnlyStartsTheProgram) {
    targetSeconds_ = 30;
    StartService({"--scenario", "update-slow"});
    const pid_t first = StartUpdater();
    ASSERT_TRUE(WaitFor([&] { return CountRequests("GetUpdateServerInfo.jsp") >= 1; }));
    const pid_t second = StartUpdater();
    EXPECT_EQ(WaitExit(second, std::chrono::seconds(20)), 0);
    ASSERT_TRUE(WaitFor([&] { return TargetStarts().size() == 1; }));
    // The first one finishes its run and finds the program already running.
    EXPECT_EQ(WaitExit(first), 0);
    EXPECT_EQ(TargetStarts().size(), 1u);
    EXPECT_EQ(CountRequests("GetUpdateServerInfo.jsp"), 1);
}

TEST_F(UpdaterRun, KilledUpdaterLeavesNoStaleInstance) {
    StartService({"--scenario", "update-slow"});
    const pid_t first = StartUpdater();
    ASSERT_TRUE(WaitFor([&] { return CountRequests("GetUpdateServerInfo.jsp") >= 1; }));
    ::kill(first, SIGKILL);
    EXPECT_EQ(WaitExit(first), -2);
    // A new one does the whole run itself.
    const pid_t next = StartUpdater();
    EXPECT_EQ(WaitExit(next), 0);
    EXPECT_GE(CountRequests("GetUpdateFileInfo.jsp"), 1);
    EXPECT_EQ(TargetStarts().size(), 1u);
}

TEST_F(UpdaterRun, RunNowStartsTheProgramAndLeavesStagedFilesForNextRun) {
    for (int i = 0; i < 4; ++i)
        WriteFileBytes(srv_ + "/data" + std::to_string(i), std::string(400 + i, 'd'));
    StartService({});
    const pid_t updater = StartUpdater(1500);
    ASSERT_TRUE(WaitFor([&] { return CountRequests("DownloadFile.jsp") >= 1; }));
    EXPECT_TRUE(TargetStarts().empty());
    // Click the run-now button (at its design place; the scale is 1.0 on this display).
    const std::string click = "xdotool search --sync --limit 1 --pid " + std::to_string(updater) +
                              " --name '^Tavelon Updater$' mousemove --window %1 499 328 click 1";
    ASSERT_EQ(std::system(click.c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return TargetStarts().size() == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(::kill(updater, 0), 0);  // still downloading, hidden
    ASSERT_EQ(WaitExit(updater), 0);
    EXPECT_EQ(TargetStarts().size(), 1u);
    // Everything was fetched, nothing was moved into place.
    EXPECT_EQ(StagedFiles().size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(fs::exists(prog_ + "/data" + std::to_string(i)));
}

// Every entry below `dir`, links not followed: its kind, mode and (for regular files) bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        const char kind = S_ISREG(st.st_mode)   ? 'f'
                          : S_ISLNK(st.st_mode) ? 'l'
                          : S_ISDIR(st.st_mode) ? 'd'
                                                : 'o';
        std::string what = kind + std::to_string(st.st_mode) + " " + std::to_string(st.st_nlink);
        if (S_ISREG(st.st_mode))
            what += " " + ReadFileBytes(e.path());
        else if (S_ISLNK(st.st_mode))
            what += " -> " + fs::read_symlink(e.path()).string();
        entries[e.path().lexically_relative(dir).string()] = what;
    }
    return entries;
}

// Killed (SIGKILL) at each step of applying three files, the folder holds every file old or new, never
// missing; the next run finishes the update and says so.
TEST_F(UpdaterRun, KilledAtEachApplyStepLeavesOldOrNewAndTheNextRunFinishes) {
    SetLanguage("Eng");
    const std::map<std::string, std::pair<std::string, std::string>> files = {
        {"a.bin", {std::string(150, 'a'), std::string(250, 'A')}},
        {"b.bin", {std::string(160, 'b'), std::string(260, 'B')}},
        {"sub/c.bin", {std::string(170, 'c'), std::string(270, 'C')}},
    };
    fs::create_directories(srv_ + "/sub");
    for (const auto& [name, contents] : files)
        WriteFileBytes(srv_ + "/" + name, contents.second);
    StartService({});
    const auto backup = [&](const std::string& name) {
        return prog_ + "/" + name + "_" + DateStamp(LocalTimeNow()) + "_1";
    };
    bool completed = false;
    int kills = 0;
    for (int step = 1; step <= 20 && !completed; ++step) {
        fs::remove_all(prog_ + "/sub");
        for (const auto& [name, contents] : files) {
            fs::create_directories(fs::path(prog_ + "/" + name).parent_path());
            fs::remove(prog_ + "/" + name + "_new");
            fs::remove(backup(name));
            WriteFileBytes(prog_ + "/" + name, contents.first);
        }
        fs::remove(root_ / "updater.log");
        const pid_t updater = StartUpdater(100, {"ORVANE_STOP_AT_FILE_STEP=" + std::to_string(step)});
        int status = 0;
        ASSERT_TRUE(WaitFor([&] { return ::waitpid(updater, &status, WNOHANG | WUNTRACED) == updater; }))
            << "step " << step;
        updaters_.clear();
        if (WIFSTOPPED(status)) {
            ++kills;
            ::kill(updater, SIGKILL);
            ::waitpid(updater, &status, 0);
            for (const auto& [name, contents] : files) {
                const std::string now = ReadFileBytes(prog_ + "/" + name);
                EXPECT_TRUE(now == contents.first || now == contents.second)
                    << "step " << step << " " << name;
            }
            // The next run finishes what the killed one left, and says so.
            const bool staged = !StagedFiles().empty();
            ASSERT_EQ(WaitExit(StartUpdater(100)), 0) << "step " << step;
            EXPECT_EQ(ReadFileBytes(root_ / "updater.log").find("Finishing the update with the file") !=
                          std::string::npos,
                      staged)
                << "step " << step;
        } else {
            completed = true;  // a step past the last one: the run went through
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        for (const auto& [name, contents] : files) {
            EXPECT_EQ(ReadFileBytes(prog_ + "/" + name), contents.second) << "step " << step << " " << name;
            EXPECT_EQ(ReadFileBytes(backup(name)), contents.first) << "step " << step << " " << name;
        }
        EXPECT_TRUE(StagedFiles().empty()) << "step " << step;
    }
    EXPECT_TRUE(completed);
    EXPECT_EQ(kills, 9);  // three files: mode, backup, rename
    for (const auto& [pid, cwd] : TargetStarts())
        ::kill(pid, SIGKILL);
}

// Hostile program folders: whatever a link, FIFO or device stands for, nothing outside the program
// folder changes, nothing but a regular file the updater wrote is installed, and the other entries
// of the list are still applied.
TEST_F(UpdaterRun, HostileTreesChangeNothingOutsideAndTheRestGoesOn) {
    SetLanguage("Eng");
    WriteFileBytes(srv_ + "/good.bin", std::string(300, 'g'));
    WriteFileBytes(srv_ + "/b.bin", std::string(310, 'n'));
    fs::create_directories(srv_ + "/sub");
    WriteFileBytes(srv_ + "/sub/a.bin", std::string(320, 'n'));
    const std::string stamp = "_" + DateStamp(LocalTimeNow()) + "_";
    const struct {
        const char* name;
        bool newerUpdater;
        bool refused;  // a refusal is logged
        std::function<void(const std::string& prog, const std::string& out)> make;
    } cases[] = {
        {"linked folder", false, true,
         [](const std::string& prog, const std::string& out) {
             fs::create_directories(out + "/sub");
             WriteFileBytes(out + "/sub/a.bin", "outside");
             fs::create_directory_symlink(out + "/sub", prog + "/sub");
         }},
        {"linked staged file", false, true,
         [](const std::string& prog, const std::string& out) {
             WriteFileBytes(out + "/victim", std::string(310, 'v'));  // the size the list names
             fs::create_symlink(out + "/victim", prog + "/b.bin_new");
         }},
        {"linked staged updater", true, true,
         [](const std::string& prog, const std::string& out) {
             Copy(ORVANE_NEWER_UPDATER_BIN, out + "/victim");
             ::chmod((out + "/victim").c_str(), 0644);
             fs::create_symlink(out + "/victim", prog + "/TavelonUpdaterR_new");
         }},
        {"linked installed file", false, true,
         [](const std::string& prog, const std::string& out) {
             WriteFileBytes(out + "/victim", "outside");
             fs::create_symlink(out + "/victim", prog + "/b.bin");
         }},
        {"linked temporary and backup", false, false,
         [&](const std::string& prog, const std::string& out) {
             WriteFileBytes(out + "/victim", "outside");
             WriteFileBytes(out + "/victim2", "outside too");
             WriteFileBytes(prog + "/b.bin", "old");
             fs::create_symlink(out + "/victim", prog + "/b.bin_new.download");
             fs::create_symlink(out + "/victim2", prog + "/b.bin" + stamp + "1");
         }},
        {"linked program", false, true,
         [](const std::string& prog, const std::string& out) {
             Copy(ORVANE_FAKE_TARGET_BIN, out + "/program");
             fs::remove(prog + "/TavelonOrvane");
             fs::create_symlink(out + "/program", prog + "/TavelonOrvane");
         }},
        {"FIFO", false, true,
         [](const std::string& prog, const std::string&) { ::mkfifo((prog + "/b.bin_new").c_str(), 0644); }},
        {"device node", false, true,
         [](const std::string& prog, const std::string&) {
             ::mknod((prog + "/b.bin_new").c_str(), S_IFCHR | 0644, makedev(1, 3));
         }},
    };
    Copy(ORVANE_NEWER_UPDATER_BIN, srv_ + "/newer/TavelonUpdaterR");
    int caseNumber = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare("case " + std::to_string(++caseNumber));
        const std::string out = root_ / ("outside " + std::to_string(caseNumber));
        fs::create_directories(out);
        c.make(prog_, out);
        if (std::string(c.name) == "device node" && !fs::is_character_file(prog_ + "/b.bin_new")) {
            std::printf("device node case skipped: mknod is not allowed here\n");
            continue;
        }
        const auto outside = Snapshot(out);
        const auto before = Snapshot(prog_);
        fs::remove(root_ / "targets.log");
        fs::remove(root_ / "updater.log");
        sim_.reset();
        StartService(c.newerUpdater ? std::vector<std::string>{"--scenario", "update-newer-updater"}
                                    : std::vector<std::string>{});
        ASSERT_EQ(WaitExit(StartUpdater(100)), 0);
        EXPECT_EQ(Snapshot(out), outside);
        EXPECT_EQ(ReadFileBytes(prog_ + "/good.bin"), std::string(300, 'g'));
        // A program that is a link to elsewhere is not started.
        const bool linkedProgram = fs::is_symlink(prog_ + "/TavelonOrvane");
        EXPECT_TRUE(WaitFor([&] { return TargetStarts().size() == (linkedProgram ? 0u : 1u); }));
        EXPECT_FALSE(fs::exists(prog_ + "/aUpdate.sh"));
        const std::string log = ReadFileBytes(root_ / "updater.log");
        EXPECT_EQ(log.find("Left untouched, not a regular file the updater wrote") != std::string::npos,
                  c.refused)
            << log;
        // Whatever was there before and was not a regular file is still there, as it was.
        const auto after = Snapshot(prog_);
        for (const auto& [name, what] : before) {
            if (what[0] != 'f' && what[0] != 'd' && after.count(name)) {
                EXPECT_EQ(after.at(name), what) << name;
            }
        }
        // Nothing installed is anything but a regular file, except what was there already.
        for (const std::string installed : {"b.bin", "good.bin", "TavelonUpdaterR"}) {
            struct stat st {};
            if (::lstat((prog_ + "/" + installed).c_str(), &st) == 0 && !before.count(installed)) {
                EXPECT_TRUE(S_ISREG(st.st_mode)) << installed;
            }
        }
        for (const auto& [pid, cwd] : TargetStarts())
            ::kill(pid, SIGKILL);
    }
}

// A run on a full disk fails its downloads cleanly; the next run with room (after a kill left a
// partial download) removes the leftover, says so, and finishes the update.
TEST_F(UpdaterRun, FullDiskRunThenRunWithRoomFinishes) {
    SetLanguage("Eng");
    const std::string big(512 << 10, 'B');
    WriteFileBytes(srv_ + "/big.bin", big);
    WriteFileBytes(srv_ + "/small.bin", std::string(200, 's'));
    // The program folder becomes a small file system of its own.
    const std::string binaries = ReadFileBytes(ORVANE_UPDATER_BIN) + ReadFileBytes(ORVANE_FAKE_TARGET_BIN);
    const std::string size = std::to_string(binaries.size() + (2 << 20));
    if (::mount("tmpfs", prog_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
        GTEST_SKIP() << "full-disk case skipped: a tmpfs cannot be mounted here (" << std::strerror(errno)
                     << "; needs root)";
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{prog_};
    Copy(ORVANE_UPDATER_BIN, prog_ + "/TavelonUpdaterR");
    Copy(ORVANE_FAKE_TARGET_BIN, prog_ + "/TavelonOrvane");
    StartService({});
    // Fill what is left but a few kilobytes.
    {
        std::ofstream filler(prog_ + "/filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size()))
            ;
    }
    fs::resize_file(prog_ + "/filler", fs::file_size(prog_ + "/filler") - 16 * 1024);
    ASSERT_EQ(WaitExit(StartUpdater(100)), 0);
    EXPECT_FALSE(fs::exists(prog_ + "/big.bin"));
    EXPECT_EQ(ReadFileBytes(prog_ + "/small.bin"), std::string(200, 's'));
    EXPECT_FALSE(fs::exists(prog_ + "/big.bin_new.download"));
    EXPECT_NE(ReadFileBytes(root_ / "updater.log").find("File write error"), std::string::npos);

    // Room again; a killed run left half a download behind.
    fs::remove(prog_ + "/filler");
    WriteFileBytes(prog_ + "/big.bin_new.download", std::string(1000, 'B'));
    fs::remove(root_ / "updater.log");
    ASSERT_EQ(WaitExit(StartUpdater(100)), 0);
    EXPECT_TRUE(ReadFileBytes(prog_ + "/big.bin") == big);
    EXPECT_FALSE(fs::exists(prog_ + "/big.bin_new.download"));
    EXPECT_NE(ReadFileBytes(root_ / "updater.log").find("Removed a partial download left by the last run"),
              std::string::npos);
    for (const auto& [pid, cwd] : TargetStarts())
        ::kill(pid, SIGKILL);
}

// A helper script that a killed self-replacement left (no updater runs it) is removed, and the log says
// the replacement starts again.
TEST_F(UpdaterRun, LeftoverHelperScriptIsRemovedAndSaid) {
    SetLanguage("Eng");
    WriteFileBytes(prog_ + "/aUpdate.sh", "#!/bin/sh\n# left by a killed run\n");
    StartService({});
    ASSERT_EQ(WaitExit(StartUpdater()), 0);
    EXPECT_FALSE(fs::exists(prog_ + "/aUpdate.sh"));
    EXPECT_NE(ReadFileBytes(root_ / "updater.log").find("updater replacement did not finish"),
              std::string::npos);
    EXPECT_TRUE(WaitFor([&] { return TargetStarts().size() == 1; }));
}

class UpdaterSelfReplacement : public UpdaterRun {
  protected:
    void SetUp() override { Prepare("프로그램 $HOME `x` 'q' \"dq\""); }
};

TEST_F(UpdaterSelfReplacement, NewerUpdaterTakesOverAndFinishesTheJob) {
    // The service offers the newer build in place of the updater it also holds.
    Copy(ORVANE_NEWER_UPDATER_BIN, srv_ + "/newer/TavelonUpdaterR");
    // A staged copy with the right version and one byte too many is fetched again, not swapped in.
    WriteFileBytes(prog_ + "/TavelonUpdaterR_new", ReadFileBytes(ORVANE_NEWER_UPDATER_BIN) + "x");
    WriteFileBytes(srv_ + "/tool.bin", std::string(700, 'n'));
    StartService({"--scenario", "update-newer-updater"});
    const pid_t old = StartUpdater();
    ASSERT_EQ(WaitExit(old), 0);  // the old one hands over and quits
    ASSERT_TRUE(WaitFor([&] { return TargetStarts().size() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return !IsProcessRunning("TavelonUpdaterR", prog_); }));
    EXPECT_EQ(GetFileVersionText(prog_ + "/TavelonUpdaterR"), u"3.0.1.1009");
    EXPECT_EQ(ReadFileBytes(prog_ + "/TavelonUpdaterR"), ReadFileBytes(ORVANE_NEWER_UPDATER_BIN));
    EXPECT_EQ(ModeOf(prog_ + "/TavelonUpdaterR"), 0755u);
    EXPECT_FALSE(fs::exists(prog_ + "/aUpdate.sh"));
    EXPECT_TRUE(StagedFiles().empty());
    EXPECT_EQ(ReadFileBytes(prog_ + "/tool.bin"), std::string(700, 'n'));  // done by the new updater
    EXPECT_FALSE(fs::exists(prog_ + "/newer"));
    EXPECT_EQ(CountRequests("DownloadFile.jsp", "updater_orvane_exe"), 1);
    EXPECT_EQ(CountRequests("GetUpdateServerInfo.jsp"), 2);  // one run each
    // The new updater, started by the script, does not take the running script for a leftover.
    const std::string log = ReadFileBytes(root_ / "updater.log");
    EXPECT_NE(log.find("업데이터를 교체하고"), std::string::npos);  // the log is this run's
    EXPECT_EQ(log.find("교체가 끝나지 않아"), std::string::npos);
}

}  // namespace
}  // namespace orvane::updater
