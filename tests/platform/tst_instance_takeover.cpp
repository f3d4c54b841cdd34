/*
 * Tests the take-over from older instances against real child processes. A StandIn starts the
 * helper program in a chosen mode and waits for its "ready" line; the test then looks for it or
 * asks it to close through the take-over functions, and judges by the result, the error text, the
 * time taken and whether the child still runs. Which instances belong together depends on an
 * environment variable naming the instance folder: a child gets its value when it starts, while
 * OwnInstanceFolder changes it for the test process and puts it back.
 */
#include "platform/instance_listener.h"
#include "platform/instance_takeover.h"
#include "test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <unistd.h>

using namespace ovrant::platform;

namespace {

// Runs the stand-in under `name` (copied into a temporary folder when it is
// not the built one) until it says it is ready, in the given environment.
class StandIn {
public:
    StandIn(const QString& mode, const QString& name = QString(),
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        // The environment and the program have to be set before start(); a running child keeps
        // what it was given.
        m_process.setProcessEnvironment(environment);
        QString program = QStringLiteral(OVRANT_INSTANCE_HELPER);
        // Instances are recognised by the name of their executable, so another name needs a real
        // copy of the file, with the owner's execute bit made sure of.
        if (!name.isEmpty()) {
            program = m_dir.filePath(name);
            QFile::copy(QStringLiteral(OVRANT_INSTANCE_HELPER), program);
            QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
        }
        m_process.setProgram(program);
        m_process.setArguments({mode});
        m_process.start();
        // Waiting for the "ready" line matters because the helper prints it only after it listens;
        // a request sent earlier could find no socket. A helper that fails to listen prints
        // nothing to its output and exits, which leaves m_ready false.
        m_ready = m_process.waitForStarted(5000) && m_process.waitForReadyRead(10000) &&
                  m_process.readLine().trimmed() == "ready";
    }
    ~StandIn()
    {
        // The helper would otherwise run on until its own 20 s limit and could be found by the
        // next test. Waiting after the kill also makes sure that the process has ended when the
        // destructor returns, which endedProcessIsSkipped() relies on.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool ready() const { return m_ready; }
    // QProcess gives 0 once it has noticed the end of the child, so the id has to be taken while
    // the child runs.
    pid_t pid() const { return pid_t(m_process.processId()); }
    // True only for the call that sees the child end: waitForFinished() returns false on a
    // timeout, but also when the end was noticed earlier.
    bool finishedWithin(int ms) { return m_process.waitForFinished(ms); }
    // The state alone is not renewed while the test waits for another process.
    bool running() { return m_process.state() == QProcess::Running && !finishedWithin(200); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    bool m_ready = false;
};

// Keeps tests that do not depend on the default times from sitting out the 5 s wait, which
// realWaitIsFiveSeconds() checks.
const TakeOverTimes kShort{1500, 100};

const char kFolderVariable[] = "OVRANT_INSTANCE_DIR";

// The environment with the instance folder set to `folder`, or without it
// for a null text.
QProcessEnvironment withInstanceFolder(const QString& folder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removed first, so that a value set in the shell running the tests does not reach a child
    // meant to have none.
    environment.remove(kFolderVariable);
    // Tests for null, not for empty: an empty text that is not null sets the variable to an empty
    // value, which is a case of its own in instanceFolderDecidesWhoMeets_data().
    if (!folder.isNull())
        environment.insert(kFolderVariable, folder);
    return environment;
}

// Sets this process's instance folder (a null text: none) until it goes.
class OwnInstanceFolder {
public:
    // Both the presence and the value are saved, since qgetenv() gives an empty result for an
    // unset variable and for an empty one alike.
    explicit OwnInstanceFolder(const QString& folder)
        : m_had(qEnvironmentVariableIsSet(kFolderVariable)), m_saved(qgetenv(kFolderVariable))
    {
        if (folder.isNull())
            qunsetenv(kFolderVariable);
        else
            qputenv(kFolderVariable, QFile::encodeName(folder));
    }
    ~OwnInstanceFolder()
    {
        if (m_had)
            qputenv(kFolderVariable, m_saved);
        else
            qunsetenv(kFolderVariable);
    }

private:
    bool m_had;
    QByteArray m_saved;
};

} // namespace

class TestInstanceTakeover : public QObject {
    Q_OBJECT

private slots:
    void targetNames_data();
    void targetNames();
    void findsOurInstancesByTheirExecutable_data();
    void findsOurInstancesByTheirExecutable();
    void listeningInstanceClosesWhenAsked();
    void instanceThatStaysFailsWithItsProcessId_data();
    void instanceThatStaysFailsWithItsProcessId();
    void secondIsNotAskedWhenTheFirstStays();
    void endedProcessIsSkipped();
    void realWaitIsFiveSeconds();
    void anotherUsersInstanceIsLeftAlone();
    void instanceFolderDecidesWhoMeets_data();
    void instanceFolderDecidesWhoMeets();
    void takeOverAsksOnlyTheInstancesOfOurFolder();
    void listenerSocketIsInTheInstanceFolder();
    void instanceListeningElsewhereIsNotAwaited();
    void defaultFolderDoesNotFollowTheRuntimeFolder();
    void scanOutlastsProcessesEndingDuringIt();
};

void TestInstanceTakeover::targetNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("target");
    QTest::newRow("Ovrant") << "Ovrant" << true;
    QTest::newRow("OvrantQt") << "OvrantQt" << true;
    QTest::newRow("lower case") << "ovrantqt" << true;
    QTest::newRow("Windows form") << "OVRANTQT.EXE" << true;
    QTest::newRow("other name") << "OvrantUiPreview" << false;
    // The whole name has to match apart from letter case and the ".exe" ending; a name that merely
    // begins with the program's is someone else's.
    QTest::newRow("prefix") << "Ovrant2" << false;
    QTest::newRow("empty") << "" << false;
}

void TestInstanceTakeover::targetNames()
{
    QFETCH(QString, name);
    QTEST(isTargetExecutableName(name), "target");
}

void TestInstanceTakeover::findsOurInstancesByTheirExecutable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::newRow("built as Ovrant") << QString() << true;
    QTest::newRow("ovrantqt") << "ovrantqt" << true;
    QTest::newRow("another program") << "ovrant-tools" << false;
}

void TestInstanceTakeover::findsOurInstancesByTheirExecutable()
{
    QFETCH(QString, name);
    // "silent" is enough here, because an instance has to be found by its executable whether or
    // not it listens.
    StandIn standIn("silent", name);
    QVERIFY(standIn.ready());
    QList<pid_t> found;
    QString error;
    QVERIFY2(findOlderInstances(&found, &error), qPrintable(error));
    // Looks for the one id instead of comparing the whole list, as other instances may be running
    // on the same machine.
    QTEST(found.contains(standIn.pid()), "found");
    QVERIFY(!found.contains(::getpid()));
}

void TestInstanceTakeover::listeningInstanceClosesWhenAsked()
{
    StandIn standIn("close");
    QVERIFY(standIn.ready());
    QElapsedTimer timer;
    timer.start();
    QString error;
    QVERIFY2(takeOverProcesses({standIn.pid()}, TakeOverTimes{}, &error), qPrintable(error));
    // With the default times the wait lasts about 5 s, so a shorter time shows that the take-over
    // returned on the process's end and not on its limit.
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY(standIn.finishedWithin(1000));
}

void TestInstanceTakeover::instanceThatStaysFailsWithItsProcessId_data()
{
    // Three different reasons for staying: the request is accepted but not followed, refused, or
    // never received. All have to end in the same failure.
    QTest::addColumn<QString>("mode");
    QTest::newRow("ignores the request") << "ignore";
    QTest::newRow("answers busy") << "busy";
    QTest::newRow("has no listener") << "silent";
}

void TestInstanceTakeover::instanceThatStaysFailsWithItsProcessId()
{
    QFETCH(QString, mode);
    StandIn standIn(mode);
    QVERIFY(standIn.ready());
    QString error;
    QVERIFY(!takeOverProcesses({standIn.pid()}, kShort, &error));
    // The whole text is compared, so the reason that a busy instance gives must not appear in it;
    // the user is told only which process to close.
    QCOMPARE(error, QString("Старый процесс Ovrant (PID %1) не закрылся штатно. Закройте его "
                            "вручную и повторите запуск.")
                        .arg(standIn.pid()));
    QVERIFY(standIn.running()); // never killed
}

void TestInstanceTakeover::secondIsNotAskedWhenTheFirstStays()
{
    StandIn first("busy");
    // This one quits as soon as it is asked, so its still running below shows that no request
    // reached it after the first had stayed.
    StandIn second("close");
    QVERIFY(first.ready() && second.ready());
    QString error;
    QVERIFY(!takeOverProcesses({first.pid(), second.pid()}, kShort, &error));
    QVERIFY(error.contains(QString::number(first.pid())));
    QVERIFY(!second.finishedWithin(500));
}

void TestInstanceTakeover::endedProcessIsSkipped()
{
    pid_t gone = 0;
    {
        StandIn standIn("close");
        QVERIFY(standIn.ready());
        gone = standIn.pid();
    }
    QElapsedTimer timer;
    timer.start();
    QString error;
    QVERIFY2(takeOverProcesses({gone}, TakeOverTimes{}, &error), qPrintable(error));
    // A process that is already gone counts as success and must not cost the 5 s wait.
    QVERIFY(timer.elapsed() < 1000);
}

void TestInstanceTakeover::realWaitIsFiveSeconds()
{
    StandIn standIn("silent");
    QVERIFY(standIn.ready());
    QElapsedTimer timer;
    timer.start();
    QString error;
    QVERIFY(!takeOverProcesses({standIn.pid()}, TakeOverTimes{}, &error));
    // The lower bound allows 100 ms of timer inaccuracy and the upper one 2 s for a slow machine.
    // The helper stays for 20 s, so it cannot end by itself within the wait.
    QVERIFY2(timer.elapsed() >= 4900 && timer.elapsed() < 7000,
             qPrintable(QString::number(timer.elapsed())));
}

void TestInstanceTakeover::anotherUsersInstanceIsLeftAlone()
{
    if (::geteuid() != 0)
        QSKIP("starting a process under another user needs root");
    QProcess other;
    other.setProgram("setpriv");
    other.setArguments({"--reuid=65534", "--regid=65534", "--clear-groups",
                        QStringLiteral(OVRANT_INSTANCE_HELPER), "silent"});
    other.start();
    QVERIFY(other.waitForStarted(5000));
    // The other user may have no access to the build folder; then the helper never prints "ready",
    // and the test is skipped instead of failed.
    if (!other.waitForReadyRead(10000)) {
        other.kill();
        other.waitForFinished();
        QSKIP("the helper cannot run as user 65534 from this build folder");
    }
    QList<pid_t> found;
    QString error;
    QVERIFY2(findOlderInstances(&found, &error), qPrintable(error));
    // setpriv executes the helper in place, so the process id is the helper's.
    QVERIFY(!found.contains(pid_t(other.processId())));
    other.kill();
    other.waitForFinished(5000);
}

void TestInstanceTakeover::instanceFolderDecidesWhoMeets_data()
{
    // "-" stands for no variable, "F" and "G" for two folders.
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<bool>("shared");
    QTest::newRow("both without") << "-"
                                  << "-" << true;
    QTest::newRow("the same folder") << "F"
                                     << "F" << true;
    QTest::newRow("the same folder spelt otherwise") << "F"
                                                     << "F/./" << true;
    // The child has the variable set to an empty value while the test process has none; both have
    // to lead to the default folder.
    QTest::newRow("an empty value is none") << "-"
                                            << "" << true;
    QTest::newRow("only theirs") << "-"
                                 << "F" << false;
    QTest::newRow("only ours") << "F"
                               << "-" << false;
    QTest::newRow("another folder") << "F"
                                    << "G" << false;
}

void TestInstanceTakeover::instanceFolderDecidesWhoMeets()
{
    QFETCH(QString, ours);
    QFETCH(QString, theirs);
    QTemporaryDir first;
    QTemporaryDir second;
    const auto folder = [&](QString value) {
        // A null text means no variable to both helpers, while the empty text of the "an empty
        // value is none" row has to stay not null so that the variable is really set.
        if (value == QLatin1String("-"))
            return QString();
        value.replace(QLatin1String("F"), first.path());
        value.replace(QLatin1String("G"), second.path());
        return value;
    };
    // The child gets its folder explicitly, so it does not depend on the test process's own
    // variable, which is set only afterwards.
    StandIn standIn("silent", QString(), withInstanceFolder(folder(theirs)));
    QVERIFY(standIn.ready());
    const OwnInstanceFolder own(folder(ours));
    QTEST(sharesInstanceFolder(standIn.pid()), "shared");
}

void TestInstanceTakeover::takeOverAsksOnlyTheInstancesOfOurFolder()
{
    QTemporaryDir ours;
    QTemporaryDir other;
    StandIn same("close", QString(), withInstanceFolder(ours.path()));
    // Would quit if asked, so its still running at the end shows that it was left out, not that it
    // refused.
    StandIn elsewhere("close", QString(), withInstanceFolder(other.path()));
    StandIn without("silent", QString(), withInstanceFolder(QString()));
    QVERIFY(same.ready() && elsewhere.ready() && without.ready());
    const OwnInstanceFolder own(ours.path());
    QElapsedTimer timer;
    timer.start();
    QString error;
    QVERIFY2(takeOverOvrantProcesses(&error), qPrintable(error));
    QVERIFY(same.finishedWithin(1000));
    // The silent one would have been awaited for 5 s.
    QVERIFY(timer.elapsed() < 4000);
    QVERIFY(elsewhere.running());
    QVERIFY(without.running());
}

void TestInstanceTakeover::listenerSocketIsInTheInstanceFolder()
{
    QTemporaryDir folder;
    // filePath() only composes the path. The folder does not exist yet, so listen() has to create
    // it.
    const QString nested = folder.filePath("instances");
    const OwnInstanceFolder own(nested);
    InstanceListener listener([] { return QString(); });
    QString error;
    QVERIFY2(listener.listen(&error), qPrintable(error));
    QCOMPARE(QFileInfo(listener.socketPath()).absolutePath(), nested);
    QVERIFY(QFileInfo::exists(listener.socketPath()));
}

// An instance whose socket is in another folder could never get our request:
// waiting for it would only end in a failure that names it.
void TestInstanceTakeover::instanceListeningElsewhereIsNotAwaited()
{
    QTemporaryDir ours;
    QTemporaryDir other;
    StandIn elsewhere("ignore", QString(), withInstanceFolder(other.path()));
    QVERIFY(elsewhere.ready());
    const OwnInstanceFolder own(ours.path());
    QElapsedTimer timer;
    timer.start();
    QString error;
    // Being passed over counts as success, not as failure, even though the process was named
    // explicitly and goes on running.
    QVERIFY2(takeOverProcesses({elsewhere.pid()}, kShort, &error), qPrintable(error));
    QVERIFY(timer.elapsed() < 1000);
    QVERIFY(elsewhere.running());
}

// Shells that start the program differ in their runtime folder (a desktop
// session, su, cron without XDG_RUNTIME_DIR); the instances still meet.
void TestInstanceTakeover::defaultFolderDoesNotFollowTheRuntimeFolder()
{
    // A null text clears the variable, so that the default folder is what gets tested.
    const OwnInstanceFolder own{QString()};
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const bool had = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const QString withRuntime = InstanceListener::instanceFolder();
    qunsetenv("XDG_RUNTIME_DIR");
    const QString without = InstanceListener::instanceFolder();
    // Restored before the comparisons, because a failed QCOMPARE returns at once and would leave
    // the changed variable to later tests. If it was not set at first, the qunsetenv() above has
    // already put that right.
    if (had)
        qputenv("XDG_RUNTIME_DIR", saved);
    QCOMPARE(withRuntime, without);
    QVERIFY(!withRuntime.startsWith(runtime.path()));
    // The folder depends on the effective user id alone: for user 1000 it is /tmp/ovrant-1000.
    QCOMPARE(withRuntime, QStringLiteral("/tmp/ovrant-%1").arg(::geteuid()));
}

void TestInstanceTakeover::scanOutlastsProcessesEndingDuringIt()
{
    // Shells start and end short processes without pause, so that
    // processes vanish between the folder listing and the look at them.
    QList<std::shared_ptr<QProcess>> churn;
    for (int i = 0; i < 6; ++i) {
        // Held by shared pointer because a QProcess cannot be copied into a list.
        auto shell = std::make_shared<QProcess>();
        // /bin/true is named by its path so that each turn of the loop starts a real process; a
        // plain "true" is usually built into the shell and would start none.
        shell->start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QStringLiteral("while :; do /bin/true; done")});
        QVERIFY(shell->waitForStarted(5000));
        churn << shell;
    }
    // Failures are counted instead of stopping at the first, so that the message tells how often
    // the scan failed as well as why it first did.
    int failed = 0;
    QString firstError;
    for (int scan = 0; scan < 200; ++scan) {
        QList<pid_t> found;
        QString error;
        if (!findOlderInstances(&found, &error)) {
            ++failed;
            if (firstError.isEmpty())
                firstError = error;
        }
    }
    for (const auto& shell : churn) {
        shell->kill();
        shell->waitForFinished(5000);
    }
    QVERIFY2(failed == 0,
             qPrintable(QStringLiteral("%1 of 200 scans failed: %2").arg(failed).arg(firstError)));
}

OVRANT_TEST_MAIN(TestInstanceTakeover)
#include "tst_instance_takeover.moc"
