#include "sim/portal/PortalTypes.h"

#include <QDBusMetaType>

namespace orvane::sim::portal {

QDBusArgument& operator<<(QDBusArgument& arg, const IntPair& value) {
    arg.beginStructure();
    arg << value.first << value.second;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, IntPair& value) {
    arg.beginStructure();
    arg >> value.first >> value.second;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const PortalStream& value) {
    arg.beginStructure();
    arg << value.node << value.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, PortalStream& value) {
    arg.beginStructure();
    arg >> value.node >> value.properties;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const RestoreData& value) {
    arg.beginStructure();
    arg << value.vendor << value.version << value.data;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, RestoreData& value) {
    arg.beginStructure();
    arg >> value.vendor >> value.version >> value.data;
    arg.endStructure();
    return arg;
}

void RegisterPortalTypes() {
    static const bool once = [] {
        qDBusRegisterMetaType<IntPair>();
        qDBusRegisterMetaType<PortalStream>();
        qDBusRegisterMetaType<PortalStreams>();
        qDBusRegisterMetaType<RestoreData>();
        return true;
    }();
    (void)once;
}

}  // namespace orvane::sim::portal
