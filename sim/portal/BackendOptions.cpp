#include "sim/portal/BackendOptions.h"

#include "sim/SimOptions.h"

namespace orvane::sim::portal {

namespace {

// "WxH", 16 to 8192 each.
bool ParseStreamSize(const std::string& text, int& width, int& height) {
    int w = 0, h = 0;
    if (!sim::ParseSize(text, w, h) || w < 16 || h < 16 || w > 8192 || h > 8192)
        return false;
    width = w;
    height = h;
    return true;
}

}  // namespace

bool ApplyScenario(const std::string& name, BackendOptions& o) {
    if (name == "normal") {
        o.answer = StartAnswer::kGrant;
        o.trigger = Trigger::kNone;
        o.shape.still = Still::kOff;
    } else if (name == "still-repeat") {
        o.shape.still = Still::kRepeat;
    } else if (name == "still-quiet") {
        o.shape.still = Still::kQuiet;
    } else if (name == "cancel") {
        o.answer = StartAnswer::kCancel;
    } else if (name == "dialog-failure") {
        o.answer = StartAnswer::kDialogFailure;
    } else if (name == "close-session") {
        o.trigger = Trigger::kCloseSession;
    } else if (name == "end-stream") {
        o.trigger = Trigger::kEndStream;
    } else if (name == "resize") {
        o.trigger = Trigger::kResize;
    } else if (name == "rgbx") {
        o.shape.order = PixelOrder::kRGBx;
    } else if (name == "damage") {
        o.shape.damage = true;
    } else if (name == "no-damage") {
        o.shape.damage = false;
    } else if (name == "no-portal") {
        o.noPortal = true;
    } else {
        return false;
    }
    return true;
}

const char* ScenarioHelp() {
    return "  normal          the user picks the monitor at once; the stream runs until the client ends it\n"
           "                  (and the picture moves)\n"
           "  still-repeat    the picture stands still and keeps coming (--still repeat)\n"
           "  still-quiet     the picture stands still and stops coming once sent (--still quiet)\n"
           "  cancel          Start answers 1 (the user cancelled the dialog)\n"
           "  dialog-failure  Start answers 2 (the dialog failed)\n"
           "  close-session   after --after-frames frames the backend closes the session (Session.Closed)\n"
           "  end-stream      after --after-frames frames the node goes away, the session stays\n"
           "  resize          after --after-frames frames the stream changes to --resize-to\n"
           "  rgbx            the stream's pixels are RGBx (default BGRx)\n"
           "  damage          buffers carry SPA_META_VideoDamage rectangles\n"
           "  no-damage       buffers carry no damage rectangles\n"
           "  no-portal       with --daemons: only the bus and PipeWire, no portal at all\n"
           "  (a second Start with the restore token the frontend handed out restores without the dialog)\n";
}

std::string BackendHelpText() {
    return std::string(
               "orvane-screencast: the desktop's part of screen casting for the pad remote's tests and "
               "demo.\n"
               "A ScreenCast backend (org.freedesktop.impl.portal.ScreenCast) behind the real\n"
               "xdg-desktop-portal, publishing a moving test picture as a PipeWire video node.\n\n"
               "  --daemons DIR          start a private desktop in DIR first: dbus-daemon (activating\n"
               "                         nothing), pipewire, wireplumber, xdg-permission-store, this\n"
               "                         backend and xdg-desktop-portal; DIR/env.sh exports what a client\n"
               "                         needs; everything ends with this program\n"
               "  -s, --scenario NAME    (repeatable) one of the scenarios below\n"
               "  --size WxH             the stream's size (default 1280x720)\n"
               "  --format F             BGRx, BGRA, RGBx or RGBA (default BGRx)\n"
               "  --fps N                frames per second while a consumer is linked (default 30)\n"
               "  --damage               SPA_META_VideoDamage on every buffer\n"
               "  --still MODE           off (the square moves), repeat (an unchanged picture keeps\n"
               "                         coming, no damage after the first) or quiet (sent until the\n"
               "                         consumer has it, then nothing, as a compositor does)\n"
               "  --after-frames N       when close-session, end-stream and resize happen (default 30)\n"
               "  --resize-to WxH        the size after resize (default three quarters)\n"
               "  --dialog-ms N          how long the simulated dialog takes before it answers (default 0)\n"
               "  --source-types N       AvailableSourceTypes (default 3)\n"
               "  --cursor-modes N       AvailableCursorModes (default 7)\n"
               "  --interface-version N  the backend interface's version property (default 4)\n"
               "  --bus-name NAME        (default org.freedesktop.impl.portal.desktop.orvane)\n"
               "  --desktop NAME         XDG_CURRENT_DESKTOP with --daemons (default orvane-sim)\n"
               "  --log FILE             JSON lines (default - = stdout)\n"
               "  --picture-png FILE     save the last frame sent as PNG whenever a stream ends\n"
               "  -v, --verbose          a log record for every frame\n\n"
               "Scenarios:\n") +
           ScenarioHelp() +
           "\nControl (D-Bus, on the backend's bus name, object /org/orvane/ScreenCastControl, interface\n"
           "org.orvane.ScreenCastControl): Scenario(s), Resize(ii), EndStream(), CloseSession(),\n"
           "Frames() -> t.\n";
}

ParseOutcome ParseBackendCommandLine(int argc, const char* const* argv, BackendOptions& o) {
    ParseOutcome out;
    auto fail = [&](const std::string& why) {
        out.action = ParseOutcome::Action::kError;
        out.error = why;
        return out;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            out.action = ParseOutcome::Action::kHelp;
            return out;
        }
        if (arg == "-v" || arg == "--verbose") {
            o.verbose = true;
            continue;
        }
        if (arg == "--damage") {
            o.shape.damage = true;
            continue;
        }
        if (i + 1 >= argc)
            return fail(arg + " needs a value (see --help)");
        const std::string value = argv[++i];
        int n = 0;
        if (arg == "-s" || arg == "--scenario") {
            if (!ApplyScenario(value, o))
                return fail("unknown scenario " + value);
        } else if (arg == "--daemons") {
            o.daemonsDir = value;
        } else if (arg == "--size") {
            if (!ParseStreamSize(value, o.shape.width, o.shape.height))
                return fail("--size takes WxH, 16 to 8192 each");
        } else if (arg == "--resize-to") {
            if (!ParseStreamSize(value, o.resizeWidth, o.resizeHeight))
                return fail("--resize-to takes WxH, 16 to 8192 each");
        } else if (arg == "--format") {
            if (!ParsePixelOrder(value, o.shape.order))
                return fail("--format takes BGRx, BGRA, RGBx or RGBA");
        } else if (arg == "--still") {
            if (!ParseStill(value, o.shape.still))
                return fail("--still takes off, repeat or quiet");
        } else if (arg == "--fps") {
            if (!ParseInt(value, 1, 240, n))
                return fail("--fps takes 1 to 240");
            o.shape.fps = static_cast<int>(n);
        } else if (arg == "--after-frames") {
            if (!ParseInt(value, 1, 1000000, n))
                return fail("--after-frames takes 1 to 1000000");
            o.afterFrames = static_cast<std::uint64_t>(n);
        } else if (arg == "--dialog-ms") {
            if (!ParseInt(value, 0, 600000, n))
                return fail("--dialog-ms takes 0 to 600000");
            o.dialogMs = static_cast<int>(n);
        } else if (arg == "--source-types" || arg == "--cursor-modes" || arg == "--interface-version") {
            if (!ParseInt(value, 0, 0xFFFF, n))
                return fail(arg + " takes 0 to 65535");
            (arg == "--source-types"   ? o.sourceTypes
             : arg == "--cursor-modes" ? o.cursorModes
                                       : o.version) = static_cast<unsigned>(n);
        } else if (arg == "--bus-name") {
            o.busName = value;
        } else if (arg == "--desktop") {
            o.desktop = value;
        } else if (arg == "--picture-png") {
            o.picturePng = value;
        } else if (arg == "--log") {
            o.log = value;
        } else {
            return fail("unknown option " + arg);
        }
    }
    if (o.noPortal && o.daemonsDir.empty())
        return fail("no-portal needs --daemons");
    return out;
}

}  // namespace orvane::sim::portal
