// The updater program's start: display check, language, product profile, the one-running-updater lock
// and the window's run. Main thread.
#pragma once

#include <string>

namespace orvane::updater {

// The pad remote's per-user language value ("Kor" when missing or longer than the 200-byte value the
// registry reading allows).
std::u16string ReadUpdaterLanguage();

// The whole program; returns the exit code.
int RunUpdaterProgram(int argc, char** argv);

}  // namespace orvane::updater
