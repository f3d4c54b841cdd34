// The udev side of the port list and of the port-change watcher, run against
// devices and events faked with umockdev: the test re-starts itself with
// umockdev's preload library, so that libudev (and Qt's port enumeration)
// read a test bed's /sys instead of the machine's and a udev monitor hears
// the test bed's events.

#include <umockdev.h> // before Qt: GLib's headers use Qt's keywords as names

#include "platform/port_change_watcher.h"
#include "protocol/serial_port_catalog.h"
#include "test_main.h"

#include <QElapsedTimer>
#include <QMap>

#include <atomic>
#include <cstdio>
#include <unistd.h>

using namespace ovrant::platform;
using ovrant::protocol::PortDevice;
using ovrant::protocol::SerialPortCatalog;
using ovrant::protocol::SerialPortInfo;

namespace {

constexpr char kPreload[] = "libumockdev-preload.so.0";

// A USB serial converter: the tty, its usb-serial device and the interface.
// `driver` false leaves both without a bound driver (a port in error).
QByteArray usbSerial(const char* port, int interface, bool driver, const QByteArray& properties)
{
    const QByteArray base = "/devices/pci0000:00/0000:00:14.0/usb1/1-" +
                            QByteArray::number(interface) + "/1-" + QByteArray::number(interface) +
                            ":1.0";
    QByteArray text = "P: " + base + "/" + port + "/tty/" + port + "\nN: " + port +
                      "\nE: DEVNAME=/dev/" + port + "\nE: SUBSYSTEM=tty\n" + properties +
                      "A: dev=188:" + QByteArray::number(interface) + "\n\n";
    text += "P: " + base + "/" + port + "\nE: SUBSYSTEM=usb-serial\n";
    if (driver)
        text += "L: driver=../../../../../../bus/usb-serial/drivers/ftdi_sio\n";
    text += "\nP: " + base + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n";
    if (driver)
        text += "L: driver=../../../../../bus/usb/drivers/ftdi_sio\n";
    return text + "\n";
}

// The 8250 driver's UART slots: ttyS0 with a chip (type 4), ttyS1 without (0).
QByteArray uartSlots()
{
    return "P: /devices/platform/serial8250/tty/ttyS0\nN: ttyS0\nE: DEVNAME=/dev/ttyS0\n"
           "E: SUBSYSTEM=tty\nA: type=4\nA: dev=4:64\n\n"
           "P: /devices/platform/serial8250/tty/ttyS1\nN: ttyS1\nE: DEVNAME=/dev/ttyS1\n"
           "E: SUBSYSTEM=tty\nA: type=0\nA: dev=4:65\n\n"
           "P: /devices/platform/serial8250\nE: SUBSYSTEM=platform\n"
           "L: driver=../../../bus/platform/drivers/serial8250\n\n";
}

QByteArray virtualTty(const char* name, int minor)
{
    return QByteArray("P: /devices/virtual/tty/") + name + "\nN: " + name + "\nE: DEVNAME=/dev/" +
           name + "\nE: SUBSYSTEM=tty\nA: dev=216:" + QByteArray::number(minor) + "\n\n";
}

bool waitFor(const std::function<bool()>& condition, int ms = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        QThread::msleep(5);
    return condition();
}

} // namespace

class TestUdevDevices : public QObject {
    Q_OBJECT

private:
    UMockdevTestbed* m_bed = nullptr;

    bool add(const QByteArray& records)
    {
        GError* error = nullptr;
        if (umockdev_testbed_add_from_string(m_bed, records.constData(), &error))
            return true;
        qWarning("umockdev: %s", error ? error->message : "?");
        if (error)
            g_error_free(error);
        return false;
    }

private slots:
    void init()
    {
        m_bed = umockdev_testbed_new();
        QVERIFY(m_bed);
    }

    void cleanup()
    {
        if (m_bed)
            g_object_unref(m_bed);
        m_bed = nullptr;
    }

    void deviceSourceDescribesEachPort()
    {
        QVERIFY(add(usbSerial("ttyUSB0", 1, true,
                              "E: ID_MODEL_FROM_DATABASE=FT232 Serial (UART) IC\n"
                              "E: ID_MODEL=FT232R_USB_UART\n")));
        QVERIFY(add(usbSerial("ttyUSB1", 2, false, "E: ID_MODEL=CH340_serial\n")));
        QVERIFY(add(usbSerial("ttyACM0", 3, true,
                              "E: ID_MODEL=Pelrin_K-Line\n"
                              "E: ID_VENDOR_FROM_DATABASE=Korvex Electronics\n")));
        QVERIFY(add(uartSlots()));
        QVERIFY(add(virtualTty("rfcomm0", 0)));
        QVERIFY(add(virtualTty("tty5", 5)));

        QList<PortDevice> list;
        QVERIFY(ovrant::protocol::udevPortDeviceSource()->listDevices(&list));
        QMap<QString, PortDevice> byName;
        for (const PortDevice& device : list)
            byName.insert(device.kernelName, device);
        // Not ports: the empty UART slot and a virtual console.
        QCOMPARE(byName.keys(), QStringList({"rfcomm0", "ttyACM0", "ttyS0", "ttyUSB0", "ttyUSB1"}));

        struct Expected {
            const char* name;
            const char* friendly;
            const char* deviceClass;
            bool inError;
        };
        const Expected expected[] = {
            {"ttyUSB0", "FT232 Serial (UART) IC (ttyUSB0)", "Ports", false},
            {"ttyUSB1", "CH340 serial (ttyUSB1)", "Ports", true},
            {"ttyACM0", "Pelrin K-Line (ttyACM0)", "Korvex", false},
            {"ttyS0", "Serial port (ttyS0)", "Ports", false},
            {"rfcomm0", "Bluetooth serial port (rfcomm0)", "Bluetooth", false},
        };
        for (const Expected& e : expected) {
            const PortDevice device = byName.value(QString::fromLatin1(e.name));
            QCOMPARE(device.friendlyName, QString::fromLatin1(e.friendly));
            QCOMPARE(device.deviceClass, QString::fromLatin1(e.deviceClass));
            QVERIFY2(device.inError == e.inError, e.name);
        }

        // The list offered to the user: the working ports of class "Ports".
        const QList<SerialPortInfo> ports =
            SerialPortCatalog::available(*ovrant::protocol::udevPortDeviceSource(), {});
        QStringList names;
        for (const SerialPortInfo& port : ports)
            names.append(port.name);
        QCOMPARE(names, QStringList({"ttyS0", "ttyUSB0"}));
    }

    void monitorReportsArrivalAndRemoval()
    {
        QVERIFY(add(uartSlots()));
        std::atomic<int> calls{0};
        PortChangeWatcher watcher(&PortChangeWatcher::udevMonitorSource);
        QVERIFY(watcher.start([&calls] { ++calls; }));
        // The monitor is made on the watcher's thread; an event sent before it
        // listens is lost, so events are sent until the first one is heard.
        QVERIFY(add(usbSerial("ttyUSB0", 1, true, {})));
        const QByteArray tty = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/ttyUSB0/tty/"
                               "ttyUSB0";
        QVERIFY(waitFor([&] {
            umockdev_testbed_uevent(m_bed, tty.constData(), "add");
            return calls.load() > 0;
        }));
        QThread::msleep(200);
        const int afterAdd = calls.load();
        // A change is no arrival or removal.
        umockdev_testbed_uevent(m_bed, tty.constData(), "change");
        QThread::msleep(300);
        QCOMPARE(calls.load(), afterAdd);
        umockdev_testbed_uevent(m_bed, tty.constData(), "remove");
        QVERIFY(waitFor([&] { return calls.load() == afterAdd + 1; }));
        watcher.stop();
    }

    void pollingSeesAPortComeAndGo()
    {
        QVERIFY(add(uartSlots()));
        std::unique_ptr<DeviceEventSource> source = PortChangeWatcher::pollingSource();
        QCOMPARE(source->waitForEvent(10), DeviceEventSource::Wait::TimedOut);

        QVERIFY(add(virtualTty("rfcomm3", 3)));
        QCOMPARE(source->waitForEvent(10), DeviceEventSource::Wait::Event);
        QCOMPARE(source->waitForEvent(10), DeviceEventSource::Wait::TimedOut);

        umockdev_testbed_remove_device(m_bed, "/sys/devices/virtual/tty/rfcomm3");
        QCOMPARE(source->waitForEvent(10), DeviceEventSource::Wait::Event);
        QCOMPARE(source->waitForEvent(10), DeviceEventSource::Wait::TimedOut);
    }
};

// Runs the tests inside umockdev's preload library, starting this program
// again with it when it is not loaded yet.
int main(int argc, char** argv)
{
    const QByteArray preload = qgetenv("LD_PRELOAD");
    if (!preload.contains("libumockdev-preload")) {
        qputenv("LD_PRELOAD",
                preload.isEmpty() ? QByteArray(kPreload) : kPreload + (' ' + preload));
        // AddressSanitizer wants its runtime first among the preloaded
        // libraries; the umockdev library before it does not hide anything.
        const QByteArray asan = qgetenv("ASAN_OPTIONS");
        qputenv("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
        ::execv("/proc/self/exe", argv);
        std::fprintf(stderr, "cannot start again under %s (install umockdev: ./scripts/setup)\n",
                     kPreload);
        return 1;
    }
    ovrant::test::TestEnvironment environment;
    QCoreApplication app(argc, argv);
    TestUdevDevices tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_udev_devices.moc"
