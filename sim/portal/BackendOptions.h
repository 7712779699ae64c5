// What the simulated screen-cast backend is told at start (command line) and later (its control
// interface): the picture it publishes, how its "dialog" answers, what it does mid-stream, and
// whether it starts the desktop's daemons itself. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "sim/portal/VideoNode.h"

namespace orvane::sim::portal {

// How Start answers: the user chose a screen, cancelled the dialog, or the dialog failed.
enum class StartAnswer { kGrant = 0, kCancel = 1, kDialogFailure = 2 };

// What happens once the stream has delivered `afterFrames` frames.
enum class Trigger { kNone, kCloseSession, kEndStream, kResize };

struct BackendOptions {
    StreamShape shape;
    StartAnswer answer = StartAnswer::kGrant;
    Trigger trigger = Trigger::kNone;
    std::uint64_t afterFrames = 30;
    int resizeWidth = 0, resizeHeight = 0;  // 0: three quarters of the stream's size
    int dialogMs = 0;                       // how long the user "looks at the dialog" (not on restore)
    unsigned sourceTypes = 1 | 2;           // MONITOR | WINDOW
    unsigned cursorModes = 1 | 2 | 4;       // hidden | embedded | metadata
    unsigned version = 4;
    std::string busName = "org.freedesktop.impl.portal.desktop.orvane";
    std::string log = "-";   // JSON lines; "-" = stdout
    bool verbose = false;    // a record per frame too
    std::string picturePng;  // where the last frame sent is saved when a stream ends (empty: nowhere)
    // Start the desktop's daemons in this folder first (see DesktopDaemons.h); empty: use the
    // session bus and PipeWire of the environment.
    std::string daemonsDir;
    bool noPortal = false;  // with daemonsDir: only the bus and PipeWire; no frontend, no backend
    std::string desktop = "orvane-sim";  // XDG_CURRENT_DESKTOP, matched by the .portal file's UseIn
};

// Applies a named scenario on top of `options`; false for an unknown name.
bool ApplyScenario(const std::string& name, BackendOptions& options);
const char* ScenarioHelp();

struct ParseOutcome {
    enum class Action { kRun, kHelp, kError } action = Action::kRun;
    std::string error;
};
ParseOutcome ParseBackendCommandLine(int argc, const char* const* argv, BackendOptions& options);
std::string BackendHelpText();

}  // namespace orvane::sim::portal
