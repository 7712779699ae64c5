// Which screen source a session needs, and the names of the failures (for the log).
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/ScreenSource.h"
#include "util/DebugLog.h"

namespace orvane {

const char* ScreenSourceFailureName(ScreenSourceFailure failure) {
    switch (failure) {
        case ScreenSourceFailure::kNone:
            return "none";
        case ScreenSourceFailure::kNoDisplay:
            return "no X display";
        case ScreenSourceFailure::kNoPortal:
            return "no screen-cast portal";
        case ScreenSourceFailure::kCancelled:
            return "cancelled by the user";
        case ScreenSourceFailure::kDialogFailed:
            return "the portal's dialog failed";
        case ScreenSourceFailure::kPortalError:
            return "portal error";
        case ScreenSourceFailure::kSessionClosed:
            return "the portal closed the session";
        case ScreenSourceFailure::kStreamEnded:
            return "the stream ended";
        case ScreenSourceFailure::kDmaBufOnly:
            return "DMA-BUF buffers only";
    }
    return "?";
}

ScreenSourceChoice ChooseScreenSource(const char* sessionType, const char* waylandDisplay,
                                      const char* override) {
    const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
    std::string ignored;
    if (set(override)) {
        if (std::strcmp(override, "x11") == 0)
            return {ScreenSourceKind::kX11, "ORVANE_SCREEN_SOURCE=x11"};
        if (std::strcmp(override, "portal") == 0)
            return {ScreenSourceKind::kPortal, "ORVANE_SCREEN_SOURCE=portal"};
        ignored = std::string(" (ORVANE_SCREEN_SOURCE=") + override + " ignored: x11 or portal)";
    }
    if (set(sessionType) && std::strcmp(sessionType, "wayland") == 0)
        return {ScreenSourceKind::kPortal, "XDG_SESSION_TYPE=wayland" + ignored};
    if (set(waylandDisplay))
        return {ScreenSourceKind::kPortal, std::string("WAYLAND_DISPLAY=") + waylandDisplay + ignored};
    return {ScreenSourceKind::kX11, "no Wayland session" + ignored};
}

ScreenSourceChoice ChooseScreenSourceFromEnvironment() {
    const ScreenSourceChoice choice = ChooseScreenSource(
        std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY"), std::getenv("ORVANE_SCREEN_SOURCE"));
    static std::once_flag logged;
    std::call_once(logged, [&] {
        DebugLog("screen source: %s (%s)",
                 choice.kind == ScreenSourceKind::kPortal ? "desktop portal" : "X11", choice.reason.c_str());
    });
    return choice;
}

}  // namespace orvane
