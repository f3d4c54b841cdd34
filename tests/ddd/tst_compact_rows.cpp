/*
 * Checks that compact rows from two real decoded files behave like the QVariantMap they stand for.
 * Both files are decoded once and kept as members, and dataset picks a list from one of them by
 * name. One test compares whole rows and every key at three positions, another compares a single
 * key in every row, and the last makes sure rows still read after their report is destroyed.
 * Throughout, row.toMap() is the reference that rowValue has to match.
 */
#include "ddd/ddd_compact_rows.h"
#include "ddd/ddd_decoder.h"
#include "ddd/ddd_keys.h"
#include "decode_now.h"
#include "test_main.h"
#include "time_zone.h"

using namespace ovrant::ddd;
using ovrant::test::kDecodeNow;

// The bulk datasets of a decoded file hold compact rows: each reads as its
// map wherever rows are read, and the values a table gives alone are the
// ones of its map.
class TestCompactRows : public QObject {
    Q_OBJECT

    const ovrant::test::ScopedTimeZone m_utc{"UTC"};

    // Filled once by initTestCase and only read afterwards, so the tests can run in any order.
    DddReport m_card;
    DddReport m_unit;

    // Any file text other than "card" selects the unit. The name must be one that datasetByName
    // knows, because its result is dereferenced straight away.
    const QVariantList& dataset(const QString& file, const QString& name) const
    {
        return *datasetByName(file == "card" ? m_card : m_unit, name);
    }

private slots:
    // Qt Test calls this once before the first test function, so each file is decoded a single
    // time for all data rows.
    void initTestCase()
    {
        m_card = Decoder::decode(ovrant::test::realFixture("card-gen1-wrapped.ddd"), "card.ddd",
                                 kDecodeNow);
        m_unit = Decoder::decode(ovrant::test::realFixture("vu-gen1-30days-activity.ddd"),
                                 "unit.ddd", kDecodeNow);
    }

    void bulkRowsAreCompactAndReadAsMaps_data()
    {
        // keyCount is the exact size of a row's map. It belongs to the pair of file and dataset:
        // activityChanges has 8 keys on the card but 10 in the unit.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("keyCount");
        QTest::newRow("card activity changes") << "card"
                                               << "activityChanges" << 8;
        QTest::newRow("card chart points") << "card"
                                           << "charts" << 4;
        QTest::newRow("unit daily activity") << "unit"
                                             << "activityDaily" << 8;
        QTest::newRow("unit activity changes") << "unit"
                                               << "activityChanges" << 10;
        QTest::newRow("unit detailed speed") << "unit"
                                             << "detailedSpeed" << 7;
        QTest::newRow("unit speed chart points") << "unit"
                                                 << "charts" << 4;
        QTest::newRow("unit places") << "unit"
                                     << "placeDailyWorkPeriod" << 10;
    }

    void bulkRowsAreCompactAndReadAsMaps()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QFETCH(int, keyCount);
        const QVariantList& rows = dataset(file, name);
        // More than ten rows makes the first, middle and last positions distinct: with 11 rows
        // they are 0, 5 and 10.
        QVERIFY(rows.size() > 10);
        for (const qsizetype at : {qsizetype(0), rows.size() / 2, rows.size() - 1}) {
            const QVariant& row = rows.at(at);
            QVERIFY2(compactRow(row), qPrintable(QString::number(at)));
            const QVariantMap map = row.toMap();
            QCOMPARE(map.size(), keyCount);
            // Callers read maps from a QVariant in several ways, so the conversion query, the cast
            // and the value template must all agree with toMap.
            QVERIFY(row.canConvert<QVariantMap>());
            QCOMPARE(qvariant_cast<QVariantMap>(row), map);
            QCOMPARE(row.value<QVariantMap>(), map);
            // Equal rows compare equal, as their maps do.
            QVERIFY(row == QVariant::fromValue(*compactRow(row)));
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                // The view passed to rowValue does not own its characters, so this array has to
                // live as long as the view is used.
                const QByteArray key = it.key().toLatin1();
                const QVariant alone = rowValue(row, QLatin1StringView(key));
                QVERIFY2(alone == it.value(), key.constData());
                // Equality alone is too weak here, since QVariant can compare an int and a double
                // as equal. The type check catches a lookup that returns the right number in
                // another type.
                QCOMPARE(alone.metaType(), it.value().metaType());
                QVERIFY2(rowValue(row, QStringView(it.key())) == it.value(), key.constData());
            }
            // An unknown key must give an invalid QVariant for both kinds of string view, so
            // callers can tell it from an empty value.
            QVERIFY(!rowValue(row, QLatin1StringView("noSuchKey")).isValid());
            QVERIFY(!rowValue(row, QStringView(u"noSuchKey")).isValid());
        }
    }

    // A row's value is its map's in every row (the tables that give some
    // values alone must give the same as the whole row).
    void everyRowGivesTheValuesOfItsMap_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("unit slot") << "unit"
                                   << "activityChanges" << QString(keys::slot);
        QTest::newRow("unit daily slot") << "unit"
                                         << "activityDaily" << QString(keys::slot);
        QTest::newRow("speed valid count") << "unit"
                                           << "detailedSpeed" << QString(keys::validSpeedCount);
        QTest::newRow("speed average") << "unit"
                                       << "detailedSpeed" << QString(keys::averageSpeed);
        QTest::newRow("speed maximum") << "unit"
                                       << "detailedSpeed" << QString(keys::maxSpeed);
        QTest::newRow("speed values") << "unit"
                                      << "detailedSpeed" << QString(keys::speedValues);
        QTest::newRow("card minutes") << "card"
                                      << "activityChanges" << QString(keys::minutes);
    }

    void everyRowGivesTheValuesOfItsMap()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QFETCH(QString, key);
        const QByteArray latin = key.toLatin1();
        // Counts rows whose value is the co-driver text. It matters for the slot key only: if all
        // changes belonged to one slot, a lookup that returned a constant would pass unnoticed.
        int coDriver = 0;
        for (const QVariant& row : dataset(file, name)) {
            const QVariant expected = row.toMap().value(key);
            // Without this, a key missing from the map would compare equal to a failed lookup, as
            // both are invalid.
            QVERIFY(expected.isValid());
            QCOMPARE(rowValue(row, QLatin1StringView(latin)), expected);
            coDriver += expected == QStringLiteral("Сопряжённый водитель");
        }
        if (key == keys::slot)
            QVERIFY2(coDriver > 0, "the file has changes of both slots");
    }

    // A copy of a report keeps its rows readable after the report it was
    // copied from is gone (the rows hold their table).
    void rowsOutliveTheReportTheyCameFrom()
    {
        // Declared outside the inner block so that they survive the report, which is destroyed at
        // its closing brace. The map is taken while the report still exists and serves as the
        // reference afterwards.
        QVariantList rows;
        QVariantMap first;
        {
            const DddReport report = Decoder::decode(
                ovrant::test::realFixture("vu-gen1-30days-activity.ddd"), "unit.ddd", kDecodeNow);
            rows = report.detailedSpeed;
            first = rows.constFirst().toMap();
        }
        QCOMPARE(rows.constFirst().toMap(), first);
        // Reads the nested list as well, so the check reaches the 60 speeds of a row and not just
        // its plain values.
        QCOMPARE(rows.constFirst().toMap().value(keys::speedValues).toList().size(), 60);
    }
};

OVRANT_TEST_MAIN(TestCompactRows)
#include "tst_compact_rows.moc"
