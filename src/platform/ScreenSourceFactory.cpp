#include "platform/ScreenSource.h"

namespace orvane {

std::unique_ptr<ScreenSource> MakeScreenSource(ScreenSourceKind kind, const ScreenSourceOptions& options) {
    return kind == ScreenSourceKind::kPortal ? MakePortalScreenSource(options) : MakeX11ScreenSource(options);
}

std::unique_ptr<ScreenSource> MakeScreenSource(const ScreenSourceOptions& options) {
    return MakeScreenSource(ChooseScreenSourceFromEnvironment().kind, options);
}

}  // namespace orvane
