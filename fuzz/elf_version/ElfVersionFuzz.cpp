// File versions from executables in the program folder, which the update service fills: any bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/ElfVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto text = orvane::updater::ReadVersionTextFromBytes(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (text && (text->empty() || text->size() > orvane::updater::kMaxVersionBytes))
        std::abort();
    return 0;
}
