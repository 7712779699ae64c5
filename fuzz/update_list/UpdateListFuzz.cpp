// The update service's answers as anyone on the path may send them: any bytes, through the same steps
// as the updater (CP949 text, server info, file list, the path checks of every entry).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/UpdateProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvane::updater;
    const std::u16string answer =
        SuccessAnswerText(std::string_view(reinterpret_cast<const char*>(data), size));
    std::u16string server, port;
    ParseServerInfo(answer, server, port);
    std::vector<UpdateFileInfo> list;
    ParseFileInfo(answer, list);
    const FileProbe probe{[](const std::string&) { return 0LL; },
                          [](const std::string&) { return std::u16string(); }};
    for (const UpdateFileInfo& e : list) {
        EntryPaths paths;
        std::string problem;
        if (ResolveEntryPaths("/p", e, paths, problem)) {
            // An accepted entry never leaves the program folder.
            for (const std::string* p : {&paths.installed, &paths.staged})
                if (p->compare(0, 3, "/p/") != 0 || p->find("/../") != std::string::npos ||
                    (p->size() >= 3 && p->compare(p->size() - 3, 3, "/..") == 0))
                    std::abort();
        }
        NeedsFile(e, "/p/x", probe);
        LanguageLetsThrough(e.type, u"Eng");
        DecimalValue(e.size);
    }
    return 0;
}
