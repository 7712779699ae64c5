// TavelonUpdaterR, the updater: brings the program folder up to date from the update service, then
// starts the pad remote.
#include "updater/UpdaterApp.h"

int main(int argc, char** argv) {
    return orvane::updater::RunUpdaterProgram(argc, argv);
}
