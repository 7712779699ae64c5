#include "shell/Startup.h"

#include <QGuiApplication>
#include <QScreen>

#include "mainwnd/Geometry.h"
#include "security/CryptSettings.h"
#include "settings/IniFile.h"
#include "settings/ProductProfile.h"
#include "settings/Registry.h"
#include "uikit/Scale.h"
#include "util/Files.h"
#include "util/Text.h"

namespace orvane {

void PrepareSettings(const FileLocations& locations) {
    const std::string& folder = locations.programFolder;
    SetCompatLayerFlag(Utf8StringToWide(folder + "/TavelonOrvane"), u"HIGHDPIAWARE");
    const ProductProfile product = LoadProductProfile(folder);
    SetPacketPassword(product.packetPassword);
    SetAesKeyText(product.aesKey);
    const std::string& settings = locations.settingsFolder;
    if (settings != folder) {
        MakeDirectories(settings);
        ConfigIni().SetDefaultsPath(folder + "/config.ini");
        SettingIni().SetDefaultsPath(folder + "/setting.ini");
    }
    ConfigIni().Open("config.ini", settings);
    StoredAddress stored;
    LoadStoredAddress(stored, settings);

    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
    const std::u16string configured = ConfigIni().GetString(u"default", u"scalefactor", u"");
    ConfigIni().GetString(u"default", u"frconnect", u"0");
    g_scaleFactor = ConfiguredScaleFactor(ScaleForScreen(area.width(), area.height()), configured);
}

}  // namespace orvane
