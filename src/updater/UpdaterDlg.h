// The updater's window: a small dark borderless window with a log list (newest line on top) and the
// run-now button, and the timers that drive one update run: the check (server info, file info, updater
// check), then one download per tick, then applying and starting the target program.
//
// GUI thread only. Requests run on this thread; the HTTP client's pump keeps the window painting and
// the button working meanwhile. Each timer is stopped when its handler starts and set again when it
// ends, so a handler never re-enters itself.
#pragma once

#include <QTimer>
#include <QWidget>
#include <chrono>
#include <memory>

#include "updater/UpdateSession.h"

class QLabel;
class QListWidget;

namespace orvane {
class CImageButton;
}

namespace orvane::updater {

// The periods of a run; tests and the demo shorten them.
struct UpdaterTiming {
    std::chrono::milliseconds firstCheck{500};
    std::chrono::milliseconds retryCheck{10000};
    std::chrono::milliseconds download{10000};
};

class UpdaterDlg : public QWidget {
  public:
    using Timing = UpdaterTiming;

    // `otherInstance`: another updater of this install runs; this one only starts the target program.
    UpdaterDlg(UpdateSession::Settings settings, bool otherInstance, Timing timing = {});
    ~UpdaterDlg() override;

    // A package-managed install: Start() fetches and replaces nothing, logs that updates come through
    // the package manager, starts the target program and ends without showing the window. Log lines
    // are also appended to `logFile` (empty: none).
    void LeaveUpdatesToPackageManager(std::string logFile);

    // Shows the window and starts the run (the dialog's initialisation).
    void Start();
    // True once the run has ended and the program should exit.
    bool finished() const { return finished_; }

    // The run-now button.
    void OnRunNow();

    UpdateSession& session() { return *session_; }
    QListWidget* logList() const { return list_; }
    CImageButton* runNowButton() const { return button_; }
    int languageOffset() const { return offset_; }

    // A log line: "[hh:mm:ss] " + text, inserted at the top of the list.
    void AddLog(int level, const std::u16string& text);

    // Sizes and places everything for the current scale (the design layout times the scale).
    void Relayout();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void OnCheckTimer();
    void OnDownloadTimer();
    void Quit();
    void ShowAbout();

    std::unique_ptr<UpdateSession> session_;
    Timing timing_;
    int offset_ = 0;
    bool otherInstance_ = false;
    bool visible_ = false;
    bool launchedOnError_ = false;
    bool finished_ = false;
    bool packageManaged_ = false;
    std::string logFile_;
    int minLogLevel_ = 0;
    QTimer checkTimer_;
    QTimer downloadTimer_;
    QLabel* title_ = nullptr;
    QListWidget* list_ = nullptr;
    CImageButton* button_ = nullptr;
};

}  // namespace orvane::updater
