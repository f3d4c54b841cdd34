/*
 * Runs the built program as a child process and judges it from outside, by its exit code, its two
 * output streams, the files it writes and whether neighbouring processes live on. Temporary
 * folders handed over in environment variables keep the runs apart from each other and from the
 * user's own data. The serial probes talk to a tachograph simulated in the test, whose answers are
 * set before the program starts. The tests of running instances first bring up a helper process or
 * a real window, wait until it is ready, and only then start the program beside it.
 */
#include "calibration_sim.h"
#include "download_sim.h"
#include "identification_answer.h"
#include "tacho_simulator.h"
#include "test_main.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using ovrant::test::CalibrationSim;
using ovrant::test::DownloadSim;
using ovrant::test::TachoReply;
using ovrant::test::TachoSimulator;

namespace {

// The result of one finished run. The code is the program's own exit code, except for two negative
// values: -1 when it did not start or finish in time, where both texts stay empty, and -2 when it
// crashed.
struct Run {
    int code = -1;
    QString out;
    QString err;
    // Empty parts are dropped, so the newline that ends the output adds no entry: "a\nb\n" gives
    // two lines. Tests that count lines rely on this.
    QStringList lines() const { return out.split('\n', Qt::SkipEmptyParts); }
};

// The environment of a program (or stand-in) in a profile of its own:
// LOCALAPPDATA, the program folder and the instance folder, where it meets
// only the instances started in the same profile.
QProcessEnvironment profileEnvironment(const QTemporaryDir& profile)
{
    // Starts from the inherited environment, so that everything else the program needs to run is
    // still there. None of the three folders is created here; runExecutable makes the first two.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LOCALAPPDATA", profile.filePath("local"));
    environment.insert("OVRANT_PROGRAM_DIR", profile.filePath("program"));
    environment.insert("OVRANT_INSTANCE_DIR", profile.filePath("instances"));
    return environment;
}

// The environment with the offscreen platform. Qt Quick's texture cache
// outlives the window; its leak suppressions match only with full stacks.
QProcessEnvironment offscreen(QProcessEnvironment environment)
{
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QT_QUICK_BACKEND", "software");
    // Options the caller already set are kept and the new one is added behind the colon that
    // separates them: "detect_leaks=1" becomes "detect_leaks=1:fast_unwind_on_malloc=0".
    const QString asan = environment.value("ASAN_OPTIONS");
    environment.insert("ASAN_OPTIONS",
                       (asan.isEmpty() ? QString() : asan + ":") + "fast_unwind_on_malloc=0");
    return environment;
}

// The program's window in the environment, until the object goes; it
// listens once its close-request socket is in the instance folder.
class OpenWindow {
public:
    OpenWindow(const QProcessEnvironment& environment, const QString& instanceFolder)
        : m_instanceFolder(instanceFolder)
    {
        // The environment has to be set before the start, as a running process no longer takes it
        // over. The constructor does not wait; listening() does that and must be called before the
        // socket path is used.
        process.setProcessEnvironment(offscreen(environment));
        process.start(QStringLiteral(OVRANT_PROGRAM), QStringList());
    }
    // A failed check returns from the test at once, so the window is ended here, whatever point
    // the test had reached. The wait after the kill collects the process before the QProcess
    // object goes.
    ~OpenWindow()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Waits in two stages: up to 5 seconds for the process to start, then up to 60 seconds for its
    // socket file to appear. False means that it did not start, ended early or never opened the
    // socket.
    bool listening()
    {
        if (!process.waitForStarted(5000))
            return false;
        // The file name holds the process id, which is known only after the start: process 4711
        // gives ovrant-instance-4711.socket.
        socket =
            QDir(m_instanceFolder)
                .filePath(QStringLiteral("ovrant-instance-%1.socket").arg(process.processId()));
        QDeadlineTimer deadline(60000);
        // Leaves the loop early when the process ends, instead of using up the whole minute. qWait
        // runs the event loop, through which QProcess learns of that exit.
        while (!QFile::exists(socket) && process.state() == QProcess::Running &&
               !deadline.hasExpired())
            QTest::qWait(50);
        // Both conditions are asked again because the loop has several ways out; a socket file
        // left by a process that has already ended does not count.
        return process.state() == QProcess::Running && QFile::exists(socket);
    }
    QProcess process;
    QString socket; // known once started

private:
    QString m_instanceFolder;
};

// A program in a fresh profile of its own; the profile stays for the caller
// to look into.
Run runExecutable(const QString& program, const QStringList& arguments,
                  const QTemporaryDir& profile, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(offscreen(profileEnvironment(profile)));
    // Both folders exist, and are empty, before the start. The preview test relies on this when it
    // checks at its end that nothing was put into "local".
    QDir().mkpath(profile.filePath("local"));
    QDir().mkpath(profile.filePath("program"));
    process.start(program, arguments);
    Run run;
    // False comes back for a timeout and for a program that could not be started. Both return the
    // untouched Run with code -1; the second wait collects the killed process.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // exitCode() means something only after a normal exit, so a crash gets a value of its own that
    // no expected code equals.
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The default of 60 seconds suits the short modes; the tests that read calibration, CAN or
// download data pass 120000.
Run runProgram(const QStringList& arguments, const QTemporaryDir& profile, int timeoutMs = 60000)
{
    return runExecutable(QStringLiteral(OVRANT_PROGRAM), arguments, profile, timeoutMs);
}

// Whether the process still runs: its state alone is not renewed while the
// test waits for another process.
bool stillRunning(QProcess& process)
{
    // The short wait lets QProcess notice an exit that has already happened. It returns false when
    // the 200 ms pass without one, so a living process costs that time on each call.
    return process.state() == QProcess::Running && !process.waitForFinished(200);
}

// Joins the files ending in .log that lie directly in the program folder. A rotated file such as
// Ovrant.log.1 does not match the pattern, and no log at all gives an empty text.
QString programLog(const QTemporaryDir& profile)
{
    QString text;
    QDirIterator it(profile.filePath("program"), {"*.log"}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

// A stand-in older instance (the test support's helper program, named
// "Ovrant") in the profile's instance folder.
struct StandIn {
    // The helper reports on its standard output when it is set up. Tests check the ready flag
    // before they start the program, since otherwise it could run before there is an instance to
    // meet.
    StandIn(const QString& mode, const QTemporaryDir& profile)
    {
        process.setProcessEnvironment(profileEnvironment(profile));
        process.start(QStringLiteral(OVRANT_INSTANCE_HELPER), {mode});
        // The order matters: each step is tried only if the one before succeeded, and the first
        // line must be exactly "ready" once its newline is trimmed. A helper that fails costs at
        // most about 15 seconds.
        ready = process.waitForStarted(5000) && process.waitForReadyRead(10000) &&
                process.readLine().trimmed() == "ready";
    }
    // Several tests expect the helper to survive the program, so it is normally ended here.
    ~StandIn()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QProcess process;
    bool ready = false;
};

// The first column of every row a query gives on the database file path.
QStringList rowsOf(const QString& path, const QString& sql)
{
    // A database that does not open or a query that fails gives an empty list, which then fails
    // the caller's comparison.
    QStringList rows;
    {
        // The inner block ends the life of the query and the database object before removeDatabase
        // is called. Qt warns of a connection still in use if either of them outlives it.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "rows");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql)) {
                while (query.next())
                    rows << query.value(0).toString();
            }
        }
    }
    QSqlDatabase::removeDatabase("rows");
    return rows;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data only supplies rows, and
// the slot of the same name without the ending runs once for each row.
class TestProgram : public QObject {
    Q_OBJECT

private slots:
    void portProbe()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        // A positive reply carries the service id of the request plus 0x40, so 0x16 is answered
        // with 0x56.
        tacho.setAnswer(0x16,
                        TachoReply::positive(0x56, ovrant::test::identificationAnswer(9600, 107)));
        QTemporaryDir profile;
        const Run run = runProgram({"--probe-port", tacho.portName(), "--baud", "9600"}, profile);
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.startsWith("matched=true port="), qPrintable(run.out + run.err));
        QVERIFY(run.out.contains(" baud=9600 "));
        // The port is to be reported without its device folder.
        QVERIFY(!run.out.contains("/dev/"));
    }

    // A tachograph that never answers is an orderly result: a "matched=false" line and exit code
    // 2, not a timeout of the run, which would show as -1.
    void portProbeOnSilence()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        tacho.setSilent(true);
        QTemporaryDir profile;
        const Run run = runProgram({"--probe-port", tacho.portName(), "--baud", "9600"}, profile);
        QCOMPARE(run.code, 2);
        QVERIFY(run.out.startsWith("matched=false "));
    }

    // Each row pairs the option's text with the setting expected in the log. The spelling varies
    // on purpose between upper and lower case, and "mark" stands for a value that is not taken
    // over, so the automatic choice of even parity applies.
    void portProbeParity_data()
    {
        QTest::addColumn<QString>("parity");
        QTest::addColumn<QString>("configured");
        // QSerialPort: 0 none, 2 even, 3 odd; at 115200 the automatic choice is even.
        QTest::newRow("EVEN") << "EVEN"
                              << "parity=2";
        QTest::newRow("odd") << "odd"
                             << "parity=3";
        QTest::newRow("none") << "none"
                              << "parity=0";
        QTest::newRow("mark is automatic") << "mark"
                                           << "parity=2";
    }

    void portProbeParity()
    {
        QFETCH(QString, parity);
        QFETCH(QString, configured);
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        tacho.setSilent(true);
        QTemporaryDir profile;
        // No --baud is given, so the default rate of 115200 must show up in the log line. The exit
        // code is 2 for each row because the simulator is silent; only the log tells the rows
        // apart.
        const Run run = runProgram({"--probe-port", tacho.portName(), "--parity", parity}, profile);
        QCOMPARE(run.code, 2);
        // Parity cannot be seen on a pseudo-terminal: the transport's own line
        // says how it set up the port.
        const QString log = programLog(profile);
        // For the row "odd" the text looked for is "baud=115200, parity=3". On a failure the last
        // 2000 characters of the log are shown.
        QVERIFY2(log.contains("baud=115200, " + configured), qPrintable(log.right(2000)));
    }

    // One refused parameter must not fail the whole read: the exit code stays 0 and the refusal
    // appears only in that parameter's own line.
    void calibrationProbe()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        CalibrationSim sim(tacho);
        // One parameter the tachograph does not serve.
        tacho.setAnswer(0x22, QByteArray::fromHex("F90B"), TachoReply::negative(0x22, 0x31));
        QTemporaryDir profile;
        const Run run = runProgram({"--probe-calibration", tacho.portName(), "--baud", "9600"},
                                   profile, 120000);
        QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        const QStringList lines = run.lines();
        QVERIFY(lines.value(0).startsWith("calibration_read=true port=" + tacho.portName() +
                                          " baud=9600 error="));
        // One summary line and 39 parameter lines, 40 in all. The refused parameter keeps its
        // line, so it does not lower the count.
        QCOMPARE(lines.size(), 1 + 39);
        // Exactly one line, that of the parameter answered negatively above, may say that it is
        // not supported.
        QCOMPARE(lines.filter("=Не поддерживается").size(), 1);
    }

    // Without any answer the read ends with code 3 and prints the summary line alone, with no
    // parameter lines after it.
    void calibrationProbeOnSilence()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        tacho.setSilent(true);
        QTemporaryDir profile;
        const Run run = runProgram({"--probe-calibration", tacho.portName()}, profile, 120000);
        QCOMPARE(run.code, 3);
        QCOMPARE(run.lines().size(), 1);
        QVERIFY(run.out.startsWith("calibration_read=false "));
        // The cause, not the transport's counts.
        QVERIFY2(run.lines().value(0).endsWith(
                     " error=Тахограф не отвечает. Проверьте кабель, питание и зажигание."),
                 qPrintable(run.out));
    }

    // A bus number out of range is brought to the nearest allowed one instead of being refused: 5
    // becomes 1 here, and -2 becomes 0 in the next test. Text that is no number is refused, as
    // optionSlipsAreRefused shows.
    void canProbeAsksForTheBoundedBus()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        CalibrationSim sim(tacho);
        sim.setCanAnswers({QByteArray::fromHex("E9")});
        QTemporaryDir profile;
        const Run run =
            runProgram({"--probe-can", tacho.portName(), "--can", "5"}, profile, 120000);
        QVERIFY2(run.out.contains(" can=1 "), qPrintable(run.out + run.err));
        // The printed value alone would not show what was sent, so the bus that reached the
        // simulator is compared as well.
        QCOMPARE(sim.canBus(), 1);
    }

    // The value -2 begins with a dash but is still taken as the value of --can, not as a missing
    // one. It becomes bus 0, and the failed read ends with code 5 and an empty result field.
    void canProbeWhoseReadFails()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        tacho.setSilent(true);
        QTemporaryDir profile;
        const Run run =
            runProgram({"--probe-can", tacho.portName(), "--can", "-2"}, profile, 120000);
        QCOMPARE(run.code, 5);
        QVERIFY2(run.out.startsWith(
                     "can_probe_read=false session=false detect=false can=0 result= error="),
                 qPrintable(run.out));
    }

    // Follows a download from both ends: the status, progress and result lines the program prints,
    // and the requests the simulator received.
    void downloadProbeFetchesTheOverviewOnly()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        DownloadSim sim(tacho);
        sim.setBlock(0x01, QByteArray(400, '\x11'));
        QTemporaryDir profile;
        const Run run =
            runProgram({"--probe-download", tacho.portName(), "--baud", "9600"}, profile, 120000);
        const QStringList lines = run.lines();
        // This check also guards last() below, which needs a list that is not empty.
        QVERIFY2(!lines.filter(QRegularExpression("^status=")).isEmpty(), qPrintable(run.out));
        QVERIFY(!lines.filter(QRegularExpression("^progress=\\d+$")).isEmpty());
        QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        // The result must come last and name a file in the DATA folder below the profile's program
        // folder.
        QVERIFY(lines.last().startsWith("download_success=true output=" +
                                        profile.filePath("program/DATA/")));
        // Without --all nothing but the overview is asked for.
        int blockRequests = 0;
        for (const auto& request : tacho.requests()) {
            // Only requests with service id 0x36 name a block, in their first data byte. One
            // without data is skipped, as there is no byte to read: 36 01 passes the check below,
            // 36 03 fails it.
            if (request.sid != 0x36 || request.data.isEmpty())
                continue;
            ++blockRequests;
            // 02 activities, 03 events and faults, 04 detailed speed, 05 technical data
            QVERIFY2(quint8(request.data.at(0)) < 0x02 || quint8(request.data.at(0)) > 0x05,
                     qPrintable(request.data.toHex()));
        }
        // Without this count the loop would also pass if no block had been requested at all.
        QVERIFY(blockRequests > 0);
    }

    // The helper in "close" mode gives way when asked. The program must then succeed, and the
    // helper must be gone shortly after.
    void takeOverClosesAListeningInstance()
    {
        QTemporaryDir profile;
        StandIn older("close", profile);
        QVERIFY(older.ready);
        // Started only once the helper is ready, so its start-up does not count towards the 15
        // seconds.
        QElapsedTimer timer;
        timer.start();
        const Run run = runProgram({"--qml-parse-test"}, profile);
        QCOMPARE(run.code, 0);
        // The helper's exit is noticed here, because waiting for the program does not renew the
        // state of another QProcess.
        QVERIFY(older.process.waitForFinished(1000));
        QVERIFY(timer.elapsed() < 15000);
    }

    // The helper would close if it were asked, so its survival shows that the program looked only
    // into its own instance folder.
    void instanceOfAnotherFolderIsLeftAlone()
    {
        QTemporaryDir otherProfile;
        StandIn other("close", otherProfile);
        QVERIFY(other.ready);
        QTemporaryDir profile;
        const Run run = runProgram({"--qml-parse-test"}, profile);
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QVERIFY(stillRunning(other.process));
    }

    // An open window, as a user's or a developer's would be (its instance
    // folder the one the tests are started with), stays open while the
    // program tests run beside it as CTest runs them, and still closes when
    // asked.
    void programTestsLeaveAnOpenWindowAlone()
    {
        // Two folders are used: the window keeps its data in a profile of its own, while its
        // socket lies in the session folder that the test runs below inherit. Both are declared
        // before the window, so they are removed only after it has ended.
        QTemporaryDir session;
        QTemporaryDir windowProfile;
        QProcessEnvironment environment = profileEnvironment(windowProfile);
        environment.insert("OVRANT_INSTANCE_DIR", session.path());
        OpenWindow open(environment, session.path());
        QProcess& window = open.process;
        // A reference to the member, not a copy: the path is still empty here and is filled in by
        // listening().
        const QString& socket = open.socket;
        QVERIFY2(open.listening(), window.readAllStandardError().constData());

        // The tests inherit the session's instance folder, as they would from
        // the shell that started them.
        QProcessEnvironment testEnvironment = QProcessEnvironment::systemEnvironment();
        testEnvironment.insert("OVRANT_INSTANCE_DIR", session.path());
        testEnvironment.insert("QT_QPA_PLATFORM", "offscreen");
        testEnvironment.insert("QT_QUICK_BACKEND", "software");
        // Both modes start with the window's own instance folder in their environment. A run that
        // used that folder would ask the window to close, so the window is checked after each mode
        // and the message names the mode.
        for (const char* mode : {"--qml-parse-test", "--qml-smoke-test"}) {
            QProcess test;
            test.setProcessEnvironment(testEnvironment);
            test.start(QStringLiteral(OVRANT_RUN_IN_PROFILE),
                       {QString(), QStringLiteral(OVRANT_PROGRAM), QString::fromLatin1(mode)});
            QVERIFY(test.waitForFinished(60000));
            QVERIFY2(test.exitStatus() == QProcess::NormalExit && test.exitCode() == 0,
                     qPrintable(mode + QStringLiteral(": ") +
                                QString::fromUtf8(test.readAllStandardError())));
            QVERIFY2(stillRunning(window), mode);
        }

        // The window still answers a close request in its own folder.
        QLocalSocket request;
        // This shows that the window stayed open because nobody asked it to close, not because it
        // could not be reached.
        request.connectToServer(socket);
        QVERIFY(request.waitForConnected(5000));
        request.write("close\n");
        QVERIFY(request.waitForReadyRead(10000));
        // The answer is one line sent before the window ends, so it is read first and the exit is
        // awaited afterwards.
        QCOMPARE(request.readLine().trimmed(), QByteArray("closing"));
        QVERIFY(window.waitForFinished(30000));
        QCOMPARE(window.exitCode(), 0);
    }

    // --help, -h and --version print on the standard output and end with 0,
    // without a display and without asking an open window to close.
    void helpAndVersionLeaveAnOpenWindowAlone()
    {
        QTemporaryDir profile;
        QDir().mkpath(profile.filePath("local"));
        QDir().mkpath(profile.filePath("program"));
        // The window shares the profile with the runs below, so an option that went on to the
        // take-over would find it.
        OpenWindow open(profileEnvironment(profile), profile.filePath("instances"));
        QProcess& window = open.process;
        const QString& socket = open.socket;
        QVERIFY2(open.listening(), window.readAllStandardError().constData());

        QProcessEnvironment headless = profileEnvironment(profile);
        // Without these variables there is no display to open. An inherited offscreen platform is
        // removed as well, since it would hide an option that creates the graphical application
        // first.
        headless.remove("QT_QPA_PLATFORM");
        headless.remove("DISPLAY");
        headless.remove("WAYLAND_DISPLAY");
        for (const char* option : {"--help", "-h", "--version"}) {
            QProcess asked;
            asked.setProcessEnvironment(headless);
            asked.start(QStringLiteral(OVRANT_PROGRAM), {QString::fromLatin1(option)});
            QVERIFY(asked.waitForFinished(30000));
            QCOMPARE(asked.exitStatus(), QProcess::NormalExit);
            QCOMPARE(asked.exitCode(), 0);
            const QString out = QString::fromUtf8(asked.readAllStandardOutput());
            // The option is wrapped in a QByteArray so that the text is compared; two plain char
            // pointers would be compared by address.
            if (QByteArray(option) == "--version")
                QCOMPARE(out.trimmed(), QStringLiteral("Ovrant 2.5.0.189"));
            else
                QVERIFY2(out.contains("--probe-download <порт>") &&
                             out.contains("OVRANT_PROGRAM_DIR"),
                         qPrintable(out));
            QVERIFY2(stillRunning(window), option);
        }
        QLocalSocket request;
        request.connectToServer(socket);
        QVERIFY(request.waitForConnected(5000));
        request.write("close\n");
        QVERIFY(request.waitForReadyRead(10000));
        QCOMPARE(request.readLine().trimmed(), QByteArray("closing"));
        QVERIFY(window.waitForFinished(30000));
    }

    // A program test leaves nothing in the folders of the user who runs the
    // tests: no instance socket, QML cache or preview image.
    void programTestsLeaveNothingInTheUsersFolders()
    {
        QTemporaryDir user;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QDir folders(user.path());
        for (const char* name : {"tmp", "runtime", "cache"})
            folders.mkpath(QLatin1String(name));
        // Qt expects the runtime folder to be accessible to its owner alone and complains about
        // other permissions.
        QFile::setPermissions(folders.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert("TMPDIR", folders.filePath("tmp"));
        environment.insert("XDG_RUNTIME_DIR", folders.filePath("runtime"));
        environment.insert("XDG_CACHE_HOME", folders.filePath("cache"));
        // An inherited instance folder would draw the socket away from the folders examined here
        // and hide a leftover.
        environment.remove("OVRANT_INSTANCE_DIR");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("QT_QUICK_BACKEND", "software");
        QProcess test;
        test.setProcessEnvironment(environment);
        test.start(QStringLiteral(OVRANT_RUN_IN_PROFILE),
                   {QString(), QStringLiteral(OVRANT_PROGRAM), QStringLiteral("--qml-smoke-test")});
        QVERIFY(test.waitForFinished(60000));
        QVERIFY2(test.exitStatus() == QProcess::NormalExit && test.exitCode() == 0,
                 test.readAllStandardError().constData());
        for (const char* name : {"tmp", "runtime", "cache"}) {
            // Hidden and System are needed for the check to mean anything: the first lists names
            // that begin with a dot, the second sockets, which a plain listing leaves out.
            const QStringList left = QDir(folders.filePath(QLatin1String(name)))
                                         .entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                    QDir::Hidden | QDir::System);
            QVERIFY2(left.isEmpty(), qPrintable(name + QStringLiteral(": ") + left.join(", ")));
        }
    }

    // Three ways for an older instance not to give way; the program must end alike for all of
    // them.
    void takeOverFailsWhenAnInstanceStays_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("ignores the request") << "ignore";
        QTest::newRow("answers busy") << "busy";
        QTest::newRow("has no listener") << "silent";
    }

    // The program gives up with code 6 and names the process that stayed, but does not end it by
    // force: the helper must still run afterwards.
    void takeOverFailsWhenAnInstanceStays()
    {
        QFETCH(QString, mode);
        QTemporaryDir profile;
        StandIn older(mode, profile);
        QVERIFY(older.ready);
        const Run run = runProgram({"--qml-parse-test"}, profile);
        QCOMPARE(run.code, 6);
        QVERIFY2(run.err.contains(QString("Старый процесс Ovrant (PID %1) не закрылся штатно")
                                      .arg(older.process.processId())),
                 qPrintable(run.err));
        QVERIFY(run.err.contains("Не удалось освободить предыдущий экземпляр программы."));
        QVERIFY(stillRunning(older.process));
    }

    // Covers two rules of the preview: it fills a settings store of its own with demo entries
    // exactly once, and it neither closes a running instance nor writes to the normal profile.
    void previewKeepsItsDemoWorkshopAndTakesOverNothing()
    {
        QTemporaryDir profile;
        StandIn older("close", profile);
        QVERIFY(older.ready);
        const Run run = runProgram({"--ui-preview", "--qml-smoke-test"}, profile);
        QCOMPARE(run.code, 0);
        QVERIFY(stillRunning(older.process));
        QString database;
        // The search goes through all subfolders, so the test does not depend on how deep the
        // store lies in the preview profile.
        QDirIterator it(profile.filePath("program/PreviewProfile"), {"SettingsDB.db"}, QDir::Files,
                        QDirIterator::Subdirectories);
        if (it.hasNext())
            database = it.next();
        QVERIFY2(!database.isEmpty(), "no settings store in the preview profile");
        QString name;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "preview");
            db.setDatabaseName(database);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(
                "SELECT Value FROM Settings WHERE Section = 'WORKSHOP' AND Key = 'name'"));
            // Without a row the name stays empty and the comparison below fails.
            if (query.next())
                name = query.value(0).toString();
        }
        QSqlDatabase::removeDatabase("preview");
        QCOMPARE(name, QString("ООО «ДЕМО-МАСТЕРСКАЯ»"));
        const QString databases = QFileInfo(database).absolutePath();
        QCOMPARE(rowsOf(databases + "/MasterDB.db", "SELECT FullName FROM Masters"),
                 QStringList{"Демо-мастер А. В. Смирнов"});
        // rowsOf returns only the first column, so the query joins the three fields into one with
        // a bar between them.
        QCOMPARE(rowsOf(databases + "/CustomersDB.db",
                        "SELECT CustomerName || '|' || Address || '|' || Phone FROM Customers"),
                 QStringList{"ООО «ДЕМО-ТРАНС»|Самара, ул. Примерная, 1|+7 (846) 000-00-01"});
        // A second preview finds them and adds none.
        QCOMPARE(runProgram({"--ui-preview", "--qml-smoke-test"}, profile).code, 0);
        QCOMPARE(rowsOf(databases + "/MasterDB.db", "SELECT FullName FROM Masters").size(), 1);
        QCOMPARE(rowsOf(databases + "/CustomersDB.db", "SELECT Id FROM Customers").size(), 1);
        // The normal profile was never touched.
        QVERIFY(QDir(profile.filePath("local")).isEmpty());
    }

    // A QML warning while an interface test mode runs (the reference error
    // of a broken binding) ends the mode with exit code 1, the warning on the
    // standard error and in the log; the same mode without it passes. The
    // navigation run must still have gone through every page (its harness
    // ends with exit code 1 as well when a page fails it); its run without the
    // warning is program_qml_navigation_test.
    void testModeFailsOnAQmlWarning_data()
    {
        // An empty "completed" text means that the log is not searched for a closing message.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("raise");
        QTest::addColumn<QString>("completed"); // what the log says of a run that went through
        QTest::newRow("parse test") << "--qml-parse-test" << false << "";
        QTest::newRow("parse test with a warning") << "--qml-parse-test" << true << "";
        QTest::newRow("pages test") << "--qml-pages-test" << false << "";
        QTest::newRow("pages test with a warning") << "--qml-pages-test" << true << "";
        QTest::newRow("navigation test with a warning")
            << "--qml-navigation-test" << true << "QML navigation test passed";
    }

    void testModeFailsOnAQmlWarning()
    {
        QFETCH(QString, mode);
        QFETCH(bool, raise);
        QFETCH(QString, completed);
        QTemporaryDir profile;
        QStringList arguments{mode};
        if (raise)
            arguments << QStringLiteral("--raise-qml-warning");
        // The runner is started instead of the program because it is the one that understands
        // --raise-qml-warning.
        const Run run =
            runExecutable(QStringLiteral(OVRANT_WARNING_RUNNER), arguments, profile, 120000);
        const QString warning = QStringLiteral("ReferenceError: kMissingWidth is not defined");
        QVERIFY2(run.code == (raise ? 1 : 0),
                 qPrintable(QStringLiteral("exit code %1\n").arg(run.code) + run.err.right(3000)));
        // Compares two truth values, so it fails both when a raised warning is missing and when
        // one appears that was not raised.
        QCOMPARE(run.err.contains(warning), raise);
        const QString log = programLog(profile);
        QCOMPARE(log.contains(warning), raise);
        // Code 1 could also come from a page that failed; the closing message in the log rules
        // that out.
        if (!completed.isEmpty())
            QVERIFY2(log.contains(completed), qPrintable(log.right(3000)));
    }

    void optionSlipsAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("bare probe port")
            << QStringList{"--probe-port"} << "Не задано значение параметра --probe-port";
        // The word after the option is itself an option, so the value counts as missing and
        // "--all" is not taken for a port name.
        QTest::newRow("probe port followed by an option")
            << QStringList{"--probe-download", "--all"}
            << "Не задано значение параметра --probe-download";
        QTest::newRow("baud that is no number")
            << QStringList{"--probe-port", "/dev/null", "--baud", "abc"}
            << "Параметр --baud ожидает положительное число: abc";
        // Zero is a number but not a positive one, so it gets the same message as "abc".
        QTest::newRow("baud of 0") << QStringList{"--probe-port", "/dev/null", "--baud", "0"}
                                   << "Параметр --baud ожидает положительное число: 0";
        QTest::newRow("bus that is no number")
            << QStringList{"--probe-can", "/dev/null", "--can", "x"}
            << "Параметр --can ожидает номер шины 0 или 1: x";
        QTest::newRow("empty port")
            << QStringList{"--probe-port", ""} << "Не задано значение параметра --probe-port";
        QTest::newRow("unknown option")
            << QStringList{"--probe-prot", "ttyS0"}
            << "Неизвестный параметр --probe-prot (список параметров: Ovrant --help)";
    }

    // One line on the standard error and exit code 2, before any window.
    void optionSlipsAreRefused()
    {
        // The whole trimmed error output is compared, so a second line would fail the test. Code 2
        // alone would not do, as a probe without an answer ends with it too.
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QTemporaryDir profile;
        const Run run = runProgram(arguments, profile);
        QCOMPARE(run.code, 2);
        QCOMPARE(run.err.trimmed(), message);
        QCOMPARE(run.out, QString());
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated moc code is included
// after it.
OVRANT_TEST_MAIN(TestProgram)
#include "tst_program.moc"
