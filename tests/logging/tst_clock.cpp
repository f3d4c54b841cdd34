#include "logging/clock.h"
#include "test_main.h"

using ovrant::logging::Clock;

namespace {

QDateTime fixedMoment()
{
    return QDateTime(QDate(2031, 7, 15), QTime(23, 30), Qt::UTC);
}

} // namespace

class TestClock : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { Clock::setSource(nullptr); }

    // A source set by the application is what every reader gets, today
    // included; clearing it goes back to the system clock.
    void setSourceReplacesTheSystemClock()
    {
        Clock::setSource(&fixedMoment);
        QCOMPARE(Clock::now(), fixedMoment());
        QCOMPARE(Clock::today(), fixedMoment().date());

        Clock::setSource(nullptr);
        const QDateTime before = QDateTime::currentDateTime();
        const QDateTime read = Clock::now();
        QVERIFY(read >= before.addSecs(-1));
        QVERIFY(read <= QDateTime::currentDateTime().addSecs(1));
    }
};

OVRANT_TEST_MAIN(TestClock)
#include "tst_clock.moc"
