#include "qml/shell/port_names.h"

#include <algorithm>

namespace ovrant::qml {

QString displayPort(const QString& name)
{
    return protocol::displayPortName(name);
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
