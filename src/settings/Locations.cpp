#include "settings/Locations.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "util/Files.h"

namespace orvane {
namespace {

constexpr char kFolderName[] = "TavelonLogin";

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home == '/')
        return home;
    // No usable $HOME (a service, a stripped environment): the account's own home folder.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

// $variable/TavelonLogin when the variable holds an absolute path, else ~/`underHome`/TavelonLogin.
std::string XdgFolder(const char* variable, const char* underHome) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value == '/')
        return std::string(value) + "/" + kFolderName;
    return HomeFolder() + "/" + underHome + "/" + kFolderName;
}

}  // namespace

bool IsPackageManaged(const std::string& programFolder) {
    return FileExists(programFolder + "/" + kPackageMarkerName) || ::access(programFolder.c_str(), W_OK) != 0;
}

std::string UserConfigFolder() {
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}

std::string UserStateFolder() {
    return XdgFolder("XDG_STATE_HOME", ".local/state");
}

FileLocations ChooseFileLocations(const std::string& programFolder, bool packageManaged) {
    FileLocations locations;
    locations.programFolder = programFolder;
    locations.packageManaged = packageManaged;
    locations.settingsFolder = packageManaged ? UserConfigFolder() : programFolder;
    locations.stateFolder = packageManaged ? UserStateFolder() : programFolder;
    return locations;
}

const FileLocations& ProgramFileLocations() {
    static const FileLocations locations = [] {
        const std::string folder = GetModuleFolder();
        return ChooseFileLocations(folder, IsPackageManaged(folder));
    }();
    return locations;
}

std::string ProductIniPath(const std::string& programFolder, bool packageManaged,
                           const std::string& systemPath) {
    if (packageManaged && FileExists(systemPath))
        return systemPath;
    return programFolder + "/product.ini";
}

}  // namespace orvane
