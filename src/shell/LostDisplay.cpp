#include "shell/LostDisplay.h"

#include <unistd.h>

#include <QtGlobal>
#include <cstdio>

#include "media/soundup/SoundUp.h"
#include "platform/ChildProcesses.h"

namespace orvane {
namespace {

QtMessageHandler g_previous = nullptr;

// Qt's words just before it calls exit(1) on a broken X connection.
bool SaysTheDisplayIsLost(QtMsgType type, const QString& text) {
    return type == QtWarningMsg && text.startsWith(QLatin1String("The X11 connection broke"));
}

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (g_previous != nullptr)
        g_previous(type, context, text);
    else  // Qt's own handler: the formatted line on the standard error
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    if (!SaysTheDisplayIsLost(type, text))
        return;
    ShutdownEverySoundUp();
    EndDescendants();
    std::fflush(nullptr);
    ::_exit(1);
}

}  // namespace

void EndCleanlyWhenTheDisplayIsLost() {
    g_previous = qInstallMessageHandler(OnMessage);
}

}  // namespace orvane
