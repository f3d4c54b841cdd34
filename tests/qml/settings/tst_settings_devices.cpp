/*
 * Checks how QmlSettingsController fills and signals its lists of ports, readers and printers, and
 * how it searches the ports for the adapter. Most tests give the controller a FakeMachine, whose
 * lambdas read plain lists, so a test edits a list, calls refreshDevices() and compares what the
 * controller holds with what it emitted. Signal recorders are attached after the setup calls whose
 * signals must not count. Two of the adapter searches put the system's own probe in place of the
 * fake one and run it over simulated serial lines, so real commands are sent and can be counted.
 */
#include "adapter_simulator.h"
#include "gui_test_main.h"
#include "protocol/serial_port_catalog.h"
#include "qml/settings/settings_controller.h"
#include "qml/shell/port_names.h"

#include <QSignalSpy>
#include <algorithm>
#include <atomic>
#include <memory>
#include <random>

using ovrant::protocol::SerialPortCatalog;
using ovrant::protocol::SerialPortInfo;
using ovrant::qml::DeviceSources;
using ovrant::qml::QmlSettingsController;
using ovrant::test::AdapterSimulator;

namespace {

// Fills just the name of each entry and leaves the other three fields empty. Order and duplicates
// pass through unchanged, because sorting and dropping doubles is what the tests expect of the
// code under test.
QList<SerialPortInfo> catalogueOf(const QStringList& names)
{
    QList<SerialPortInfo> list;
    for (const QString& name : names)
        list.append({name, {}, {}, {}});
    return list;
}

// The lambdas from sources() capture this object and read its lists at call time. It must
// therefore stay in place and outlive the controller, which is why tests declare it first; in
// return a list may be changed between two refreshes.
struct FakeMachine {
    QStringList portNames;
    QStringList readerNames;
    QStringList printerNames;
    // Holds the names exactly as the probe received them, in the order of the calls.
    QStringList probed;
    // Compared exactly, device prefix included, so it must be spelled as in portNames. Left empty,
    // it matches no named port.
    QString adapterPort;

    DeviceSources sources()
    {
        DeviceSources s;
        s.ports = [this] { return catalogueOf(portNames); };
        s.readers = [this] { return readerNames; };
        s.printers = [this] { return printerNames; };
        // The port is recorded before the answer is given, so the port that answers is in the list
        // as well.
        s.probePelrin = [this](const QString& port) {
            probed << port;
            return port == adapterPort;
        };
        return s;
    }
};

// Every signal of the controller, counted by name.
struct SignalLog {
    // The connections have no receiver object and capture this log, so it must exist for as long
    // as the controller may emit. Names are appended in order of emission, which lets a test check
    // the sequence and not just the counts.
    explicit SignalLog(QmlSettingsController& c)
    {
        // A factory of slots: each call returns a lambda holding its own copy of the pointer. The
        // pointer stays valid because the names passed are string literals.
        const auto count = [this](const char* name) { return [this, name] { names << name; }; };
        QObject::connect(&c, &QmlSettingsController::changed, count("changed"));
        QObject::connect(&c, &QmlSettingsController::pelrinPortChanged, count("pelrinPortChanged"));
        QObject::connect(&c, &QmlSettingsController::portsChanged, count("portsChanged"));
        QObject::connect(&c, &QmlSettingsController::readersChanged, count("readersChanged"));
        QObject::connect(&c, &QmlSettingsController::printersChanged, count("printersChanged"));
        QObject::connect(&c, &QmlSettingsController::mastersChanged, count("mastersChanged"));
        QObject::connect(&c, &QmlSettingsController::customersChanged, count("customersChanged"));
        QObject::connect(&c, &QmlSettingsController::syncChanged, count("syncChanged"));
    }
    QStringList names;
};

} // namespace

class TestSettingsDevices : public QObject {
    Q_OBJECT

private slots:
    void sortedPortNames_data()
    {
        QTest::addColumn<QStringList>("catalogue");
        QTest::addColumn<QStringList>("expected");
        // Compared as plain text COM10 would come before COM2; the tail has to be compared as a
        // number. The doubled COM2 comes out once.
        QTest::newRow("COM numbers")
            << QStringList{"COM10", "COM2", "COM2", "COM1"} << QStringList{"COM1", "COM2", "COM10"};
        // The stem decides before the number: ttyS10 stays ahead of ttyUSB0 although 10 is greater
        // than 0.
        QTest::newRow("Linux ports") << QStringList{"ttyS10", "ttyS2", "ttyUSB0"}
                                     << QStringList{"ttyS2", "ttyS10", "ttyUSB0"};
        // Prefixes go before doubles are dropped, so \\.\COM3 and COM3 end up as one entry.
        QTest::newRow("device prefixes")
            << QStringList{"\\\\.\\COM3", "/dev/ttyUSB1", "COM3", "/dev/ttyUSB0"}
            << QStringList{"COM3", "ttyUSB0", "ttyUSB1"};
        QTest::newRow("empty") << QStringList{} << QStringList{};
    }

    void sortedPortNames()
    {
        QFETCH(QStringList, catalogue);
        QFETCH(QStringList, expected);
        QCOMPARE(ovrant::qml::sortedPortNames(catalogueOf(catalogue)), expected);

        FakeMachine machine;
        machine.portNames = catalogue;
        QmlSettingsController c(machine.sources());
        QSignalSpy ports(&c, &QmlSettingsController::portsChanged);
        c.refreshDevices();
        QCOMPARE(c.ports(), expected);
        // An empty catalogue equals the list a new controller holds, so nothing is emitted; any
        // other row gives one signal.
        QCOMPARE(ports.count(), expected.isEmpty() ? 0 : 1);
        c.refreshDevices(); // the same machine: no signal
        QCOMPARE(ports.count(), expected.isEmpty() ? 0 : 1);
    }

    void mixedPortListSortsToOneOrder()
    {
        // Numbered and unnumbered tails, stems that are prefixes of others,
        // huge numbers and empty names: the order must not depend on the input
        // order, and every name stays exactly once.
        const QStringList names{"COM",
                                "COM10",
                                "COMX",
                                "COM2",
                                "ttyUSB",
                                "ttyUSB3",
                                "ttyS0",
                                "rfcomm1",
                                "",
                                "7",
                                "pts/3",
                                "pts/12",
                                "COM1a",
                                "COM1a2",
                                "tty",
                                "ttyACM0",
                                "ttyS99999999999999999999",
                                "ttyS4",
                                "COM02b",
                                "ab12cd",
                                "X"};
        const QStringList first = ovrant::qml::sortedPortNames(catalogueOf(names));
        QCOMPARE(first.size(), names.size());
        // The input names all differ and the sizes are equal, so finding each name proves that
        // none was dropped or doubled.
        for (const QString& name : names)
            QVERIFY(first.contains(name));
        // Checks neighbours with the comparison itself: no name may be less than the one before
        // it. The failure text shows the offending pair.
        for (qsizetype i = 1; i < first.size(); ++i)
            QVERIFY2(!SerialPortCatalog::portNameLess(first[i], first[i - 1]),
                     qPrintable(first[i - 1] + " / " + first[i]));
        // The long number does not fit in 64 bits, so a comparison by way of an integer type would
        // overflow; it must still rank above 4.
        QVERIFY(first.indexOf("ttyS4") < first.indexOf("ttyS99999999999999999999"));
        QVERIFY(first.indexOf("pts/3") < first.indexOf("pts/12"));

        // The fixed seed makes a failing run repeatable with the same standard library. Each round
        // shuffles the order left by the round before.
        std::mt19937 random(29);
        QStringList shuffled = names;
        for (int round = 0; round < 50; ++round) {
            std::shuffle(shuffled.begin(), shuffled.end(), random);
            QCOMPARE(ovrant::qml::sortedPortNames(catalogueOf(shuffled)), first);
        }
    }

    void includeDetectedPort_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("emitted");
        // The match ignores case, and the detected spelling takes over the place of COM3 in the
        // list. The text changed, so a signal is due.
        QTest::newRow("other case replaces") << "com3" << QStringList{"COM1", "com3"} << 1;
        QTest::newRow("equal name") << "COM3" << QStringList{"COM1", "COM3"} << 0;
        // An unknown port is put in front and not sorted in: COM7 stands before COM1.
        QTest::newRow("missing goes first") << "COM7" << QStringList{"COM7", "COM1", "COM3"} << 1;
        QTest::newRow("blank does nothing") << "   " << QStringList{"COM1", "COM3"} << 0;
        // The prefix here, and the blanks in the next row, are stripped before comparing, so the
        // name equals the held COM3 and nothing changes.
        QTest::newRow("device prefix") << "\\\\.\\COM3" << QStringList{"COM1", "COM3"} << 0;
        QTest::newRow("blanks around") << " COM3 " << QStringList{"COM1", "COM3"} << 0;
    }

    void includeDetectedPort()
    {
        QFETCH(QString, port);
        QFETCH(QStringList, expected);
        QFETCH(int, emitted);
        FakeMachine machine;
        machine.portNames = {"COM3", "COM1"};
        QmlSettingsController c(machine.sources());
        c.refreshDevices();
        // Attached after the refresh, whose own signals would otherwise be in the log.
        SignalLog log(c);
        c.includeDetectedPort(port);
        QCOMPARE(c.ports(), expected);
        // Builds a list of as many "portsChanged" as expected. With 0 the log must be empty, so no
        // other signal may slip in either.
        QCOMPARE(log.names, QStringList(emitted, "portsChanged"));
    }

    void readers_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("expected");
        // With no reader the list holds one placeholder text instead of being empty.
        QTest::newRow("no reader") << QStringList{} << QStringList{"Не обнаружен"};
        QTest::newRow("two readers") << QStringList{"Virtual PCD 00 00", "Virtual PCD 00 01"}
                                     << QStringList{"Virtual PCD 00 00", "Virtual PCD 00 01"};
    }

    void readers()
    {
        QFETCH(QStringList, listed);
        QFETCH(QStringList, expected);
        FakeMachine machine;
        machine.readerNames = listed;
        QmlSettingsController c(machine.sources());
        SignalLog log(c);
        c.refreshDevices();
        QCOMPARE(c.readers(), expected);
        // Holds for the row without readers too, since the placeholder differs from what the
        // controller held before the first refresh.
        QVERIFY(log.names.contains("readersChanged"));
        QVERIFY(!log.names.contains("changed")); // lastError is not touched
    }

    void printersLeaveOutOneNote()
    {
        FakeMachine machine;
        // The word is matched in any case and anywhere in the name, so three of the five entries
        // go. The rest keep the machine's order, HP before Brother, behind the entry for the
        // default printer.
        machine.printerNames = {"HP LaserJet", "OneNote for Windows 10", "Send To ONENOTE 2016",
                                "Brother", "onenote"};
        QmlSettingsController c(machine.sources());
        c.refreshDevices();
        QCOMPARE(c.printers(), (QStringList{"По умолчанию", "HP LaserJet", "Brother"}));
        machine.printerNames.clear();
        c.refreshDevices();
        QCOMPARE(c.printers(), QStringList{"По умолчанию"});
    }

    void startupCatalogsEqualToHeldEmitOnlyDirectories()
    {
        FakeMachine machine;
        machine.portNames = {"COM2", "COM1"};
        machine.readerNames = {"Reader"};
        machine.printerNames = {"Zebra"};
        QmlSettingsController c(machine.sources());
        c.refreshDevices();
        const QVariantList masters{QVariantMap{{"id", 1}, {"fullName", "Иванов И. И."}}};
        const QVariantList customers{QVariantMap{{"id", 2}, {"name", "ООО Ромашка"}}};
        SignalLog log(c);
        // Hands the controller its own device lists back, so these compare equal and stay silent;
        // only the two directories bring something new.
        c.applyStartupCatalogs(c.ports(), c.readers(), c.printers(), masters, customers);
        QCOMPARE(log.names, (QStringList{"mastersChanged", "customersChanged"}));
        QCOMPARE(c.masters(), masters);
        QCOMPARE(c.customers(), customers);

        log.names.clear();
        // Ports and printers now differ while the readers are the same, so readersChanged is the
        // one name missing. The empty directories replace the rows held from the first call.
        c.applyStartupCatalogs({"COM4"}, c.readers(), {"По умолчанию"}, {}, {});
        QCOMPARE(log.names, (QStringList{"portsChanged", "printersChanged", "mastersChanged",
                                         "customersChanged"}));
        QCOMPARE(c.ports(), QStringList{"COM4"});
        QVERIFY(c.masters().isEmpty());
    }

    void findPelrinOnTheThirdPort()
    {
        // Two silent lines, then the adapter.
        std::unique_ptr<AdapterSimulator> lines[3];
        QStringList names;
        // names[i] belongs to lines[i]; the checks below rely on the same index. The port name is
        // read after start() has succeeded.
        for (auto& line : lines) {
            line = std::make_unique<AdapterSimulator>();
            QString error;
            QVERIFY2(line->start(&error), qPrintable(error));
            names << line->portName();
        }
        lines[0]->setSilent(true);
        lines[1]->setSilent(true);
        // The line speed as the program set it while the probe was on the line
        // (the port restores the line's own settings when it closes).
        std::atomic<int> probeBaud{0};
        AdapterSimulator* adapter = lines[2].get();
        // The empty optional means that this handler gives no reply of its own. It just notes the
        // speed, and the search still gets its answer from the simulator.
        adapter->addHandler([&probeBaud, adapter](const ovrant::test::AdapterCommand&) {
            probeBaud = adapter->lineSettings().baud;
            return std::optional<ovrant::test::AdapterReply>();
        });

        FakeMachine machine;
        machine.portNames = names;
        DeviceSources sources = machine.sources();
        // Only the probe is the real one. The port list stays the fake one, so the search touches
        // no port of the computer running the test.
        sources.probePelrin = DeviceSources::system().probePelrin;
        QmlSettingsController c(sources);
        // Switched off first, so that finding it on later proves the search did it.
        c.setUsePelrin(false);
        QSignalSpy pelrin(&c, &QmlSettingsController::pelrinPortChanged);
        c.findPelrin();

        // The controller keeps the port in its display form, not under the raw name that was
        // probed.
        const QString expected = ovrant::qml::displayPort(names[2]);
        QCOMPARE(c.pelrinPort(), expected);
        QVERIFY(c.usePelrin());
        QCOMPARE(c.lastError(), QString("Пелрина найдена на порту %1").arg(expected));
        QCOMPARE(pelrin.count(), 1);
        QVERIFY(c.ports().contains(expected));
        // The silent lines must also have received exactly one command, so the probe asks once per
        // port and does not repeat itself.
        for (auto& line : lines) {
            QVERIFY(line->waitForCommands(1, 1000));
            const QList<ovrant::test::AdapterCommand> commands = line->commands();
            QCOMPARE(commands.size(), 1);
            QCOMPARE(commands.first().code, quint8(0x07));
        }
        // Starting from 0, the value also shows that the handler ran at all.
        QCOMPARE(probeBaud.load(), 10400);
    }

    void findPelrinStopsAtTheFirstAnswer()
    {
        FakeMachine machine;
        machine.portNames = {"COM9", "\\\\.\\COM4", "COM1"};
        machine.adapterPort = "\\\\.\\COM4";
        QmlSettingsController c(machine.sources());
        c.findPelrin();
        // Ports are tried in catalogue order and under their raw names: COM9 is silent, COM4
        // answers, COM1 is never asked.
        QCOMPARE(machine.probed, (QStringList{"COM9", "\\\\.\\COM4"}));
        QCOMPARE(c.pelrinPort(), QString("COM4"));
        // No refreshDevices() was called, so the search itself filled the list, sorted and without
        // prefixes.
        QCOMPARE(c.ports(), (QStringList{"COM1", "COM4", "COM9"}));
    }

    void findPelrinWithoutAdapter_data()
    {
        QTest::addColumn<int>("lineCount");
        QTest::newRow("three silent lines") << 3;
        // With no line the loops do nothing and no probe runs, yet the outcome must be the same
        // "not found".
        QTest::newRow("no port") << 0;
    }

    void findPelrinWithoutAdapter()
    {
        QFETCH(int, lineCount);
        std::vector<std::unique_ptr<AdapterSimulator>> lines;
        QStringList names;
        for (int i = 0; i < lineCount; ++i) {
            lines.push_back(std::make_unique<AdapterSimulator>());
            QVERIFY(lines.back()->start());
            lines.back()->setSilent(true);
            names << lines.back()->portName();
        }
        FakeMachine machine;
        machine.portNames = names;
        DeviceSources sources = machine.sources();
        sources.probePelrin = DeviceSources::system().probePelrin;
        QmlSettingsController c(sources);
        // Switched on first, so that the failed search is seen to switch it off.
        c.setUsePelrin(true);
        // Read from the controller instead of written out, because what matters is that a failed
        // search leaves the port as it was.
        const QString pelrinBefore = c.pelrinPort();
        c.findPelrin();
        QCOMPARE(c.usePelrin(), false);
        QCOMPARE(c.lastError(), QString("Пелрина не найдена"));
        QCOMPARE(c.pelrinPort(), pelrinBefore);
        // A command on each line shows that silence on one port does not end the search.
        for (auto& line : lines)
            QVERIFY(line->waitForCommands(1, 1000));
    }
};

OVRANT_GUI_TEST_MAIN(TestSettingsDevices)
#include "tst_settings_devices.moc"
