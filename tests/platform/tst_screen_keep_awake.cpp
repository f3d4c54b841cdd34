/*
 * Checks that keeping the screen awake sends the right D-Bus requests and logs the refused ones. A
 * private bus daemon is started once for the whole run, and its address is shared through
 * m_address. One test puts a fake screen saver on that bus, another leaves the service out, and a
 * third uses no working bus at all. Refusals are read back from the log file, which is removed
 * before each test.
 */
#include "logging/application_logger.h"
#include "platform/screen_keep_awake.h"
#include "test_main.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

using ovrant::logging::ApplicationLogger;
using ovrant::platform::ScreenKeepAwake;

namespace {

// The desktop's screen saver as seen over the bus: hands out cookies and
// remembers what it was asked. Lives on its own thread so that the blocking
// calls of the code under test are answered.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    // The slots write the list on the service thread while the test reads it, hence the lock and
    // the returned copy.
    QStringList calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

public slots:
    // Slots are exported under their C++ names, so the spelling and capitals here are the method
    // names callers use on the bus.
    uint Inhibit(const QString& application, const QString& reason)
    {
        QMutexLocker lock(&m_mutex);
        // Records only whether a reason was given, as + or -, so the test does not depend on its
        // wording.
        m_calls << QStringLiteral("Inhibit %1 %2").arg(application, reason.isEmpty() ? "-" : "+");
        return 4242;
    }

    void UnInhibit(uint cookie)
    {
        QMutexLocker lock(&m_mutex);
        m_calls << QStringLiteral("UnInhibit %1").arg(cookie);
    }

private:
    mutable QMutex m_mutex;
    QStringList m_calls;
};

// Reads the log as one JSON object per line. A missing file gives an empty list, and a line that
// does not parse becomes an empty object, which the category check drops.
QList<QJsonObject> powerEntries(const QString& dir)
{
    QFile file(QDir(dir).filePath("Ovrant.log"));
    QList<QJsonObject> entries;
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.value("category").toString() == "power")
            entries << entry;
    }
    return entries;
}

} // namespace

class TestScreenKeepAwake : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_logDir;
    QProcess m_daemon;
    QString m_address;

    // The operations of the "power" entries in the log, in order.
    QString operations()
    {
        QStringList ops;
        for (const QJsonObject& entry : powerEntries(m_logDir.path())) {
            // Anything but the one warning text shows up in the list.
            const bool expected =
                entry.value("level").toString() == QStringLiteral("warning") &&
                entry.value("message").toString() ==
                    QStringLiteral("Система не приняла запрос на удержание экрана включённым");
            ops << (expected ? entry.value("operation").toString() : QStringLiteral("unexpected"));
        }
        // Joined into one string, so a single comparison checks the number, order and kind of the
        // entries; no entries give an empty string.
        return ops.join(',');
    }

private slots:
    void initTestCase()
    {
        ApplicationLogger::initialize(m_logDir.path(), true);
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            QSKIP("dbus-daemon is not installed (scripts/setup installs it)");
        // Without forking, the daemon stays the direct child that terminate() reaches later; the
        // address goes to standard output, where readLine() picks it up.
        m_daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        QVERIFY(m_daemon.waitForStarted(5000));
        QVERIFY(m_daemon.waitForReadyRead(5000));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
    }

    void cleanupTestCase()
    {
        // The daemon may never have started, as when the run was skipped.
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(5000);
        }
        ApplicationLogger::shutdown();
    }

    // operations() reads the whole file, so entries of an earlier test would be counted in the
    // next one.
    void init() { QFile::remove(QDir(m_logDir.path()).filePath("Ovrant.log")); }

    void withoutABusBothRequestsAreLoggedAsRefused()
    {
        ScreenKeepAwake awake(
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "none"));
        QVERIFY(!awake.setAwake(true));
        QVERIFY(!awake.held());
        // With no bus even a release that has nothing to give back is refused and logged, unlike
        // on a working bus.
        QVERIFY(!awake.setAwake(false));
        QCOMPARE(operations(), QStringLiteral("keep-awake,release"));
    }

    void inhibitsOnceAndReleasesTheCookieItGot()
    {
        QThread serviceThread;
        FakeScreenSaver fake;
        fake.moveToThread(&serviceThread);
        serviceThread.start();
        // The fake and the client use different connection names, because connecting again under
        // the same name would return the existing connection.
        QDBusConnection service = QDBusConnection::connectToBus(m_address, "service");
        QVERIFY(service.isConnected());
        // The object is registered before the service name, so whoever finds the name also finds
        // the object.
        QVERIFY(service.registerObject("/org/freedesktop/ScreenSaver", &fake,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService("org.freedesktop.ScreenSaver"));

        {
            ScreenKeepAwake awake(QDBusConnection::connectToBus(m_address, "client"));
            QVERIFY(awake.setAwake(true));
            QVERIFY(awake.held());
            QVERIFY(awake.setAwake(true)); // already held: not asked again
            QVERIFY(awake.setAwake(false));
            QVERIFY(!awake.held());
            QVERIFY(awake.setAwake(false)); // nothing held: nothing sent
        }
        // Four setAwake calls lead to two bus calls. The inner scope has closed by now, so
        // anything sent on destruction would be listed too, and 4242 shows that the cookie
        // received is the one returned.
        QCOMPARE(fake.calls(), QStringList({"Inhibit Ovrant +", "UnInhibit 4242"}));
        QCOMPARE(operations(), QString());

        service.unregisterService("org.freedesktop.ScreenSaver");
        service.unregisterObject("/org/freedesktop/ScreenSaver");
        QDBusConnection::disconnectFromBus("service");
        QDBusConnection::disconnectFromBus("client");
        QThread* home = thread();
        // An object can be moved only from the thread it lives on, so the move runs there. The
        // blocking call ensures it is done before the thread quits, and the fake is then destroyed
        // on the test's own thread.
        QMetaObject::invokeMethod(
            &fake, [&fake, home] { fake.moveToThread(home); }, Qt::BlockingQueuedConnection);
        serviceThread.quit();
        serviceThread.wait();
    }

    void aBusWithoutTheServiceRefusesTheRequest()
    {
        // The bus answers, but nobody owns the screen saver's name on it.
        ScreenKeepAwake awake(QDBusConnection::connectToBus(m_address, "lonely"));
        QVERIFY(!awake.setAwake(true));
        QVERIFY(!awake.held());
        QVERIFY(awake.setAwake(false)); // nothing was taken
        // Only the refused request is logged; the release had nothing to undo.
        QCOMPARE(operations(), QStringLiteral("keep-awake"));
        QDBusConnection::disconnectFromBus("lonely");
    }
};

OVRANT_TEST_MAIN(TestScreenKeepAwake)
#include "tst_screen_keep_awake.moc"
