// FeatureHost: what the features ask of the main window. The window owns the buttons and the message
// box; the features decide what a tap does.
//
// Thread: every call comes from the GUI thread. LockButton runs a nested event loop (the features and
// the session keep running inside it); no call may destroy the features object.
#pragma once

#include <QString>
#include <QWidget>

namespace orvane {

class FeatureHost {
  public:
    // Checked state of a check-style feature button (1001, 1004, 1005, 1006, 1008).
    virtual void SetButtonCheck(int id, bool checked) = 0;
    virtual bool ButtonChecked(int id) const = 0;
    // The monitor button 1630.
    virtual void ShowMonitorButton(bool show) = 0;
    // Modal: the custom message box with `text` and an OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // Modal for `ms` milliseconds: the button is disabled (taps on it are lost), every other event is
    // handled, then it is enabled and repainted.
    virtual void LockButton(int id, int ms) = 0;
    // The main window, for stacking the feature windows below it and as their owner.
    virtual QWidget* MainWindow() = 0;
    // Hides the main window (true) for a snapshot of what lies under it, and shows it again (false).
    // Showing goes through the window's own setVisible, so a window the session has not shown yet
    // stays hidden.
    virtual void HideMainWindowForSnapshot(bool hide) {
        if (QWidget* window = MainWindow())
            window->setVisible(!hide);
    }

  protected:
    ~FeatureHost() = default;
};

}  // namespace orvane
