// NoteToolHost: what the note tool asks of the program around it (the features object, which asks
// the main window in turn).
//
// Thread: every call comes from the GUI thread, from inside the palette's command handlers. No call
// may destroy the palette or its surface, nor run a nested event loop.
#pragma once

class QWidget;

namespace orvane {

class NoteToolHost {
  public:
    // Hides the main window (true) before the writing-mode snapshot, so the snapshot shows what lies
    // under it, and shows it again (false) right after. A main window that was not shown stays hidden.
    virtual void HideMainWindowForSnapshot(bool hide) = 0;
    // The main window: the palette keeps the surface directly below it and itself above it. Null when
    // there is none.
    virtual QWidget* MainWindow() = 0;

  protected:
    ~NoteToolHost() = default;
};

}  // namespace orvane
