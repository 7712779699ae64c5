// Where the settings, the crash report and the deployment profile go for a user-writable program
// folder and for a package-managed one, and the program folder's settings files read as defaults.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "settings/IniFile.h"
#include "settings/Locations.h"
#include "settings/ProductProfile.h"
#include "support/TempFolder.h"

namespace orvane {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

// Sets (or unsets, with nullopt) an environment variable for the life of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Locations, UserInstallKeepsEverythingInTheProgramFolder) {
    TempFolder program;
    EXPECT_FALSE(IsPackageManaged(program.path()));
    const FileLocations l = ChooseFileLocations(program.path(), false);
    EXPECT_EQ(l.settingsFolder, program.path());
    EXPECT_EQ(l.stateFolder, program.path());
    EXPECT_FALSE(l.packageManaged);

    WriteFileBytes(program / kPackageMarkerName, "");
    EXPECT_TRUE(IsPackageManaged(program.path()));
    if (::geteuid() != 0) {  // the system lets root write anywhere
        std::filesystem::remove(program / kPackageMarkerName);
        ::chmod(program.path().c_str(), 0555);
        EXPECT_TRUE(IsPackageManaged(program.path()));
        ::chmod(program.path().c_str(), 0755);
    }
}

TEST(Locations, PackageManagedUsesTheUsersFolders) {
    struct Case {
        std::optional<std::string> config, state;
        std::string wantConfig, wantState;  // under $HOME unless absolute
    } cases[] = {
        {"/x/cfg", "/x/st", "/x/cfg/TavelonLogin", "/x/st/TavelonLogin"},
        {std::nullopt, std::nullopt, "/.config/TavelonLogin", "/.local/state/TavelonLogin"},
        {"", "relative/state", "/.config/TavelonLogin", "/.local/state/TavelonLogin"},  // ignored
    };
    const ScopedEnv home("HOME", "/home/teacher");
    for (const Case& c : cases) {
        const ScopedEnv config("XDG_CONFIG_HOME", c.config);
        const ScopedEnv state("XDG_STATE_HOME", c.state);
        const FileLocations l = ChooseFileLocations("/usr/lib/tavelon-orvane", true);
        auto full = [](const std::string& p) { return p.rfind("/x/", 0) == 0 ? p : "/home/teacher" + p; };
        EXPECT_EQ(l.settingsFolder, full(c.wantConfig));
        EXPECT_EQ(l.stateFolder, full(c.wantState));
        EXPECT_EQ(l.programFolder, "/usr/lib/tavelon-orvane");
    }
}

TEST(Locations, SystemProfileWinsOnlyForAPackageManagedInstall) {
    TempFolder program, etc;
    WriteFileBytes(program / "product.ini", "[product]\nservice_host=folder.example\n");
    const std::string system = etc / "product.ini";
    EXPECT_EQ(ProductIniPath(program.path(), true, system), program / "product.ini");  // none in /etc
    WriteFileBytes(system, "[product]\nservice_host=school.example\n");
    EXPECT_EQ(ProductIniPath(program.path(), true, system), system);
    EXPECT_EQ(ProductIniPath(program.path(), false, system), program / "product.ini");
    // A user install never looks at /etc, whatever is there.
    EXPECT_EQ(LoadProductProfile(program.path()).serviceHost, "folder.example");
}

TEST(Locations, ProgramFolderSettingsAreDefaultsAndNeverWritten) {
    TempFolder program, user;
    const std::string systemSetting = "[default]\nrsip=10.1.2.3\nrsport=0\n";
    WriteFileBytes(program / "setting.ini", systemSetting);
    WriteFileBytes(program / "config.ini", "[default]\nscalefactor=1.4\n");
    SettingIni().SetDefaultsPath(program / "setting.ini");
    ConfigIni().SetDefaultsPath(program / "config.ini");

    ConfigIni().Open("config.ini", user.path());
    StoredAddress address;
    EXPECT_TRUE(LoadStoredAddress(address, user.path()));
    EXPECT_EQ(ConfigIni().GetString(u"default", u"scalefactor", u""), u"1.4");
    EXPECT_EQ(address.ip, u"10.1.2.3");  // the system's value, not rewritten as the default
    EXPECT_EQ(address.port, u"10240");   // a stored 0 counts as missing: the user's file gets 10240
    WriteSetting(u"default", u"rsip", u"192.168.0.9");
    EXPECT_EQ(SettingIni().GetString(u"default", u"rsip", u""), u"192.168.0.9");  // the user's wins

    EXPECT_EQ(ReadFileBytes(program / "setting.ini"), systemSetting);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(program.path()))
        ++entries;
    EXPECT_EQ(entries, 2);  // no backups, no new files
    EXPECT_TRUE(std::filesystem::exists(user / "setting.ini"));
    EXPECT_TRUE(std::filesystem::exists(user / "config.ini"));

    SettingIni().SetDefaultsPath({});
    ConfigIni().SetDefaultsPath({});
}

}  // namespace
}  // namespace orvane
