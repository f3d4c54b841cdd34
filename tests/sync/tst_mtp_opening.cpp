/*
 * Checks the loop in which open() waits for a phone: it asks the backend for devices, tries to
 * open one and walks its folders, and repeats after a sleep until it succeeds, is cancelled or
 * reaches the time limit. timing() sets these intervals for a test, and the fake backend supplies
 * missing, slow, busy or second phones. The upper time bounds are the limit or the moment of the
 * cancel, plus one step, plus kSlack, because the loop notices either one between steps.
 */
#include "mtp_test_rig.h"
#include "test_main.h"

#include <QElapsedTimer>
#include <QTest>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using ovrant::sync::MtpFailure;
using ovrant::sync::MtpOpenTiming;
using ovrant::test::FolderMtpCall;
using ovrant::test::MtpRig;

namespace {

// What a loaded machine may add to a bound.
constexpr qint64 kSlack = 400;

MtpOpenTiming timing(std::chrono::milliseconds limit, std::chrono::milliseconds sleep,
                     std::chrono::milliseconds progressEvery = 5000ms)
{
    MtpOpenTiming result;
    result.limit = limit;
    result.sleep = sleep;
    result.progressEvery = progressEvery;
    return result;
}

// Sets `flag` after `delay` on a thread of its own, and notes when.
class DelayedCancel {
public:
    // The timer starts before the flag is set, so whoever sees the flag also finds the timer
    // running, and sinceSet() covers all the time since the cancel. Call sinceSet() once the flag
    // has been seen.
    DelayedCancel(std::atomic<bool>& flag, std::chrono::milliseconds delay)
        : m_thread([&flag, delay, this] {
              std::this_thread::sleep_for(delay);
              m_setAt.start();
              flag.store(true);
          })
    {
    }
    // Destroying a std::thread that can still be joined ends the program. The thread also uses the
    // caller's flag and this timer, so both must stay alive until it is done.
    ~DelayedCancel() { m_thread.join(); }
    void join() { m_thread.join(); }
    qint64 sinceSet() const { return m_setAt.elapsed(); }

private:
    // Declared before the thread, so it is built first and destroyed last; the thread starts in
    // the constructor and uses it.
    QElapsedTimer m_setAt;
    std::thread m_thread;
};

// 300 folders without an exchange folder, each listing taking 50 ms.
void makeSlowPhone(MtpRig& rig)
{
    // A full walk would take at least 300 x 50 ms = 15 s, far beyond the one-second limit and the
    // 300 ms cancel it is used with.
    for (int i = 0; i < 300; ++i)
        rig.folder(QStringLiteral("S/d%1").arg(i, 3, 10, QLatin1Char('0')));
    rig.backend->setListingDelay(50);
}

} // namespace

// Waiting for a phone and opening it.
class TestMtpOpening : public QObject {
    Q_OBJECT

private slots:
    void withoutAPhoneOpenFailsAtTheLimit()
    {
        MtpRig rig(timing(600ms, 100ms, 250ms));
        QDir(rig.phone).removeRecursively();
        std::atomic<bool> cancel{false};
        QStringList progress;
        QString error;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!rig.transport->open(
            cancel, [&](const QString& text) { progress << text; }, &error));
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(error, QStringLiteral("Не удалось открыть телефон через MTP: Система пока не "
                                       "сообщает подключённых MTP-устройств"));
        // Not before the limit, and at most one sleep and the slack after it: from 600 to below
        // 1100 ms.
        QVERIFY2(elapsed >= 600 && elapsed < 600 + 100 + kSlack,
                 qPrintable(QString::number(elapsed)));
        QVERIFY(progress.size() >= 2);
        QCOMPARE(progress.first(),
                 QStringLiteral("Ожидание телефона в режиме «Передача файлов (MTP)»…"));
        QCOMPARE(progress.at(1),
                 QStringLiteral("MTP: Система пока не сообщает подключённых "
                                "MTP-устройств. Разблокируйте телефон и оставьте USB "
                                "в режиме «Передача файлов»."));
        // Every 250 ms within 600 ms: one or two periodic texts, not one per
        // sleep (six).
        QVERIFY2(progress.size() <= 3, qPrintable(progress.join(QLatin1Char('\n'))));
        QVERIFY(!rig.transport->isOpen());
    }

    void aCancelEndsTheOpeningWithinOneStep_data()
    {
        QTest::addColumn<bool>("slowPhone");
        QTest::addColumn<int>("cancelAfter");
        QTest::addColumn<qint64>("step");
        // Without a phone the step is one sleep (500 ms), while walking a
        // slow phone's folders one listing (50 ms).
        QTest::newRow("during a sleep") << false << 200 << qint64(500);
        // Cancelled at 300 ms, when about six listings are done; the open must return within 50 +
        // 400 = 450 ms of that. The sleep row cancels 200 ms into a 500 ms sleep and allows 900
        // ms.
        QTest::newRow("during the folder walk") << true << 300 << qint64(50);
    }

    void aCancelEndsTheOpeningWithinOneStep()
    {
        QFETCH(bool, slowPhone);
        QFETCH(int, cancelAfter);
        QFETCH(qint64, step);
        // The limit of a minute is far away, so it is the cancel that has to end the open.
        MtpRig rig(timing(60000ms, 500ms));
        if (slowPhone)
            makeSlowPhone(rig);
        else
            QDir(rig.phone).removeRecursively();
        std::atomic<bool> cancel{false};
        QString error;
        bool opened = true;
        {
            // The inner scope ends with the join in the destructor, so the thread is done with the
            // flag before the flag goes. That holds too when QVERIFY2 fails and returns early.
            DelayedCancel canceller(cancel, std::chrono::milliseconds(cancelAfter));
            opened = rig.transport->open(cancel, {}, &error);
            QVERIFY2(canceller.sinceSet() < step + kSlack,
                     qPrintable(QString::number(canceller.sinceSet())));
        }
        QVERIFY(!opened);
        QCOMPARE(error, QStringLiteral("Синхронизация отменена"));
        QVERIFY(rig.backend->calls(FolderMtpCall::Children) < 300);
    }

    void aSlowPhoneWithoutTheFolderEndsAtTheLimitPlusOneListing()
    {
        MtpRig rig(timing(1000ms, 100ms));
        makeSlowPhone(rig);
        std::atomic<bool> cancel{false};
        QString error;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!rig.transport->open(cancel, {}, &error));
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed < 1000 + 50 + kSlack, qPrintable(QString::number(elapsed)));
        // An unfinished walk gives this text and not the list of folders seen, which belongs to a
        // completed search.
        QCOMPARE(error, QStringLiteral("Не удалось открыть телефон через MTP: MTP-устройство "
                                       "открыто, но папка OvrantSyncMTP не найдена"));
        // The walk was cut short: 300 folders at 50 ms do not fit in a second.
        QVERIFY(rig.backend->calls(FolderMtpCall::Children) < 300);
    }

    void aBusyPhoneIsNamedAndOpensOnceFree_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("status");
        QTest::newRow("busy") << int(MtpFailure::Busy)
                              << QStringLiteral("MTP: Телефон занят другой программой (файловым "
                                                "менеджером). Закройте его там — ожидание "
                                                "продолжается. Разблокируйте телефон и оставьте "
                                                "USB в режиме «Передача файлов».");
        QTest::newRow("no access") << int(MtpFailure::NoAccess)
                                   << QStringLiteral("MTP: Нет доступа к USB-устройству телефона "
                                                     "(правила udev). Разблокируйте телефон и "
                                                     "оставьте USB в режиме «Передача файлов».");
        // The brackets word the failure kind. The backend's own text, "сбой PTP" in the test, is
        // not part of the status.
        QTest::newRow("other") << int(MtpFailure::Failed)
                               << QStringLiteral(
                                      "MTP: Не удалось открыть телефон через MTP (телефон "
                                      "отклонил операцию). Разблокируйте телефон и "
                                      "оставьте USB в режиме «Передача файлов».");
    }

    void aBusyPhoneIsNamedAndOpensOnceFree()
    {
        QFETCH(int, kind);
        QFETCH(QString, status);
        // Progress every 1 ms is shorter than the 30 ms sleep, so each failed round gets to report
        // its status.
        MtpRig rig(timing(5000ms, 30ms, 1ms));
        rig.folder(QStringLiteral("S/OvrantSyncMTP"));
        // The first three opens fail and the fourth succeeds, hence the four calls and four
        // connection texts below.
        rig.backend->failCalls(FolderMtpCall::Open, 1, 3, MtpFailure(kind),
                               QStringLiteral("сбой PTP"));
        std::atomic<bool> cancel{false};
        QStringList progress;
        QString error;
        QVERIFY2(rig.transport->open(
                     cancel, [&](const QString& text) { progress << text; }, &error),
                 qPrintable(error));
        QCOMPARE(rig.backend->calls(FolderMtpCall::Open), 4);
        QVERIFY2(progress.contains(status), qPrintable(progress.join(QLatin1Char('\n'))));
        QCOMPARE(progress.count(QStringLiteral("Подключение к телефону через MTP…")), 4);
        QCOMPARE(progress.last(), QStringLiteral("Телефон найден, папка OvrantSyncMTP готова"));
        QVERIFY(rig.transport->isOpen());
    }

    void aFailingDeviceListIsTheStatus()
    {
        MtpRig rig(timing(200ms, 20ms));
        // With a sleep of 20 ms, 200 ms leave room for about ten rounds, so 1000 failures outlast
        // them. Unlike after a failed open, the backend's text is taken over whole.
        rig.backend->failCalls(
            FolderMtpCall::ListDevices, 1, 1000, MtpFailure::Failed,
            QStringLiteral("Не удалось получить список MTP-устройств (ошибка USB)"));
        std::atomic<bool> cancel{false};
        QString error;
        QVERIFY(!rig.transport->open(cancel, {}, &error));
        QCOMPARE(error, QStringLiteral("Не удалось открыть телефон через MTP: Не удалось получить "
                                       "список MTP-устройств (ошибка USB)"));
    }

    void theFirstPhoneWithTheFolderIsOpened()
    {
        MtpRig rig;
        // "phone" has no exchange folder; "second" has one.
        const QString second = ovrant::test::FolderMtpBackend::addDevice(
            rig.dir.path(), QStringLiteral("second"),
            {QStringLiteral("Xiaomi"), QStringLiteral("Redmi"), QStringLiteral("S2")});
        // rig.folder() works on the first phone, so this folder is made by path. The open has to
        // go past the first phone, and the identity shows which one it chose.
        QDir().mkpath(second + QStringLiteral("/Internal/OvrantSyncMTP"));
        QString error;
        QVERIFY2(rig.open(&error), qPrintable(error));
        QCOMPARE(rig.transport->deviceIdentity().manufacturer, QStringLiteral("Xiaomi"));
        QCOMPARE(rig.transport->deviceIdentity().serial, QStringLiteral("S2"));
    }

    void closeIsHarmlessAndTheTransportOpensAgain()
    {
        MtpRig rig;
        // close() is called on a transport never opened, and later twice in a row. The refused
        // listing shows that it took effect, and the second open that nothing of the first is in
        // the way.
        rig.transport->close();
        rig.folder(QStringLiteral("S/OvrantSyncMTP"));
        QString error;
        QVERIFY2(rig.open(&error), qPrintable(error));
        rig.transport->close();
        rig.transport->close();
        QStringList names;
        QVERIFY(!rig.transport->listFiles(&names, &error));
        QVERIFY2(rig.open(&error), qPrintable(error));
        QVERIFY(rig.transport->listFiles(&names, &error));
    }
};

OVRANT_TEST_MAIN(TestMtpOpening)
#include "tst_mtp_opening.moc"
