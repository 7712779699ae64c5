// The feature host and the session window of the remote-control tests that drive the features
// object against the simulated classroom: the buttons as a record, and the session's window handing
// frames and monitor reports to the features, as the main window does.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "features/Features.h"
#include "session/RecordingHost.h"

namespace orvane::testing {

class Buttons : public FeatureHost {
  public:
    std::map<int, bool> checked;
    std::vector<std::string> messages;
    bool monitorButton = false;
    void SetButtonCheck(int id, bool on) override { checked[id] = on; }
    bool ButtonChecked(int id) const override { return checked.count(id) && checked.at(id); }
    void ShowMonitorButton(bool show) override { monitorButton = show; }
    void ShowMessage(const QString& text) override { messages.push_back(text.toStdString()); }
    void LockButton(int, int) override {}
    QWidget* MainWindow() override { return nullptr; }
};

// The session's window: records like RecordingHost and hands frames and monitor reports on.
class WindowHost : public RecordingHost {
  public:
    CFeatures* features = nullptr;
    void HandOverFrame(std::unique_ptr<CPacket> frame) override {
        if (features)
            features->HandOverFrame(std::move(frame));
    }
    void MonitorSelected(int monitor) override {
        if (features)
            features->MonitorSelected(monitor);
    }
};

}  // namespace orvane::testing
