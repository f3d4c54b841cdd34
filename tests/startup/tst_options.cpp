/*
 * Checks how chooseStartup() turns a list of arguments, program name first, into startup options.
 * The tests with a data function are table driven: QtTest runs the test once for each row, and
 * each run parses its own list, so rows do not depend on one another. Separate tables cover the
 * chosen mode, the numeric and parity values, and the error message, while a plain test covers the
 * on/off switches. Some argument lists appear in more than one table, because a faulty command
 * line still yields usable values beside its error.
 */
#include "shell/startup_options.h"
#include "test_main.h"

#include <QtTest>

using ovrant::shell::chooseStartup;
using ovrant::shell::StartupOptions;
using Mode = StartupOptions::Mode;

// Test columns are stored through Qt's meta-type system, which has to know the enum. The macro
// belongs at global scope, ahead of the first use of the type as a column.
Q_DECLARE_METATYPE(StartupOptions::Mode)

class TestStartupOptions : public QObject {
    Q_OBJECT

private slots:
    // QtTest pairs a test with its table by the "_data" suffix, so the two must be renamed
    // together.
    void chooseMode_data();
    void chooseMode();
    void numbers_data();
    void numbers();
    void switches();
    void slips_data();
    void slips();
};

void TestStartupOptions::chooseMode_data()
{
    // Values in a row are streamed in the order of these columns, and the test fetches them by
    // these names; a mismatch in type or name fails at run time, not at compile time.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("preview");
    QTest::newRow("nothing") << QStringList{"/opt/ovrant/Ovrant"} << Mode::Window << "" << false;
    QTest::newRow("probe port") << QStringList{"Ovrant", "--probe-port", "ttyUSB0"}
                                << Mode::ProbePort << "ttyUSB0" << false;
    // Without a value the option selects no probe: the mode stays Window and the port empty. The
    // matching error is checked in slips_data().
    QTest::newRow("probe option last")
        << QStringList{"Ovrant", "--baud", "9600", "--probe-port"} << Mode::Window << "" << false;
    // Rank decides, not position: the CAN probe wins although it comes last, and the port is taken
    // from the winner, "c".
    QTest::newRow("first in the fixed order wins")
        << QStringList{"Ovrant", "--probe-port", "a", "--probe-download", "b", "--probe-can", "c"}
        << Mode::ProbeCan << "c" << false;
    QTest::newRow("calibration before every other")
        << QStringList{"Ovrant", "--probe-can", "c", "--probe-calibration", "d"}
        << Mode::ProbeCalibration << "d" << false;
    // The calibration option has no value here, so it is passed over and the download probe with
    // "x" is chosen.
    QTest::newRow("a last probe option does not hide the next")
        << QStringList{"Ovrant", "--probe-download", "x", "--probe-calibration"}
        << Mode::ProbeDownload << "x" << false;
    QTest::newRow("options keep their case")
        << QStringList{"Ovrant", "--PROBE-PORT", "ttyS0"} << Mode::Window << "" << false;
    QTest::newRow("preview program name")
        << QStringList{"/usr/bin/ovrantuipreview"} << Mode::Window << "" << true;
    // The directory, the letter case and the .exe ending must not matter when the program name is
    // compared.
    QTest::newRow("preview program name with .exe")
        << QStringList{"C:/Ovrant/OvrantUiPreview.EXE"} << Mode::Window << "" << true;
    QTest::newRow("preview switch")
        << QStringList{"Ovrant", "--ui-preview"} << Mode::Window << "" << true;
    QTest::newRow("navigation test implies preview")
        << QStringList{"Ovrant", "--qml-navigation-test"} << Mode::Window << "" << true;
    // The whole name has to match; a trailing "2" is enough to make it another program.
    QTest::newRow("other program name")
        << QStringList{"/usr/bin/OvrantUiPreview2"} << Mode::Window << "" << false;
}

void TestStartupOptions::chooseMode()
{
    QFETCH(QStringList, arguments);
    const StartupOptions options = chooseStartup(arguments);
    QTEST(options.mode, "mode");
    QTEST(options.probePort, "port");
    QTEST(options.preview, "preview");
}

void TestStartupOptions::numbers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("can");
    QTest::addColumn<QString>("parity");
    QTest::newRow("defaults") << QStringList{"Ovrant"} << 115200 << 0 << "";
    // A number outside 0 to 1 is moved to the nearest bus, so 5 becomes 1 and -2 becomes 0. Text
    // that is no number also gives 0, but slips_data() expects an error for it.
    QTest::newRow("can 5 is bus 1") << QStringList{"Ovrant", "--can", "5"} << 115200 << 1 << "";
    QTest::newRow("can -2 is bus 0") << QStringList{"Ovrant", "--can", "-2"} << 115200 << 0 << "";
    QTest::newRow("can x is bus 0") << QStringList{"Ovrant", "--can", "x"} << 115200 << 0 << "";
    // An unreadable baud gives 0, whereas a missing value, two lines below, keeps the default of
    // 115200.
    QTest::newRow("baud that is no number")
        << QStringList{"Ovrant", "--baud", "fast"} << 0 << 0 << "";
    QTest::newRow("baud without value") << QStringList{"Ovrant", "--baud"} << 115200 << 0 << "";
    QTest::newRow("first occurrence counts")
        << QStringList{"Ovrant", "--baud", "9600", "--baud", "19200"} << 9600 << 0 << "";
    // The value is matched without regard to case and stored in lower case, unlike option names,
    // which keep theirs.
    QTest::newRow("parity EVEN") << QStringList{"Ovrant", "--parity", "EVEN"} << 115200 << 0
                                 << "even";
    // An unrecognised parity ends up as the empty string, the same as when the option is absent.
    QTest::newRow("parity mark is automatic")
        << QStringList{"Ovrant", "--parity", "mark"} << 115200 << 0 << "";
}

void TestStartupOptions::numbers()
{
    QFETCH(QStringList, arguments);
    const StartupOptions options = chooseStartup(arguments);
    QTEST(options.baud, "baud");
    QTEST(options.canChannel, "can");
    QTEST(options.parity, "parity");
}

void TestStartupOptions::slips_data()
{
    // An empty error means the command line is accepted. Messages are compared in full, so a
    // change of wording in the parser has to be repeated here.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("nothing") << QStringList{"Ovrant"} << QString();
    QTest::newRow("whole probe") << QStringList{"Ovrant", "--probe-port", "p", "--baud", "9600"}
                                 << QString();
    QTest::newRow("probe option last")
        << QStringList{"Ovrant", "--probe-port"} << "Не задано значение параметра --probe-port";
    // The next argument is itself an option, so it must not be swallowed as the file name. A value
    // such as "-card.ddd" further down is accepted despite its dash.
    QTest::newRow("value that is another option")
        << QStringList{"Ovrant", "--ddd-test-file", "--qml-smoke-test"}
        << "Не задано значение параметра --ddd-test-file";
    QTest::newRow("baud abc") << QStringList{"Ovrant", "--baud", "abc"}
                              << "Параметр --baud ожидает положительное число: abc";
    QTest::newRow("negative baud") << QStringList{"Ovrant", "--baud", "-9600"}
                                   << "Параметр --baud ожидает положительное число: -9600";
    QTest::newRow("bus x") << QStringList{"Ovrant", "--can", "x"}
                           << "Параметр --can ожидает номер шины 0 или 1: x";
    // The same arguments give bus 1 in numbers_data(); only text that is no number is an error.
    QTest::newRow("bus 5 is bounded, not refused")
        << QStringList{"Ovrant", "--can", "5"} << QString();
    QTest::newRow("empty port") << QStringList{"Ovrant", "--probe-port", ""}
                                << "Не задано значение параметра --probe-port";
    // A value made of spaces counts as missing, just like an empty one.
    QTest::newRow("blank file") << QStringList{"Ovrant", "--ddd-test-file", " "}
                                << "Не задано значение параметра --ddd-test-file";
    QTest::newRow("unknown option")
        << QStringList{"Ovrant", "--bogus"}
        << "Неизвестный параметр --bogus (список параметров: Ovrant --help)";
    QTest::newRow("unknown short option")
        << QStringList{"Ovrant", "-x", "file.ddd"}
        << "Неизвестный параметр -x (список параметров: Ovrant --help)";
    QTest::newRow("options keep their case")
        << QStringList{"Ovrant", "--PROBE-PORT", "ttyS0"}
        << "Неизвестный параметр --PROBE-PORT (список параметров: Ovrant --help)";
    QTest::newRow("a data file is no option")
        << QStringList{"Ovrant", "/home/user/DATA/card.ddd"} << QString();
    QTest::newRow("a value that starts with a dash is a value")
        << QStringList{"Ovrant", "--ddd-test-file", "-card.ddd", "--qml-smoke-test"} << QString();
    // Qt itself handles -platform and -reverse, so they must not be reported as unknown;
    // "offscreen" is the value of the former.
    QTest::newRow("the toolkit's own options")
        << QStringList{"Ovrant", "-platform", "offscreen", "-reverse", "--ui-preview"} << QString();
    QTest::newRow("help and version")
        << QStringList{"Ovrant", "--help", "-h", "--version"} << QString();
}

void TestStartupOptions::slips()
{
    QFETCH(QStringList, arguments);
    QTEST(chooseStartup(arguments).error, "error");
}

void TestStartupOptions::switches()
{
    const StartupOptions none = chooseStartup({"Ovrant"});
    // isNull() is stricter than a comparison with an empty string: without the option the file
    // name must be null, not merely empty.
    QVERIFY(!none.all && !none.smokeTest && !none.parseTest && !none.pagesTest &&
            !none.updateCompleted && none.dddTestFile.isNull());
    // The switches are given in mixed order with a valued option at the end, so none of them may
    // depend on its position or consume its neighbour.
    const StartupOptions set =
        chooseStartup({"Ovrant", "--qml-smoke-test", "--all", "--update-completed",
                       "--qml-pages-test", "--qml-parse-test", "--ddd-test-file", "/tmp/a.ddd"});
    QVERIFY(set.all && set.smokeTest && set.parseTest && set.pagesTest && set.updateCompleted);
    QCOMPARE(set.dddTestFile, QString("/tmp/a.ddd"));
    // QCOMPARE treats null and empty strings as equal, so this passes for either.
    QCOMPARE(chooseStartup({"Ovrant", "--ddd-test-file"}).dddTestFile, QString());
    QVERIFY(!none.help && !none.version);
    QVERIFY(chooseStartup({"Ovrant", "-h"}).help);
    // Help must be noticed even behind a complete probe request.
    QVERIFY(chooseStartup({"Ovrant", "--probe-port", "ttyS0", "--help"}).help);
    QVERIFY(chooseStartup({"Ovrant", "--version"}).version);
}

// The moc include that follows is needed because the Q_OBJECT class is declared in a source file;
// without it the class's meta-object code would not be built in.
OVRANT_TEST_MAIN(TestStartupOptions)
#include "tst_options.moc"
