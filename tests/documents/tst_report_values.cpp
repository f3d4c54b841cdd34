// Cell texts, candidate keys, numbers, durations, category counts, the
// section choice and the thinning of the detailed speed.

#include "documents/report_charts.h"
#include "documents/report_values.h"

#include "gui_test_main.h"

#include <QTest>

using namespace ovrant::documents;
using namespace ovrant::documents::report;

// Pins the exact cell texts, numbers and chart points that the report helpers build from loosely
// typed QVariant rows. Qt Test runs each private slot as a test; a slot whose name ends in _data
// first fills a table, and the slot of the same name then runs once per table row, reading its
// columns with QFETCH. The class has no fields, so each test builds its own rows, options or
// DddReport and hands nothing on to the next. Column names and types in a _data slot must match
// the QFETCH calls of its partner.
class TestReportValues : public QObject {
    Q_OBJECT

private slots:
    // The candidate keys are tried in order and the first one present in the row wins, even when
    // its value is empty. A row with an empty "a" therefore gives an empty cell and does not fall
    // through to the "text" under "b".
    void rowValuePresentKeyDecides()
    {
        const QVariantMap row{{"a", QString()}, {"b", "text"}};
        QCOMPARE(rowValue(row, {"a", "b"}), QString());
        QCOMPARE(rowValue(row, {"x", "b"}), QStringLiteral("text"));
        QCOMPARE(rowValue(row, {"x"}), QString());
        QCOMPARE(rowValue({{"l", QVariantList{1, 2, 3}}}, {"l"}), QStringLiteral("1, 2, 3"));
        // A map directly in a cell gives no text here, whereas scalarText spells its entries out.
        QCOMPARE(rowValue({{"m", QVariantMap{{"k", 1}}}}, {"m"}), QString());
    }

    void scalarTextRecurses()
    {
        // QVariantMap keeps its keys sorted, so "a" comes out before "b" although "b" is inserted
        // first. Entries are joined with "; " and list items with ", ", which keeps the nested
        // list readable inside the map: "a: 1, x; b: 2".
        const QVariantMap map{{"b", 2}, {"a", QVariantList{1, "x"}}};
        QCOMPARE(scalarText(map), QStringLiteral("a: 1, x; b: 2"));
        QCOMPARE(scalarText(QVariantList{QVariantMap{{"k", "v"}}, 5}), QStringLiteral("k: v, 5"));
        QCOMPARE(scalarText(QVariant()), QString());
        // Zero is a real value and must print as "0"; an absent key is what gives empty text.
        QCOMPARE(mapText({{"n", 0}}, "n"), QStringLiteral("0"));
        QCOMPARE(mapText({{"n", 0}}, "absent"), QString());
    }

    void tableRows()
    {
        // The number and the empty map stand for rows without usable fields. Each still yields a
        // table row, so the row count stays equal to the input.
        const QVariantList rows{QVariantMap{{"b", "2"}, {"a", "1"}}, QVariant(5), QVariantMap()};
        const QList<QStringList> generic = genericRows(rows);
        QCOMPARE(generic.size(), 3);
        QCOMPARE(generic.at(0), QStringList{"a: 1; b: 2"});
        QCOMPARE(generic.at(1), QStringList{QString()});
        // The columns follow the order of the keys passed in, not the sorted order of the map. A
        // key the row lacks, here "z", leaves an empty cell so that later columns do not shift
        // left.
        const QList<QStringList> keyed = rowsFor(rows, {"b", "z", "a"});
        QCOMPARE(keyed.at(0), (QStringList{"2", "", "1"}));
        QCOMPARE(keyed.at(2), (QStringList{"", "", ""}));
    }

    // The page's rules as the export options carry them.
    void displayRulesShowCellsAsThePageDoes_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one-digit hour") << false << "0:14:00"
                                        << "00:14:00";
        // The zero is added to the hour wherever the time stands in the cell, so the date in front
        // must survive unchanged.
        QTest::newRow("one-digit hour after a date") << false << "05.03.2022 7:05"
                                                     << "05.03.2022 07:05";
        QTest::newRow("two-digit hour") << false << "12:14:00"
                                        << "12:14:00";
        // The cell has a capital C while the key in the value map below is "driver card", so the
        // lookup must not depend on case. The English table has a capitalised key, which has to be
        // found as well.
        QTest::newRow("Russian name of an English value") << false << "Driver Card"
                                                          << "Водительская карта";
        QTest::newRow("English name of a Russian value") << true << "Водительская карта"
                                                         << "Driver card";
        QTest::newRow("other text") << false << "AA0030A"
                                    << "AA0030A";
        // The month name comes from the "months" pairs, and the Russian year mark at the end is
        // dropped.
        QTest::newRow("date written out in English") << true << "5 октября 2023 г."
                                                     << "5 October 2023";
        QTest::newRow("date written out in Russian") << false << "5 октября 2023 г."
                                                     << "5 октября 2023 г.";
        // The month is replaced where the whole cell is a written-out date. This street name has a
        // day and a month but no year, so it stays as it is.
        QTest::newRow("a month's name inside other text") << true << "Улица 1 октября"
                                                          << "Улица 1 октября";
    }

    void displayRulesShowCellsAsThePageDoes()
    {
        QFETCH(bool, english);
        QFETCH(QString, cell);
        QFETCH(QString, shown);
        const DisplayRules rules = DisplayRules::fromOptions(
            {{"english", english},
             {"values", english ? QVariantMap{{"Водительская карта", "Driver card"}}
                                : QVariantMap{{"driver card", "Водительская карта"}}},
             // As the page hands them over, in English only.
             {"months",
              english ? QVariantList{QVariantList{"октября", "October"}} : QVariantList{}}});
        QCOMPARE(rules.value(cell), shown);
    }

    void displayRulesLabelFieldsAndLeaveTheBytes()
    {
        const DisplayRules rules = DisplayRules::fromOptions(
            {{"labels", QVariantMap{{"vuPartNumber", "Номер детали тахографа"}}},
             {"titles", QVariantMap{{"vuIdentification", "Идентификация тахографа"}}}});
        // A described list names its field in "description" and its content in "value".
        // describedRows turns each entry into a label and value pair: the name goes through the
        // labels, the value through the same display rules as other cells, and "hexData" is left
        // out. A name without a label, such as "other", is kept.
        const QVariantList described{
            QVariantMap{{"description", "vuPartNumber"}, {"value", "1381"}, {"hexData", "AB"}},
            QVariantMap{{"description", "other"}, {"value", "0:14:00"}}};
        QVERIFY(isDescribedList(described));
        QCOMPARE(describedRows(described, rules),
                 (QList<QStringList>{{"Номер детали тахографа", "1381"}, {"other", "00:14:00"}}));
        // Here the field name is the map key itself, so the list does not count as described.
        // genericRows still swaps the key for its label and drops the "hexData" entry.
        const QVariantList plain{QVariantMap{{"vuPartNumber", "1381"}, {"hexData", "AB"}}};
        QVERIFY(!isDescribedList(plain));
        QCOMPARE(genericRows(plain, rules), (QList<QStringList>{{"Номер детали тахографа: 1381"}}));
        QCOMPARE(rules.title("vuIdentification", "Информация VU"),
                 QString("Идентификация тахографа"));
        // A key without a title falls back to the text passed as second argument.
        QCOMPARE(rules.title("sensor", "Сопряжённый датчик"), QString("Сопряжённый датчик"));
        QCOMPARE(rules.tr("Поле", "Field"), QString("Поле"));
        // A name without a label is spelt out as the page spells it.
        QCOMPARE(rules.label("driverCardNumber"), QString("driver Card Number"));
        // With English set, an unlabelled name also gets a capital first letter, and underscores
        // become spaces. Default-constructed rules, checked last, return the name untouched.
        const DisplayRules english = DisplayRules::fromOptions(
            {{"english", true},
             {"labels", QVariantMap{{"vuPartNumber", "Tachograph part number"}}}});
        QCOMPARE(english.label("driverCardNumber"), QString("Driver Card Number"));
        QCOMPARE(english.label("co_driver_slot"), QString("Co driver slot"));
        QCOMPARE(DisplayRules().label("driverCardNumber"), QString("driverCardNumber"));
    }

    void includes_data()
    {
        QTest::addColumn<QVariantMap>("options");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("drawn");
        // A missing "sections" key means no choice was made, so the section is drawn. A list that
        // is present but empty is a choice of nothing and draws none. The two cases must stay
        // apart.
        QTest::newRow("no sections key")
            << QVariantMap{{"graphs", QStringList{"speed"}}} << "events" << true;
        QTest::newRow("empty list")
            << QVariantMap{{"sections", QStringList{}}} << "basicInfo" << false;
        QTest::newRow("empty variant list")
            << QVariantMap{{"sections", QVariantList{}}} << "basicInfo" << false;
        // "all" works at any position in the list and lets through keys that are not listed
        // themselves.
        QTest::newRow("all") << QVariantMap{{"sections", QStringList{"x", "all"}}} << "asn1"
                             << true;
        QTest::newRow("listed") << QVariantMap{{"sections", QVariantList{"asn1"}}} << "asn1"
                                << true;
        QTest::newRow("capital letter")
            << QVariantMap{{"sections", QStringList{"Events"}}} << "events" << false;
    }
    void includes()
    {
        QFETCH(QVariantMap, options);
        QFETCH(QString, key);
        QFETCH(bool, drawn);
        QCOMPARE(report::includes(options, key), drawn);
    }

    // An expected 7 means that "first" could not be read as a number and the value came from
    // "second". This differs from rowValue, where a present key decides even when it is empty.
    void numericValue_data()
    {
        QTest::addColumn<QVariant>("first");
        QTest::addColumn<double>("expected");
        // A comma counts as the decimal point. For the same reason "1,234.5" ends up with two
        // points and is rejected, not read as a thousands separator.
        QTest::newRow("comma") << QVariant("12,5") << 12.5;
        QTest::newRow("negative") << QVariant("-3") << -3.0;
        QTest::newRow("inner blank") << QVariant("1 234") << 7.0;
        QTest::newRow("two points") << QVariant("1,234.5") << 7.0;
        QTest::newRow("letters") << QVariant("abc") << 7.0;
        QTest::newRow("infinity") << QVariant("inf") << 7.0;
        QTest::newRow("empty") << QVariant("  ") << 7.0;
        QTest::newRow("absent") << QVariant() << 7.0;
    }
    void numericValue()
    {
        QFETCH(QVariant, first);
        QFETCH(double, expected);
        QVariantMap row{{"second", "7"}};
        // For the "absent" case the key is left out altogether, so the row really lacks it.
        if (first.isValid())
            row.insert("first", first);
        QCOMPARE(report::numericValue(row, {"first", "second"}, -1), expected);
        // With no usable key at all, the fallback passed as last argument is returned.
        QCOMPARE(report::numericValue({}, {"first"}, -1), -1.0);
    }

    void minutesValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("hours");
        // The result is in hours, with the minutes as a fraction: 7 + 45 / 60 = 7.75. Text without
        // a match gives 0.
        QTest::newRow("07:45") << "07:45" << 7.75;
        QTest::newRow("one minute digit") << "7:5" << 0.0;
        QTest::newRow("24:00") << "24:00" << 24.0;
        QTest::newRow("first of two") << "a 01:30 b 05:00" << 1.5;
        // At most three digits before the colon are taken, so the match starts at the 2: 234 hours
        // and 56 minutes.
        QTest::newRow("four hour digits") << "1234:56" << 234.0 + 56.0 / 60.0;
        QTest::newRow("none") << "" << 0.0;
    }
    void minutesValue()
    {
        QFETCH(QString, text);
        QFETCH(double, hours);
        QCOMPARE(report::minutesValue(text), hours);
    }

    void categoryCountsInTextOrder()
    {
        // Five rows make four categories, because "b" occurs twice. The blank cell is not skipped
        // but counted under a dash, which comes last. The labels compare as text here, so "10"
        // stands before "9".
        const QVariantList rows{QVariantMap{{"k", "b"}}, QVariantMap{{"k", " "}},
                                QVariantMap{{"k", "b"}}, QVariantMap{{"k", "10"}},
                                QVariantMap{{"k", "9"}}};
        const QList<ChartPoint> points = categoryCounts(rows, {"k"});
        QCOMPARE(points.size(), 4);
        QCOMPARE(points.at(0).label, QStringLiteral("10"));
        QCOMPARE(points.at(1).label, QStringLiteral("9"));
        QCOMPARE(points.at(2).label, QStringLiteral("b"));
        QCOMPARE(points.at(2).value, 2.0);
        // Each bar runs from 0 up to its count, so maximum equals value and minimum is 0.
        QCOMPARE(points.at(2).maximum, 2.0);
        QCOMPARE(points.at(2).minimum, 0.0);
        QCOMPARE(points.at(3).label, QString(QChar(0x2014)));
        QCOMPARE(points.at(3).value, 1.0);
        QVERIFY(categoryCounts({}, {"k"}).isEmpty());
    }

    void numbersPrintWithAtMostOneDecimal_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("average of a speed block") << QVariant(94.23333333333333) << "94.2";
        // 94.25 is exact in binary, so this is a true tie and must go up; rounding half to even
        // would give 94.2.
        QTest::newRow("rounded up") << QVariant(94.25) << "94.3";
        QTest::newRow("whole") << QVariant(63.0) << "63";
        QTest::newRow("nearly whole") << QVariant(62.96) << "63";
        QTest::newRow("below one") << QVariant(0.04) << "0";
        // A QVariant holding a float has a different type from one holding a double, so the
        // rounding has to cover both.
        QTest::newRow("float") << QVariant(float(12.75f)) << "12.8";
        QTest::newRow("integer stays") << QVariant(123456) << "123456";
        QTest::newRow("text stays") << QVariant("94.23333") << "94.23333";
    }

    void numbersPrintWithAtMostOneDecimal()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        // The same value goes through a plain cell, scalarText, a list in a cell and a generic
        // row, so all four routes must round alike.
        QCOMPARE(rowValue({{"v", value}}, {"v"}), text);
        QCOMPARE(scalarText(value), text);
        QCOMPARE(rowValue({{"v", QVariantList{value, value}}}, {"v"}), text + ", " + text);
        QCOMPARE(genericRows({QVariantMap{{"v", value}}}).first(), QStringList{"v: " + text});
    }

    void dayCategoriesComeInTheirOrder_data()
    {
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<QStringList>("ordered");
        // Day numbers sort by value, where text order would put "10" before "2". The repeated "10"
        // collapses into one category.
        QTest::newRow("day numbers")
            << QStringList{"10", "9", "1", "10", "2"} << QStringList{"1", "2", "9", "10"};
        // Text order would put 01.02.2024 first; the dates have to be compared by year, month and
        // day.
        QTest::newRow("dates across months")
            << QStringList{"01.02.2024", "15.01.2024", "28.12.2023"}
            << QStringList{"28.12.2023", "15.01.2024", "01.02.2024"};
        // An empty day becomes the dash label and goes after the dated ones.
        QTest::newRow("dates with times, one without a day")
            << QStringList{"2024-02-01 10:00", "", "2023-12-31 23:00"}
            << QStringList{"2023-12-31 23:00", "2024-02-01 10:00", QString(QChar(0x2014))};
        QTest::newRow("texts keep text order") << QStringList{"Превышение", "Ошибка датчика", "10"}
                                               << QStringList{"10", "Ошибка датчика", "Превышение"};
    }

    void dayCategoriesComeInTheirOrder()
    {
        QFETCH(QStringList, days);
        QFETCH(QStringList, ordered);
        QVariantList rows;
        // std::as_const keeps the range loop from detaching the shared Qt list.
        for (const QString& day : std::as_const(days))
            rows << QVariantMap{{"dayNo", day}};
        QStringList labels;
        for (const ChartPoint& point : categoryCounts(rows, {"dayNo"}))
            labels << point.label;
        QCOMPARE(labels, ordered);
    }

    // The chart point builders on their own: each row's point, or none.
    void chartPointBuilders_data()
    {
        QTest::addColumn<QString>("chart");
        QTest::addColumn<QVariantList>("rows");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<double>>("values");
        // Builds a vehicle row in which an invalid QVariant means the odometer key is left out,
        // not stored as an empty value.
        const auto vehicle = [](const QVariant& begin, const QVariant& end) {
            QVariantMap row{{"vehicleRegistrationNumber1", "A001AA"}};
            if (begin.isValid())
                row.insert("vehicleOdometerBegin", begin);
            if (end.isValid())
                row.insert("vehicleOdometerEnd", end);
            return QVariant(row);
        };
        QTest::newRow("mileage: end minus begin") << "mileage" << QVariantList{vehicle(1000, 1250)}
                                                  << QStringList{"A001AA"} << QList<double>{250};
        QTest::newRow("mileage: end below begin gives no bar")
            << "mileage" << QVariantList{vehicle(1250, 1000)} << QStringList{} << QList<double>{};
        QTest::newRow("mileage: no readings give no bar")
            << "mileage" << QVariantList{vehicle(QVariant(), QVariant())} << QStringList{}
            << QList<double>{};
        // A missing begin reading counts as 0, so the bar is 500 - 0 = 500. With both readings
        // missing, as in the case above, there is no bar.
        QTest::newRow("mileage: only an end reading")
            << "mileage" << QVariantList{vehicle(QVariant(), 500)} << QStringList{"A001AA"}
            << QList<double>{500};
        // 0 is a valid odometer reading and must not be confused with a missing one. The next case
        // shows what is dropped: no key, text that is not a number, and a negative value.
        QTest::newRow("odometer: a reading of 0 is drawn")
            << "odometer"
            << QVariantList{QVariantMap{{"dayNo", "1"}, {"odometerValueMidnight", 0}},
                            QVariantMap{{"dayNo", "2"}, {"odometerValueMidnight", 12345}}}
            << QStringList{"1", "2"} << QList<double>{0, 12345};
        QTest::newRow("odometer: a missing or unreadable reading gives no point")
            << "odometer"
            << QVariantList{QVariantMap{{"dayNo", "1"}},
                            QVariantMap{{"dayNo", "2"}, {"odometerValueMidnight", "x"}},
                            QVariantMap{{"dayNo", "3"}, {"odometerValueMidnight", -5}}}
            << QStringList{} << QList<double>{};
        // 07:45 becomes 7.75 hours. The rest time is in the row to show that it does not leak into
        // the bar.
        QTest::newRow("working time: work, not rest")
            << "workingTime"
            << QVariantList{QVariantMap{
                   {"dayNumber", "2024-02-01"}, {"workTime", "07:45"}, {"restTime", "16:15"}}}
            << QStringList{"2024-02-01"} << QList<double>{7.75};
        // Unlike the odometer, a day without a time keeps its place on the axis with a bar of 0.
        QTest::newRow("working time: a day without a time is a zero bar")
            << "workingTime" << QVariantList{QVariantMap{{"dayNumber", "2024-02-02"}}}
            << QStringList{"2024-02-02"} << QList<double>{0};
    }

    void chartPointBuilders()
    {
        QFETCH(QString, chart);
        QFETCH(QVariantList, rows);
        QFETCH(QStringList, labels);
        QFETCH(QList<double>, values);
        // Any chart name other than "mileage" and "odometer" goes to workingTimePoints, which
        // takes a whole map and looks for its rows under "workingHours".
        const QList<ChartPoint> points =
            chart == "mileage"    ? mileagePoints(rows)
            : chart == "odometer" ? odometerPoints(rows)
                                  : workingTimePoints(QVariantMap{{"workingHours", rows}});
        QStringList gotLabels;
        QList<double> gotValues;
        for (const ChartPoint& point : points) {
            gotLabels << point.label;
            gotValues << point.value;
            QCOMPARE(point.maximum, point.value);
            // An odometer point has no extent, so its minimum equals its value; the bars of the
            // other two charts start at 0.
            QCOMPARE(point.minimum, chart == "odometer" ? point.value : 0.0);
        }
        QCOMPARE(gotLabels, labels);
        QCOMPARE(gotValues, values);
    }

    void speedSamples_data()
    {
        QTest::addColumn<QVariantMap>("row");
        QTest::addColumn<QList<double>>("samples");
        QTest::newRow("separators")
            << QVariantMap{{"speedsPerSecond", "12,13;14 15"}} << QList<double>{12, 13, 14, 15};
        QTest::newRow("json") << QVariantMap{{"speedsPerSecond", "[12, 13.5]"}}
                              << QList<double>{12, 13.5};
        // Text that opens with a bracket is read as JSON alone. When that fails the row gives no
        // samples; it is not split at blanks as a second try.
        QTest::newRow("bad json") << QVariantMap{{"speedsPerSecond", "[12 13]"}} << QList<double>{};
        // Negative numbers and words are dropped one by one, and the rest of the text is still
        // used.
        QTest::newRow("dropped") << QVariantMap{{"speedsPerSecond", "-1 x 4"}} << QList<double>{4};
        QTest::newRow("list wins")
            << QVariantMap{{"speedValues", QVariantList{1, 2}}, {"speedsPerSecond", "9 9"}}
            << QList<double>{1, 2};
        // The presence of "speedValues" decides, not its content, so an empty list hides the text
        // under "speedsPerSecond".
        QTest::newRow("empty list wins")
            << QVariantMap{{"speedValues", QVariantList{}}, {"speedsPerSecond", "9 9"}}
            << QList<double>{};
    }
    void speedSamples()
    {
        QFETCH(QVariantMap, row);
        QFETCH(QList<double>, samples);
        ovrant::ddd::DddReport r;
        r.detailedSpeed = {row};
        QCOMPARE(report::speedSamples(r), samples);
    }

    void decimation_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("step");
        // Up to 800 samples pass unthinned. Above that the step is the sample count divided by
        // 800, rounded up: 801 gives step 2 and 401 points, 1601 gives step 3 and 534 points.
        QTest::newRow("800") << 800 << 800 << 1;
        QTest::newRow("801") << 801 << 401 << 2;
        QTest::newRow("1601") << 1601 << 534 << 3;
        QTest::newRow("none") << 0 << 0 << 1;
    }
    void decimation()
    {
        QFETCH(int, samples);
        QFETCH(int, points);
        QFETCH(int, step);
        ovrant::ddd::DddReport r;
        // Two rows, so the buckets run across row boundaries.
        QVariantList first, second;
        // The speeds repeat 0, 10, ... 60, so neighbouring buckets differ in mean and extremes.
        // With 1601 samples the first row holds 800, and the bucket of samples 798 to 800 takes
        // its last two and the first of the second row.
        for (int i = 0; i < samples; ++i)
            (i < samples / 2 ? first : second) << (i % 7) * 10;
        r.detailedSpeed = {QVariantMap{{"speedValues", first}},
                           QVariantMap{{"speedValues", second}}};
        const QList<ChartPoint> result = decimatedSpeedPoints(r);
        // The count is checked first because a failed QCOMPARE leaves the test. After it, every
        // bucket start computed below lies inside the samples, so no bucket is empty and the
        // division is sound.
        QCOMPARE(result.size(), points);
        if (points == 0)
            return;
        for (int j = 0; j < result.size(); ++j) {
            const int start = j * step;
            // The last bucket may be short: with 1601 samples it starts at 1599 and holds two, so
            // the mean divides by the real count, not by the step.
            const int end = std::min(start + step, samples);
            double sum = 0, lo = 1e9, hi = 0;
            for (int i = start; i < end; ++i) {
                sum += (i % 7) * 10;
                lo = std::min<double>(lo, (i % 7) * 10);
                hi = std::max<double>(hi, (i % 7) * 10);
            }
            // The label is the index of the bucket's first sample across both rows. With step 2,
            // point 3 covers samples 6 and 7, speeds 60 and 0: label "6", value 30, minimum 0,
            // maximum 60.
            QCOMPARE(result.at(j).label, QString::number(start));
            QCOMPARE(result.at(j).value, sum / (end - start));
            QCOMPARE(result.at(j).minimum, lo);
            QCOMPARE(result.at(j).maximum, hi);
        }
    }
};

// A Q_OBJECT class declared in a .cpp file needs its generated moc source included after the
// class, as done below; without it the test would not link.
OVRANT_GUI_TEST_MAIN(TestReportValues)
#include "tst_report_values.moc"
