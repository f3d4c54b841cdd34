// A failed link operation reaches the user as its cause in Russian, decided
// by the failure's kind; the transport's own detail stays in the log.
#include "logging/application_logger.h"
#include "protocol/link_failure_text.h"
#include "protocol/tachograph_client.h"
#include "tacho_simulator.h"
#include "test_main.h"
#include "user_text_checks.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <thread>

using ovrant::logging::ApplicationLogger;
using ovrant::protocol::ExchangePolicy;
using ovrant::protocol::LinkFailure;
using ovrant::protocol::linkFailureText;
using ovrant::protocol::LinkResult;
using ovrant::protocol::TachographClient;
using ovrant::test::TachoFrame;
using ovrant::test::TachoReply;
using ovrant::test::TachoSimulator;

using ovrant::test::currentLogText;

// Two table-driven tests: the first makes a client fail against the simulator and words the
// outcome, the second hands linkFailureText a ready result together with a job's text. Both read
// the shared log back through currentLogText() to see that wording withheld from the user was kept
// there.
class TestLinkFailureText : public QObject {
    Q_OBJECT

private:
    // Holds the log while the tests run. QTemporaryDir removes the folder when the test object is
    // destroyed, which comes after cleanupTestCase has shut the logger down.
    QTemporaryDir m_logDir;

private slots:
    void initTestCase() { ApplicationLogger::initialize(m_logDir.path(), true); }
    void cleanupTestCase() { ApplicationLogger::shutdown(); }

    // Each way an exchange with a tachograph fails, as the simulator makes
    // it happen, then the text the user reads.
    void exchangeFailureReadsAsItsCause_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        QTest::newRow("silence (cable pulled, ignition off)")
            << "silence" << int(LinkFailure::Timeout)
            << "Тахограф не отвечает. Проверьте кабель, питание и зажигание.";
        // The digits after "negative " are the refusal code in hex, cut out by mid(9) in the test:
        // "negative 31" gives 0x31.
        QTest::newRow("refusal with a known code")
            << "negative 31" << int(LinkFailure::Negative)
            << "Тахограф отклонил запрос (код 0x31, значение вне допустимого диапазона)";
        // The bracket right behind 0x72 matters: the comparison is by prefix, so it is the bracket
        // that shows no meaning was added to a code without a name.
        QTest::newRow("refusal with a code without a name")
            << "negative 72" << int(LinkFailure::Negative) << "Тахограф отклонил запрос (код 0x72)";
        QTest::newRow("answer from another address")
            << "wrong address" << int(LinkFailure::Protocol)
            << "Тахограф прислал неожиданный ответ";
        QTest::newRow("stopped while waiting")
            << "stop" << int(LinkFailure::Cancelled) << "Операция остановлена";
        QTest::newRow("port that does not open")
            << "no port" << int(LinkFailure::Io) << "Не удалось открыть порт";
    }

    void exchangeFailureReadsAsItsCause()
    {
        QFETCH(QString, fault);
        QFETCH(int, kind);
        QFETCH(QString, shown);
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        // The answers are set for 0x22, the service the exchange below asks for. "no port" matches
        // no branch: the simulator stays as it is and the client is pointed at another path.
        if (fault == QLatin1String("silence"))
            tacho.setSilent(true);
        else if (fault.startsWith(QLatin1String("negative")))
            tacho.setAnswer(0x22,
                            TachoReply::negative(0x22, quint8(fault.mid(9).toUInt(nullptr, 16))));
        else if (fault == QLatin1String("wrong address"))
            tacho.setAnswer(0x22, TachoReply::frame(TachoFrame{0x80, 0xF0, 0x11, 0x62, {}, 0}));
        else if (fault == QLatin1String("stop"))
            tacho.setSilent(true);

        TachographClient client;
        const QString port = fault == QLatin1String("no port")
                                 ? QStringLiteral("/nonexistent/ttyUSB9")
                                 : tacho.portName();
        client.configure(port, 9600, QSerialPort::EvenParity, QSerialPort::Data8,
                         QSerialPort::OneStop);
        std::atomic<bool> stop{false};
        std::thread stopper;
        // The simulator is silent in this row, so the flag raised after 100 ms has to end the
        // exchange, and as Cancelled rather than Timeout.
        if (fault == QLatin1String("stop"))
            stopper = std::thread([&stop] {
                QThread::msleep(100);
                stop.store(true);
            });
        const auto outcome =
            client.exchange(0x22, QByteArray::fromHex("F190"), ExchangePolicy::within(300), &stop);
        // Joined before the first check: a failing QCOMPARE returns from the function, and
        // destroying a std::thread that is still joinable terminates the program. The thread also
        // refers to the local stop flag.
        if (stopper.joinable())
            stopper.join();
        QCOMPARE(int(outcome.result.kind), kind);

        const QString text = linkFailureText(outcome.result);
        QVERIFY2(text.startsWith(shown), qPrintable(text));
        // The port name is passed as an allowed word, since it may stand in Latin letters inside
        // the Russian text.
        QVERIFY2(ovrant::test::latinWords(text, {port}).isEmpty(), qPrintable(text));
        // The transport's and the client's own words are kept for the log.
        if (kind != int(LinkFailure::Cancelled) && kind != int(LinkFailure::Io)) {
            // Needed before the log search: every string contains the empty one, so an empty text
            // would pass the next check without proving anything.
            QVERIFY(!outcome.result.text.isEmpty());
            QVERIFY2(currentLogText().contains(outcome.result.text),
                     qPrintable(outcome.result.text));
        }
    }

    // A job's own sentence (a step that failed, with the link's detail) gives
    // way to the link's cause; a check of the job's own stands as written.
    void jobTextGivesWayToTheLinksCause_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("jobText");
        QTest::addColumn<QString>("shown");
        // The job's sentence carries a Latin parameter name and the transport's counters; the
        // whole of it must give way, not just its tail.
        QTest::newRow("write of a parameter timed out")
            << int(LinkFailure::Timeout)
            << "Ошибка записи параметра VehicleRegistrationNumber: service frame timeout; "
               "elapsedMs=2001; rawBytes=0; partialFrameBytes=0; rxTail="
            << "Тахограф не отвечает. Проверьте кабель, питание и зажигание.";
        QTest::newRow("the job's own check")
            << int(LinkFailure::None) << "Сначала необходимо прочитать параметры тахографа"
            << "Сначала необходимо прочитать параметры тахографа";
        QTest::newRow("a port that did not open keeps the port's text")
            << int(LinkFailure::Io) << "Не удалось открыть порт ttyUSB0: порт не найден"
            << "Не удалось открыть порт ttyUSB0: порт не найден";
    }

    void jobTextGivesWayToTheLinksCause()
    {
        QFETCH(int, kind);
        QFETCH(QString, jobText);
        QFETCH(QString, shown);
        // The link's own text is "raw". No expected text contains it, so the exact comparison
        // below also shows that it does not leak to the user.
        const LinkResult link = kind == int(LinkFailure::None)
                                    ? LinkResult::success()
                                    : LinkResult::failure(LinkFailure(kind), QStringLiteral("raw"));
        QCOMPARE(linkFailureText(link, jobText), shown);
        // A text that stands as written reaches the user, so the log is searched only where the
        // wording was replaced, here in the time-out row.
        if (shown != jobText)
            QVERIFY2(currentLogText().contains(jobText), qPrintable(jobText));
    }
};

// The .moc file included next holds the meta-object code for the Q_OBJECT class above; a class
// defined in a .cpp does not link without it.
OVRANT_TEST_MAIN(TestLinkFailureText)
#include "tst_link_failure_text.moc"
