/*
 * Checks how the list of serial ports shown to the user is built from two sources: a device list,
 * whose port names are taken from the brackets in the friendly name, and a plain enumeration.
 * merge() filters the device list, joins both, sorts by stem and number and drops equal
 * neighbours. available() first asks a PortDeviceSource and falls back to the enumeration as it
 * stands when that source reports failure. Fixed data stands in for the system, except in the last
 * test, which reads the machine's real ports.
 */
#include "protocol/serial_port_catalog.h"
#include "test_main.h"

using namespace ovrant::protocol;

namespace {

// Reduces ports to their names in list order, so that one comparison covers content, order and
// duplicates together.
QStringList names(const QList<SerialPortInfo>& ports)
{
    QStringList result;
    for (const SerialPortInfo& port : ports)
        result << port.name;
    return result;
}

// A device source with a canned list and a canned verdict on whether the list could be obtained.
class FixedDevices final : public PortDeviceSource {
public:
    FixedDevices(bool available, QList<PortDevice> devices)
        : m_available(available), m_devices(std::move(devices))
    {
    }
    bool listDevices(QList<PortDevice>* devices) override
    {
        *devices = m_devices;
        // The list is filled even when the verdict is false, which lets a test show that devices
        // from a failed query are ignored.
        return m_available;
    }

private:
    bool m_available;
    QList<PortDevice> m_devices;
};

} // namespace

class TestSerialPortCatalog : public QObject {
    Q_OBJECT

private slots:
    void sortsByStemThenNumber_data()
    {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("sorted");
        // Plain text order would put COM10 before COM2; the number has to be compared as a number.
        QTest::newRow("COM numbers")
            << QStringList{"COM10", "COM2", "COM1"} << QStringList{"COM1", "COM2", "COM10"};
        QTest::newRow("ttyS numbers")
            << QStringList{"ttyS10", "ttyS2"} << QStringList{"ttyS2", "ttyS10"};
        // Stems are compared first, so ttyS3 stands between ttyACM0 and the ttyUSB ports whatever
        // its number.
        QTest::newRow("mixed stems") << QStringList{"ttyUSB1", "ttyACM0", "ttyUSB0", "ttyS3"}
                                     << QStringList{"ttyACM0", "ttyS3", "ttyUSB0", "ttyUSB1"};
        QTest::newRow("no number first")
            << QStringList{"ttyS1", "ttyS"} << QStringList{"ttyS", "ttyS1"};
    }

    void sortsByStemThenNumber()
    {
        QFETCH(QStringList, input);
        QFETCH(QStringList, sorted);
        QList<SerialPortInfo> enumeration;
        // Only the name is given; the other three fields play no part in the order.
        for (const QString& name : input)
            enumeration.append({name, {}, {}, {}});
        QCOMPARE(names(SerialPortCatalog::merge(true, {}, enumeration)), sorted);
    }

    void strictWeakOrder()
    {
        // A name must not come before itself, and of two different names only one may come first.
        // Sorting with a comparison that breaks this has undefined behaviour.
        QVERIFY(!SerialPortCatalog::portNameLess("ttyS2", "ttyS2"));
        QVERIFY(SerialPortCatalog::portNameLess("COM2", "COM10"));
        QVERIFY(!SerialPortCatalog::portNameLess("COM10", "COM2"));
    }

    void deviceListRules_data()
    {
        QTest::addColumn<QString>("friendlyName");
        QTest::addColumn<QString>("deviceClass");
        QTest::addColumn<bool>("inError");
        // Empty means the device must not be listed at all.
        QTest::addColumn<QString>("listedAs");
        QTest::newRow("plain port") << "USB Serial Port (COM7)"
                                    << "Ports" << false << "COM7";
        QTest::newRow("linux port") << "FT232R USB UART (ttyUSB0)"
                                    << "Ports" << false << "ttyUSB0";
        // The match ignores case, but the name is passed on as written.
        QTest::newRow("lower case") << "Port (com4)"
                                    << "Ports" << false << "com4";
        QTest::newRow("in error") << "USB Serial Port (COM7)"
                                  << "Ports" << true << "";
        QTest::newRow("bluetooth class") << "Link (COM3)"
                                         << "Bluetooth" << false << "";
        // The class is an ordinary "Ports" here, so the friendly name alone, in any case, is what
        // excludes the device.
        QTest::newRow("bluetooth in name") << "Standard BLUETOOTH link (COM3)"
                                           << "Ports" << false << "";
        QTest::newRow("korvex") << "Adapter (COM5)"
                                << "Korvex" << false << "";
        // A port name outside brackets does not count.
        QTest::newRow("no port in name") << "Modem COM5"
                                         << "Ports" << false << "";
    }

    void deviceListRules()
    {
        QFETCH(QString, friendlyName);
        QFETCH(QString, deviceClass);
        QFETCH(bool, inError);
        QFETCH(QString, listedAs);
        // The first field is "x", which never shows up in the result: the listed name must come
        // out of the friendly name.
        const QList<SerialPortInfo> ports =
            SerialPortCatalog::merge(true, {{"x", friendlyName, deviceClass, inError}}, {});
        if (listedAs.isEmpty()) {
            QVERIFY(ports.isEmpty());
        } else {
            QCOMPARE(ports.size(), 1);
            QCOMPARE(ports.first().name, listedAs);
            QCOMPARE(ports.first().description, friendlyName);
            QCOMPARE(ports.first().manufacturer, deviceClass);
            // The device list has no serial number to offer; that field is filled for entries from
            // the enumeration.
            QVERIFY(ports.first().serialNumber.isEmpty());
        }
    }

    void enumerationAloneWhenDevicesUnavailable()
    {
        // Out of order and with a duplicate, to show that the fallback neither sorts nor removes
        // anything.
        const QList<SerialPortInfo> enumeration = {{"/dev/ttyUSB1", "b", "m", "s1"},
                                                   {"/dev/ttyUSB0", "a", "m", "s0"},
                                                   {"/dev/ttyUSB0", "a", "m", "s0"}};
        FixedDevices devices(false, {{"ttyUSB9", "X (ttyUSB9)", "Ports", false}});
        QCOMPARE(names(SerialPortCatalog::available(devices, enumeration)),
                 QStringList({"/dev/ttyUSB1", "/dev/ttyUSB0", "/dev/ttyUSB0"}));
    }

    void joinsBothSourcesAndDropsAdjacentDuplicates()
    {
        // The repeated ttyUSB0 collapses to one entry: sorting has put equal names side by side,
        // where neighbours are compared.
        FixedDevices devices(true,
                             {{"ttyUSB0", "FT232R (ttyUSB0)", "Ports", false},
                              {"ttyUSB0", "FT232R (ttyUSB0)", "Ports", false},
                              {"rfcomm0", "Bluetooth serial port (rfcomm0)", "Bluetooth", false}});
        const QList<SerialPortInfo> enumeration = {{"/dev/ttyUSB0", "FT232R", "FTDI", "A1"},
                                                   {"/dev/rfcomm0", "", "", ""}};
        const QList<SerialPortInfo> ports = SerialPortCatalog::available(devices, enumeration);
        // The device list's short name and the enumeration's system location both
        // stay; the Bluetooth port is left out of the device list but comes back
        // from the enumeration.
        QCOMPARE(names(ports), QStringList({"/dev/rfcomm0", "/dev/ttyUSB0", "ttyUSB0"}));
        // Position 1 is /dev/ttyUSB0, the enumeration's entry, which brought its serial number
        // along.
        QCOMPARE(ports.at(1).serialNumber, QString("A1"));
    }

    void displayNames_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("display");
        // Unescaped, the literal is \\.\com3. The device prefix goes and the case of the rest
        // stays.
        QTest::newRow("windows prefix") << "\\\\.\\com3"
                                        << "com3";
        QTest::newRow("windows prefix any case") << "\\\\.\\COM12"
                                                 << "COM12";
        QTest::newRow("plain") << "COM12"
                               << "COM12";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("dev path") << "/dev/ttyUSB0"
                                  << "ttyUSB0";
        // Only the leading /dev/ is cut, not everything up to the last slash; otherwise this would
        // be shown as a bare "5".
        QTest::newRow("pts stays a path below dev") << "/dev/pts/5"
                                                    << "pts/5";
    }

    void displayNames()
    {
        QFETCH(QString, location);
        QFETCH(QString, display);
        QCOMPARE(displayPortName(location), display);
    }

    void systemCatalogueDoesNotFail()
    {
        const QList<SerialPortInfo> ports = SerialPortCatalog::available();
        // What ports exist is unknown here, so only their order is checked. Equal neighbours pass,
        // and a list of no port or one port never enters the loop.
        for (int i = 1; i < ports.size(); ++i)
            QVERIFY(!SerialPortCatalog::portNameLess(ports.at(i).name, ports.at(i - 1).name));
    }
};

OVRANT_TEST_MAIN(TestSerialPortCatalog)
#include "tst_serial_port_catalog.moc"
