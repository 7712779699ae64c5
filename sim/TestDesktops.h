// The simulated podium PC's picture source: one moving test desktop (sim/TestDesktop) per monitor,
// made when first needed and made again when its size changes; each new one is logged with where
// its text box and list lie (tests aim their input there).
//
// Thread: the classroom's main thread; owned by one podium PC connection.
#pragma once

#include <map>
#include <memory>

#include "sim/EventLog.h"
#include "sim/PodiumDesktop.h"
#include "sim/TestDesktop.h"

namespace orvane::sim {

class TestDesktops final : public PodiumDesktop {
  public:
    // `connection` numbers the log records.
    TestDesktops(EventLog& log, int connection) : log_(log), connection_(connection) {}
    ~TestDesktops() = default;

    DesktopScreen& Screen(const FrameGeometry& g) override;
    void SetKoreanInput(bool korean) override;
    bool koreanInput() const override { return korean_; }

  private:
    EventLog& log_;
    int connection_;
    bool korean_ = false;
    std::map<int, std::unique_ptr<TestDesktop>> desktops_;  // by monitor, 0-based
};

}  // namespace orvane::sim
