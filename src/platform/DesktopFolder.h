// The Desktop folder of the user who owns the desktop session, under which the note tool keeps its
// notes. The desktop session user is the user running the program (the pad remote runs inside the
// teacher's own graphical session).
//
// Contract: stateless free functions; any thread. They read the environment ($HOME,
// $XDG_CONFIG_HOME) and the user's own "user-dirs.dirs" file, which the user may edit: its lines are
// parsed with care and a line that does not follow the format is skipped. Nothing is created.
//
// Fall-back order:
//   1. XDG_DESKTOP_DIR from user-dirs.dirs ("$HOME/바탕화면" under a Korean locale, or an absolute
//      path); the last valid line wins;
//   2. the home folder's "Desktop" when it exists as a folder;
//   3. the caller's default.
#pragma once

#include <string>

namespace orvane {

// The running user's home folder: $HOME, else the password database's entry; empty when neither.
std::string UserHomeFolder();

// The Desktop folder of the running user, or `defaultPath` (see the fall-back order above).
std::string GetDesktopFolder(const std::string& defaultPath);

// The same lookup with the home folder and the configuration folder given (empty `configHome`:
// `home` + "/.config"), so tests can point it at a fake user-dirs.dirs.
std::string DesktopFolderFor(const std::string& home, const std::string& configHome,
                             const std::string& defaultPath);

// The value of XDG_DESKTOP_DIR in the text of a user-dirs.dirs file, "$HOME" expanded with `home`;
// empty when no valid line names it.
std::string ParseXdgDesktopDir(const std::string& fileText, const std::string& home);

}  // namespace orvane
