// Where the programs find and put their files. Two kinds of install:
// - a program folder the user can write (a user install, a build tree): every file lives in the
//   program folder, the deployment profile too;
// - a package-managed install (the package's marker in the program folder, or a folder the user
//   cannot write, such as /usr/lib/tavelon-orvane): the program folder is only read. config.ini and
//   setting.ini live in $XDG_CONFIG_HOME/TavelonLogin, the crash report and the updater's log in
//   $XDG_STATE_HOME/TavelonLogin, settings files left in the program folder are read as the
//   system's defaults, /etc/tavelon-orvane/product.ini wins over the program folder's product.ini,
//   and the updater leaves updates to the package manager.
// Only the choice of paths lives here; nothing is created or written. Pure apart from the file
// system checks and the environment; any thread.
#pragma once

#include <string>

namespace orvane {

// The file the package puts into its program folder.
inline constexpr char kPackageMarkerName[] = "package-managed";
// The administrator's deployment profile of a package-managed install.
inline constexpr char kSystemProductIni[] = "/etc/tavelon-orvane/product.ini";

struct FileLocations {
    std::string programFolder;   // the executables, language/, system default settings files
    std::string settingsFolder;  // config.ini, setting.ini (and their dated backups)
    std::string stateFolder;     // the crash report, the updater's log
    bool packageManaged = false;
};

// True when `programFolder` carries the package's marker or this process cannot write it.
bool IsPackageManaged(const std::string& programFolder);

// The user's folders for a package-managed install: $XDG_CONFIG_HOME/TavelonLogin and
// $XDG_STATE_HOME/TavelonLogin; a variable that is unset, empty or relative is ignored and
// ~/.config or ~/.local/state is used ($HOME, else the account's home folder).
std::string UserConfigFolder();
std::string UserStateFolder();

// The locations for a program folder: the user's folders when `packageManaged`, else the folder itself.
FileLocations ChooseFileLocations(const std::string& programFolder, bool packageManaged);
// The same for the running program (its folder, decided once per process and kept).
const FileLocations& ProgramFileLocations();

// The product.ini to read for `programFolder`: `systemPath` when the install is package-managed and
// something exists there, else the program folder's.
std::string ProductIniPath(const std::string& programFolder, bool packageManaged,
                           const std::string& systemPath = kSystemProductIni);

}  // namespace orvane
