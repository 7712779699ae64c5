#include "remote/control/CommunicationRules.h"

#include "protocol/MessageCatalogue.h"

namespace orvane {

std::optional<int> MonitorRequestTarget(int wParam, int lParam, int selected, int count) {
    if (count == 1)
        return std::nullopt;
    int candidate = selected;
    if (wParam == kRemoteMagic)
        candidate = selected == 0x7fffffff ? 0 : selected + 1;
    else if (wParam == kRemoteMagicExact)
        candidate = lParam;
    // 0 and -1 (no monitor chosen yet) start again at the first one; so does any other number that
    // names no monitor.
    if (candidate > count || candidate < 1)
        candidate = 1;
    return candidate;
}

}  // namespace orvane
