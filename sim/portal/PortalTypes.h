// D-Bus structures of the ScreenCast portal that QtDBus has no built-in type for, shared by the
// simulated backend and the tests that talk to the portal: the stream list a(ua{sv}), the size and
// position pairs (ii) and the backend's restore data (suv). Call RegisterPortalTypes() once before
// sending or reading them.
#pragma once

#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace orvane::sim::portal {

struct IntPair {  // (ii): a size or a position
    int first = 0;
    int second = 0;
};

struct PortalStream {  // (ua{sv}): PipeWire node id and its properties
    uint node = 0;
    QVariantMap properties;
};
using PortalStreams = QList<PortalStream>;

struct RestoreData {  // (suv): vendor, version of the private data, the data
    QString vendor;
    uint version = 0;
    QDBusVariant data;
};

QDBusArgument& operator<<(QDBusArgument& arg, const IntPair& value);
const QDBusArgument& operator>>(const QDBusArgument& arg, IntPair& value);
QDBusArgument& operator<<(QDBusArgument& arg, const PortalStream& value);
const QDBusArgument& operator>>(const QDBusArgument& arg, PortalStream& value);
QDBusArgument& operator<<(QDBusArgument& arg, const RestoreData& value);
const QDBusArgument& operator>>(const QDBusArgument& arg, RestoreData& value);

void RegisterPortalTypes();

// A value read from a message: a QDBusArgument of a structure is turned into `T`; false when the
// value has another D-Bus signature.
template <typename T>
bool ReadStructure(const QVariant& value, const char* signature, T& out) {
    if (!value.canConvert<QDBusArgument>())
        return false;
    const QDBusArgument arg = value.value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String(signature))
        return false;
    arg >> out;
    return true;
}

}  // namespace orvane::sim::portal

Q_DECLARE_METATYPE(orvane::sim::portal::IntPair)
Q_DECLARE_METATYPE(orvane::sim::portal::PortalStream)
Q_DECLARE_METATYPE(orvane::sim::portal::RestoreData)
