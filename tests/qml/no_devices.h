#pragma once

// A machine without serial ports, card readers, printers or adapter, for the
// controllers that take the settings object.
#include "qml/shell/device_sources.h"

namespace ovrant::test {

inline qml::DeviceSources noDevices()
{
    qml::DeviceSources s;
    s.ports = [] { return QList<protocol::SerialPortInfo>(); };
    s.readers = [] { return QStringList(); };
    s.printers = [] { return QStringList(); };
    s.probePelrin = [](const QString&) { return false; };
    return s;
}

} // namespace ovrant::test
