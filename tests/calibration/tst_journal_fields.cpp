/*
 * Checks how decoded calibration parameters become columns of the calibration journal. Parameters
 * are either given a value directly or decoded from sample payloads, then turned by
 * Codec::databaseFields into a map from column name to value. The first test compares that map for
 * single parameters, including malformed values. The second requires the maps of the whole table
 * to add up to the repository's writable columns, with no column produced twice. The third writes
 * them to a journal file one parameter at a time and reads the row back.
 */
#include "calibration_test_rows.h"
#include "storage/calibration_repository.h"
#include "test_main.h"

#include <QDateTime>
#include <QSet>
#include <QTemporaryDir>

using ovrant::calibration::CalibrationParameter;
using Codec = ovrant::calibration::CalibrationParameterCodec;
using ovrant::calibration::test::hex;
using ovrant::calibration::test::row;
using ovrant::storage::CalibrationRepository;

namespace {

// Sets the value without going through decode, so a row can hold what a payload might not give,
// such as text in place of a date. The parameter is marked valid by hand because no decoding does
// it.
CalibrationParameter withValue(quint16 did, const QVariant& value)
{
    CalibrationParameter parameter = row(did);
    parameter.value = value;
    parameter.valid = true;
    return parameter;
}

// Every parameter of the table read from a tachograph, as the write records them.
QList<CalibrationParameter> readParameters()
{
    // Payloads with zero bytes go through hex(), since a QByteArray made from a plain literal ends
    // at the first zero. The plain literals contain none; the one for D1I has three binary bytes
    // in front of its text.
    const QList<QPair<quint16, QByteArray>> payloads = {
        {Codec::TD, hex("001E0C0974297D80")},
        {Codec::ECUMD, "2023.05.17"},
        {Codec::HWN, "PN-1"},
        {Codec::SSID, "Maker"},
        {Codec::ECUSN, "00012345"},
        {Codec::D1I, "\x01\x02\x03RUD0000012345670"},
        {Codec::APPROVAL, "e1-84"},
        {Codec::SWVN, "1.2.3"},
        {Codec::HWVN, "4"},
        {Codec::WORKSHOP, hex("0013")},
        {Codec::VERIFY, hex("FFFFFFFF")},
        {Codec::VIN, "WVWZZZ1JZXW000001"},
        {Codec::RMS, "RUS"},
        {Codec::VRN, hex("05B0313233B2C137373720202020")},
        {Codec::K, hex("0E10")},
        {Codec::W, hex("0E11")},
        {Codec::L, hex("42C0")},
        {Codec::TS, "230/65 R15"},
        {Codec::SPEED, hex("5A00")},
        {Codec::NEXT_DATE, hex("097429")},
        {Codec::ODOMETER, hex("000000C8")},
        {Codec::PULSES, hex("1770")},
        {Codec::CAN1, hex("010201")},
        {Codec::CAN2, hex("000000")},
        {Codec::CAN1_DK, hex("00010001")},
        {Codec::CAN2_DK, hex("01000100")},
        {Codec::CAN_VIN, "WVWZZZ1JZXW000002"},
        {Codec::CAN1_INTERVAL, hex("01")},
        {Codec::CAN2_INTERVAL, hex("00")},
        {Codec::CAN1_PRIORITY, hex("03")},
        {Codec::CAN2_PRIORITY, hex("06")},
        {Codec::B6, hex("01010E10")},
        {Codec::B7, hex("01000E10")},
        {Codec::D6, hex("00011770")},
        {Codec::PTO, hex("00FF010E020D021C000F002D021C")},
        {Codec::BRIGHTNESS, hex("01")},
        {Codec::SOURCE_SPEED, hex("0100")},
        {Codec::ENABLE_DM1, hex("11")},
        {Codec::ILLUMINATION_COLOR, hex("05")},
    };
    // Starts from the codec's own table and looks up a payload by did. A parameter added to the
    // table without a payload here is left undecoded, and the result of decode is not looked at,
    // so the caller has to check valid.
    QList<CalibrationParameter> list = Codec::descriptors();
    for (CalibrationParameter& parameter : list) {
        for (const auto& [did, payload] : payloads) {
            if (did == parameter.did)
                Codec::decode(parameter, payload, nullptr);
        }
    }
    return list;
}

} // namespace

class TestJournalFields : public QObject {
    Q_OBJECT

private slots:
    void mapsEachParameterKind_data();
    void mapsEachParameterKind();
    void producesExactlyTheJournalColumns();
    void everyColumnReachesTheJournalRow();
};

void TestJournalFields::mapsEachParameterKind_data()
{
    QTest::addColumn<CalibrationParameter>("parameter");
    QTest::addColumn<QVariantMap>("expected");

    const QDateTime moment(QDate(2026, 9, 29), QTime(12, 30), Qt::UTC);
    QTest::newRow("TimeDate date-time")
        << withValue(Codec::TD, moment) << QVariantMap{{"TimeDate", moment}};
    // A value that is no date still yields its column, holding an invalid QDateTime. The column is
    // not dropped, and the text is not passed on.
    QTest::newRow("TimeDate from text") << withValue(Codec::TD, QStringLiteral("kein Datum"))
                                        << QVariantMap{{"TimeDate", QDateTime()}};
    QTest::newRow("next date") << withValue(Codec::NEXT_DATE, QDate(2029, 9, 29))
                               << QVariantMap{{"NextCalibrationDate", QDate(2029, 9, 29)}};
    QTest::newRow("next date unusable")
        << withValue(Codec::NEXT_DATE, QVariant()) << QVariantMap{{"NextCalibrationDate", QDate()}};
    // The serial number stays text; as a number it would lose its leading zeros.
    QTest::newRow("serial as held") << withValue(Codec::ECUSN, QStringLiteral("00012345"))
                                    << QVariantMap{{"VuSerialNumber", QStringLiteral("00012345")}};
    QTest::newRow("workshop renamed")
        << withValue(Codec::WORKSHOP, 19) << QVariantMap{{"WorkshopCodeFBU", 19}};
    QTest::newRow("CAN VIN renamed") << withValue(Codec::CAN_VIN, QString())
                                     << QVariantMap{{"CANVehicleIdentificationNumber", QString()}};
    QTest::newRow("priority 1 renamed")
        << withValue(Codec::CAN1_PRIORITY, uint(3)) << QVariantMap{{"CAN1_Priority_TCO1", uint(3)}};
    QTest::newRow("priority 2 renamed")
        << withValue(Codec::CAN2_PRIORITY, 6) << QVariantMap{{"CAN2_Priority_TCO1", 6}};
    QTest::newRow("k upper-cased") << withValue(Codec::K, uint(3600))
                                   << QVariantMap{{"KConstantOfRecordingEquipment", uint(3600)}};
    QTest::newRow("speed double") << withValue(Codec::SPEED, 90.0)
                                  << QVariantMap{{"SpeedAuthorised", 90.0}};
    QTest::newRow("verify unsigned") << withValue(Codec::VERIFY, uint(0xFFFFFFFF))
                                     << QVariantMap{{"VerifyDate", uint(0xFFFFFFFF)}};
    // A number is turned into text here: uint 1 becomes "1", the same type as the part cut from
    // "0;1" in the next row.
    QTest::newRow("interval first field text")
        << withValue(Codec::CAN2_INTERVAL, uint(1))
        << QVariantMap{{"CAN2_Interval_TCO1", QStringLiteral("1")}};
    QTest::newRow("interval before the semicolon")
        << withValue(Codec::CAN1_INTERVAL, QStringLiteral("0;1"))
        << QVariantMap{{"CAN1_Interval_TCO1", QStringLiteral("0")}};
    QTest::newRow("CAN1 split") << withValue(Codec::CAN1, QStringLiteral("1;2;1"))
                                << QVariantMap{{"CAN1_Enabled", 1},
                                               {"CAN1_Speed", 2},
                                               {"CAN1_IdentifierType", 1}};
    QTest::newRow("CAN2 extra field ignored")
        << withValue(Codec::CAN2, QStringLiteral("0;3;1;9"))
        << QVariantMap{{"CAN2_Enabled", 0}, {"CAN2_Speed", 3}, {"CAN2_IdentifierType", 1}};
    // A CAN value with fewer than three fields gives no columns at all, while a fourth field, as
    // in the row above, is ignored.
    QTest::newRow("CAN1 too few") << withValue(Codec::CAN1, QStringLiteral("1;2")) << QVariantMap{};
    QTest::newRow("CAN1_DK prefix CAN1") << withValue(Codec::CAN1_DK, QStringLiteral("0;1;0;1"))
                                         << QVariantMap{{"CAN1_TCO2Enabled", 0},
                                                        {"CAN1_TCO3Enabled", 1},
                                                        {"CAN1_TCO4Enabled", 0},
                                                        {"CAN1_RezEnabled", 1}};
    QTest::newRow("CAN2_DK too few")
        << withValue(Codec::CAN2_DK, QStringLiteral("0;1;0")) << QVariantMap{};
    QTest::newRow("B7 split") << withValue(Codec::B7, QStringLiteral("1;0;3600"))
                              << QVariantMap{
                                     {"B7_Enabled", 1}, {"B7_ActivLevel", 0}, {"B7_K", 3600}};
    // A field that is not a number becomes 0 and the fields after it keep their places: "1;x;6000"
    // gives 1, 0 and 6000.
    QTest::newRow("D6 field not a number")
        << withValue(Codec::D6, QStringLiteral("1;x;6000"))
        << QVariantMap{{"D6_Enabled", 1}, {"D6_ActivLevel", 0}, {"D6_K", 6000}};
    QTest::newRow("PTO seven") << withValue(Codec::PTO, QStringLiteral("255;270;525;540;15;45;540"))
                               << QVariantMap{
                                      {"PTO_PreBreakWarning", 255}, {"PTO_BreakWarning", 270},
                                      {"PTO_PreRestWarning", 525},  {"PTO_RestWarning", 540},
                                      {"PTO_MinBreakValue", 15},    {"PTO_BreakValue", 45},
                                      {"PTO_RestValue", 540}};
    // Unlike the CAN values, a short PTO list fills as many columns as it has fields. Empty text
    // still counts as one empty field, so the next row expects 0 in the first column.
    QTest::newRow("PTO two") << withValue(Codec::PTO, QStringLiteral("255;270"))
                             << QVariantMap{{"PTO_PreBreakWarning", 255},
                                            {"PTO_BreakWarning", 270}};
    QTest::newRow("PTO empty") << withValue(Codec::PTO, QString())
                               << QVariantMap{{"PTO_PreBreakWarning", 0}};
    // This and the three rows after it are known parameters without a journal column: the map is
    // empty, although the value is valid.
    QTest::newRow("driver identification none")
        << withValue(Codec::D1I, QStringLiteral("RUD0000012345670")) << QVariantMap{};
    QTest::newRow("brightness none") << withValue(Codec::BRIGHTNESS, 1) << QVariantMap{};
    QTest::newRow("source speed none")
        << withValue(Codec::SOURCE_SPEED, QStringLiteral("1;0")) << QVariantMap{};
    QTest::newRow("colour none") << withValue(Codec::ILLUMINATION_COLOR, 5) << QVariantMap{};
    CalibrationParameter outside = withValue(0x1234, QStringLiteral("x"));
    // The name is that of a real column but the did is not in the table, so the empty result shows
    // that a matching name alone does not produce a column.
    outside.name = QStringLiteral("VehicleIdentificationNumber");
    QTest::newRow("name outside the table") << outside << QVariantMap{};
}

void TestJournalFields::mapsEachParameterKind()
{
    QFETCH(CalibrationParameter, parameter);
    QFETCH(QVariantMap, expected);

    const QVariantMap fields = Codec::databaseFields(parameter);
    // QVariantMap sorts its keys, so the two lists can be compared directly; this catches extra
    // columns as well as absent ones.
    QCOMPARE(fields.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // Comparing two QVariants can convert between number types, so int 6 and uint 6 may count
        // as equal. The type is therefore checked on its own.
        QCOMPARE(fields.value(it.key()).metaType(), it.value().metaType());
        QCOMPARE(fields.value(it.key()), it.value());
    }
}

void TestJournalFields::producesExactlyTheJournalColumns()
{
    QSet<QString> produced;
    for (const CalibrationParameter& parameter : readParameters()) {
        // Catches a table entry that has no sample payload or whose payload was not decoded;
        // otherwise it would show up only as a column absent from the set.
        QVERIFY2(parameter.valid, qPrintable(parameter.name));
        const QVariantMap fields = Codec::databaseFields(parameter);
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            // Two parameters that write the same column would overwrite each other in the journal,
            // and a set alone would hide it.
            QVERIFY2(!produced.contains(it.key()), qPrintable(it.key()));
            produced.insert(it.key());
        }
    }
    // Columns outnumber the parameters that have them because some values are split: CAN1 gives 3
    // columns, CAN1_DK 4 and PTO 7. A new column changes this number and has to be in
    // writableColumns as well.
    QCOMPARE(produced.size(), 57);
    QCOMPARE(produced, CalibrationRepository::writableColumns());
}

void TestJournalFields::everyColumnReachesTheJournalRow()
{
    // Declared before the journal, so it is destroyed after it and the directory is removed once
    // the repository is gone.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    CalibrationRepository journal(dir.filePath(QStringLiteral("CalibrationDB.db")));
    const int id =
        journal.startCalibrationRecord(QStringLiteral("00012345"), 19, 1,
                                       QStringLiteral("Мастерская"), QStringLiteral("Адрес"), 0);
    QVERIFY2(id > 0, qPrintable(journal.lastError()));

    QVariantMap written;
    for (const CalibrationParameter& parameter : readParameters()) {
        const QVariantMap fields = Codec::databaseFields(parameter);
        // Parameters without a column, such as the brightness, have nothing to write.
        if (fields.isEmpty())
            continue;
        QVERIFY2(journal.updateCalibrationFields(id, fields), qPrintable(journal.lastError()));
        written.insert(fields);
    }
    // Read once after all updates, so the check also fails if a later update clears the columns of
    // an earlier one.
    const QVariantMap stored = journal.calibration(id);
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        QVERIFY2(!stored.value(it.key()).isNull(), qPrintable(it.key()));
    }
    // From the payload 05B0313233B2C137373720202020: B0, B2 and C1 are Cyrillic letters in ISO
    // 8859-5, and neither the leading 05 nor the blanks at the end reach the journal.
    QCOMPARE(stored.value("VehicleRegistrationNumber").toString(), QStringLiteral("А123ВС777"));
    QCOMPARE(stored.value("CAN1_Speed").toInt(), 2);
    // The last pair of the PTO payload is 021C, which is 540; CAN1_Speed above is the middle byte
    // of 010201.
    QCOMPARE(stored.value("PTO_RestValue").toInt(), 540);
    QCOMPARE(stored.value("CAN1_Priority_TCO1").toInt(), 3);
}

OVRANT_TEST_MAIN(TestJournalFields)
#include "tst_journal_fields.moc"
