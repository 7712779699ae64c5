// The real TavelonOrvane killed (SIGKILL) at each file step of its first start with an ANSI config.ini
// and a UTF-8 setting.ini: every settings file is the old or the new one at each kill, and the next
// start ends with the operator's lines converted. Needs an X display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/TempFolder.h"
#include "util/LocalTime.h"
#include "util/Text.h"

extern char** environ;

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::Utf16Le;
using testing_support::WriteFileBytes;

// Starts the program copy in `folder` with ORVANE_STOP_AT_FILE_STEP=`step` (0: no stop).
pid_t StartPad(const std::string& folder, int step) {
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + folder + "/config", "QT_QPA_PLATFORM=xcb",
                                    "ORVANE_STOP_AT_FILE_STEP=" + std::to_string(step)};
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("XDG_CONFIG_HOME=", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0 &&
            entry.rfind("ORVANE_", 0) != 0)
            env.push_back(entry);
    }
    return testing_support::SpawnChild({folder + "/TavelonOrvane"}, env, folder + "/stderr");
}

using testsupport::Eventually;

TEST(SettingsKill, EveryFileIsOldOrNewAtEachStepAndTheNextStartFinishes) {
    const std::string config = "[default]\r\nscalefactor=1.25\r\nname=" + WideToAnsi(u"교실") + "\r\n";
    const std::string setting = "[default]\r\nrsip=학교.example\r\nrsport=0\r\n";
    const std::string configNew = Utf16Le(u"[default]\r\nscalefactor=1.25\r\nname=교실\r\n");
    const std::string settingConverted = Utf16Le(u"[default]\r\nrsip=학교.example\r\nrsport=0\r\n");
    const std::string settingNew = Utf16Le(u"[default]\r\nrsip=학교.example\r\nrsport=10240\r\n");
    const std::string date = DateStamp(LocalTimeNow());
    bool completed = false;
    int kills = 0;
    for (int step = 1; step <= 30 && !completed; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        TempFolder folder;
        fs::copy_file(ORVANE_PROGRAM, folder / "TavelonOrvane");
        WriteFileBytes(folder / "config.ini", config);
        WriteFileBytes(folder / "setting.ini", setting);
        const auto done = [&] {
            return ReadFileBytes(folder / "config.ini") == configNew &&
                   ReadFileBytes(folder / "setting.ini") == settingNew;
        };
        const pid_t pad = StartPad(folder.path(), step);
        int status = 0;
        ASSERT_TRUE(
            Eventually([&] { return ::waitpid(pad, &status, WNOHANG | WUNTRACED) == pad || done(); }));
        completed = !WIFSTOPPED(status);
        ::kill(pad, SIGKILL);
        ::waitpid(pad, &status, 0);
        if (!completed) {
            ++kills;
            const std::string c = ReadFileBytes(folder / "config.ini"),
                              s = ReadFileBytes(folder / "setting.ini");
            EXPECT_TRUE(c == config || c == configNew);
            EXPECT_TRUE(s == setting || s == settingConverted || s == settingNew);
            // The next start: stops nowhere, and ends with both files converted.
            const pid_t next = StartPad(folder.path(), 0);
            EXPECT_TRUE(Eventually(done)) << ReadFileBytes(folder / "stderr");
            ::kill(next, SIGKILL);
            ::waitpid(next, &status, 0);
        }
        // The originals are kept once, under the first dated name; no temporary is left.
        EXPECT_EQ(ReadFileBytes(folder / ("config_" + date + "01.ini")), config);
        EXPECT_EQ(ReadFileBytes(folder / ("setting_" + date + "01.ini")), setting);
        EXPECT_FALSE(fs::exists(folder / ("config_" + date + "02.ini")));
        for (const auto& e : fs::directory_iterator(folder.path()))
            EXPECT_EQ(e.path().filename().string().find(".orvane-"), std::string::npos) << e.path();
    }
    EXPECT_TRUE(completed);
    // Two conversions (backup, temporary, written, renamed) and the rsport write (temporary, written,
    // renamed); a stop after the very last rename may look like the finished start.
    EXPECT_GE(kills, 10);
}

}  // namespace
}  // namespace orvane
