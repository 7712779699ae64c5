// The test desktop draws its text with Qt's fonts, which need a QGuiApplication. Tests that paint a
// desktop call this first: one offscreen application for the whole test program, never destroyed.
#pragma once

#include <QGuiApplication>

namespace orvane::sim_test {

inline void EnsureOffscreenGui() {
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "sim-test";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

}  // namespace orvane::sim_test
