// user-dirs.dirs is the user's own file, but anything may have written it: the desktop line parser
// must take any bytes, and whatever it returns is an absolute path with no trailing "/".
#include <cstdint>
#include <string>

#include "platform/DesktopFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const char* home : {"/home/t", ""}) {
        const std::string folder = orvane::ParseXdgDesktopDir(bytes, home);
        if (!folder.empty() && folder[0] != '/')
            __builtin_trap();
        if (folder.size() > 1 && folder.back() == '/')
            __builtin_trap();
    }
    return 0;
}
