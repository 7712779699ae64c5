#include "platform/RegistryStore.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "util/DebugLog.h"
#include "util/Files.h"
#include "util/LocalTime.h"

namespace orvane {
namespace {

QString Q(const std::u16string& s) {
    return QString::fromStdU16String(s);
}

bool Sync(QSettings& settings) {
    settings.sync();
    // A format error is the read's verdict on the old file (KeepUnparsableFile copied it); only an
    // access error means the write failed.
    return settings.status() != QSettings::AccessError;
}

void EnsureFolder(const std::string& file) {
    QDir().mkpath(QFileInfo(QString::fromStdString(file)).absolutePath());
}

// The INI reader would block on a FIFO and swallow a device whole: only a missing file or a regular
// one of sane size is handed to it. Anything else reads as empty and is never written.
bool Usable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    if (S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) <= kMaxSettingsFileBytes)
        return true;
    DebugLog("registry: %s is not a settings file; left alone", path.c_str());
    return false;
}

// The INI writer rewrites the whole file from what it could parse: lines and bytes it could not
// read would be lost. Before the first write to such a file, the old one is copied beside it as
// "<name>_<YYYYMMDD><NN>.conf" (the first free NN of 01..99).
void KeepUnparsableFile(QSettings& settings, const std::string& path) {
    (void)settings.childGroups();  // reads the file
    if (settings.status() != QSettings::FormatError)
        return;
    std::string bytes;
    if (ReadRegularFile(path, kMaxSettingsFileBytes, bytes) != FileRead::kOk)
        return;
    const std::string stem =
        path.size() > 5 && path.ends_with(".conf") ? path.substr(0, path.size() - 5) : path;
    const std::string date = DateStamp(LocalTimeNow());
    for (int nn = 1; nn <= 99; ++nn) {
        char number[8];
        std::snprintf(number, sizeof number, "%02d", nn);
        const QString candidate = QString::fromStdString(stem + "_" + date + number + ".conf");
        if (QFileInfo::exists(candidate))
            continue;
        QFile copy(candidate);
        if (copy.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
            copy.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
                static_cast<qint64>(bytes.size())) {
            DebugLog("registry: %s holds lines it cannot parse; kept as %s", path.c_str(),
                     candidate.toStdString().c_str());
            return;
        }
        return;
    }
}

// Registry key paths become one INI group: lower-cased (registry names ignore case) and percent-
// encoded so that "\\" and "/" never nest groups.
QString KeyGroup(const std::u16string& keyPath) {
    QString path = Q(keyPath);
    while (path.endsWith(u'\\'))
        path.chop(1);
    return QString::fromLatin1(QUrl::toPercentEncoding(path.toLower()));
}

QString ValueKey(const std::u16string& name) {
    return QString::fromLatin1(QUrl::toPercentEncoding(Q(name)));
}

}  // namespace

std::string RegistryRootFolderOfHome(const std::string& home) {
    return home + "/.config/TavelonLogin";
}

std::string RegistryRootFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && *xdg == '/')
        return std::string(xdg) + "/TavelonLogin";
    const char* home = std::getenv("HOME");
    return RegistryRootFolderOfHome(home != nullptr ? home : "");
}

RegistryStore::RegistryStore(std::string programName, std::string rootFolder)
    : path_(std::move(rootFolder) + "/" + programName + ".conf") {}

std::u16string RegistryStore::ReadString(const std::u16string& section, const std::u16string& entry,
                                         const std::u16string& fallback) const {
    if (!Usable(path_))
        return fallback;
    QSettings settings(QString::fromStdString(path_), QSettings::IniFormat);
    const QVariant value = settings.value(Q(section) + u'/' + Q(entry));
    return value.isValid() ? value.toString().toStdU16String() : fallback;
}

bool RegistryStore::WriteString(const std::u16string& section, const std::u16string& entry,
                                const std::u16string& value) {
    EnsureFolder(path_);
    if (!Usable(path_))
        return false;
    QSettings settings(QString::fromStdString(path_), QSettings::IniFormat);
    KeepUnparsableFile(settings, path_);
    settings.setValue(Q(section) + u'/' + Q(entry), Q(value));
    return Sync(settings);
}

int RegistryStore::ReadInt(const std::u16string& section, const std::u16string& entry, int fallback) const {
    if (!Usable(path_))
        return fallback;
    QSettings settings(QString::fromStdString(path_), QSettings::IniFormat);
    bool ok = false;
    const int value = settings.value(Q(section) + u'/' + Q(entry)).toInt(&ok);
    return ok ? value : fallback;
}

bool RegistryStore::WriteInt(const std::u16string& section, const std::u16string& entry, int value) {
    EnsureFolder(path_);
    if (!Usable(path_))
        return false;
    QSettings settings(QString::fromStdString(path_), QSettings::IniFormat);
    KeepUnparsableFile(settings, path_);
    settings.setValue(Q(section) + u'/' + Q(entry), value);
    return Sync(settings);
}

RegistryKeyStore::RegistryKeyStore(std::string rootFolder)
    : path_(std::move(rootFolder) + "/registry.conf") {}

bool RegistryKeyStore::KeyExists(const std::u16string& keyPath) const {
    if (!Usable(path_))
        return false;
    QSettings settings(QString::fromStdString(path_), QSettings::IniFormat);
    return settings.childGroups().contains(KeyGroup(keyPath));
}

bool RegistryKeyStore::CreateKey(const std::u16string& keyPath) {
    if (KeyExists(keyPath))
        return true;
    EnsureFolder(path_);
    if (!Usable(path_))
        return false;
    QSettings settings(QString::fromStdString(path_), QSettings::IniFormat);
    // An INI group exists only with a value in it; a marker keeps the empty key.
    settings.setValue(KeyGroup(keyPath) + QStringLiteral("/.key"), true);
    return Sync(settings);
}

bool RegistryKeyStore::ReadString(const std::u16string& keyPath, const std::u16string& name,
                                  std::u16string& value) const {
    if (!Usable(path_))
        return false;
    QSettings settings(QString::fromStdString(path_), QSettings::IniFormat);
    const QVariant v = settings.value(KeyGroup(keyPath) + u'/' + ValueKey(name));
    if (!v.isValid())
        return false;
    value = v.toString().toStdU16String();
    return true;
}

bool RegistryKeyStore::WriteString(const std::u16string& keyPath, const std::u16string& name,
                                   const std::u16string& value) {
    EnsureFolder(path_);
    if (!Usable(path_))
        return false;
    QSettings settings(QString::fromStdString(path_), QSettings::IniFormat);
    settings.setValue(KeyGroup(keyPath) + u'/' + ValueKey(name), Q(value));
    return Sync(settings);
}

}  // namespace orvane
