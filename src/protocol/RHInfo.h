// CRHInfo, the remote-host record: the session facts about the podium PC's desktop and teacher
// program. One writer at a time: the thread that reads the podium PC's status messages, which is
// the session (main thread) from the handshake on, and during remote control in direct mode the
// receive thread of the communication object, which owns the connection then (the pad's own screen
// size for old teacher programs reaches the record through that thread too). Readers: the session,
// the features, the control thread and its receive thread, the view window. The picture itself is
// not here: remote control's frame sink owns it and follows the frame size.
//
// Threads: the single numbers are atomics. The screen geometry (tile size, desktop origin, monitor
// rectangle, frame size) is one value under a private lock: a reader takes all of it at once with
// Snapshot(), so a tile size never meets the monitor or origin of another report. The lock is never
// held while another lock is taken.
#pragma once

#include <QSize>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace orvane {

struct MonitorRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    // Wide enough for any two 32-bit edges the podium PC may report.
    long long width() const { return static_cast<long long>(right) - left; }
    long long height() const { return static_cast<long long>(bottom) - top; }
    bool operator==(const MonitorRect&) const = default;
};

// The podium PC's screen geometry at one moment (CRHInfo::Snapshot).
struct RemoteHostGeometry {
    int tileWidth = 0, tileHeight = 0;  // "[RH00007]", or chosen by the pad
    int originX = 0, originY = 0;       // "[RH00010]": the desktop's top-left corner, may be negative
    MonitorRect monitor;                // "[RH00009]": the selected monitor within the desktop
    QSize frameSize;                    // the picture's size; empty until set
    bool operator==(const RemoteHostGeometry&) const = default;
};

class CRHInfo {
  public:
    // The frame never grows beyond this on either side (8K monitors fit), whatever the
    // podium PC reports: its numbers come from the network.
    static constexpr int kMaxFrameSide = 8192;
    // Nor beyond this area: the largest real monitor is 8K (7680 x 4320; 8192 x 4320 in cinema
    // width, either way up), 135 MiB at 32 bits a pixel. 8192 x 8192 would be 256 MiB.
    static constexpr long long kMaxFramePixels = 8192LL * 4320;

    CRHInfo() = default;
    virtual ~CRHInfo() = default;
    CRHInfo(const CRHInfo&) = delete;
    CRHInfo& operator=(const CRHInfo&) = delete;

    // Used in the titles of the remote-control windows; nothing sets it.
    std::u16string name;

    // When the podium PC was last heard from (keep-alive answer, frame, acceptance), on the
    // session's clock.
    void SetLastHeard(std::chrono::system_clock::time_point when);
    std::chrono::system_clock::time_point LastHeard() const;

    std::atomic<int> frameBitsPerPixel{32};
    std::atomic<int> remoteWidth{0}, remoteHeight{0};  // "[RH00001]"
    std::atomic<int> monitorCount{0};
    std::atomic<int> selectedMonitor{-1};  // 1-based; -1 = the whole desktop
    // Copy of the session mode taken when remote control starts (1 direct, 3 relay); 0 after a
    // lost connection.
    std::atomic<int> mode{-1};
    // 1 while remote control runs (written by the features on the main thread).
    std::atomic<int> remoteControlActive{0};

    // The whole geometry, copied under one lock.
    RemoteHostGeometry Snapshot() const;
    void SetTileSize(int width, int height);
    void SetOrigin(int x, int y);

    MonitorRect Monitor() const;
    void SetMonitor(const MonitorRect& rect);
    std::u16string TeacherVersion() const;
    void SetTeacherVersion(std::u16string version);

    // The size of the picture the podium PC sends (its selected monitor, the whole desktop, or the
    // pad's screen for old teacher programs); the frame sink gives its picture this size. Sizes
    // outside 1..kMaxFrameSide, or with more than kMaxFramePixels, change nothing and give false.
    bool SetFrameSize(long long width, long long height);
    // Empty until a size was set.
    QSize FrameSize() const;

  private:
    mutable std::mutex lock_;
    RemoteHostGeometry geometry_;  // guarded by lock_
    std::atomic<std::int64_t> lastHeardMs_{0};
    std::u16string teacherVersion_ = u"0";
};

}  // namespace orvane
