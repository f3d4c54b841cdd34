#pragma once

#include <QList>
#include <QString>

#include <memory>

namespace ovrant::protocol {

// One serial port as the port list shows it.
struct SerialPortInfo {
    QString name;
    QString description;
    QString manufacturer;
    QString serialNumber;
};

// A port as the device manager (udev) describes it, before the catalogue's
// exclusions are applied.
struct PortDevice {
    QString kernelName;   // "ttyUSB0", "rfcomm0"
    QString friendlyName; // "FT232R USB UART (ttyUSB0)"
    QString deviceClass;  // "Ports", "Bluetooth", or the vendor's own class
    bool inError = false; // the device has no working driver
};

// The device-manager side of the catalogue, replaceable in tests.
class PortDeviceSource {
public:
    virtual ~PortDeviceSource() = default;
    // False when the device manager cannot be asked at all; the catalogue then
    // lists the serial-port enumeration alone.
    virtual bool listDevices(QList<PortDevice>* devices) = 0;
};

// The device manager's list of ports: the tty devices udev knows that stand
// for real hardware, plus the Bluetooth serial ports.
std::unique_ptr<PortDeviceSource> udevPortDeviceSource();

// Which serial ports the workstation has, each with a friendly description.
class SerialPortCatalog {
public:
    SerialPortCatalog() = delete;

    static QList<SerialPortInfo> available();
    static QList<SerialPortInfo> available(PortDeviceSource& devices,
                                           const QList<SerialPortInfo>& enumeration);

    // Joins the device list and the enumeration, sorts by port number and
    // drops adjacent duplicates. With devicesAvailable false the enumeration is
    // returned unchanged.
    static QList<SerialPortInfo> merge(bool devicesAvailable, const QList<PortDevice>& devices,
                                       const QList<SerialPortInfo>& enumeration);

    // Strict weak order by the name without its trailing digits, then by the
    // trailing number ("ttyS2" before "ttyS10", "COM2" before "COM10").
    static bool portNameLess(const QString& a, const QString& b);
};

// The short name a user sees for a port's system location: the device prefix
// ("\\.\" or "/dev/") removed.
QString displayPortName(const QString& systemLocation);

} // namespace ovrant::protocol
