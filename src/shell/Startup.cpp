#include "shell/Startup.h"

#include <QGuiApplication>
#include <QScreen>

#include "mainwnd/Geometry.h"
#include "security/CryptSettings.h"
#include "settings/IniFile.h"
#include "settings/ProductProfile.h"
#include "settings/Registry.h"
#include "uikit/Scale.h"
#include "util/Text.h"

namespace orvane {

void PrepareSettings(const std::string& folder) {
    SetCompatLayerFlag(Utf8StringToWide(folder + "/TavelonOrvane"), u"HIGHDPIAWARE");
    const ProductProfile product = LoadProductProfile(folder);
    SetPacketPassword(product.packetPassword);
    SetAesKeyText(product.aesKey);
    ConfigIni().Open("config.ini", folder);
    StoredAddress stored;
    LoadStoredAddress(stored, folder);

    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
    const std::u16string configured = ConfigIni().GetString(u"default", u"scalefactor", u"");
    ConfigIni().GetString(u"default", u"frconnect", u"0");
    g_scaleFactor = ConfiguredScaleFactor(ScaleForScreen(area.width(), area.height()), configured);
}

}  // namespace orvane
