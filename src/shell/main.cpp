// TavelonOrvane, the teacher's pad remote.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "mainwnd/MainWindowRunner.h"
#include "platform/ChildProcesses.h"
#include "shell/CrashHandler.h"
#include "shell/LostDisplay.h"
#include "shell/OrvaneApp.h"
#include "shell/Startup.h"
#include "util/Memory.h"
#include "util/Text.h"

int main(int argc, char** argv) {
    // The crash message of a copy that has just crashed, in a process of its own.
    if (orvane::IsCrashMessageInvocation(argc, argv))
        return orvane::RunCrashMessage(argc, argv);

    // Whatever the pad starts (the on-screen keyboard and its helpers) ends with it, also when it
    // ends through exit() because its X server went away.
    orvane::AdoptDescendants();
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "TavelonOrvane: no graphical session (DISPLAY is not set).\n");
        return 1;
    }
    // Windows go through X (XWayland on a Wayland session): stacking and layering rely on it. The
    // user's own QT_QPA_PLATFORM wins.
    if (std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "xcb", 0);
    orvane::KeepFrameBuffersMapped();
    QApplication qt(argc, argv);
    orvane::EndCleanlyWhenTheDisplayIsLost();
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(orvane::Utf8StringToWide(argv[i]));

    orvane::COrvaneApp app([] {
        orvane::PrepareSettings(orvane::ProgramFileLocations());
        orvane::RunOrvaneMainWindow();
    });
    app.InitInstance(arguments);
    return app.ExitInstance();
}
