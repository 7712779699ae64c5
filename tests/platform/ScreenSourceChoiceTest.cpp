// The screen source's pure parts: which backend a session gets, the SelectSources options the portal
// is sent (each with its exact D-Bus type), and the pixel orders turned into BGRA.
#include <gtest/gtest.h>

#include <QMetaType>
#include <cstring>
#include <vector>

#include "platform/PixelConvert.h"
#include "platform/PortalClient.h"
#include "platform/ScreenSource.h"

namespace orvane {
namespace {

TEST(ScreenSourceChoiceTest, SessionTypeTable) {
    struct Case {
        const char* sessionType;
        const char* waylandDisplay;
        const char* override;
        ScreenSourceKind kind;
        const char* reason;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, ScreenSourceKind::kX11, "no Wayland session"},
        {"x11", nullptr, nullptr, ScreenSourceKind::kX11, "no Wayland session"},
        {"wayland", nullptr, nullptr, ScreenSourceKind::kPortal, "XDG_SESSION_TYPE=wayland"},
        {"x11", "wayland-0", nullptr, ScreenSourceKind::kPortal, "WAYLAND_DISPLAY=wayland-0"},
        {"tty", "", nullptr, ScreenSourceKind::kX11, "no Wayland session"},  // empty counts as unset
        {"wayland", "wayland-0", "x11", ScreenSourceKind::kX11, "ORVANE_SCREEN_SOURCE=x11"},
        {"x11", nullptr, "portal", ScreenSourceKind::kPortal, "ORVANE_SCREEN_SOURCE=portal"},
        {nullptr, nullptr, "", ScreenSourceKind::kX11, "no Wayland session"},
        // An unknown override is ignored, and the log says so.
        {"wayland", nullptr, "pipewire", ScreenSourceKind::kPortal,
         "XDG_SESSION_TYPE=wayland (ORVANE_SCREEN_SOURCE=pipewire ignored: x11 or portal)"},
        {nullptr, nullptr, "X11", ScreenSourceKind::kX11,
         "no Wayland session (ORVANE_SCREEN_SOURCE=X11 ignored: x11 or portal)"},
    };
    for (const Case& c : cases) {
        const ScreenSourceChoice choice = ChooseScreenSource(c.sessionType, c.waylandDisplay, c.override);
        EXPECT_EQ(choice.kind, c.kind)
            << (c.sessionType ? c.sessionType : "-") << " " << (c.waylandDisplay ? c.waylandDisplay : "-")
            << " " << (c.override ? c.override : "-");
        EXPECT_EQ(choice.reason, c.reason);
    }
}

// The portal refuses an int32 where it documents a uint32: every number must be a uint32.
TEST(ScreenSourceChoiceTest, SelectSourcesOptionsByVersionAndCursorModes) {
    struct Case {
        unsigned version;
        unsigned cursorModes;
        const char* token;
        bool cursor;   // cursor_mode 2 sent
        bool persist;  // persist_mode 2 sent
        bool restore;  // restore_token sent
    };
    const Case cases[] = {
        {4, 1 | 2 | 4, "", true, true, false},
        {4, 1 | 2 | 4, "tok-1", true, true, true},
        {4, 1 | 4, "tok-1", false, true, true},  // no embedded pointer offered: no cursor_mode
        {5, 2, "tok-1", true, true, true},
        {3, 1 | 2 | 4, "tok-1", true, false, false},  // version 3: no persist_mode, no token
        {3, 0, "", false, false, false},
    };
    const auto isUint = [](const QVariant& v) { return v.metaType() == QMetaType::fromType<uint>(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " cursor modes " << c.cursorModes);
        const QVariantMap options =
            ScreenCastSelectOptions(c.version, c.cursorModes, QString::fromUtf8(c.token));
        ASSERT_TRUE(isUint(options.value("types")));
        EXPECT_EQ(options.value("types").toUInt(), 1u);
        ASSERT_EQ(options.value("multiple").metaType(), QMetaType::fromType<bool>());
        EXPECT_FALSE(options.value("multiple").toBool());
        EXPECT_EQ(options.contains("cursor_mode"), c.cursor);
        if (c.cursor) {
            EXPECT_TRUE(isUint(options.value("cursor_mode")));
            EXPECT_EQ(options.value("cursor_mode").toUInt(), 2u);
        }
        EXPECT_EQ(options.contains("persist_mode"), c.persist);
        if (c.persist) {
            EXPECT_TRUE(isUint(options.value("persist_mode")));
            EXPECT_EQ(options.value("persist_mode").toUInt(), 2u);
        }
        EXPECT_EQ(options.contains("restore_token"), c.restore);
        if (c.restore) {
            EXPECT_EQ(options.value("restore_token").metaType(), QMetaType::fromType<QString>());
            EXPECT_EQ(options.value("restore_token").toString(), QString::fromUtf8(c.token));
        }
        EXPECT_FALSE(options.contains("handle_token"));  // added per request by the client
    }
}

// Two rows of two pixels, source rows padded to 12 bytes: every order comes out as B, G, R, A.
TEST(ScreenSourceChoiceTest, PixelOrdersBecomeBgra) {
    struct Case {
        PixelOrder order;
        std::uint8_t pixel[4];  // red (200, 10, 20) in that order, alpha/x 255
    };
    const Case cases[] = {
        {PixelOrder::kBgrx, {20, 10, 200, 255}},
        {PixelOrder::kBgra, {20, 10, 200, 255}},
        {PixelOrder::kRgbx, {200, 10, 20, 255}},
        {PixelOrder::kRgba, {200, 10, 20, 255}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> src(24, 0xEE);  // padding stays out of the picture
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                std::memcpy(&src[y * 12 + x * 4], c.pixel, 4);
        std::vector<std::uint8_t> dst(16, 0);
        ConvertToBgra(c.order, src.data(), 12, dst.data(), 8, 2, 2);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(dst[i * 4 + 0], 20) << static_cast<int>(c.order);
            EXPECT_EQ(dst[i * 4 + 1], 10);
            EXPECT_EQ(dst[i * 4 + 2], 200);
        }
    }
}

}  // namespace
}  // namespace orvane
