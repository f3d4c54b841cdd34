#pragma once

#include "protocol/serial_port_catalog.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace ovrant::qml {

// A port's name as the interface holds, shows and stores it: without the
// device prefix ("\\.\" or "/dev/").
QString displayPort(const QString& name);

// A stored port name as this machine reads it: in display form, and empty
// for the Windows names a fresh store of the other platform held
// ("COM1", "COM2", "COM3"), which no port here has.
QString portOnThisMachine(const QString& stored);

// The given ports in display form, exact duplicates dropped (the first kept),
// sorted by the name without its trailing digits, then by the trailing number.
// The key order is a strict weak order for any mix of names.
QStringList sortedPortNames(const QList<protocol::SerialPortInfo>& catalogue);

// The machine's ports (SerialPortCatalog::available()) in that form. Safe to
// call from any thread.
QStringList sortedPortNames();

} // namespace ovrant::qml
