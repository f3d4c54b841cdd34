/*
 * Checks how deviceLists() turns raw port, reader and printer names into the lists the interface
 * shows. sourcesOf() wraps three fixed name lists as callables in a DeviceSources, so the
 * machine's own devices play no part in the result. A table of cases then compares the three lists
 * that come back, and a last case passes a DeviceSources with nothing set.
 */
#include "qml/shell/device_sources.h"
#include "test_main.h"

using ovrant::protocol::SerialPortInfo;
using ovrant::qml::DeviceLists;
using ovrant::qml::DeviceSources;

namespace {

DeviceSources sourcesOf(const QStringList& ports, const QStringList& readers,
                        const QStringList& printers)
{
    DeviceSources sources;
    // The lists are captured by value, because the callables run after this function has returned
    // and its reference parameters may be gone.
    sources.ports = [ports] {
        QList<SerialPortInfo> list;
        for (const QString& name : ports)
            list.append({name, {}, {}, {}});
        return list;
    };
    sources.readers = [readers] { return readers; };
    sources.printers = [printers] { return printers; };
    return sources;
}

} // namespace

class TestDeviceLists : public QObject {
    Q_OBJECT

private slots:
    void listsFromTheSources_data()
    {
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<QStringList>("readers");
        QTest::addColumn<QStringList>("printers");
        QTest::addColumn<QStringList>("shownPorts");
        QTest::addColumn<QStringList>("shownReaders");
        QTest::addColumn<QStringList>("shownPrinters");

        QTest::newRow("nothing found")
            << QStringList{} << QStringList{} << QStringList{} << QStringList{}
            << QStringList{"Не обнаружен"} << QStringList{"По умолчанию"};
        // Ports lose their path prefix and are ordered with numbers compared as numbers, so COM2
        // comes before COM10. The default printer entry goes first, and one of the two source
        // printers is left out.
        QTest::newRow("a machine with devices")
            << QStringList{"/dev/ttyUSB1", "\\\\.\\COM10", "/dev/ttyUSB0", "\\\\.\\COM2"}
            << QStringList{"ACS ACR38U 00 00", "Gemalto 01"}
            << QStringList{"Send To OneNote 2016", "Zebra GK420"}
            << QStringList{"COM2", "COM10", "ttyUSB0", "ttyUSB1"}
            << QStringList{"ACS ACR38U 00 00", "Gemalto 01"}
            << QStringList{"По умолчанию", "Zebra GK420"};
    }

    void listsFromTheSources()
    {
        QFETCH(QStringList, ports);
        QFETCH(QStringList, readers);
        QFETCH(QStringList, printers);
        QFETCH(QStringList, shownPorts);
        QFETCH(QStringList, shownReaders);
        QFETCH(QStringList, shownPrinters);
        const DeviceLists lists = ovrant::qml::deviceLists(sourcesOf(ports, readers, printers));
        QCOMPARE(lists.ports, shownPorts);
        QCOMPARE(lists.readers, shownReaders);
        QCOMPARE(lists.printers, shownPrinters);
    }

    // The expected values equal the "nothing found" row: a source that is not set counts as one
    // that finds nothing.
    void unsetSourcesGiveTheEmptyLists()
    {
        const DeviceLists lists = ovrant::qml::deviceLists(DeviceSources{});
        QVERIFY(lists.ports.isEmpty());
        QCOMPARE(lists.readers, QStringList{"Не обнаружен"});
        QCOMPARE(lists.printers, QStringList{"По умолчанию"});
    }
};

OVRANT_TEST_MAIN(TestDeviceLists)
#include "tst_device_lists.moc"
