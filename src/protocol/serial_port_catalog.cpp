/*
 * Builds the list of serial ports offered to the user from two sources: the tty devices known to
 * udev and Qt's own enumeration. The device source describes each port and marks those without a
 * driver; merge filters these entries, adds enumerated ports whose names are not yet listed, then
 * sorts and removes repeats. If the device source fails, the enumeration is used alone. Nothing is
 * cached, so each call to available() looks at the system afresh.
 */
#include "protocol/serial_port_catalog.h"

#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>
#include <libudev.h>

namespace ovrant::protocol {
namespace {

QString udevProperty(udev_device* device, const char* key)
{
    // The returned text belongs to the device, so it is copied into a QString before the device
    // can be released. A missing property gives an empty string, which the caller uses to try the
    // next source of a name.
    const char* value = udev_device_get_property_value(device, key);
    return value ? QString::fromUtf8(value) : QString();
}

// A port whose device and the device above it both lack a bound driver does
// not work (the Windows device manager reports it in error).
bool hasDriver(udev_device* device)
{
    if (udev_device_get_driver(device))
        return true;
    // The parent is borrowed from its child and must not be released here; it goes when the child
    // does.
    udev_device* above = udev_device_get_parent(device);
    return above && udev_device_get_driver(above);
}

// The tty devices that stand for real hardware (they have a parent device),
// plus the Bluetooth serial ports, which udev keeps among the virtual ttys.
class UdevPortDeviceSource final : public PortDeviceSource {
public:
    // Returns false when udev cannot be used or the scan fails, which tells merge to ignore the
    // list. A successful scan that finds no ports returns true with nothing appended.
    bool listDevices(QList<PortDevice>* devices) override
    {
        udev* context = udev_new();
        if (!context)
            return false;
        udev_enumerate* enumerate = udev_enumerate_new(context);
        if (!enumerate) {
            udev_unref(context);
            return false;
        }
        udev_enumerate_add_match_subsystem(enumerate, "tty");
        const bool scanned = udev_enumerate_scan_devices(enumerate) >= 0;
        udev_list_entry* entry = scanned ? udev_enumerate_get_list_entry(enumerate) : nullptr;
        // The entries belong to the enumeration object, so it is released only after the loop.
        for (; entry; entry = udev_list_entry_get_next(entry)) {
            udev_device* device =
                udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
            // A device may vanish between the scan and this call, for example when an adapter is
            // unplugged; it is skipped and the rest are still listed.
            if (!device)
                continue;
            const QString kernelName = QString::fromUtf8(udev_device_get_sysname(device));
            udev_device* parent = udev_device_get_parent(device);
            const bool bluetooth = kernelName.startsWith(QLatin1String("rfcomm"));
            // The 8250 driver keeps a device for every UART slot it reserves;
            // a slot without a chip reports the UART type 0 (unknown) and is
            // no port (Qt's enumeration leaves it out too).
            const char* uartType = udev_device_get_sysattr_value(device, "type");
            // A port without this attribute gives null and is kept. libudev strips the trailing
            // newline, so the exact comparison with "0" works.
            const bool emptyUartSlot = uartType && qstrcmp(uartType, "0") == 0;
            if ((parent || bluetooth) && !emptyUartSlot) {
                // The name comes from the hardware database if it has one, then from the device's
                // own model with underscores turned into spaces, and last from a fixed text.
                QString model = udevProperty(device, "ID_MODEL_FROM_DATABASE");
                if (model.isEmpty())
                    model = udevProperty(device, "ID_MODEL")
                                .replace(QLatin1Char('_'), QLatin1Char(' '));
                if (model.isEmpty())
                    model = bluetooth ? QStringLiteral("Bluetooth serial port")
                                      : QStringLiteral("Serial port");
                PortDevice port;
                port.kernelName = kernelName;
                // merge reads the port name back out of the brackets, so this form must stay in
                // step with its pattern: a model "USB Serial" on ttyUSB0 gives "USB Serial
                // (ttyUSB0)".
                port.friendlyName = model + QStringLiteral(" (") + kernelName + QLatin1Char(')');
                const QString vendor = udevProperty(device, "ID_VENDOR_FROM_DATABASE");
                port.deviceClass =
                    bluetooth ? QStringLiteral("Bluetooth")
                              : (vendor.contains(QLatin1String("Korvex"), Qt::CaseInsensitive)
                                     ? QStringLiteral("Korvex")
                                     : QStringLiteral("Ports"));
                // The driver is looked for on the tty's parent and on the device above that. A
                // Bluetooth port without a parent is not marked as in error. This must run before
                // the device is released, since the parent goes with it.
                port.inError = parent && !hasDriver(parent);
                devices->append(port);
            }
            udev_device_unref(device);
        }
        udev_enumerate_unref(enumerate);
        udev_unref(context);
        return scanned;
    }
};

QList<SerialPortInfo> qtEnumeration()
{
    QList<SerialPortInfo> ports;
    const QList<QSerialPortInfo> available = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : available)
        ports.append(
            {info.systemLocation(), info.description(), info.manufacturer(), info.serialNumber()});
    return ports;
}

// Splits "ttyUSB12" into ("ttyUSB", 12); a name without trailing digits has
// number -1 so that it sorts before every numbered name of the same stem.
std::pair<QString, qint64> splitPortName(const QString& name)
{
    qsizetype digits = name.size();
    while (digits > 0 && name.at(digits - 1).isDigit())
        --digits;
    const QString stem = name.left(digits);
    if (digits == name.size())
        return {stem, -1};
    bool ok = false;
    // Eighteen digits always fit in a qint64, so the conversion cannot overflow; longer numbers
    // are compared by their first eighteen digits.
    const qint64 number = name.mid(digits).left(18).toLongLong(&ok);
    return {stem, ok ? number : -1};
}

} // namespace

// Numbers are compared as numbers, so ttyUSB2 comes before ttyUSB10, which plain text order would
// reverse. Names that differ only in case count as equal, and neither is less than the other.
bool SerialPortCatalog::portNameLess(const QString& a, const QString& b)
{
    const auto [stemA, numberA] = splitPortName(a);
    const auto [stemB, numberB] = splitPortName(b);
    const int byStem = QString::compare(stemA, stemB, Qt::CaseInsensitive);
    if (byStem != 0)
        return byStem < 0;
    return numberA < numberB;
}

QList<SerialPortInfo> SerialPortCatalog::merge(bool devicesAvailable,
                                               const QList<PortDevice>& devices,
                                               const QList<SerialPortInfo>& enumeration)
{
    // The enumeration is returned untouched here, neither sorted nor cleared of repeats.
    if (!devicesAvailable)
        return enumeration;

    // Compiled once and reused. The group captures the name without its brackets, and the name
    // must end in digits, so "(ttyS0)" matches and "(console)" does not.
    static const QRegularExpression portInName(
        QStringLiteral("\\(((?:COM|tty|rfcomm)[A-Za-z]*\\d+)\\)"),
        QRegularExpression::CaseInsensitiveOption);
    QList<SerialPortInfo> result;
    for (const PortDevice& device : devices) {
        // Class and friendly name are both tested, because a source may give the kind of device in
        // only one of them.
        const bool bluetooth =
            device.deviceClass.compare(QLatin1String("Bluetooth"), Qt::CaseInsensitive) == 0 ||
            device.friendlyName.contains(QLatin1String("Bluetooth"), Qt::CaseInsensitive);
        const bool korvex =
            device.deviceClass.compare(QLatin1String("Korvex"), Qt::CaseInsensitive) == 0 ||
            device.friendlyName.contains(QLatin1String("Korvex"), Qt::CaseInsensitive);
        const QRegularExpressionMatch match = portInName.match(device.friendlyName);
        if (device.inError || bluetooth || korvex || !match.hasMatch())
            continue;
        // The fields follow the order used in qtEnumeration: the friendly name stands where the
        // description goes and the class where the manufacturer goes. The device source has no
        // serial number to give.
        result.append({match.captured(1), device.friendlyName, device.deviceClass, QString()});
    }
    for (const SerialPortInfo& port : enumeration) {
        // The search covers ports added earlier in this same loop, so a name repeated within the
        // enumeration is also added once.
        const bool known =
            std::any_of(result.cbegin(), result.cend(), [&](const SerialPortInfo& p) {
                return p.name.compare(port.name, Qt::CaseInsensitive) == 0;
            });
        if (!known)
            result.append(port);
    }
    // A stable sort keeps equal names in the order they were found, so the first device listed
    // under a name is the one that stays below.
    std::stable_sort(result.begin(), result.end(),
                     [](const SerialPortInfo& a, const SerialPortInfo& b) {
                         return portNameLess(a.name, b.name);
                     });
    QList<SerialPortInfo> unique;
    for (const SerialPortInfo& port : result) {
        // Looking only at the last kept entry relies on the sort above, which brings names that
        // differ only in case together.
        if (!unique.isEmpty() && unique.last().name.compare(port.name, Qt::CaseInsensitive) == 0)
            continue;
        unique.append(port);
    }
    return unique;
}

QList<SerialPortInfo> SerialPortCatalog::available(PortDeviceSource& devices,
                                                   const QList<SerialPortInfo>& enumeration)
{
    // The list starts empty, and merge does not look at it when the source reports failure.
    QList<PortDevice> list;
    const bool availableDevices = devices.listDevices(&list);
    return merge(availableDevices, list, enumeration);
}

// The caller owns the returned source; its class stays private to this code and is reached through
// the interface.
std::unique_ptr<PortDeviceSource> udevPortDeviceSource()
{
    return std::make_unique<UdevPortDeviceSource>();
}

QList<SerialPortInfo> SerialPortCatalog::available()
{
    UdevPortDeviceSource devices;
    return available(devices, qtEnumeration());
}

QString displayPortName(const QString& systemLocation)
{
    // The Windows device prefix is four characters long once the escapes are resolved, so
    // \\.\COM10 becomes COM10.
    if (systemLocation.startsWith(QLatin1String("\\\\.\\"), Qt::CaseInsensitive))
        return systemLocation.mid(4);
    // Only the leading directory is cut: /dev/ttyUSB0 becomes ttyUSB0, while a deeper path keeps
    // its remaining folders. A name with neither prefix is returned as it is.
    if (systemLocation.startsWith(QLatin1String("/dev/")))
        return systemLocation.mid(5);
    return systemLocation;
}

} // namespace ovrant::protocol
