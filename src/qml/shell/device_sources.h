#pragma once

#include "protocol/serial_port_catalog.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace ovrant::qml {

// What the settings controller asks of the machine, replaceable in tests.
struct DeviceSources {
    // The serial ports in the catalogue's order, names not yet in display form.
    std::function<QList<protocol::SerialPortInfo>()> ports;
    // The PC/SC reader names; empty when there is no service or no reader.
    std::function<QStringList()> readers;
    // The system's printer names in the system's order.
    std::function<QStringList()> printers;
    // Opens the Pelrin adapter client on one port (catalogue name) at 10400
    // bit/s and runs its identification probe with a 50 ms answer time-out.
    std::function<bool(const QString& portName)> probePelrin;
    // Hands a file or a folder to the desktop's default handler; false when
    // the desktop refuses.
    std::function<bool(const QUrl& url)> openUrl;

    // The catalogue, pcsc-lite, QPrinterInfo, PelrinClient and QDesktopServices.
    static DeviceSources system();
};

// The device lists the interface offers.
struct DeviceLists {
    QStringList ports;    // display form, sorted, duplicates dropped
    QStringList readers;  // the reader names, or kNoReader alone
    QStringList printers; // documents::printerChoices()
};

// The text the reader list shows when no reader is found.
inline const QString kNoReader = QStringLiteral("Не обнаружен");

// The lists from the sources; a source that is not set gives an empty list.
// Safe on any thread when the sources are.
DeviceLists deviceLists(const DeviceSources& sources);

} // namespace ovrant::qml
