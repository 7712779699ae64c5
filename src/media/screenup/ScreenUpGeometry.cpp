#include "media/screenup/ScreenUpGeometry.h"

namespace orvane {

FitRect FitPicture(int width, int height, int targetWidth, int targetHeight) {
    if (width <= 0 || height <= 0 || targetWidth <= 0 || targetHeight <= 0)
        return {};
    if (width == targetWidth && height == targetHeight)
        return {0, 0, width, height};
    // 64-bit products: a 32-bit w × H overflows beyond 46341 pixels a side.
    if (static_cast<double>(width) / height >= static_cast<double>(targetWidth) / targetHeight) {
        const int fitted = static_cast<int>(static_cast<long long>(height) * targetWidth / width);
        return {0, (targetHeight - fitted) / 2, targetWidth, fitted};
    }
    const int fitted = static_cast<int>(static_cast<long long>(width) * targetHeight / height);
    return {(targetWidth - fitted) / 2, 0, fitted, targetHeight};
}

}  // namespace orvane
