// The updater's window without a service: its look per language, the log order, the layout at
// scale 1.4, and the ways it must not close.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QTest>

#include "uikit/ImageButton.h"
#include "uikit/Scale.h"
#include "updater/UpdaterDlg.h"
#include "updater/UpdaterMessages.h"

namespace orvane::updater {
namespace {

UpdateSession::Settings Offline(std::u16string language) {
    UpdateSession::Settings s;
    s.dir = "/nonexistent-program-folder";
    s.language = std::move(language);
    s.host = u"127.0.0.1:1";
    return s;
}

// Nothing is started: the first check is far away.
constexpr UpdaterTiming kIdle{std::chrono::minutes(10), std::chrono::minutes(10), std::chrono::minutes(10)};

TEST(UpdaterWindow, LanguagePicksTextsButtonsAndFonts) {
    struct Case {
        std::u16string language;
        int button;
        const char* firstLine;
        int titlePixels;
    } cases[] = {
        {u"Kor", 130, "업데이터 종류를 확인중입니다.", 13},
        {u"Eng", 430, "Checking the updater type.", 14},
        {u"Japan", 130, "업데이터 종류를 확인중입니다.", 13},  // Korean texts, English files filtered
    };
    for (const Case& c : cases) {
        UpdaterDlg dlg(Offline(c.language), false, kIdle);
        dlg.Start();
        EXPECT_EQ(dlg.runNowButton()->CurrentBitmapId(), c.button);
        ASSERT_EQ(dlg.logList()->count(), 1);
        EXPECT_TRUE(dlg.logList()->item(0)->text().endsWith(QString::fromUtf8(c.firstLine)));
        EXPECT_TRUE(dlg.logList()->item(0)->text().startsWith(u'['));
        EXPECT_EQ(dlg.findChild<QLabel*>()->font().pixelSize(), Scaled(c.titlePixels));
        EXPECT_EQ(dlg.logList()->font().pixelSize(), Scaled(c.titlePixels - 1));
        EXPECT_EQ(dlg.logList()->font().family() == QStringLiteral("Arial"), c.language == u"Eng");
    }
}

TEST(UpdaterWindow, NewestLineOnTop) {
    UpdaterDlg dlg(Offline(u"Kor"), false, kIdle);
    dlg.Start();
    dlg.AddLog(kLogInfo, FormatMessage(UpdaterText(kMsgDownloadStart), u"a_new"));
    dlg.AddLog(kLogError, FormatMessage(UpdaterText(kMsgDownloadFail), u"a_new"));
    ASSERT_EQ(dlg.logList()->count(), 3);
    EXPECT_TRUE(dlg.logList()->item(0)->text().endsWith(QStringLiteral("다운로드 실패 : a_new")));
    EXPECT_TRUE(dlg.logList()->item(1)->text().endsWith(QStringLiteral("다운로드 시작 : a_new")));
}

TEST(UpdaterWindow, LayoutScales) {
    const double saved = g_scaleFactor;
    UpdaterDlg dlg(Offline(u"Kor"), false, kIdle);
    dlg.Start();
    g_scaleFactor = 1.4;
    dlg.Relayout();
    EXPECT_EQ(dlg.size(), QSize(789, 495));  // floor(564 * 1.4), floor(354 * 1.4)
    EXPECT_EQ(dlg.logList()->geometry(), QRect(25, 79, 743, 331));
    EXPECT_EQ(dlg.runNowButton()->geometry(), QRect(621, 435, 155, 47));
    g_scaleFactor = saved;
}

TEST(UpdaterWindow, EscapeAndCloseDoNotEndIt) {
    UpdaterDlg dlg(Offline(u"Kor"), false, kIdle);
    dlg.Start();
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QCloseEvent close;
    QApplication::sendEvent(&dlg, &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.finished());
}

}  // namespace
}  // namespace orvane::updater
