// The updater of a package-managed install (settings/Locations.h): its log file in the user's state
// folder, since the window that would show the lines is never shown. GUI thread.
#pragma once

#include <string>

namespace orvane::updater {

// $XDG_STATE_HOME/TavelonLogin/TavelonUpdaterR.log (or the ~/.local/state fallback).
std::string UpdaterLogPath();

// Appends `line` and a line feed to the log at `path`, creating its folder and the file (mode 600)
// when missing; a log grown past 1 MiB starts afresh. Never follows a link, never writes into
// anything but a regular file. False when nothing was written.
bool AppendLogLine(const std::string& path, const std::string& line);

}  // namespace orvane::updater
