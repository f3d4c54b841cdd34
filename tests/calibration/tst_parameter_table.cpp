/*
 * Pins down the parameter list that Codec::descriptors() returns and the value semantics of
 * CalibrationParameter. One test checks the whole list for size, uniqueness and access counts, a
 * second samples chosen positions, and a third checks the state a row has before it is read or
 * edited. The remaining two make sure that lists and copies do not share changes. The tests keep
 * no state between them, so their order does not matter.
 */
#include "calibration_test_rows.h"
#include "test_main.h"

#include <QSet>

#include <utility>

using ovrant::calibration::CalibrationParameter;
using ovrant::calibration::ParameterAccess;
using Codec = ovrant::calibration::CalibrationParameterCodec;

class TestParameterTable : public QObject {
    Q_OBJECT

private slots:
    void tableHasThirtyNineDistinctRowsInOrder();
    void rowsCarryTheirIdentifierNameAndAccess_data();
    void rowsCarryTheirIdentifierNameAndAccess();
    void freshRowsHoldTheDefaults();
    void everyCallGivesAnIndependentList();
    void copyKeepsEveryFieldAndMoveLeavesAUsableSource();
};

void TestParameterTable::tableHasThirtyNineDistinctRowsInOrder()
{
    // Position matters as well as content: the first and last rows are fixed here, and the sampled
    // rows below fix places in between. Adding, removing or moving a parameter means updating
    // these figures.
    const QList<CalibrationParameter> rows = Codec::descriptors();
    QCOMPARE(rows.size(), 39);
    QCOMPARE(rows.first().did, quint16(0xF90B));
    QCOMPARE(rows.first().name, QStringLiteral("TimeDate"));
    QCOMPARE(rows.last().did, quint16(0xF103));
    QCOMPARE(rows.last().name, QStringLiteral("IlluminationColor"));

    // Sets drop duplicates, so a size of 39 proves that no identifier or name is used twice.
    QSet<quint16> dids;
    QSet<QString> names;
    int readOnly = 0;
    for (const CalibrationParameter& row : rows) {
        dids.insert(row.did);
        names.insert(row.name);
        // With WriteOnly ruled out and 9 rows read-only, the other 30 must be ReadWrite. The
        // sampled test relies on this when it maps its bool to one of two access values.
        QVERIFY(row.access != ParameterAccess::WriteOnly);
        if (row.access == ParameterAccess::ReadOnly)
            ++readOnly;
    }
    QCOMPARE(dids.size(), 39);
    QCOMPARE(names.size(), 39);
    QCOMPARE(readOnly, 9);
}

void TestParameterTable::rowsCarryTheirIdentifierNameAndAccess_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("did");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("readOnly");

    // The tag is the position counted from one and the index column counts from zero, so tag "2"
    // goes with index 1.
    QTest::newRow("2") << 1 << 0xF18B << "vuManufacturingDate" << true;
    QTest::newRow("6") << 5 << 0xF916 << "Driver1Identification" << true;
    QTest::newRow("9") << 8 << 0xF193 << "SSECUHWVN" << true;
    QTest::newRow("10") << 9 << 0xF19A << "ReadWorkshopCodeFBU" << false;
    QTest::newRow("11") << 10 << 0xFD03 << "VerifyDate" << true;
    QTest::newRow("12") << 11 << 0xF190 << "vehicleIdentificationNumber" << false;
    QTest::newRow("21") << 20 << 0xF912 << "HighResOdometer" << false;
    QTest::newRow("27") << 26 << 0xFD0C << "CANvehicleIdentificationNumber" << false;
    QTest::newRow("30") << 29 << 0xF90F << "Can1Tco1Priority" << false;
    QTest::newRow("35") << 34 << 0xFD0B << "PTO" << false;
    QTest::newRow("38") << 37 << 0xFD11 << "EnableDM1" << false;
}

void TestParameterTable::rowsCarryTheirIdentifierNameAndAccess()
{
    QFETCH(int, index);
    QFETCH(int, did);
    QFETCH(QString, name);
    QFETCH(bool, readOnly);

    // The row is taken by value because at() returns a reference into a temporary list, which is
    // destroyed at the end of this statement.
    const CalibrationParameter row = Codec::descriptors().at(index);
    QCOMPARE(int(row.did), did);
    QCOMPARE(row.name, name);
    QCOMPARE(row.access, readOnly ? ParameterAccess::ReadOnly : ParameterAccess::ReadWrite);
}

void TestParameterTable::freshRowsHoldTheDefaults()
{
    for (const CalibrationParameter& row : Codec::descriptors()) {
        QVERIFY(!row.valid);
        QVERIFY(!row.modified);
        QVERIFY(row.raw.isEmpty());
        // A null value, not an empty string or zero, is what marks a parameter without data.
        QVERIFY(row.value.isNull());
        QCOMPARE(row.hourCorrection, 3);
        QCOMPARE(row.minuteCorrection, 0);
    }
}

void TestParameterTable::everyCallGivesAnIndependentList()
{
    // The edit comes before the second call on purpose: if the rows lived in shared storage, the
    // change would turn up in the new list.
    QList<CalibrationParameter> first = Codec::descriptors();
    first[0].value = QStringLiteral("changed");
    first[0].valid = true;
    const QList<CalibrationParameter> second = Codec::descriptors();
    QVERIFY(second[0].value.isNull());
    QVERIFY(!second[0].valid);
}

void TestParameterTable::copyKeepsEveryFieldAndMoveLeavesAUsableSource()
{
    CalibrationParameter source;
    source.did = 0xF90B;
    source.name = QStringLiteral("TimeDate");
    source.access = ParameterAccess::ReadWrite;
    // The flags, raw bytes, value and both corrections differ from what a fresh row holds, so a
    // field forgotten by a hand-written copy would show up as its default.
    source.valid = true;
    source.modified = true;
    source.raw = QByteArray::fromHex("001E0C0974297D80");
    source.value = 42;
    source.minuteCorrection = -30;
    source.hourCorrection = -5;

    const CalibrationParameter copy = source;
    QCOMPARE(copy.did, source.did);
    QCOMPARE(copy.name, source.name);
    QCOMPARE(copy.access, source.access);
    QCOMPARE(copy.valid, true);
    QCOMPARE(copy.modified, true);
    QCOMPARE(copy.raw, source.raw);
    QCOMPARE(copy.value, source.value);
    QCOMPARE(copy.minuteCorrection, -30);
    QCOMPARE(copy.hourCorrection, -5);

    // What a moved-from object contains is not specified, so the result is compared with the
    // earlier copy, and source is not read until it has been assigned again.
    CalibrationParameter moved = std::move(source);
    QCOMPARE(moved.raw, copy.raw);
    source = copy; // the moved-from value takes a new one
    QCOMPARE(source.name, copy.name);
}

OVRANT_TEST_MAIN(TestParameterTable)
#include "tst_parameter_table.moc"
