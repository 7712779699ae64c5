#include "sim/TestDesktop.h"

#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>

namespace orvane::sim {
namespace {

// A triangle wave: 0 .. span .. 0 as `value` grows.
int Bounce(long long value, int span) {
    if (span <= 0)
        return 0;
    const long long period = 2LL * span;
    const long long v = value % period;
    return static_cast<int>(v <= span ? v : period - v);
}

// Wallpaper colours per monitor: blue, green, purple (dark corner, light corner).
const QColor kWallDark[3] = {QColor(12, 40, 92), QColor(16, 70, 44), QColor(58, 24, 84)};
const QColor kWallLight[3] = {QColor(86, 150, 220), QColor(110, 196, 130), QColor(170, 110, 200)};

const char16_t* const kNotesLines[] = {
    u"Lesson 7 — Fractions and decimals",
    u"1. Write 3/4 as a decimal: 0.75",
    u"2. 분수를 소수로 바꾸어 봅시다: 2/5 = 0.4",
    u"3. Compare 0.6 and 5/8 on the number line.",
    u"4. 다음 중 가장 큰 수는? 0.7, 3/5, 0.65",
    u"Homework: workbook pages 42 and 43",
    u"숙제: 익힘책 42~43쪽, 내일까지",
    u"Remember: bring your protractor on Friday.",
};

const char16_t* const kNames[] = {u"김민준",   u"이서연", u"박지호", u"최하은", u"정도윤",   u"강서윤",
                                  u"Emma Lee", u"조예준", u"윤지우", u"장시우", u"Noah Kim", u"임하린"};
const char16_t* const kStates[] = {u"출석 Present", u"지각 Late", u"출석 Present", u"조퇴 Left early"};

QString Q(const char16_t* text) {
    return QString::fromUtf16(text);
}

}  // namespace

TestDesktop::TestDesktop(const FrameGeometry& geometry)
    : g_(geometry),
      canDrawText_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr),
      font_(std::max(9, geometry.height / 60)),
      picture_(geometry.width, geometry.height, QImage::Format_RGB32),
      changed_(static_cast<std::size_t>(geometry.tileCount()), 1) {
    const int w = g_.width, h = g_.height;
    const int bar = std::max(16, h / 27);
    taskbar_ = QRect(0, h - bar, w, bar);
    tray_ = QRect(w - bar * 4, h - bar, bar * 4, bar);
    notes_ = QRect(w * 6 / 100, h * 7 / 100, w * 42 / 100, h * 58 / 100);
    const int title = font_ * 2;
    const int margin = font_;
    const int boxHeight = font_ * 6 + margin;
    textBox_ = QRect(notes_.left() + margin, notes_.bottom() - margin - boxHeight,
                     notes_.width() - 2 * margin, boxHeight);
    list_ = QRect(w * 55 / 100, h * 9 / 100, w * 32 / 100, h * 56 / 100);
    listArea_ = list_.adjusted(1, title + font_ * 2, -1, -1);
    rowHeight_ = std::max(4, font_ * 3 / 2);
    timerSize_ = QSize(std::max(40, w * 17 / 100), std::max(30, h * 15 / 100));
    (void)title;
    PaintBackground();
    timer_ = timerAt(0);
    Repaint(picture_.rect());
}

QRect TestDesktop::timerAt(int frame) const {
    const int spanX = std::max(0, g_.width - timerSize_.width());
    const int spanY = std::max(0, taskbar_.top() - timerSize_.height());
    const int x = Bounce(static_cast<long long>(frame) * std::max(2, g_.width / 90), spanX);
    const int y = Bounce(static_cast<long long>(frame) * std::max(2, g_.height / 110), spanY);
    return QRect(QPoint(x, y), timerSize_) & QRect(0, 0, g_.width, g_.height);
}

void TestDesktop::ShowFrame(int frame) {
    if (frame == frame_)
        return;
    const QRect before = timer_;
    frame_ = frame;
    timer_ = timerAt(frame);
    Repaint(before);
    Repaint(timer_);
}

QRect TestDesktop::MarkRect(const MarkAt& m) const {
    const int r = std::max(6, g_.height / 70) + 3;
    return QRect(m.x - r, m.y - r, 2 * r + 1, 2 * r + 1);
}

QRect TestDesktop::PointerRect() const {
    const int size = std::max(10, g_.height / 45);
    return QRect(pointerX_ - 2, pointerY_ - 2, size + 4, size + 4);
}

void TestDesktop::MovePointer(int x, int y) {
    if (pointerShown_ && x == pointerX_ && y == pointerY_)
        return;
    const QRect before = pointerShown_ ? PointerRect() : QRect();
    pointerShown_ = true;
    pointerX_ = x;
    pointerY_ = y;
    Repaint(before);
    Repaint(PointerRect());
}

void TestDesktop::AddMark(int x, int y, Mark mark) {
    MovePointer(x, y);
    if (x < 0 || y < 0 || x >= g_.width || y >= g_.height)
        return;
    marks_.push_back({x, y, mark});
    Repaint(MarkRect(marks_.back()));
    if (marks_.size() > kMaxMarks) {
        const QRect gone = MarkRect(marks_.front());
        marks_.pop_front();
        Repaint(gone);
    }
}

void TestDesktop::Type(char16_t c) {
    if (c == 8) {
        if (!text_.empty()) {
            // A surrogate pair goes as one character.
            const bool pair = text_.size() >= 2 && text_.back() >= 0xDC00 && text_.back() <= 0xDFFF &&
                              text_[text_.size() - 2] >= 0xD800 && text_[text_.size() - 2] <= 0xDBFF;
            text_.resize(text_.size() - (pair ? 2 : 1));
        }
    } else if (c == 13) {
        text_ += u'\n';
    } else if (c >= 0xD800 && c <= 0xDBFF) {
        pendingHigh_ = c;
        return;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
        if (!pendingHigh_)
            return;
        text_ += pendingHigh_;
        text_ += c;
    } else if (c >= 0x20 && c != 0x7F) {
        text_ += c;
    } else {
        return;
    }
    pendingHigh_ = 0;
    if (text_.size() > kMaxText)
        text_.erase(0, text_.size() - kMaxText);
    Repaint(textBox_);
}

void TestDesktop::Scroll(int delta) {
    const int most = std::max(0, rows_ * rowHeight_ - listArea_.height());
    const long long step = static_cast<long long>(delta) * 3 * rowHeight_ / 120;
    const int next = static_cast<int>(std::clamp<long long>(scroll_ - step, 0, most));
    if (next == scroll_)
        return;
    scroll_ = next;
    Repaint(listArea_);
}

void TestDesktop::SetKoreanInput(bool korean) {
    if (korean == korean_)
        return;
    korean_ = korean;
    Repaint(tray_);
}

std::vector<std::int32_t> TestDesktop::TakeChangedTiles() {
    std::vector<std::int32_t> tiles;
    for (std::size_t i = 0; i < changed_.size(); ++i) {
        if (changed_[i]) {
            tiles.push_back(static_cast<std::int32_t>(i));
            changed_[i] = 0;
        }
    }
    return tiles;
}

void TestDesktop::MarkAllChanged() {
    std::fill(changed_.begin(), changed_.end(), 1);
}

void TestDesktop::MarkChanged(const std::vector<std::int32_t>& tiles) {
    for (std::int32_t t : tiles)
        if (t >= 0 && static_cast<std::size_t>(t) < changed_.size())
            changed_[static_cast<std::size_t>(t)] = 1;
}

// ---- painting ----

void TestDesktop::PaintBackground() {
    const int w = g_.width, h = g_.height;
    background_ = QImage(w, h, QImage::Format_RGB32);
    QPainter p(&background_);
    p.setRenderHint(QPainter::Antialiasing);
    const int colour = g_.monitor % 3;
    QLinearGradient wall(0, 0, w, h);
    wall.setColorAt(0, kWallDark[colour]);
    wall.setColorAt(1, kWallLight[colour]);
    p.fillRect(background_.rect(), wall);
    // Soft light spots, as wallpapers have.
    for (int i = 0; i < 3; ++i) {
        const QPointF centre(w * (0.3 + 0.25 * i), h * (0.75 - 0.2 * i));
        QRadialGradient spot(centre, h * (0.35 - 0.07 * i));
        spot.setColorAt(0, QColor(255, 255, 255, 60));
        spot.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(background_.rect(), spot);
    }
    // Desktop icons down the left edge.
    const int icon = std::max(12, h / 22);
    const char16_t* const labels[] = {u"Recycle Bin", u"수업 자료", u"Class list", u"Tavelon Teacher"};
    if (canDrawText_) {
        QFont font;
        font.setPixelSize(std::max(8, font_ * 3 / 4));
        p.setFont(font);
    }
    for (int i = 0; i < 4; ++i) {
        const QRect r(w * 15 / 1000 + icon / 4, h * 3 / 100 + i * icon * 2, icon, icon);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromHsv((i * 70 + 20) % 360, 150, 230));
        p.drawRoundedRect(r, icon / 6.0, icon / 6.0);
        p.setBrush(QColor(255, 255, 255, 180));
        p.drawRect(r.adjusted(icon / 4, icon / 4, -icon / 4, -icon / 2));
        if (canDrawText_) {
            p.setPen(Qt::white);
            p.drawText(QRect(r.left() - icon / 2, r.bottom() + 2, icon * 2, icon),
                       Qt::AlignHCenter | Qt::AlignTop, Q(labels[i]));
        }
    }
    // Taskbar: start button, search box, pinned programs; the tray is painted with the state.
    p.fillRect(taskbar_, QColor(24, 28, 36));
    p.fillRect(QRect(taskbar_.left(), taskbar_.top(), w, 1), QColor(60, 66, 80));
    const int bar = taskbar_.height();
    const int cell = std::max(3, bar / 5);
    for (int i = 0; i < 4; ++i)
        p.fillRect(QRect(bar / 4 + (i % 2) * (cell + 2), taskbar_.top() + bar / 4 + (i / 2) * (cell + 2),
                         cell, cell),
                   QColor(80, 170, 255));
    const QRect search(bar * 3 / 2, taskbar_.top() + bar / 6, w / 6, bar * 2 / 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(52, 58, 70));
    p.drawRoundedRect(search, bar / 4.0, bar / 4.0);
    if (canDrawText_) {
        p.setPen(QColor(170, 176, 190));
        p.drawText(search.adjusted(bar / 3, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   Q(u"Type here to search"));
    }
    for (int i = 0; i < 5; ++i) {
        const QRect r(search.right() + bar / 2 + i * bar * 5 / 4, taskbar_.top() + bar / 5, bar * 3 / 5,
                      bar * 3 / 5);
        p.setBrush(QColor::fromHsv((i * 53 + 200) % 360, 140, 220));
        p.drawRoundedRect(r, 3, 3);
    }
}

void TestDesktop::PaintWindowFrame(QPainter& p, const QRect& r, const QString& title, bool active) const {
    const int th = font_ * 2;
    p.fillRect(r, QColor(250, 250, 250));
    p.fillRect(QRect(r.left(), r.top(), r.width(), th), active ? QColor(38, 98, 186) : QColor(92, 104, 124));
    p.setPen(QColor(60, 60, 70));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    // Minimise, maximise, close.
    const int b = th * 2 / 3;
    for (int i = 0; i < 3; ++i) {
        const QRect box(r.right() - (3 - i) * (b + 4), r.top() + (th - b) / 2, b, b);
        p.fillRect(box, i == 2 ? QColor(214, 64, 64) : QColor(255, 255, 255, 60));
    }
    if (canDrawText_) {
        QFont f;
        f.setPixelSize(font_);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(r.left() + font_ / 2, r.top(), r.width() - 4 * (b + 4), th),
                   Qt::AlignVCenter | Qt::AlignLeft, title);
    }
}

void TestDesktop::PaintNotes(QPainter& p) const {
    PaintWindowFrame(p, notes_, Q(u"Lesson notes — 수업 노트"), false);
    if (canDrawText_) {
        QFont f;
        f.setPixelSize(font_);
        p.setFont(f);
    }
    const int line = font_ * 3 / 2;
    int y = notes_.top() + font_ * 2 + font_ / 2;
    for (const char16_t* text : kNotesLines) {
        if (y + line > textBox_.top() - font_ / 2)
            break;
        if (canDrawText_) {
            p.setPen(QColor(30, 30, 40));
            p.drawText(QRect(notes_.left() + font_, y, notes_.width() - 2 * font_, line),
                       Qt::AlignVCenter | Qt::AlignLeft, Q(text));
        }
        y += line;
    }
    // The text box: what the pad typed, newest line at the bottom, with a caret.
    p.fillRect(textBox_, Qt::white);
    p.setPen(QColor(38, 98, 186));
    p.drawRect(textBox_.adjusted(0, 0, -1, -1));
    if (canDrawText_) {
        p.setPen(QColor(10, 10, 10));
        p.save();
        p.setClipRect(textBox_.adjusted(2, 2, -2, -2), Qt::IntersectClip);
        p.drawText(textBox_.adjusted(font_ / 2, 2, -font_ / 2, -2),
                   Qt::AlignLeft | Qt::AlignBottom | Qt::TextWrapAnywhere,
                   QString::fromUtf16(text_.data(), static_cast<qsizetype>(text_.size())) + u'|');
        p.restore();
    }
}

void TestDesktop::PaintList(QPainter& p) const {
    PaintWindowFrame(p, list_, Q(u"Class list — 출석부"), true);
    const int th = font_ * 2;
    const QRect header(list_.left() + 1, list_.top() + th, list_.width() - 2, font_ * 2);
    p.fillRect(header, QColor(232, 236, 244));
    if (canDrawText_) {
        QFont f;
        f.setPixelSize(font_);
        p.setFont(f);
        p.setPen(QColor(60, 60, 80));
        p.drawText(header.adjusted(font_ / 2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   Q(u"No.   Name          State"));
    }
    p.save();
    p.setClipRect(listArea_, Qt::IntersectClip);
    const int bar = std::max(4, font_ / 2);
    const int first = scroll_ / rowHeight_;
    for (int row = first; row < rows_; ++row) {
        const int y = listArea_.top() + row * rowHeight_ - scroll_;
        if (y > listArea_.bottom())
            break;
        const QRect r(listArea_.left(), y, listArea_.width() - bar, rowHeight_);
        p.fillRect(r, row % 2 ? QColor(244, 246, 250) : QColor(255, 255, 255));
        if (canDrawText_) {
            p.setPen(QColor(20, 20, 30));
            const QString text = QString::number(row + 1).rightJustified(3, u'0') + QStringLiteral("   ") +
                                 Q(kNames[row % std::size(kNames)]) + QStringLiteral("   ") +
                                 Q(kStates[(row / 3) % std::size(kStates)]);
            p.drawText(r.adjusted(font_ / 2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
        }
    }
    // Scroll bar.
    const int total = rows_ * rowHeight_;
    const QRect track(listArea_.right() - bar + 1, listArea_.top(), bar, listArea_.height());
    p.fillRect(track, QColor(224, 226, 232));
    const int thumb =
        std::max(bar, static_cast<int>(static_cast<long long>(track.height()) * track.height() / total));
    const int most = std::max(1, total - listArea_.height());
    const int at = static_cast<int>(static_cast<long long>(track.height() - thumb) * scroll_ / most);
    p.fillRect(QRect(track.left(), track.top() + at, bar, thumb), QColor(130, 136, 150));
    p.restore();
}

void TestDesktop::PaintTimer(QPainter& p) const {
    PaintWindowFrame(p, timer_, Q(u"Class timer"), true);
    const int th = font_ * 2;
    const QRect body = timer_.adjusted(font_ / 2, th + font_ / 4, -font_ / 2, -font_ / 2);
    if (canDrawText_) {
        QFont f;
        f.setPixelSize(std::max(9, body.height() / 3));
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(20, 40, 80));
        p.drawText(QRect(body.left(), body.top(), body.width(), body.height() * 2 / 3), Qt::AlignCenter,
                   QString::asprintf("frame %d", frame_));
    }
    const QRect track(body.left(), body.top() + body.height() * 3 / 4, body.width(),
                      std::max(3, body.height() / 6));
    p.fillRect(track, QColor(220, 224, 230));
    p.fillRect(QRect(track.left(), track.top(), track.width() * (frame_ % 100) / 100, track.height()),
               QColor(40, 170, 90));
}

void TestDesktop::PaintTaskbarTray(QPainter& p) const {
    p.fillRect(tray_, QColor(24, 28, 36));
    if (!canDrawText_)
        return;
    QFont f;
    f.setPixelSize(std::max(8, tray_.height() * 2 / 5));
    p.setFont(f);
    p.setPen(Qt::white);
    const QRect mode(tray_.left(), tray_.top(), tray_.height(), tray_.height());
    p.drawText(mode, Qt::AlignCenter, korean_ ? Q(u"가") : Q(u"A"));
    p.drawText(tray_.adjusted(tray_.height(), 0, -tray_.height() / 4, 0), Qt::AlignVCenter | Qt::AlignRight,
               Q(u"09:41\n2024-03-14"));
}

void TestDesktop::PaintMarks(QPainter& p) const {
    const int r = std::max(6, g_.height / 70);
    for (const MarkAt& m : marks_) {
        const QColor colour = m.kind == Mark::kRightDown ? QColor(30, 90, 255) : QColor(235, 30, 30);
        if (m.kind == Mark::kLeftUp) {
            p.setPen(QPen(QColor(255, 200, 0), 3));
            p.drawLine(m.x - r, m.y, m.x + r, m.y);
            p.drawLine(m.x, m.y - r, m.x, m.y + r);
        } else {
            p.setPen(QPen(colour, std::max(3, r / 3)));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPoint(m.x, m.y), r, r);
        }
    }
}

void TestDesktop::PaintPointer(QPainter& p) const {
    if (!pointerShown_)
        return;
    const double s = std::max(10, g_.height / 45);
    QPainterPath arrow;
    arrow.moveTo(0, 0);
    arrow.lineTo(0, s);
    arrow.lineTo(s * 0.28, s * 0.75);
    arrow.lineTo(s * 0.48, s * 1.0);
    arrow.lineTo(s * 0.6, s * 0.93);
    arrow.lineTo(s * 0.42, s * 0.68);
    arrow.lineTo(s * 0.72, s * 0.68);
    arrow.closeSubpath();
    p.save();
    p.translate(pointerX_, pointerY_);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPath(arrow);
    p.restore();
}

void TestDesktop::Repaint(const QRect& rect) {
    const QRect r = rect & picture_.rect();
    if (r.isEmpty())
        return;
    {
        QPainter p(&picture_);
        p.setClipRect(r);
        p.drawImage(r.topLeft(), background_, r);
        if (notes_.intersects(r))
            PaintNotes(p);
        if (list_.intersects(r))
            PaintList(p);
        if (tray_.intersects(r))
            PaintTaskbarTray(p);
        if (timer_.intersects(r))
            PaintTimer(p);
        p.setRenderHint(QPainter::Antialiasing);
        PaintMarks(p);
        PaintPointer(p);
    }
    for (std::int32_t t : TilesOf(g_, r))
        changed_[static_cast<std::size_t>(t)] = 1;
}

}  // namespace orvane::sim
