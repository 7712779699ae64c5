#include "protocol/RHInfo.h"

namespace orvane {

void CRHInfo::SetLastHeard(std::chrono::system_clock::time_point when) {
    lastHeardMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
}

std::chrono::system_clock::time_point CRHInfo::LastHeard() const {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(lastHeardMs_.load()));
}

RemoteHostGeometry CRHInfo::Snapshot() const {
    std::lock_guard guard(lock_);
    return geometry_;
}

void CRHInfo::SetTileSize(int width, int height) {
    std::lock_guard guard(lock_);
    geometry_.tileWidth = width;
    geometry_.tileHeight = height;
}

void CRHInfo::SetOrigin(int x, int y) {
    std::lock_guard guard(lock_);
    geometry_.originX = x;
    geometry_.originY = y;
}

MonitorRect CRHInfo::Monitor() const {
    std::lock_guard guard(lock_);
    return geometry_.monitor;
}

void CRHInfo::SetMonitor(const MonitorRect& rect) {
    std::lock_guard guard(lock_);
    geometry_.monitor = rect;
}

std::u16string CRHInfo::TeacherVersion() const {
    std::lock_guard guard(lock_);
    return teacherVersion_;
}

void CRHInfo::SetTeacherVersion(std::u16string version) {
    std::lock_guard guard(lock_);
    teacherVersion_ = std::move(version);
}

bool CRHInfo::SetFrameSize(long long width, long long height) {
    if (width < 1 || height < 1 || width > kMaxFrameSide || height > kMaxFrameSide ||
        width * height > kMaxFramePixels)
        return false;
    std::lock_guard guard(lock_);
    geometry_.frameSize = QSize(static_cast<int>(width), static_cast<int>(height));
    return true;
}

QSize CRHInfo::FrameSize() const {
    std::lock_guard guard(lock_);
    return geometry_.frameSize;
}

}  // namespace orvane
