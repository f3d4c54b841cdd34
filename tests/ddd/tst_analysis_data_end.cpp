#include "ddd/ddd_decoder.h"

#include "ddd_builders.h"
#include "ddd_card_builders.h"
#include "ddd_vu_builders.h"
#include "decode_now.h"
#include "test_main.h"
#include "time_zone.h"

using namespace ovrant::ddd;
using ovrant::test::kDecodeNow;
using namespace ovrant::test::ddd;

namespace {

constexpr quint32 kMay1 = 1682899200; // 2023-05-01 00:00:00 UTC
constexpr quint32 kDay = 86400;

// Two days from firstDay (a UTC midnight): driving from 20:00 on the first,
// driving from lastStart (minutes, 08:00 unless given) on the second.
QByteArray cardFile(quint32 download, quint32 firstDay = kMay1, int lastStart = 8 * 60)
{
    const QByteArray first = cardDayRecord(0, firstDay, 0, 1, 10,
                                           {cardActivityChange(false, false, false, 0, 0),
                                            cardActivityChange(false, false, false, 3, 20 * 60)});
    const QByteArray second =
        cardDayRecord(quint16(first.size()), firstDay + kDay, 0, 2, 10,
                      {cardActivityChange(false, false, false, 0, 0),
                       cardActivityChange(false, false, false, 3, quint16(lastStart))});
    quint16 oldest = 0;
    quint16 newest = 0;
    const QByteArray ring = cardActivityRing({first, second}, 200, 0, &oldest, &newest);
    QByteArray file = cardRecord(0x0002, 0, QByteArray(25, '\x01')) +
                      cardRecord(0x0504, 0, cardActivityFile(oldest, newest, ring));
    if (download != 0)
        file += cardRecord(0x050E, 0, be32(download));
    return file;
}

QVariantMap day(const DddReport& report, int index)
{
    return report.analysis.value("workingHours").toList().value(index).toMap();
}

} // namespace

class TestAnalysisDataEnd : public QObject {
    Q_OBJECT

private slots:
    // The newest day ends where the data end: at the download the file
    // records; earlier days run to midnight. (The rest with the card in from
    // 00:00 counts as time at work, so the day's work ends at 08:00 even when
    // the last change starts no stretch.)
    void newestDayEndsWithTheData_data()
    {
        QTest::addColumn<quint32>("download");
        QTest::addColumn<int>("lastDriving");
        QTest::addColumn<QString>("lastWorkEnd");
        QTest::newRow("download the same day at 10:00")
            << kMay1 + kDay + 10 * 3600 << 120 << "10:00";
        QTest::newRow("download the same day at 23:59")
            << kMay1 + kDay + 23 * 3600 + 59 * 60 << 959 << "23:59";
        QTest::newRow("download on a later day") << kMay1 + 3 * kDay << 960 << "24:00";
        QTest::newRow("download before the last change") << kMay1 + kDay + 7 * 3600 << 0 << "08:00";
        QTest::newRow("no download record") << quint32(0) << 0 << "08:00";
    }

    void newestDayEndsWithTheData()
    {
        QFETCH(quint32, download);
        const DddReport report =
            Decoder::decode(cardFile(download), QStringLiteral("card.ddd"), kDecodeNow);
        QCOMPARE(report.analysis.value("workingHours").toList().size(), 2);
        QCOMPARE(day(report, 0).value("drivingMinutes").toInt(), 240);
        QCOMPARE(day(report, 0).value("workEnd").toString(), QStringLiteral("24:00"));
        QTEST(day(report, 1).value("drivingMinutes").toInt(), "lastDriving");
        QTEST(day(report, 1).value("workEnd").toString(), "lastWorkEnd");
    }

    // The download time is a UTC text, as the days are UTC days: near local
    // midnight, east and west of UTC, the newest day still ends at it; so does
    // a download at 00:40 UTC on 04.11.2018, a time that Sao Paulo's local
    // clock skipped (summer time began at 00:00).
    void newestDayEndsAtTheDownloadInEveryZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<quint32>("firstDay");
        QTest::addColumn<int>("lastStart");
        QTest::addColumn<quint32>("download");
        QTest::addColumn<int>("lastDriving");
        QTest::addColumn<QString>("lastWorkEnd");
        constexpr quint32 march4 = 1709510400;    // 2024-03-04 00:00:00 UTC
        constexpr quint32 november3 = 1541203200; // 2018-11-03 00:00:00 UTC
        QTest::newRow("Moscow 00:30") << QByteArray("Europe/Moscow") << march4 << 20 * 60
                                      << march4 + kDay + 21 * 3600 + 30 * 60 << 90 << "21:30";
        QTest::newRow("Sao Paulo 23:30") << QByteArray("America/Sao_Paulo") << march4 << 60
                                         << march4 + kDay + 2 * 3600 + 30 * 60 << 90 << "02:30";
        QTest::newRow("Sao Paulo, a time the local clock skipped")
            << QByteArray("America/Sao_Paulo") << november3 << 10 << november3 + kDay + 40 * 60
            << 30 << "00:40";
    }

    void newestDayEndsAtTheDownloadInEveryZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(quint32, firstDay);
        QFETCH(int, lastStart);
        QFETCH(quint32, download);
        const ovrant::test::ScopedTimeZone local(zone);
        const DddReport report = Decoder::decode(cardFile(download, firstDay, lastStart),
                                                 QStringLiteral("card.ddd"), kDecodeNow);
        QCOMPARE(report.analysis.value("workingHours").toList().size(), 2);
        QTEST(day(report, 1).value("drivingMinutes").toInt(), "lastDriving");
        QTEST(day(report, 1).value("workEnd").toString(), "lastWorkEnd");
    }

    // A vehicle unit's data end at its current time.
    void vehicleUnitDayEndsAtItsCurrentTime()
    {
        VuOverview overview;
        overview.currentDateTime = 1659268800; // 2022-07-31 12:00:00
        VuActivityDay activity;
        activity.timeReal = 1659311999;                           // 2022-07-31
        activity.activityChanges = {quint16(0x1800 | (10 * 60))}; // driving from 10:00
        const QByteArray file = vuOverviewBlock(overview) + vuActivityBlock(activity);
        const DddReport report = Decoder::decode(file, QStringLiteral("vu.ddd"), kDecodeNow);
        QCOMPARE(day(report, 0).value("drivingMinutes").toInt(), 120);
        QCOMPARE(day(report, 0).value("workEnd").toString(), QStringLiteral("12:00"));
    }
};

OVRANT_TEST_MAIN(TestAnalysisDataEnd)
#include "tst_analysis_data_end.moc"
