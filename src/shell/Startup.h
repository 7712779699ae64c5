// The pad remote's settings at start-up, read before the main window is made: the compatibility
// flag, the deployment profile (the packet password and the answer key), config.ini opened and
// setting.ini read (each created or converted when needed), and the display scale chosen from the
// primary screen or config.ini. Main thread, once.
#pragma once

#include "settings/Locations.h"

namespace orvane {

// Opens the settings files in `locations.settingsFolder` (created when missing), with the program
// folder's copies as their defaults when that is another folder.
void PrepareSettings(const FileLocations& locations);

}  // namespace orvane
