// The data-file charts' series as the job host prepares them: speeds read
// from every form the rows carry, buckets that keep peaks and break at gaps,
// the timeline's day order and lane ends, the type counts in both languages
// and the distance from odometers.
#include "qml/ddd/ddd_chart_series.h"
#include "test_main.h"
#include "time_zone.h"

#include <QDateTime>
#include <QtTest>

#include <cmath>

using namespace ovrant::qml::chart;

namespace {

// The stop flag for runs that must finish. The series functions take it by reference, and being
// const it can never be set.
const std::atomic<bool> kGo{false};

// Builds a row as the charts receive it. QVariant lets text, numbers and lists stand side by side,
// and the keys must be Latin-1. If a key is given twice, the later value wins.
QVariantMap row(std::initializer_list<std::pair<const char*, QVariant>> fields)
{
    QVariantMap map;
    for (const auto& [key, value] : fields)
        map.insert(QString::fromLatin1(key), value);
    return map;
}

// Milliseconds since the epoch, as a double to match the point's time. Present dates are about
// 1.7e12, far below 2^53, so the conversion is exact and the results can be compared with
// QCOMPARE.
double utcMs(int y, int m, int d, int h, int min, int s)
{
    return double(QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::UTC).toMSecsSinceEpoch());
}

// A stopped run only leaves a warning in the log and does not fail the test by itself; the
// caller's own checks have to catch it.
QVector<Point> speed(const QVariantList& rows, double width)
{
    QVector<Point> points;
    if (!speedSeries(rows, width, &points, kGo))
        qWarning("speed series stopped");
    return points;
}

QList<double> values(const QVector<Point>& points)
{
    QList<double> out;
    for (const Point& p : points)
        out << p.value;
    return out;
}

QStringList labels(const QVector<Point>& points)
{
    QStringList out;
    for (const Point& p : points)
        out << p.label;
    return out;
}

} // namespace

// The tests call the series functions directly on small handmade rows, without a model, threads or
// an event loop. Where a chart is chosen by its type number they go through prepare(). For a slot
// with a _data partner, Qt runs the partner first and then the slot once for each row of the
// table, and QFETCH reads the columns by name, so names and types must agree in both.
class TestDddChartSeries : public QObject {
    Q_OBJECT

private slots:
    void speedSamplesFromEveryForm_data()
    {
        QTest::addColumn<QVariantMap>("speedRow");
        QTest::addColumn<double>("count");
        QTest::addColumn<double>("first");
        // A comma between two digits is a decimal sign, while semicolons and blanks separate:
        // 12.5, 30 and 40.
        QTest::newRow("decimal comma, semicolon and blank")
            << row({{"speedsPerSecond", QStringLiteral("12,5; 30 40")}}) << 3.0 << 12.5;
        // Here each comma is followed by a blank and so separates. Together with the row above
        // this fixes how the two uses of the comma are told apart.
        QTest::newRow("the decoder's comma list")
            << row({{"speedsPerSecond", QStringLiteral("50, 51, 0, 7")}}) << 4.0 << 50.0;
        // The text element is left out and not counted as zero, so three of the four elements
        // remain.
        QTest::newRow("JSON array")
            << row({{"speedsPerSecond", QStringLiteral("[1, 2, \"x\", 3]")}}) << 3.0 << 1.0;
        // Unlike text, a negative number keeps its place as a sample with the value 0, so the
        // count stays 2.
        QTest::newRow("negative counts as zero")
            << row({{"speedValues", QVariantList{-5, 10}}}) << 2.0 << 0.0;
        // Two values are present but 60 are announced: the count follows the announcement, while
        // the values still come from the list.
        QTest::newRow("announced count wins")
            << row({{"validSpeedCount", 60}, {"speedsPerSecond", QStringLiteral("1 2")}}) << 60.0
            << 1.0;
        // A row with only an average counts as one sample. NaN in the last column means that no
        // first value is checked.
        QTest::newRow("average only")
            << row({{"averageSpeed", QStringLiteral("42")}}) << 1.0 << std::nan("");
    }
    void speedSamplesFromEveryForm()
    {
        QFETCH(QVariantMap, speedRow);
        QFETCH(double, count);
        QFETCH(double, first);
        QCOMPARE(sampleCount({speedRow}), count);
        // value(0) gives 0 for an empty list where an index would assert, so a row that yields
        // nothing fails the comparison and does not end the program.
        if (!std::isnan(first))
            QCOMPARE(speedValues(speedRow).value(0), first);
    }

    void bucketCountFollowsTheDrawnWidth_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("expected");
        // The count is the width divided by 1.6, held between 180 and 1200. 100 px would give 62.5
        // and is raised to 180; 1000 px gives 625 and 800 px gives 500; 3000 px would give 1875
        // and is cut to 1200.
        QTest::newRow("narrow view") << 100.0 << 180;
        QTest::newRow("1000 px") << 1000.0 << 625;
        QTest::newRow("zoomed") << 3000.0 << 1200;
        QTest::newRow("wide") << 5000.0 << 1200;
        QTest::newRow("exactly 1.6") << 800.0 << 500;
    }
    void bucketCountFollowsTheDrawnWidth()
    {
        QFETCH(double, width);
        QFETCH(int, expected);
        QCOMPARE(bucketCount(width), expected);
    }

    void speedSeriesKeepsPeaks()
    {
        QVariantList speeds;
        // One sample of 130 among 50s. At 625 buckets 3600 samples make 5.76 a bucket, rounded up
        // to 6, hence 600 points. Sample 1234 falls into the bucket of samples 1230 to 1235, whose
        // average is only about 63, so the peak can be found only through max.
        for (int i = 0; i < 3600; ++i)
            speeds << (i == 1234 ? 130 : 50);
        const QVector<Point> series =
            speed({row({{"speedBlockBeginDate", QStringLiteral("31.07.2022 10:00:00")},
                        {"speedValues", speeds}})},
                  1000);
        QCOMPARE(series.size(), qsizetype(std::ceil(3600.0 / std::ceil(3600.0 / 625))));
        double peak = 0;
        for (const Point& p : series)
            peak = std::max(peak, p.max);
        QCOMPARE(peak, 130.0);
        QCOMPARE(series.first().label, QStringLiteral("31.07.2022 10:00"));
        // A point carries the time of its bucket's first sample, here the begin of the block.
        QCOMPARE(series.first().time, utcMs(2022, 7, 31, 10, 0, 0));
    }

    // The speed chart's minute labels and times are the file's UTC times in
    // every zone: 00:30 and 23:30 local in Moscow (UTC+3) and Sao Paulo
    // (UTC-3) keep the UTC day and hour of the row.
    void speedLabelsAreUtcMinutes_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("time");
        QTest::newRow("Moscow 00:30") << QByteArray("Europe/Moscow") << "05.03.2024 21:30:00"
                                      << "05.03.2024 21:30" << utcMs(2024, 3, 5, 21, 30, 0);
        QTest::newRow("Moscow 23:30") << QByteArray("Europe/Moscow") << "05.03.2024 20:30:00"
                                      << "05.03.2024 20:30" << utcMs(2024, 3, 5, 20, 30, 0);
        // The hour has one digit here and must still be read; the label pads it to 02:30.
        QTest::newRow("Sao Paulo 23:30") << QByteArray("America/Sao_Paulo") << "06.03.2024 2:30:00"
                                         << "06.03.2024 02:30" << utcMs(2024, 3, 6, 2, 30, 0);
        QTest::newRow("Sao Paulo 00:30") << QByteArray("America/Sao_Paulo") << "06.03.2024 03:30:00"
                                         << "06.03.2024 03:30" << utcMs(2024, 3, 6, 3, 30, 0);
        // In Sao Paulo the clocks went from 00:00 to 01:00 on this date, so 00:30 did not exist
        // there. Reading the text as local time would move it; reading it as UTC keeps it.
        QTest::newRow("Sao Paulo, a UTC time the local clock skipped")
            << QByteArray("America/Sao_Paulo") << "04.11.2018 0:30:00"
            << "04.11.2018 00:30" << utcMs(2018, 11, 4, 0, 30, 0);
    }

    void speedLabelsAreUtcMinutes()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, begin);
        // Must be in place before speed() runs and stay until the end of the test, so that both
        // reading the date and writing the label happen under this zone.
        const ovrant::test::ScopedTimeZone local(zone);
        // Width 100 allows 180 buckets, so each sample stays a point of its own. The small tests
        // below use the same width for this reason.
        const QVector<Point> series = speed(
            {row({{"speedBlockBeginDate", begin}, {"speedValues", QVariantList{40, 50}}})}, 100);
        QVERIFY(!series.isEmpty());
        // QTEST compares with the column of that name in the current data row, so label and time
        // need no QFETCH.
        QTEST(series.first().label, "label");
        QTEST(series.first().time, "time");
    }

    void speedRowsInDateOrder()
    {
        // The rows come in the wrong order on purpose. As text, 01.08 would sort before 31.07; by
        // date it comes after. The row without a date goes to the end, and its point has NaN as
        // its time.
        const QVector<Point> series =
            speed({row({{"speedBlockBeginDate", QStringLiteral("01.08.2022 00:00:00")},
                        {"speedValues", QVariantList{90}}}),
                   row({{"speedValues", QVariantList{10}}}),
                   row({{"speedBlockBeginDate", QStringLiteral("31.07.2022 23:59:00")},
                        {"speedValues", QVariantList{20}}})},
                  100);
        QCOMPARE(values(series), (QList<double>{20, 90, 10}));
        QVERIFY(std::isnan(series.last().time));
    }

    void speedGapBreaksTheLine()
    {
        // A sample lasts one second, so the first row ends at 10:00:02 and the second starts a
        // week later: a gap. The third row starts 48 seconds after the second one ends, which does
        // not break the line.
        const QVector<Point> series =
            speed({row({{"speedBlockBeginDate", QStringLiteral("01.08.2022 10:00:00")},
                        {"speedValues", QVariantList{50, 52}}}),
                   row({{"speedBlockBeginDate", QStringLiteral("08.08.2022 10:00:00")},
                        {"speedValues", QVariantList{60, 61}}}),
                   row({{"speedBlockBeginDate", QStringLiteral("08.08.2022 10:00:50")},
                        {"speedValues", QVariantList{70}}})},
                  100);
        QCOMPARE(values(series), (QList<double>{50, 52, 60, 61, 70}));
        QList<bool> gaps;
        for (const Point& p : series)
            gaps << p.gapBefore;
        // The mark sits on the first point after the gap. The very first point has nothing before
        // it and is not marked.
        QCOMPARE(gaps, (QList<bool>{false, false, true, false, false}));
        // The last sample starts at 10:00:50 and lasts one second.
        QCOMPARE(series.last().end, utcMs(2022, 8, 8, 10, 0, 51));
        // Samples of one minute stay one line.
        const QVector<Point> joined =
            speed({row({{"speedBlockBeginDate", QStringLiteral("01.08.2022 10:00:00")},
                        {"speedValues", QVariantList{1, 2}}}),
                   row({{"speedBlockBeginDate", QStringLiteral("01.08.2022 10:01:00")},
                        {"speedValues", QVariantList{3}}})},
                  100);
        // The first row ends at 10:00:02 and the next begins at 10:01:00. These 58 seconds without
        // samples are still no gap.
        for (const Point& p : joined)
            QVERIFY(!p.gapBefore);
    }

    void typeCountsInTheChosenLanguage_data()
    {
        QTest::addColumn<int>("chartType");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QStringList>("expectedLabels");
        QTest::addColumn<QList<double>>("expectedValues");
        // Type 3 counts events and type 4 faults. Rows whose type is empty are gathered under a
        // dash and not dropped, in both languages.
        QTest::newRow("events ru")
            << 3 << false << QStringList{QStringLiteral("Превышение скорости"), QStringLiteral("—")}
            << QList<double>{2, 1};
        QTest::newRow("events en")
            << 3 << true << QStringList{QStringLiteral("Over speeding"), QStringLiteral("—")}
            << QList<double>{2, 1};
        QTest::newRow("faults ru")
            << 4 << false << QStringList{QStringLiteral("Отказ карты"), QStringLiteral("—")}
            << QList<double>{1, 1};
        QTest::newRow("faults en")
            << 4 << true << QStringList{QStringLiteral("Card fault"), QStringLiteral("—")}
            << QList<double>{1, 1};
    }
    void typeCountsInTheChosenLanguage()
    {
        QFETCH(int, chartType);
        QFETCH(bool, english);
        QFETCH(QStringList, expectedLabels);
        QFETCH(QList<double>, expectedValues);
        ChartRows rows;
        const QVariantMap speeding = row({{"eventType", QStringLiteral("Превышение скорости")},
                                          {"eventTypeEnglish", QStringLiteral("Over speeding")}});
        // Two equal rows and one with empty names give the values 2 and 1.
        rows.events = {speeding, speeding,
                       row({{"eventType", QString()}, {"eventTypeEnglish", QString()}})};
        // The empty map has no type field at all and must be counted like an empty name.
        rows.faults = {row({{"faultType", QStringLiteral("Отказ карты")},
                            {"faultTypeEnglish", QStringLiteral("Card fault")}}),
                       QVariantMap()};
        const Prepared prepared = prepare(rows, chartType, 0, english, 800, kGo);
        QCOMPARE(labels(prepared.points), expectedLabels);
        QCOMPARE(values(prepared.points), expectedValues);
        // The count is the number of rows, not of labels: 3 events or 2 faults.
        QCOMPARE(prepared.count, double(chartType == 3 ? 3 : 2));
    }

    void dayOrder_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("expected");
        // As text, 10 would come before 2.
        QTest::newRow("numbers numerically")
            << QStringList{"10", "2", "1"} << QStringList{"1", "2", "10"};
        // As text, 01.02.2023 would come before 10.01.2023, so the day of the month must not
        // decide first.
        QTest::newRow("dates by date") << QStringList{"02.03.2023", "10.01.2023", "01.02.2023"}
                                       << QStringList{"10.01.2023", "01.02.2023", "02.03.2023"};
        QTest::newRow("ISO dates")
            << QStringList{"2023-03-02", "2022-12-31"} << QStringList{"2022-12-31", "2023-03-02"};
    }
    void dayOrder()
    {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, expected);
        QVariantList rows;
        for (const QString& key : keys)
            rows << row({{"day", key}, {"time", QStringLiteral("00:00")}});
        QVector<Lane> lanes;
        // -1 means that the end of the last day is not known, which does not matter for the order.
        QVERIFY(activityLanes(rows, -1, &lanes, kGo));
        QStringList days;
        for (const Lane& lane : lanes)
            days << lane.day;
        QCOMPARE(days, expected);
        // The comparison function alone must give the same order as the lanes. std::sort needs a
        // strict ordering, so equal keys have to yield false, hence the test for below zero.
        std::sort(keys.begin(), keys.end(),
                  [](const QString& a, const QString& b) { return compareDayKeys(a, b) < 0; });
        QCOMPARE(keys, expected);
    }

    void activityLanesByDayAndMinute()
    {
        QVector<Lane> lanes;
        // Both the days and the times within a day are out of order, so the lanes have to be
        // sorted at both levels before a bar can end where the next begins.
        QVERIFY(activityLanes(
            {row({{"day", "10"}, {"time", "08:00"}, {"activity", QStringLiteral("Вождение")}}),
             row({{"day", "2"}, {"time", "23:59"}, {"activity", QStringLiteral("Отдых")}}),
             row({{"day", "10"}, {"time", "06:30"}, {"activity", QStringLiteral("Работа")}}),
             row({{"day", "2"},
                  {"time", "00:00"},
                  {"activity", "unknown"},
                  {"cardStatus", QStringLiteral("Карта не вставлена")}})},
            -1, &lanes, kGo));
        QCOMPARE(lanes.size(), 2);
        QCOMPARE(lanes[0].day, QStringLiteral("2"));
        // An unknown activity with the card not inserted gets a colour of its own instead of being
        // left out.
        QCOMPARE(lanes[0].bars[0].color, QStringLiteral("#a8a8a8"));
        // The change at 23:59 starts at minute 1439, and as day 2 is not the newest day its last
        // bar runs to midnight.
        QCOMPARE(lanes[0].bars[1].to, 1440.0);
        // 06:30 is 6 * 60 + 30 = 390, and this bar ends at the next change, 08:00 or 480.
        QCOMPARE(lanes[1].bars[0].from, 390.0);
        QCOMPARE(lanes[1].bars[0].to, 480.0);
        QCOMPARE(lanes[1].bars[0].color, QStringLiteral("#2e9d54"));
        QCOMPARE(lanes[1].bars[1].color, QStringLiteral("#1877c9"));
        // The newest day has no known end here, so its last bar gets a width of one minute, 480 to
        // 481, and stays visible.
        QCOMPARE(lanes[1].bars[1].to, 481.0);
    }

    void lastActivityRunsToTheDayEnd_data()
    {
        QTest::addColumn<QVariantList>("rows");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("lane");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        // Used by four of the cases with different ends: lane 0 is the earlier day and lane 1 the
        // newest, and only the newest follows the given end.
        const QVariantList fullDayRest{
            row({{"day", "1"}, {"time", "00:00"}, {"activity", QStringLiteral("Отдых")}}),
            row({{"day", "2"}, {"time", "00:00"}, {"activity", QStringLiteral("Отдых")}})};
        QTest::newRow("an earlier day to midnight") << fullDayRest << 600 << 0 << 0.0 << 1440.0;
        QTest::newRow("the newest day to the download") << fullDayRest << 600 << 1 << 0.0 << 600.0;
        QTest::newRow("the newest day downloaded later")
            << fullDayRest << 1440 << 1 << 0.0 << 1440.0;
        // Without an end the bar cannot be stretched and takes one minute.
        QTest::newRow("the newest day without an end") << fullDayRest << -1 << 1 << 0.0 << 1.0;
        // The end of 700 belongs to day 6, so day 5 with its single row still fills the whole day
        // although its activity is empty.
        QTest::newRow("card not inserted all day")
            << QVariantList{row({{"day", "5"},
                                 {"time", "00:00"},
                                 {"activity", ""},
                                 {"cardStatus", QStringLiteral("Карта не вставлена")}}),
                            row({{"day", "6"},
                                 {"time", "10:00"},
                                 {"activity", QStringLiteral("Работа")}})}
            << 700 << 0 << 0.0 << 1440.0;
        // The end at 10:00 lies before the change at 12:00 (720). The bar must not run backwards,
        // so it takes one minute.
        QTest::newRow("a download before the last change")
            << QVariantList{row(
                   {{"day", "1"}, {"time", "12:00"}, {"activity", QStringLiteral("Работа")}})}
            << 600 << 0 << 720.0 << 721.0;
        // 75 is used although 12:00 would be 720. The bar then ends at the given 100.
        QTest::newRow("minutes win over the time text")
            << QVariantList{row({{"day", "1"}, {"minutes", 75}, {"time", "12:00"}})} << 100 << 0
            << 75.0 << 100.0;
        // The time may come under another field name and with one digit for the hour: 7 * 60 + 5 =
        // 425.
        QTest::newRow("time of change, one-digit hour")
            << QVariantList{row({{"day", "1"}, {"timeOfChange", "7:05"}})} << 500 << 0 << 425.0
            << 500.0;
    }
    void lastActivityRunsToTheDayEnd()
    {
        QFETCH(QVariantList, rows);
        QFETCH(int, end);
        QFETCH(int, lane);
        QFETCH(double, from);
        QFETCH(double, to);
        QVector<Lane> lanes;
        QVERIFY(activityLanes(rows, end, &lanes, kGo));
        // Only the last bar of the lane is looked at, as the earlier ones end at the next change.
        QCOMPARE(lanes[lane].bars.last().from, from);
        QCOMPARE(lanes[lane].bars.last().to, to);
    }

    void activityCountsPerDayAndPerActivity()
    {
        ChartRows rows;
        // For chart type 0 the next argument of prepare() picks the view: 0 gives lanes, 1 counts
        // per day and 5 counts per activity. Each result fills either lanes or points and leaves
        // the other empty.
        rows.activity = {row({{"day", "10"}, {"activity", QStringLiteral("Работа")}}),
                         row({{"day", "x"}, {"activity", QString()}}),
                         row({{"day", "2"}, {"activity", QStringLiteral("Работа")}}),
                         row({{"day", "10"}, {"activity", QStringLiteral("Отдых")}})};
        // Integer keys first in numeric order, then the others as met.
        const Prepared bars = prepare(rows, 0, 1, false, 800, kGo);
        QCOMPARE(labels(bars.points), (QStringList{"2", "10", "x"}));
        QCOMPARE(values(bars.points), (QList<double>{1, 2, 1}));
        QVERIFY(bars.lanes.isEmpty());
        const Prepared pie = prepare(rows, 0, 5, false, 800, kGo);
        // Labels stand in the order in which they are first met, not by size; the empty activity
        // becomes the dash.
        QCOMPARE(labels(pie.points), (QStringList{QStringLiteral("Работа"), QStringLiteral("—"),
                                                  QStringLiteral("Отдых")}));
        QCOMPARE(values(pie.points), (QList<double>{2, 1, 1}));
        const Prepared timeline = prepare(rows, 0, 0, false, 800, kGo);
        QCOMPARE(timeline.lanes.size(), 3);
        QVERIFY(timeline.points.isEmpty());
        // Four activity rows on three days: the count follows the rows, not the lanes.
        QCOMPARE(timeline.count, 4.0);
    }

    void distanceFromOdometers()
    {
        // By date the readings are 1000, 0, 1200 and 1150. The 0 on day 2 is no reading, so day 3
        // is measured from day 1: 1200 - 1000 = 200. Day 4 would give -50 and is dropped, and day
        // 1 has nothing before it, which leaves one point.
        const QVariantList days{
            row({{"dayNo", 3},
                 {"timeReal", "03.08.2022 23:59:59"},
                 {"odometerValueMidnight", 1200}}),
            row({{"dayNo", 1},
                 {"timeReal", "01.08.2022 23:59:59"},
                 {"odometerValueMidnight", 1000}}),
            row({{"dayNo", 2}, {"timeReal", "02.08.2022 23:59:59"}, {"odometerValueMidnight", 0}}),
            row({{"dayNo", 4},
                 {"timeReal", "04.08.2022 23:59:59"},
                 {"odometerValueMidnight", 1150}})};
        // The only vehicle row has an odometer that is no number and gives no distance, so the
        // series falls back to the midnight readings.
        const QVector<Point> midnight =
            distanceSeries({row({{"vehicleOdometerBegin", "x"}})}, days);
        QCOMPARE(labels(midnight), QStringList{"3"});
        QCOMPARE(values(midnight), QList<double>{200});
        // One usable vehicle row is enough for the days to be ignored: 150.5 - 100.5 = 50, read
        // with decimal commas and labelled with the registration number.
        const QVector<Point> vehicles =
            distanceSeries({row({{"vehicleOdometerBegin", "100,5"},
                                 {"vehicleOdometerEnd", "150,5"},
                                 {"vehicleRegistrationNumber1", "AA0001A"}})},
                           days);
        QCOMPARE(labels(vehicles), QStringList{"AA0001A"});
        QCOMPARE(values(vehicles), QList<double>{50});
        QVERIFY(distanceSeries({}, {}).isEmpty());
    }

    void otherSeriesDropWhatIsNoNumber()
    {
        ChartRows rows;
        // Text that is no number drops the row, while a negative reading stays as 0. The third row
        // has no day number and takes its place in the list, 3, as its label, so a dropped row
        // does not shift the labels after it.
        rows.days = {row({{"dayNo", 1}, {"odometerValueMidnight", "12,5"}}),
                     row({{"odometerValueMidnight", "n/a"}}), row({{"odometerValueMidnight", -4}})};
        const Prepared odometer = prepare(rows, 5, 0, false, 800, kGo);
        QCOMPARE(labels(odometer.points), (QStringList{"1", "3"}));
        QCOMPARE(values(odometer.points), (QList<double>{12.5, 0}));
        // All the rows are counted, the dropped one too.
        QCOMPARE(odometer.count, 3.0);
        // The label comes from whichever of the two day fields the row has.
        rows.working = {row({{"dayKey", "01.08.2022"}, {"workMinutes", 90}}),
                        row({{"dayNumber", 7}, {"workMinutes", 30}})};
        const Prepared working = prepare(rows, 8, 0, false, 800, kGo);
        QCOMPARE(labels(working.points), (QStringList{"01.08.2022", "7"}));
        // One calibration row gives three points, one for each value. Text numbers are read with a
        // decimal comma here too, so 3,2 becomes 3.2.
        rows.calibrations = {row({{"wVehicleCharacteristicConstant", "8000"},
                                  {"iTyreCircumference", "3,2"},
                                  {"authorisedSpeed", 90}})};
        const Prepared calibration = prepare(rows, 7, 0, false, 800, kGo);
        QCOMPARE(labels(calibration.points),
                 (QStringList{"W", "L", QStringLiteral("Разрешённая скорость")}));
        QCOMPARE(values(calibration.points), (QList<double>{8000, 3.2, 90}));
        // The first two rows name the same country and region through different fields and must
        // fall under one label. The empty row keeps a dash for each part.
        rows.places = {row({{"dailyWorkPeriodCountry", "RUS"}, {"region", "77"}}),
                       row({{"country", "RUS"}, {"dailyWorkPeriodRegion", "77"}}), QVariantMap()};
        const Prepared places = prepare(rows, 6, 0, false, 800, kGo);
        QCOMPARE(labels(places.points), (QStringList{"RUS / 77", QStringLiteral("— / —")}));
        QCOMPARE(values(places.points), (QList<double>{2, 1}));
    }

    void aSetStopFlagEndsThePreparation()
    {
        ChartRows rows;
        for (int day = 0; day < 2000; ++day)
            rows.activity << row({{"day", day}, {"time", "01:00"}});
        // Set before the start, so the run must notice it on its own. The result then has to be
        // marked as cancelled and hold no lanes, not just some of them.
        const std::atomic<bool> stop{true};
        const Prepared prepared = prepare(rows, 0, 0, false, 800, stop);
        QVERIFY(prepared.cancelled);
        QVERIFY(prepared.lanes.isEmpty());
        // The same rows with the flag clear give one lane a day, which shows that the empty result
        // above comes from the flag and not from the rows.
        QCOMPARE(prepare(rows, 0, 0, false, 800, kGo).lanes.size(), 2000);
    }
};

OVRANT_TEST_MAIN(TestDddChartSeries)

#include "tst_ddd_chart_series.moc"
