// The note-tool command of the features object: the palette opens, shows again after it was closed,
// hides the main window only around the writing-mode snapshot, follows a display change, and goes
// with its surface at exit.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include "features/Features.h"
#include "notetool/NoteToolDlg.h"
#include "settings/Registry.h"
#include "support/TempFolder.h"
#include "uikit/Scale.h"

namespace orvane {
namespace {

using testing_support::TempFolder;

class FakeWindow : public FeatureHost {
  public:
    FakeWindow() : window_(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
        window_.setGeometry(1920 - 173, 0, 173, 279);
        window_.show();
    }
    void SetButtonCheck(int, bool) override {}
    bool ButtonChecked(int) const override { return false; }
    void ShowMonitorButton(bool) override {}
    void ShowMessage(const QString& text) override { messages_.push_back(text); }
    void LockButton(int, int) override {}
    QWidget* MainWindow() override { return &window_; }
    void HideMainWindowForSnapshot(bool hide) override {
        hides_.push_back(hide);
        window_.setVisible(!hide);
    }

    QWidget window_;
    std::vector<bool> hides_;
    std::vector<QString> messages_;
};

TEST(NoteToolFeatureTest, TheButtonOpensThePaletteAndExitClosesEverything) {
    TempFolder folder;
    SetRegistryRootFolder(folder / "config");
    SetRegistryProgramName("TavelonOrvane");
    ::setenv("HOME", folder.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    g_scaleFactor = 1.0;
    FakeWindow host;
    CFeatures features(host, nullptr);
    EXPECT_EQ(features.NoteToolPalette(), nullptr);

    ASSERT_TRUE(features.OnCommand(kCmdNoteTool));
    CNoteToolDlg* palette = features.NoteToolPalette();
    ASSERT_NE(palette, nullptr);
    EXPECT_TRUE(palette->isVisible());
    EXPECT_EQ(palette->geometry(), QRect(1747, 280, 173, 109));
    EXPECT_TRUE(host.messages_.empty()) << "the note tool has no precondition";

    // Writing mode: the main window is hidden for the snapshot only.
    palette->OnCommand(kNoteWriting);
    EXPECT_EQ(host.hides_, (std::vector<bool>{true, false}));
    EXPECT_TRUE(host.window_.isVisible());
    QPointer<CNoteToolWnd> surface = palette->Surface();
    ASSERT_NE(surface, nullptr);

    // Closed from the palette, and closed from outside: one tap shows it again each time.
    palette->OnCommand(kNoteClose);
    EXPECT_FALSE(palette->isVisible());
    features.OnCommand(kCmdNoteTool);
    EXPECT_TRUE(palette->isVisible());
    palette->close();
    EXPECT_FALSE(palette->isVisible());
    EXPECT_FALSE(palette->IsPositioned());
    features.OnCommand(kCmdNoteTool);
    EXPECT_TRUE(palette->isVisible());
    EXPECT_EQ(features.NoteToolPalette(), palette) << "made once, kept until exit";

    // A display change places a shown palette again; a hidden one stays hidden.
    palette->move(1900, 1000);
    features.OnDisplayChanged();
    EXPECT_EQ(palette->geometry(), QRect(1747, 280, 173, 109));
    palette->OnCommand(kNoteClose);
    features.OnDisplayChanged();
    EXPECT_FALSE(palette->isVisible());

    // Exit: the palette and its surface go, without a question.
    features.OnCommand(kCmdNoteTool);
    palette->OnCommand(kNoteWhiteboard);
    surface = palette->Surface();
    ASSERT_NE(surface, nullptr);
    QTest::mouseClick(surface, Qt::LeftButton, {}, {100, 100});
    features.Shutdown();
    EXPECT_EQ(features.NoteToolPalette(), nullptr);
    EXPECT_TRUE(surface.isNull());
    SetRegistryRootFolder({});
}

}  // namespace
}  // namespace orvane
