#include "updater/UpdaterApp.h"

#include <QApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/RegistryStore.h"
#include "platform/SingleInstance.h"
#include "settings/Locations.h"
#include "settings/ProductProfile.h"
#include "updater/PackageMode.h"
#include "updater/Processes.h"
#include "updater/UpdaterDlg.h"
#include "util/Decimal.h"
#include "util/Files.h"
#include "util/Text.h"

namespace orvane::updater {
namespace {

// Test and demo knob: every period of the run (retry and download) in milliseconds instead of 10 s.
// Inherited by the new updater the helper script starts.
constexpr char kIntervalVariable[] = "ORVANE_UPDATER_INTERVAL_MS";

UpdaterDlg::Timing TimingFromEnvironment() {
    UpdaterDlg::Timing timing;
    if (const char* text = std::getenv(kIntervalVariable)) {
        if (const std::optional<std::int64_t> ms = ParseDecimal(text, 10, 600000)) {
            timing.retryCheck = std::chrono::milliseconds(*ms);
            timing.download = std::chrono::milliseconds(*ms);
        }
    }
    return timing;
}

}  // namespace

std::u16string ReadUpdaterLanguage() {
    const RegistryStore store("TavelonOrvane");
    const std::u16string value = store.ReadString(u"config", u"language", u"Kor");
    // The value with its terminating zero must fit the 200-byte buffer of the registry reading.
    if ((value.size() + 1) * sizeof(char16_t) > 200)
        return u"Kor";
    return value;
}

int RunUpdaterProgram(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "TavelonUpdaterR: no graphical session (DISPLAY is not set).\n");
        return 1;
    }
    QApplication qt(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    const std::string dir = GetModuleFolder();
    const ProductProfile profile = LoadProductProfile(dir);
    UpdateSession::Settings settings;
    settings.dir = dir;
    settings.language = ReadUpdaterLanguage();
    settings.host = Utf8StringToWide(UpdateHostOf(profile));
    settings.http = UpdaterHttpOptions([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
    settings.http.pinnedPublicKey = profile.updatePin;

    // Held for the whole run; the kernel frees it when this process ends in any way.
    SingleInstanceLock lock(UpdaterInstanceKey(dir));
    const bool otherInstance = !lock.Acquire();

    UpdaterDlg window(std::move(settings), otherInstance, TimingFromEnvironment());
    if (IsPackageManaged(dir))
        window.LeaveUpdatesToPackageManager(UpdaterLogPath());
    window.Start();
    if (!window.finished())
        qt.exec();
    else
        QCoreApplication::processEvents();
    return 0;
}

}  // namespace orvane::updater
