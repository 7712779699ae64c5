#include "updater/UpdaterDlg.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QThread>

#include "settings/Language.h"
#include "uikit/CaptionDrag.h"
#include "uikit/ImageButton.h"
#include "uikit/Scale.h"
#include "updater/PackageMode.h"
#include "updater/UpdaterMessages.h"
#include "util/Checks.h"
#include "util/LocalTime.h"

namespace orvane::updater {
namespace {

constexpr int kBandHeight = 38;
constexpr QColor kListBackground{32, 28, 25};
constexpr QColor kListText{5, 226, 196};

QString Q(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

UpdaterDlg::UpdaterDlg(UpdateSession::Settings settings, bool otherInstance, Timing timing)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      timing_(timing),
      offset_(LanguageOffset(settings.language)),
      otherInstance_(otherInstance) {
    session_ = std::make_unique<UpdateSession>(
        std::move(settings), [this](int level, const std::u16string& text) { AddLog(level, text); },
        [this] { Quit(); });
    setObjectName(QStringLiteral("TavelonUpdaterR"));
    setWindowTitle(QStringLiteral("Tavelon Updater"));
    setWindowIcon(LoadIcon(128));
    setAttribute(Qt::WA_OpaquePaintEvent);

    title_ = new QLabel(QStringLiteral("Tavelon Updater"), this);
    title_->setAttribute(Qt::WA_TranslucentBackground);
    list_ = new QListWidget(this);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    QPalette palette = list_->palette();
    palette.setColor(QPalette::Base, kListBackground);
    palette.setColor(QPalette::Window, kListBackground);
    palette.setColor(QPalette::Text, kListText);
    list_->setPalette(palette);
    list_->viewport()->setAutoFillBackground(true);
    list_->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: rgb(32,28,25); width: 12px; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgb(74,64,56); min-height: 24px; border-radius: 4px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    button_ = new CImageButton(this);
    button_->SetBitmaps(130 + offset_, 131 + offset_, 130 + offset_, 131 + offset_);
    connect(button_, &QAbstractButton::clicked, this, [this] { OnRunNow(); });
    new CaptionDrag(this, [] { return Scaled(kBandHeight); });

    checkTimer_.setSingleShot(true);
    downloadTimer_.setSingleShot(true);
    connect(&checkTimer_, &QTimer::timeout, this, [this] { OnCheckTimer(); });
    connect(&downloadTimer_, &QTimer::timeout, this, [this] { OnDownloadTimer(); });
}

UpdaterDlg::~UpdaterDlg() = default;

void UpdaterDlg::Relayout() {
    ORVANE_CHECK_THREAD(this);
    const bool english = offset_ != 0;
    QFont titleFont = UiFont(english ? 14 : 13, true);
    QFont listFont = UiFont(english ? 13 : 12, false);
    if (english) {
        titleFont.setFamily(Q(UpdaterText(2907)));
        listFont.setFamily(Q(UpdaterText(2907)));
    }
    title_->setFont(titleFont);
    QPalette titlePalette = title_->palette();
    titlePalette.setColor(QPalette::WindowText, kCaptionTextColor);
    title_->setPalette(titlePalette);
    list_->setFont(listFont);
    setFixedSize(Scaled(564, 354));
    title_->setGeometry(Scaled(6, 12, 171, 22));
    list_->setGeometry(Scaled(18, 57, 531, 237));
    button_->setGeometry(Scaled(444, 311, 111, 34));
    update();
}

void UpdaterDlg::LeaveUpdatesToPackageManager(std::string logFile) {
    ORVANE_CHECK_THREAD(this);
    packageManaged_ = true;
    logFile_ = std::move(logFile);
}

void UpdaterDlg::Start() {
    ORVANE_CHECK_THREAD(this);
    if (packageManaged_) {
        // The package manager owns the program folder: nothing to check, fetch or replace here.
        AddLog(kLogInfo, UpdaterText(kMsgPackageManaged + offset_));
        session_->ApplyAndLaunch(false);
        return;
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        g_scaleFactor = ScaleForScreen(screen->size().width(), screen->size().height());
    Relayout();
    CenterOnDesktop(this);
    visible_ = true;
    show();
    AddLog(kLogInfo, FormatMessage(UpdaterText(kMsgCheckingType + offset_)));
    if (otherInstance_) {
        // Another updater of this install is at work: only make sure the program runs.
        session_->ApplyAndLaunch(false);
        return;
    }
    checkTimer_.start(timing_.firstCheck);
}

void UpdaterDlg::OnCheckTimer() {
    checkTimer_.stop();
    if (finished_)
        return;
    auto fail = [this](int message) {
        AddLog(kLogError, UpdaterText(message + offset_));
        AddLog(kLogError, UpdaterText(kMsgRunNowHint + offset_));
        if (!finished_)
            checkTimer_.start(timing_.retryCheck);
    };
    if (!session_->RequestServerInfo()) {
        fail(kMsgServerInfoError);
        OnRunNow();
        launchedOnError_ = true;
        return;
    }
    if (!session_->RequestFileInfo()) {
        fail(kMsgFileInfoError);
        OnRunNow();
        launchedOnError_ = true;
        return;
    }
    AddLog(kLogInfo, UpdaterText(kMsgCheckingUpdater + offset_));
    if (!session_->CheckUpdaterChange() || finished_ || !session_->CheckUpdaterChange()) {
        fail(kMsgUpdaterRequestsBusy);
        return;
    }
    if (finished_)
        return;
    // The first download starts at once, the next ones a period after the previous one ended.
    QMetaObject::invokeMethod(
        this, [this] { OnDownloadTimer(); }, Qt::QueuedConnection);
    downloadTimer_.start(timing_.download);
}

void UpdaterDlg::OnDownloadTimer() {
    downloadTimer_.stop();
    if (finished_)
        return;
    if (const auto next = session_->FindNextDownload()) {
        session_->DownloadEntry(*next);
    } else if (!session_->scriptWritten() && !session_->runNowPressed()) {
        session_->ApplyAndLaunch(true);
    } else if (session_->runNowPressed()) {
        // The program already runs; staged files wait for the next run of the updater.
        Quit();
    }
    if (!finished_)
        downloadTimer_.start(timing_.download);
}

void UpdaterDlg::OnRunNow() {
    ORVANE_CHECK_THREAD(this);
    session_->SetRunNowPressed();
    visible_ = false;
    hide();
    if (launchedOnError_)
        return;
    session_->LaunchTarget();
}

void UpdaterDlg::AddLog(int level, const std::u16string& text) {
    ORVANE_CHECK_THREAD(this);
    if (level < minLogLevel_)
        return;
    const LocalDateTime now = LocalTimeNow();
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d] ", now.hour, now.minute, now.second);
    QString line = QString::fromLatin1(stamp) + Q(text);
    while (line.endsWith(u'\n'))
        line.chop(1);
    list_->insertItem(0, line);
    // The same line on standard error, for a terminal or a session log.
    std::fprintf(stderr, "TavelonUpdaterR %s\n", line.toUtf8().constData());
    if (!logFile_.empty())
        AppendLogLine(logFile_, line.toStdString());
}

void UpdaterDlg::Quit() {
    finished_ = true;
    checkTimer_.stop();
    downloadTimer_.stop();
    visible_ = false;
    hide();
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void UpdaterDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kClientColor);
    painter.fillRect(QRect(0, 0, width(), Scaled(kBandHeight)), kBandColor);
    const QRect frame = Scaled(13, 51, 541, 249);
    painter.drawImage(frame, RenderImage(129, frame.size()));
    painter.setPen(QColor(60, 70, 92));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void UpdaterDlg::closeEvent(QCloseEvent* event) {
    // The window ends only through the run's own paths; the close command is ignored.
    if (finished_)
        event->accept();
    else
        event->ignore();
}

void UpdaterDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        return;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnRunNow();
        return;
    }
    QWidget::keyPressEvent(event);
}

void UpdaterDlg::contextMenuEvent(QContextMenuEvent* event) {
    // The header band stands in for the system menu, which carries the about item.
    const std::u16string item = UpdaterText(101);
    if (item.empty() || event->pos().y() >= Scaled(kBandHeight))
        return;
    QMenu menu(this);
    QAction* about = menu.addAction(Q(item));
    if (menu.exec(event->globalPos()) == about)
        ShowAbout();
}

void UpdaterDlg::ShowAbout() {
    QMessageBox box(this);
    box.setWindowTitle(Q(UpdaterText(100)));
    box.setIconPixmap(LoadImage(128, QSize(48, 48)));
    box.setText(Q(UpdaterText(102)));
    box.addButton(QStringLiteral("확인"), QMessageBox::AcceptRole);
    box.exec();
}

}  // namespace orvane::updater
