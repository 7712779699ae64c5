#include "notetool/NoteToolDlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <optional>

#include "notetool/NoteStyle.h"
#include "notetool/NoteToolHost.h"
#include "platform/DesktopFolder.h"
#include "platform/WindowStacking.h"
#include "settings/Language.h"
#include "settings/Registry.h"
#include "uikit/Banner.h"
#include "uikit/CaptionDrag.h"
#include "uikit/CustomMessage.h"
#include "uikit/CustomMsgDlg.h"
#include "uikit/ImageButton.h"
#include "uikit/Scale.h"
#include "util/Checks.h"
#include "util/DebugLog.h"
#include "util/Files.h"
#include "util/LocalTime.h"

namespace orvane {
namespace {

struct ControlSpec {
    int id;
    int tooltip;  // string id, 0 for none
    int x, y, width, height;
    int normal, hover, disabled, checked;
    bool checkStyle;
};

// The palette's controls in design units of its client area.
constexpr ControlSpec kControls[] = {
    {kNoteClose, 0, 132, 0, 39, 34, 625, 625, 625, 625, false},
    {kNoteTouch, 1220, 8, 57, 46, 46, 616, 618, 616, 617, true},
    {kNoteWriting, 1221, 61, 57, 46, 46, 619, 621, 619, 620, true},
    {kNoteWhiteboard, 1222, 116, 57, 46, 46, 622, 624, 622, 623, true},
    {kNotePen, 1223, 11, 122, 39, 38, 650, 652, 650, 651, true},
    {kNoteEraser, 1224, 66, 122, 39, 38, 647, 649, 647, 648, true},
    {kNoteClear, 1238, 120, 122, 39, 38, 683, 685, 683, 684, true},
    {1525, 0, 8, 170, 77, 30, 653, 655, 653, 654, true},
    {1526, 0, 8, 206, 77, 30, 656, 658, 656, 657, true},
    {1527, 0, 88, 170, 77, 30, 659, 661, 659, 660, true},
    {1528, 0, 88, 206, 77, 30, 662, 664, 662, 663, true},
    {1529, 0, 8, 251, 39, 39, 629, 631, 629, 630, true},
    {1530, 0, 48, 251, 39, 39, 635, 637, 635, 636, true},
    {1531, 0, 89, 251, 39, 39, 632, 634, 632, 633, true},
    {1532, 0, 129, 251, 39, 39, 638, 640, 638, 639, true},
    {1533, 0, 8, 302, 39, 39, 680, 682, 680, 681, true},
    {1534, 0, 48, 302, 39, 39, 677, 679, 677, 678, true},
    {1535, 0, 89, 302, 39, 39, 674, 676, 674, 675, true},
    {1536, 0, 129, 302, 39, 39, 671, 673, 671, 672, true},
    {kNoteSemi, 1232, 30, 360, 40, 40, 626, 628, 626, 627, true},
    {kNoteSave, 1233, 101, 360, 40, 40, 665, 667, 665, 666, false},
};

constexpr QColor kPaletteBack{222, 160, 165};
constexpr QColor kPaletteBandColor{119, 24, 24};
constexpr QColor kPaletteTools{225, 225, 225};
constexpr QColor kTitleText{225, 225, 225};
constexpr int kToolsTop = 109;
constexpr int kToolsBottom = 351;

// Processes the GUI thread's events for `ms` milliseconds, user input included.
void Pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    while (clock.elapsed() < ms);
}

QRect PrimaryScreenRect() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
}

// The monitor the surface covers.
QRect MonitorRect() {
    std::vector<QRect> monitors;
    for (const QScreen* screen : QGuiApplication::screens())
        monitors.push_back(screen->geometry());
    return SurfaceRect(monitors, PrimaryScreenRect().size());
}

}  // namespace

CNoteToolDlg::CNoteToolDlg(NoteToolHost* host, NoteToolTimings timings)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      host_(host),
      timings_(timings) {
    setWindowTitle(Str(2707));
    setObjectName(QStringLiteral("CNoteToolDlg"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    color_ = static_cast<std::uint32_t>(ReadNoteToolColor());
    sizeType_ = ReadNoteToolPenSizeType();
    CreateControls();
    new CaptionDrag(this, [] { return Scaled(kPaletteBand); });
    // The notes folder is made up front, so the teacher finds it on the Desktop; saves a killed pad
    // left unfinished are cleared from it.
    MakeDirectories(NotesFolder(DesktopFolder()));
    RemoveNoteLeftovers(DesktopFolder());
    zOrderTimer_ = new QTimer(this);
    connect(zOrderTimer_, &QTimer::timeout, this, [this] { Restack(); });
    zOrderTimer_->start(timings_.zOrderMs);
    mode_ = kBoardTouch;
    Refresh();
}

CNoteToolDlg::~CNoteToolDlg() {
    if (surface_) {
        surface_->SetModified(false);
        delete surface_.data();
    }
}

void CNoteToolDlg::CreateControls() {
    title_ = new QLabel(Str(2707), this);
    title_->setFont(UiFont(12, true));
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, kTitleText);
    title_->setPalette(palette);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    title_->setGeometry(Scaled(6, 12, 131, 22));
    for (const ControlSpec& spec : kControls) {
        auto* button = new CImageButton(this);
        button->setObjectName(QString::number(spec.id));
        button->SetCheckStyle(spec.checkStyle);
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(Scaled(spec.x, spec.y, spec.width, spec.height));
        button->SetBitmaps(spec.normal, spec.hover, spec.disabled, spec.checked);
        if (spec.tooltip != 0)
            button->SetTooltip(Str(spec.tooltip));
        connect(button, &QAbstractButton::clicked, this, [this, id = spec.id] { OnCommand(id); });
        buttons_[spec.id] = button;
    }
    resize(Scaled(kPaletteWidth, kPaletteTouchHeight));
}

CImageButton* CNoteToolDlg::Button(int id) const {
    const auto it = buttons_.find(id);
    return it == buttons_.end() ? nullptr : it->second;
}

std::string CNoteToolDlg::DesktopFolder() const {
    // Without any Desktop the notes go to the home folder.
    return desktop_ ? desktop_() : GetDesktopFolder(UserHomeFolder());
}

void CNoteToolDlg::OnCommand(int id) {
    ORVANE_CHECK_THREAD(this);
    switch (id) {
        case kNoteTouch:
            if (!IsCustomMessageOpen())
                EnterTouchMode();
            return;
        case kNoteWriting:
        case kNoteWhiteboard:
            if (!IsCustomMessageOpen())
                EnterDrawingMode(id == kNoteWriting ? kBoardWriting : kBoardWhiteboard);
            return;
        case kNoteSave:
            OnSave();
            return;
        case kNoteOk:
        case kNoteClose:
            if (IsCustomMessageOpen())
                return;
            // A close the teacher cancelled at the save question leaves the palette up.
            if (mode_ != kBoardTouch && !LeaveDrawingMode())
                return;
            mode_ = kBoardTouch;
            Refresh();
            hide();
            return;
        case kNoteCancel:
        case kNoteEscape:
            return;
        default:
            break;
    }
    // The drawing commands act on the surface and need one.
    if (!surface_)
        return;
    if (id == kNotePen || id == kNoteEraser) {
        tool_ = id == kNotePen ? kToolPen : kToolEraser;
        surface_->SetTool(tool_);
        Refresh();
    } else if (id == kNoteClear) {
        surface_->ClearAll();
    } else if (id >= kNoteSize1 && id <= kNoteSize4) {
        sizeType_ = id - kNoteSize1 + 1;
        surface_->SetSizeType(sizeType_);
        Refresh();
    } else if (id >= kNoteColor0 && id <= kNoteColor7) {
        color_ = kNoteColors[static_cast<size_t>(id - kNoteColor0)];
        surface_->SetColor(color_);
        Refresh();
    } else if (id == kNoteSemi) {
        surface_->SetSemiTransparent(!surface_->SemiTransparent());
        buttons_[kNoteSemi]->SetCheck(surface_->SemiTransparent());
    }
}

void CNoteToolDlg::Refresh() {
    if (mode_ == kBoardTouch) {
        buttons_[kNoteTouch]->SetCheck(true);
        buttons_[kNoteWriting]->SetCheck(false);
        buttons_[kNoteWhiteboard]->SetCheck(false);
    } else {
        buttons_[kNoteTouch]->SetCheck(false);
        buttons_[kNoteWriting]->SetCheck(mode_ == kBoardWriting);
        buttons_[kNoteWhiteboard]->SetCheck(mode_ == kBoardWhiteboard);
        buttons_[kNotePen]->SetCheck(tool_ == kToolPen);
        buttons_[kNoteEraser]->SetCheck(tool_ == kToolEraser);
        ProfileWriteInt(u"config", u"notetool_color", static_cast<int>(color_));
        ProfileWriteInt(u"config", u"notetool_pensizetype", sizeType_);
        const int colorIndex = NoteColorIndex(color_);
        for (int i = 0; i < 8; ++i)
            buttons_[kNoteColor0 + i]->SetCheck(i == colorIndex);
        for (int i = 0; i < 4; ++i)
            buttons_[kNoteSize1 + i]->SetCheck(i + 1 == sizeType_);
        if (surface_)
            surface_->SetSizeType(sizeType_);
    }
    PositionAndShow();
}

void CNoteToolDlg::PositionAndShow() {
    ORVANE_CHECK_THREAD(this);
    const QRect screen = PrimaryScreenRect();
    if (!positioned_) {
        setGeometry(PaletteHome(screen, mode_, g_scaleFactor));
    } else {
        const QRect current = geometry();
        show();
        setGeometry(PalettePlacement(current, screen, mode_, g_scaleFactor));
        raise();
    }
    positioned_ = true;
}

void CNoteToolDlg::OnDisplayChanged() {
    ORVANE_CHECK_THREAD(this);
    if (isVisible())
        PositionAndShow();
}

void CNoteToolDlg::KeepAboveMainWindow() {
    ORVANE_CHECK_THREAD(this);
    if (isVisible())
        raise();
}

void CNoteToolDlg::Reset() {
    ORVANE_CHECK_THREAD(this);
    CloseSurface();
    mode_ = kBoardTouch;
    Refresh();
    hide();
}

void CNoteToolDlg::EnterTouchMode() {
    if (!LeaveDrawingMode())
        return;
    mode_ = kBoardTouch;
    Refresh();
}

void CNoteToolDlg::EnterDrawingMode(int mode) {
    if (mode_ == mode)
        return;
    if (!LeaveDrawingMode())
        return;
    mode_ = mode;
    if (mode == kBoardWriting) {
        hide();
        Pump(timings_.hideMs);
        if (mode_ != mode)
            return;  // reset while waiting (remote control started)
    }
    if (!surface_) {
        const QRect rect = MonitorRect();
        QImage background =
            mode == kBoardWriting ? TakeSnapshot(rect) : CNoteToolWnd::WhiteBoard(rect.size());
        surface_ = new CNoteToolWnd(mode, rect, std::move(background));
        surface_->show();
        Restack();
    }
    sizeType_ = ReadNoteToolPenSizeType();
    color_ = static_cast<std::uint32_t>(ReadNoteToolColor());
    tool_ = kToolPen;
    if (mode == kBoardWriting) {
        surface_->SetTool(tool_);
        surface_->SetSizeType(sizeType_);
    } else {
        surface_->SetSizeType(sizeType_);
        surface_->SetTool(tool_);
    }
    surface_->SetColor(color_);
    buttons_[kNoteSemi]->SetCheck(surface_->SemiTransparent());
    Refresh();
}

bool CNoteToolDlg::LeaveDrawingMode() {
    if (!surface_)
        return true;
    if (surface_->IsModified()) {
        zOrderTimer_->stop();
        surface_->setEnabled(false);
        const int answer = ShowCustomMessage(Str(1234), Str(1237), 3);
        bool leave = answer == kIdNo;
        if (answer == kIdYes)
            leave = SaveAndConfirm();  // a failed save keeps the surface and its strokes
        zOrderTimer_->start(timings_.zOrderMs);
        if (surface_)
            surface_->setEnabled(true);
        if (!leave)
            return false;
    }
    CloseSurface();
    return true;
}

void CNoteToolDlg::CloseSurface() {
    if (!surface_)
        return;
    surface_->Close();
    surface_ = nullptr;
}

void CNoteToolDlg::OnSave() {
    if (IsCustomMessageOpen() || mode_ == kBoardTouch || !surface_)
        return;
    zOrderTimer_->stop();
    SaveAndConfirm();
    zOrderTimer_->start(timings_.zOrderMs);
}

bool CNoteToolDlg::SaveAndConfirm() {
    lastSave_ = SaveNote(surface_->Picture(), DesktopFolder(), LocalTimeNow());
    if (!lastSave_.saved) {
        // The strokes stay unsaved (the question comes again) and the teacher learns where it failed.
        ShowCustomMessage(Str(1239).replace(QStringLiteral("%s"), QString::fromStdString(lastSave_.folder)),
                          QString(), 0);
        return false;
    }
    surface_->SetModified(false);
    show();
    setEnabled(false);
    surface_->setEnabled(false);
    {
        CWaitMsgDlg banner(this);
        CenterOnDesktop(&banner);
        banner.SetText(Str(1235));
        banner.show();
        banner.raise();
        Pump(timings_.confirmMs);
        banner.hide();
    }
    if (surface_)
        surface_->setEnabled(true);
    setEnabled(true);
    Restack();
    return true;
}

QImage CNoteToolDlg::TakeSnapshot(const QRect& rect) {
    if (host_ != nullptr) {
        host_->HideMainWindowForSnapshot(true);
        Pump(timings_.snapshotSettleMs);
    }
    QImage picture(rect.size(), QImage::Format_RGB32);
    picture.fill(Qt::white);  // no picture (no display, the portal refused): the teacher writes on white
    // One source for one picture, closed again (on Wayland: one portal stream, one frame). Its open may
    // wait for the teacher's answer in the portal's dialog; the events go on meanwhile.
    std::unique_ptr<ScreenSource> source = makeSource_ ? makeSource_() : MakeScreenSource();
    std::optional<ScreenSourceStatus> opened;
    QEventLoop waitForOpen;
    source->Open([&opened, &waitForOpen](const ScreenSourceStatus& status) {
        opened = status;
        waitForOpen.quit();
    });
    if (!opened)
        waitForOpen.exec();
    CapturedScreen screen;
    ScreenSource::Result result = ScreenSource::Result::kPermanent;
    if (opened->ok()) {
        QElapsedTimer clock;
        clock.start();
        while ((result = source->Capture(screen)) == ScreenSource::Result::kTemporary &&
               clock.elapsed() < timings_.snapshotFrameMs)
            Pump(10);
    } else {
        DebugLog("note tool: no snapshot: %s (%s)", ScreenSourceFailureName(opened->failure),
                 opened->detail.c_str());
    }
    if (result == ScreenSource::Result::kOk) {
        const QRect part = rect.intersected(QRect(0, 0, screen.width, screen.height));
        for (int y = part.top(); y <= part.bottom(); ++y)
            std::memcpy(picture.scanLine(y - rect.top()) + (part.left() - rect.left()) * 4,
                        screen.bgra + static_cast<size_t>(y) * static_cast<size_t>(screen.pitch) +
                            static_cast<size_t>(part.left()) * 4,
                        static_cast<size_t>(part.width()) * 4);
    }
    if (host_ != nullptr)
        host_->HideMainWindowForSnapshot(false);
    return picture;
}

void CNoteToolDlg::Restack() {
    QWidget* main = host_ != nullptr ? host_->MainWindow() : nullptr;
    if (surface_ && surface_->isVisible() && main != nullptr && main->isVisible())
        StackWindowBelow(surface_->winId(), main->winId());
    if (isVisible())
        raise();
    ++restacks_;
}

void CNoteToolDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kPaletteBack);
    painter.fillRect(QRect(0, 0, width(), Scaled(kPaletteBand)), kPaletteBandColor);
    painter.fillRect(QRect(0, Scaled(kToolsTop), width(), Scaled(kToolsBottom) - Scaled(kToolsTop)),
                     kPaletteTools);
}

void CNoteToolDlg::closeEvent(QCloseEvent* event) {
    // A close request from outside (the window manager): back to touch mode, hidden, placed anew.
    event->ignore();
    if (IsCustomMessageOpen())
        return;
    if (mode_ != kBoardTouch && !LeaveDrawingMode())
        return;
    mode_ = kBoardTouch;
    Refresh();
    positioned_ = false;
    hide();
}

void CNoteToolDlg::keyPressEvent(QKeyEvent* event) {
    // Escape does not close the palette, nor does Alt+F4.
    if (event->key() == Qt::Key_Escape ||
        (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier))) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace orvane
