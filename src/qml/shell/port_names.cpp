#include "qml/shell/port_names.h"

#include <algorithm>

namespace ovrant::qml {

QString displayPort(const QString& name)
{
    return protocol::displayPortName(name);
}

QString portOnThisMachine(const QString& stored)
{
    const QString name = displayPort(stored).trimmed();
#ifndef Q_OS_WIN
    for (const char* windowsDefault : {"COM1", "COM2", "COM3"}) {
        if (name.compare(QLatin1String(windowsDefault), Qt::CaseInsensitive) == 0)
            return QString();
    }
#endif
    return name;
}

QStringList sortedPortNames(const QList<protocol::SerialPortInfo>& catalogue)
{
    QStringList names;
    for (const protocol::SerialPortInfo& port : catalogue) {
        const QString name = displayPort(port.name);
        if (!names.contains(name))
            names.append(name);
    }
    // The catalogue's key order; a comparison that reads the text after the
    // first three characters as a number would not be a strict weak order for
    // lists that mix numbered and unnumbered tails.
    std::stable_sort(names.begin(), names.end(), protocol::SerialPortCatalog::portNameLess);
    return names;
}

QStringList sortedPortNames()
{
    return sortedPortNames(protocol::SerialPortCatalog::available());
}

} // namespace ovrant::qml
