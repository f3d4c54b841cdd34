/*
 * Checks the three views made from a DddReport: the section inventory, the block rows and the
 * summary. Most tests fill a report by hand, so the expected maps follow from a few known values,
 * and the last one decodes a small vehicle-unit file. buildSectionInventory writes its result into
 * report.sections, while blockRows and summary return theirs. blockRows works from report.blocks
 * and needs no inventory built first.
 */
#include "ddd/ddd_decoder.h"
#include "ddd/ddd_keys.h"

#include "ddd_builders.h"
#include "decode_now.h"
#include "test_main.h"

using namespace ovrant::ddd;
using ovrant::test::kDecodeNow;
using namespace ovrant::test::ddd;

namespace {

// Occurrence is fixed at 2 and offset at 100, so a row that drops either shows a different number.
// The length is taken from the data, and the record count and length are passed on unchecked, so a
// test can give values that do not fit the data.
DddBlock block(const QString& fileNumber, qint32 recordCount, qint32 recordLength,
               const QByteArray& data, qint32 fileType = 0)
{
    return DddBlock{fileNumber,
                    QStringLiteral("name ") + fileNumber,
                    2,
                    100,
                    qint32(data.size()),
                    recordCount,
                    recordLength,
                    data,
                    fileType};
}

} // namespace

class TestDecoderSections : public QObject {
    Q_OBJECT

private slots:
    void noBlocksEmptiesTheSections()
    {
        DddReport report;
        // The old row must be gone afterwards: the inventory replaces the list even when there is
        // no block to put in it.
        report.sections = {QVariantMap{{"stale", 1}}};
        Decoder::buildSectionInventory(report);
        QVERIFY(report.sections.isEmpty());
    }

    void recordsAreCutByRecordLength()
    {
        DddReport report;
        // The bytes count up from 0 to 49, so a record cut at the wrong place has different hex.
        // Two records of 24 take 48 bytes, and the last two belong to no record, though they stay
        // in the payload.
        QByteArray data;
        for (int i = 0; i < 50; ++i)
            data.append(char(i));
        report.blocks = {block("0502", 2, 24, data, 1)};
        Decoder::buildSectionInventory(report);
        QCOMPARE(report.sections.size(), 1);
        const QVariantMap row = report.sections.first().toMap();
        // The twelve keys are the ones read below, so a key added to the row fails here.
        QCOMPARE(row.size(), 12);
        QCOMPARE(row.value(keys::fileNumber).toString(), QString("0502"));
        QCOMPARE(row.value(keys::name).toString(), QString("name 0502"));
        QCOMPARE(row.value(keys::occurrence).toInt(), 2);
        QCOMPARE(row.value(keys::offset).toInt(), 100);
        QCOMPARE(row.value(keys::length).toInt(), 50);
        QCOMPARE(row.value(keys::recordCount).toInt(), 2);
        QCOMPARE(row.value(keys::recordLength).toInt(), 24);
        // This stays 0 although the block's offset is 100.
        QCOMPARE(row.value(keys::blockStartPosition).toInt(), 0);
        QCOMPARE(row.value(keys::fileType).toInt(), 1);
        const QString hex = QString::fromLatin1(data.toHex().toUpper());
        QCOMPARE(row.value(keys::payloadHex).toString(), hex);
        const QVariantMap bytes = row.value(keys::data).toMap();
        QCOMPARE(bytes.value(keys::length).toLongLong(), 50);
        QCOMPARE(bytes.value(keys::hex).toString(), hex);

        const QVariantList records = row.value(keys::records).toList();
        QCOMPARE(records.size(), 2);
        // Record offsets count from the start of the block's data and not of the file: record 1
        // starts at 1 * 24 = 24 and holds the bytes 24 to 47.
        const QVariantMap second = records.at(1).toMap();
        QCOMPARE(second.value(keys::index).toInt(), 1);
        QCOMPARE(second.value(keys::offset).toInt(), 24);
        QCOMPARE(second.value(keys::length).toInt(), 24);
        QCOMPARE(second.value(keys::hex).toString(),
                 QString::fromLatin1(data.mid(24, 24).toHex().toUpper()));
    }

    // Both -1 and 0 mean that the block has no record structure. Neither can serve as a step
    // through the data, so the list of records must come out empty although the block has 40
    // bytes.
    void blocksWithoutRecordStructure_data()
    {
        QTest::addColumn<int>("recordLength");
        QTest::newRow("vehicle unit -1") << -1;
        QTest::newRow("card 0") << 0;
    }

    void blocksWithoutRecordStructure()
    {
        QFETCH(int, recordLength);
        DddReport report;
        report.blocks = {block("7602", recordLength, recordLength, QByteArray(40, '\x01'))};
        Decoder::buildSectionInventory(report);
        QVERIFY(report.sections.first().toMap().value(keys::records).toList().isEmpty());
    }

    // An empty block still gets a row, with length 0 and empty hex, in the inventory and in the
    // block rows alike.
    void emptyBlockData()
    {
        DddReport report;
        report.blocks = {block("0002", 0, 0, {})};
        Decoder::buildSectionInventory(report);
        const QVariantMap row = report.sections.first().toMap();
        QCOMPARE(row.value(keys::payloadHex).toString(), QString());
        QCOMPARE(row.value(keys::data).toMap().value(keys::length).toLongLong(), 0);
        QCOMPARE(row.value(keys::data).toMap().value(keys::hex).toString(), QString());
        QCOMPARE(report.blockRows().first().toMap().value(keys::payloadHex).toString(), QString());
    }

    void blockRowsOfACardReport()
    {
        DddReport report;
        report.fileType = DddFileType::DriverCard;
        // The same block goes through both views, so the values that blockRows blanks for a card
        // can be held against those kept in the sections.
        report.blocks = {block("0502", 2, 24, QByteArray(50, '\x02'))};
        Decoder::buildSectionInventory(report);
        const QVariantList rows = report.blockRows();
        QCOMPARE(rows.size(), 1);
        const QVariantMap row = rows.first().toMap();
        QCOMPARE(row.size(), 12);
        // The row has twelve entries like a section row, but carries a description and no list of
        // records.
        QVERIFY(!row.contains(keys::records));
        // For a card the occurrence, record count and record length are shown as 0, whatever the
        // block holds (here 2, 2 and 24).
        QCOMPARE(row.value(keys::occurrence).toInt(), 0);
        QCOMPARE(row.value(keys::recordCount).toInt(), 0);
        QCOMPARE(row.value(keys::recordLength).toInt(), 0);
        QCOMPARE(row.value(keys::description).toString(),
                 QString("Найден по структурированному формату"));
        QCOMPARE(row.value(keys::offset).toInt(), 100);
        QCOMPARE(row.value(keys::data).toMap().value(keys::length).toLongLong(), 50);
        // The stored sections of the same report keep the real values.
        const QVariantMap section = report.sections.first().toMap();
        QCOMPARE(section.value(keys::occurrence).toInt(), 2);
        QCOMPARE(section.value(keys::recordCount).toInt(), 2);
    }

    // Outside a card report the block's own numbers pass through, including the -1 for a block
    // without records, and the description is empty.
    void blockRowsOfAVehicleUnitReport()
    {
        DddReport report;
        report.fileType = DddFileType::Tachograph;
        report.blocks = {block("7603", -1, -1, QByteArray(4, '\x03'))};
        const QVariantMap row = report.blockRows().first().toMap();
        QCOMPARE(row.value(keys::occurrence).toInt(), 2);
        QCOMPARE(row.value(keys::recordCount).toInt(), -1);
        QCOMPARE(row.value(keys::description).toString(), QString());
        QCOMPARE(row.value(keys::payloadHex).toString(), QString("03030303"));
    }

    void summaryOfADefaultReport()
    {
        const QVariantMap summary = DddReport().summary();
        // The set of keys is the same for an empty report, so a reader finds each of the 56 keys
        // without having decoded anything.
        QCOMPARE(summary.size(), 56);
        QCOMPARE(summary.value(keys::fileType).toString(), QString("Неизвестный формат"));
        QCOMPARE(summary.value(keys::fileName).toString(), QString());
        QCOMPARE(summary.value(keys::size).toInt(), 0);
        QCOMPARE(summary.value(keys::blockCount).toLongLong(), 0);
        QCOMPARE(summary.value(keys::eventCount).toLongLong(), 0);
        QCOMPARE(summary.value(keys::averageSpeed).toDouble(), 0.0);
        const QVariantMap identity = summary.value(keys::asn1Identity).toMap();
        QCOMPARE(identity.size(), 10);
        QCOMPARE(identity.value(keys::version).toInt(), 0);
        QVERIFY(identity.contains(keys::cardWithdrawalTime));
        // value() gives an invalid QVariant for a missing key too, so contains is needed to show
        // that the key is there and merely has no score.
        QVERIFY(summary.contains(keys::complianceScore));
        QVERIFY(!summary.value(keys::complianceScore).isValid());
        QVERIFY(summary.value(keys::formatNote).toString().startsWith("Разобраны ASN.1/BER"));
    }

    void summaryCountsAndNotes()
    {
        DddReport report;
        report.fileType = DddFileType::Tachograph;
        report.fileName = "vu.ddd";
        report.vin = "WDB9634031L123456";
        // The lower-case spelling tells the two VINs apart: the summary must show each from its
        // own source and leave the case as it is.
        report.asn1Identity.vin = "wdb9634031l123456";
        // Only the sizes of these lists matter. Three daily entries against one activity show
        // which list activityCount is taken from.
        report.activityDaily = {1, 2, 3};
        report.activities = {1};
        report.events = {1, 2};
        report.tachoEvents = {1, 2};
        report.companyLocks = {1};
        report.averageSpeed = 51.5;
        report.blocks = {block("7601", -1, -1, "x"), block("7602", -1, -1, "y")};
        report.analysis = QVariantMap{{"compliance", QVariantMap{{"overallScore", 87}}}};
        QVariantMap summary = report.summary();
        QCOMPARE(summary.value(keys::fileType).toString(), QString("Тахограф"));
        // For a vehicle unit the count comes from activityDaily, 3 here; once the same report
        // becomes a card below, it comes from activities and is 1.
        QCOMPARE(summary.value(keys::activityCount).toLongLong(), 3);
        QCOMPARE(summary.value(keys::activityDailyCount).toLongLong(), 3);
        QCOMPARE(summary.value(keys::eventCount).toLongLong(), 2);
        QCOMPARE(summary.value(keys::tachoEventCount).toLongLong(), 2);
        QCOMPARE(summary.value(keys::companyLockCount).toLongLong(), 1);
        QCOMPARE(summary.value(keys::blockCount).toLongLong(), 2);
        QCOMPARE(summary.value(keys::averageSpeed).toDouble(), 51.5);
        QCOMPARE(summary.value(keys::complianceScore).toInt(), 87);
        QCOMPARE(summary.value(keys::vin).toString(), QString("WDB9634031L123456"));
        QCOMPARE(summary.value(keys::asn1Identity).toMap().value(keys::vin).toString(),
                 QString("wdb9634031l123456"));
        QCOMPARE(summary.value(keys::formatNote).toString(),
                 QString("Разобраны секции тахографа 7601–7605/7681–7685, цифровые подписи, "
                         "ASN.1/BER и доступные расчёты активности, расстояния, скорости и "
                         "нарушений."));

        report.fileType = DddFileType::DriverCard;
        // A compliance map without overallScore must give no score, not a 0 and not the 87 from
        // before.
        report.analysis = QVariantMap{{"compliance", QVariantMap{{"other", 1}}}};
        summary = report.summary();
        QCOMPARE(summary.value(keys::fileType).toString(), QString("Карта водителя"));
        QCOMPARE(summary.value(keys::activityCount).toLongLong(), 1);
        QVERIFY(!summary.value(keys::complianceScore).isValid());
        QCOMPARE(summary.value(keys::formatNote).toString(),
                 QString("Разобраны ASN.1/BER и доступные блоки карты ICC/IC, идентификации, "
                         "событий, неисправностей, активности, автомобилей, мест и "
                         "дополнительных данных; рассчитаны рабочее время, лимиты и нарушения."));
    }

    void summaryOfARealVehicleUnitDecode()
    {
        // The file holds the blocks 7601 and 7603 only, so 7602, 7604 and 7605 are reported as
        // absent, with the two neighbours joined into a range.
        const QByteArray file = vuOverviewBlock({}) + vuEventsFaultsBlock({});
        const DddReport report = Decoder::decode(file, QStringLiteral("/x/vu.ddd"), kDecodeNow);
        const QVariantMap summary = report.summary();
        // The 56 values and what the file lacks.
        QCOMPARE(summary.size(), 57);
        QCOMPARE(summary.value(keys::incompleteReason).toString(),
                 QString("нет блоков 7602, 7604–7605"));
        // The file name is the last part of the path given to decode; the path itself is kept
        // whole.
        QCOMPARE(summary.value(keys::fileName).toString(), QString("vu.ddd"));
        QCOMPARE(summary.value(keys::filePath).toString(), QString("/x/vu.ddd"));
        QCOMPARE(summary.value(keys::size).toInt(), int(file.size()));
        QCOMPARE(summary.value(keys::blockCount).toLongLong(), 2);
        QCOMPARE(summary.value(keys::asn1FieldCount).toLongLong(),
                 qint64(report.asn1Fields.size()));
        QCOMPARE(summary.value(keys::totalDays).toInt(), report.totalDays);
    }
};

OVRANT_TEST_MAIN(TestDecoderSections)
#include "tst_decoder_sections.moc"
