/*
 * Feeds hand-built byte sequences and two fixture downloads to the Decoder's splitting functions
 * and checks the blocks that come out. The helpers splitCard and splitVu run one splitter on a
 * fresh report, so each call starts with no blocks. Card data are cut by walking record headers
 * that announce their own length. Vehicle unit data are cut by lengths computed from the counts
 * inside each block, or by a search for two-byte 76 xx markers when those counts do not fit. Input
 * with no usable start must come back as a single RAW block that keeps the bytes.
 */
#include "ddd/ddd_decoder.h"

#include "ddd_builders.h"
#include "test_main.h"

#include <QFile>

using namespace ovrant::ddd;
using namespace ovrant::test::ddd;

namespace {

QByteArray fromHex(const char* hex)
{
    // QByteArray::fromHex skips characters that are not hex digits instead of failing, so a typing
    // slip in a literal shortens the test data silently.
    return QByteArray::fromHex(hex);
}

QByteArray readFixture(const QString& name)
{
    return ovrant::test::realFixture(name);
}

DddReport splitCard(const QByteArray& bytes)
{
    DddReport report;
    Decoder::splitDriverCardBlocks(report, bytes);
    return report;
}

DddReport splitVu(const QByteArray& bytes)
{
    DddReport report;
    Decoder::splitTachographBlocks(report, bytes);
    return report;
}

QStringList fileNumbers(const DddReport& report)
{
    // The list keeps report order and repeats, so one comparison checks which blocks were found,
    // how often and in what sequence.
    QStringList out;
    for (const DddBlock& block : report.blocks)
        out.append(block.fileNumber);
    return out;
}

// A day without card data: two activity words, nothing else (148 bytes).
QByteArray emptyDay(quint32 time)
{
    VuActivityDay day;
    day.timeReal = time;
    day.activityChanges = {0x2000, 0xA000};
    return vuActivityBlock(day);
}

} // namespace

// Qt Test runs a slot named x_data before the slot x and then calls x once per row. Column names
// and types given to addColumn must match the QFETCH lines, or the fetch fails at run time.
class TestDecoderBlocks : public QObject {
    Q_OBJECT

private slots:
    void cardSingleRecord()
    {
        // A card record starts with five bytes: two of identifier, one of type, two of big-endian
        // length. Here 00 02, 00 and 00 01 announce the single data byte AA.
        const DddReport report = splitCard(fromHex("000200000"
                                                   "1AA"));
        QCOMPARE(report.blocks.size(), 1);
        const DddBlock& block = report.blocks.first();
        QCOMPARE(block.fileNumber, QString("0002"));
        QCOMPARE(block.name, QString("ICC"));
        QCOMPARE(block.offset, 0);
        QCOMPARE(block.length, 1);
        QCOMPARE(block.data, fromHex("AA"));
        QCOMPARE(block.occurrence, 1);
        // An identifier without fixed-size records gives 0 for count and length, whereas a RAW or
        // vehicle unit marker block gives -1. Both values must stay distinguishable.
        QCOMPARE(block.recordCount, 0);
        QCOMPARE(block.recordLength, 0);
        QCOMPARE(block.fileType, 0);
    }

    void cardLengthZeroIsNoRecord()
    {
        // The third argument is the length written into the header, independent of the data
        // passed. With 0 announced and nothing following, no record is found and the input falls
        // back to RAW.
        const DddReport alone = splitCard(cardRecordAnnounced(0x0002, 0, 0, {}));
        QCOMPARE(fileNumbers(alone), QStringList{"RAW"});

        // The scan moves on one byte at a time and still finds the record
        // that follows the empty header.
        const QByteArray bytes =
            cardRecordAnnounced(0x0002, 0, 0, {}) + cardRecord(0xC209, 0, "0123456789");
        const DddReport report = splitCard(bytes);
        QCOMPARE(fileNumbers(report), QStringList{"C209"});
        // Five steps of one byte lead here. At offset 1, for example, the bytes 02 00 00 00 C2
        // read as a header announcing 194 bytes, far more than the 20 in the buffer, so that
        // reading cannot be a record.
        QCOMPARE(report.blocks.first().offset, 5);
        QCOMPARE(report.blocks.first().data, QByteArray("0123456789"));
    }

    void cardOverrunGivesRawBlock()
    {
        // The header promises 200 bytes but 10 follow, so the record does not fit and nothing else
        // in the 15 bytes does either.
        const QByteArray bytes = cardRecordAnnounced(0x0002, 0, 200, QByteArray(10, '\x11'));
        const DddReport report = splitCard(bytes);
        QCOMPARE(report.blocks.size(), 1);
        const DddBlock& block = report.blocks.first();
        QCOMPARE(block.fileNumber, QString("RAW"));
        QCOMPARE(block.name, QString("Данные карты водителя"));
        QCOMPARE(block.length, bytes.size());
        QCOMPARE(block.recordCount, -1);
        QCOMPARE(block.recordLength, -1);
        // The fallback keeps the header bytes too: the block holds the whole input, not just what
        // followed the header.
        QCOMPARE(block.data, bytes);
    }

    void cardSignatureAndRecordShapes_data()
    {
        QTest::addColumn<quint16>("fileId");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("recordLength");
        QTest::addColumn<int>("recordCount");
        // The count is a whole-number division and leftover bytes are not counted: 50 / 24 gives 2
        // with 2 bytes over. The one-byte rows check that data too short for a single record give
        // 0 and not a negative count.
        QTest::newRow("0502 of 50") << quint16(0x0502) << 50 << 24 << 2;
        QTest::newRow("0503 of 48") << quint16(0x0503) << 48 << 24 << 2;
        QTest::newRow("0505 of 1") << quint16(0x0505) << 1 << 31 << 0;
        QTest::newRow("0505 of 64") << quint16(0x0505) << 64 << 31 << 2;
        QTest::newRow("0506 of 1") << quint16(0x0506) << 1 << 10 << 0;
        QTest::newRow("0506 of 21") << quint16(0x0506) << 21 << 10 << 2;
        // This identifier has no fixed record size, so both values are 0 whatever the length.
        QTest::newRow("0504 of 40") << quint16(0x0504) << 40 << 0 << 0;
    }

    void cardSignatureAndRecordShapes()
    {
        QFETCH(quint16, fileId);
        QFETCH(int, length);
        QFETCH(int, recordLength);
        QFETCH(int, recordCount);
        // The leading record takes 5 + 25 = 30 bytes, which fixes the offset of the file under
        // test. A signed file adds two records with the same identifier, hence three blocks in
        // total.
        const QByteArray bytes = cardRecord(0x0002, 0, QByteArray(25, '\0')) +
                                 cardFileWithSignature(fileId, QByteArray(length, '\x01'));
        const DddReport report = splitCard(bytes);
        QCOMPARE(report.blocks.size(), 3);
        const DddBlock& data = report.blocks.at(1);
        const DddBlock& signature = report.blocks.at(2);
        QCOMPARE(data.fileNumber, signature.fileNumber);
        // Occurrence counts blocks by identifier and ignores the type byte, so the signature is
        // the second occurrence of its file. Code looking for data must therefore test fileType as
        // well.
        QCOMPARE(data.occurrence, 1);
        QCOMPARE(signature.occurrence, 2);
        QCOMPARE(data.fileType, 0);
        QCOMPARE(signature.fileType, 1);
        QCOMPARE(data.offset, 30);
        // Offsets point at a record's header, not at its data. For the 50-byte row the signature
        // starts at 30 + 5 + 50 = 85.
        QCOMPARE(signature.offset, 30 + 5 + length);
        QCOMPARE(data.recordLength, recordLength);
        QCOMPARE(data.recordCount, recordCount);
        QCOMPARE(signature.length, 128);
        // The rule follows the identifier alone, also for the signature.
        QCOMPARE(signature.recordLength, recordLength);
    }

    void cardUnknownIdentifierIsNamed()
    {
        const DddReport report = splitCard(
            cardRecord(0x0002, 0, "x") + cardRecord(0x1234, 0, "abc") + cardRecord(0xC209, 0, "c"));
        // An identifier missing from the name table still yields a block of its own and does not
        // stop the walk, since the header alone says where the next record begins.
        QCOMPARE(fileNumbers(report), (QStringList{"0002", "1234", "C209"}));
        QCOMPARE(report.blocks.at(1).name, QString("Неизвестный блок 1234"));
        QCOMPARE(report.blocks.at(2).name, QString("Сертификат"));
    }

    void cardTrailingBytesBelongToNoBlock()
    {
        // Two bytes cannot hold a five-byte header. Once a record has been found, such a rest is
        // left out of the list and does not turn the file into a RAW block.
        const QByteArray bytes = cardRecord(0x0002, 0, "abcd") + fromHex("0501");
        const DddReport report = splitCard(bytes);
        QCOMPARE(fileNumbers(report), QStringList{"0002"});
    }

    void vuOverviewAlone()
    {
        const DddReport report = splitVu(fromHex("7601"));
        QCOMPARE(report.blocks.size(), 1);
        QCOMPARE(report.blocks.first().fileNumber, QString("7601"));
        QCOMPARE(report.blocks.first().name, QString("Идентификация тахографа"));
        // The length of a vehicle unit block includes its two marker bytes, so a bare marker
        // already counts 2.
        QCOMPARE(report.blocks.first().length, 2);
        QCOMPARE(report.blocks.first().recordCount, -1);
        QCOMPARE(report.blocks.first().recordLength, -1);
    }

    void vuNotBeginningWithOverviewIsRaw_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("76 04") << fromHex("7604000000010203");
        // The time 62F7A5FF lies in the range accepted for an activity marker further on in a
        // file, so it is the position at the start that makes this input RAW.
        QTest::newRow("76 02") << fromHex("760262F7A5FF0000");
        QTest::newRow("76 05") << fromHex("7605");
    }

    void vuNotBeginningWithOverviewIsRaw()
    {
        QFETCH(QByteArray, bytes);
        const DddReport report = splitVu(bytes);
        QCOMPARE(report.blocks.size(), 1);
        QCOMPARE(report.blocks.first().fileNumber, QString("RAW"));
        QCOMPARE(report.blocks.first().name, QString("Данные тахографа"));
        QCOMPARE(report.blocks.first().length, bytes.size());
        QCOMPARE(report.blocks.first().data, bytes);
    }

    void vuBlocksOfTheirComputedLength()
    {
        VuOverview overview;
        // One company lock makes the overview's size depend on a count, so the splitter has to
        // read that count to find where the first day begins.
        overview.companyLocks = {QByteArray("lock")};
        const QByteArray first = vuOverviewBlock(overview);
        // The size is pinned so that a change in the builder shows up here and not as a puzzling
        // offset failure below.
        QCOMPARE(first.size(), 721);
        // The times are 23:59:59 UTC on 31 July and 1 August 2022, 86400 seconds apart, giving two
        // separate days with equal layout.
        const QByteArray day1 = emptyDay(1659311999);
        QCOMPARE(day1.size(), 148);
        const QByteArray day2 = emptyDay(1659398399);
        VuEventsFaults events;
        events.events = {QByteArray(83, '\x04')};
        const QByteArray third = vuEventsFaultsBlock(events);
        const QByteArray fourth = vuDetailedSpeedBlock({QByteArray(64, '\x50')});
        const QByteArray fifth = vuTechnicalBlock({});
        const QByteArray file = first + day1 + day2 + third + fourth + fifth;

        const DddReport report = splitVu(file);
        QCOMPARE(fileNumbers(report),
                 (QStringList{"7601", "7602", "7602", "7603", "7604", "7605"}));
        QList<int> offsets;
        QList<int> lengths;
        for (const DddBlock& block : report.blocks) {
            offsets.append(block.offset);
            lengths.append(block.length);
            // Block data must be the exact slice of the file, marker included, so that offset,
            // length and data cannot drift apart.
            QCOMPARE(block.data, file.mid(block.offset, block.length));
        }
        QCOMPARE(lengths, (QList<int>{int(first.size()), 148, 148, int(third.size()),
                                      int(fourth.size()), int(fifth.size())}));
        // With the 721-byte overview and two days of 148 bytes, the events block starts at 721 +
        // 296 = 1017.
        QCOMPARE(offsets.at(3), int(first.size() + 2 * 148));
        QCOMPARE(report.blocks.at(2).occurrence, 2);
    }

    // A pair 76 0x inside a day's activity words (0x7603 = card not inserted
    // in the driver slot at 15:03, working) must not cut the day.
    void markerBytesInsideActivityDataDoNotCutTheBlock()
    {
        VuActivityDay day;
        day.activityChanges = {0x2000, 0x7603, 0x7605, 0xA000};
        const QByteArray dayBlock = vuActivityBlock(day);
        // Makes sure the builder really wrote the word as the bytes 76 03. Without that pair in
        // the data the test would pass without testing anything.
        QVERIFY(dayBlock.contains(fromHex("7603")));
        const QByteArray file = vuOverviewBlock({}) + dayBlock + vuEventsFaultsBlock({});
        const DddReport report = splitVu(file);
        QCOMPARE(fileNumbers(report), (QStringList{"7601", "7602", "7603"}));
        QCOMPARE(report.blocks.at(1).length, int(dayBlock.size()));
    }

    void speedOf118InsideDetailedSpeedDoesNotCutIt()
    {
        // A speed record is a four-byte time followed by 60 one-byte speeds, and 118 km/h is 0x76,
        // the first byte of a marker.
        QByteArray speeds = be32(1659312540) + QByteArray(60, '\x76');
        // Index 10 is the seventh speed. With the 0x76 before it, the record now holds 76 05, the
        // marker of the technical data, which a plain search would take for a new block.
        speeds[10] = '\x05';
        const QByteArray speedBlock = vuDetailedSpeedBlock({speeds, speeds});
        const QByteArray file = vuOverviewBlock({}) + speedBlock + vuTechnicalBlock({});
        const DddReport report = splitVu(file);
        QCOMPARE(fileNumbers(report), (QStringList{"7601", "7604", "7605"}));
        QCOMPARE(report.blocks.at(1).length, int(speedBlock.size()));
    }

    // Without an intact layout the marker search decides, as for any
    // download whose counts do not add up.
    void markerSearchWhenCountsDoNotFit()
    {
        // The filler bytes make no valid layout. Counting up: 76 01 at 0, 76 03 at 2 + 10 = 12, 76
        // 02 at 19 and 76 04 at 27.
        const QByteArray file = fromHex("7601") + QByteArray(10, '\x11') + fromHex("7603") +
                                QByteArray(5, '\x22') + fromHex("7602000000010000") +
                                fromHex("7604") + QByteArray(3, '\0');
        const DddReport report = splitVu(file);
        // The late 76 02 stays inside the 76 03 block.
        QCOMPARE(fileNumbers(report), (QStringList{"7601", "7603", "7604"}));
        QCOMPARE(report.blocks.at(1).offset, 12);
        QCOMPARE(report.blocks.at(1).length, 2 + 5 + 8);
        QCOMPARE(report.blocks.at(2).length, 5);
    }

    void activityMarkerNeedsPlausibleTime_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<QStringList>("expected");
        // The four bytes behind 76 02 are read as a time, and both ends of the valid range 1 to
        // F0000000 are tested along with the values just outside. A rejected marker becomes
        // content of the overview block.
        QTest::newRow("time 0") << fromHex("760200000000AA") << QStringList{"7601"};
        QTest::newRow("time too large") << fromHex("7602F0000001AA") << QStringList{"7601"};
        QTest::newRow("only three bytes") << fromHex("7602000001") << QStringList{"7601"};
        QTest::newRow("time 1") << fromHex("760200000001") << QStringList{"7601", "7602"};
        QTest::newRow("time F0000000") << fromHex("7602F0000000") << QStringList{"7601", "7602"};
    }

    void activityMarkerNeedsPlausibleTime()
    {
        QFETCH(QByteArray, tail);
        QFETCH(QStringList, expected);
        const DddReport report = splitVu(fromHex("7601AABB") + tail);
        QCOMPARE(fileNumbers(report), expected);
    }

    void mainDataMarkerOnlyAfterTechnicalData()
    {
        // A 76 81 marker counts once a 76 05 has been seen, and it may then repeat. The block
        // after an accepted marker ends where the next accepted one begins.
        const QByteArray before = fromHex("7601AA7681BB7605CC7681DD7681EE");
        const DddReport report = splitVu(before);
        QCOMPARE(fileNumbers(report), (QStringList{"7601", "7605", "7681", "7681"}));
        QCOMPARE(report.blocks.at(0).length, 6); // 76 81 before 76 05 is content
        QCOMPARE(report.blocks.at(2).name, QString("Основные данные тахографа"));
        QCOMPARE(report.blocks.at(3).occurrence, 2);
    }

    void repeatedEventBlocksAndOrder()
    {
        // Events may repeat directly after each other, but after 76 04 the search does not go back
        // to an earlier kind.
        const QByteArray file = fromHex("7601AA7603BB7603CC7604DD7603EE");
        const DddReport report = splitVu(file);
        QCOMPARE(fileNumbers(report), (QStringList{"7601", "7603", "7603", "7604"}));
        QCOMPARE(report.blocks.at(2).occurrence, 2);
        QCOMPARE(report.blocks.at(3).length, 6); // the late 76 03 stays in the 76 04 block
    }

    void mainDataFileWithCertificateOnly()
    {
        // 76 81, SEQUENCE { INTEGER 5, OCTET STRING 'abc' }, trailing byte.
        const QByteArray file = fromHex("7681"
                                        "300802010504036162"
                                        "63"
                                        "00");
        const DddReport report = splitVu(file);
        QCOMPARE(fileNumbers(report), (QStringList{"7681", "ASN1"}));
        // The 76 81 block spans all 13 bytes, so it overlaps the ASN1 block inside it. Block
        // lengths of such a file must not be added up to get its size.
        QCOMPARE(report.blocks.at(0).length, file.size());
        const DddBlock& asn1 = report.blocks.at(1);
        QCOMPARE(asn1.offset, 2);
        // Two bytes of tag and length plus the 8 content bytes that 30 08 announces. The trailing
        // 00 belongs to the outer block alone.
        QCOMPARE(asn1.length, 10);
        QCOMPARE(asn1.recordLength, 10);
        QCOMPARE(asn1.recordCount, 1);
        QCOMPARE(asn1.name, QString("ASN.1 сертификат тахографа"));
    }

    void mainDataFileExtendedChunks()
    {
        QByteArray chunks;
        for (int i = 0; i < 3; ++i) {
            // A full chunk is 2 marker bytes and 252 data bytes, 254 in all. The fill values 1 to
            // 3 cannot be mistaken for a marker.
            QByteArray chunk = fromHex("7685") + QByteArray(252, char(i + 1));
            chunks.append(chunk);
        }
        // Cuts the 762 bytes so that the last chunk is short: 600 - 2 * 254 = 92, which must still
        // be reported as a block.
        chunks.truncate(600);
        const QByteArray file = fromHex("7681"
                                        "3003020101"
                                        "7684AABBCC") +
                                chunks;
        const DddReport report = splitVu(file);
        QCOMPARE(fileNumbers(report),
                 (QStringList{"7681", "ASN1", "7684", "7685", "7685", "7685"}));
        QCOMPARE(report.blocks.at(2).length, 5);
        QCOMPARE(report.blocks.at(3).length, 254);
        QCOMPARE(report.blocks.at(5).length, 92);
        QCOMPARE(report.blocks.at(5).occurrence, 3);
    }

    void realVehicleUnitFileSplitsIntoItsBlocks()
    {
        const QByteArray file = readFixture(QStringLiteral("vu-gen1-30days-activity.ddd"));
        QVERIFY(!file.isEmpty());
        QCOMPARE(file.size(), 103348);
        const DddReport report = splitVu(file);
        // One overview, 30 activity days, then one block each of events, speed and technical data.
        // QCOMPARE leaves the function on a mismatch, so the fixed indexes below are not reached
        // with a shorter list.
        QCOMPARE(report.blocks.size(), 34);
        QCOMPARE(report.blocks.at(0).fileNumber, QString("7601"));
        QCOMPARE(report.blocks.at(0).offset, 0);
        QCOMPARE(report.blocks.at(0).length, 721);
        int activityBytes = 0;
        for (int i = 1; i <= 30; ++i) {
            const DddBlock& block = report.blocks.at(i);
            QCOMPARE(block.fileNumber, QString("7602"));
            QCOMPARE(block.occurrence, i);
            // Each day must start where the one before it ended, which rules out both gaps and
            // overlaps.
            QCOMPARE(block.offset, 721 + activityBytes);
            activityBytes += block.length;
        }
        QCOMPARE(activityBytes, 6790);
        // Days from the README table: offset and size.
        const QList<QPair<int, int>> days{{721, 504},  {1225, 331}, {2296, 369}, {3257, 361},
                                          {3766, 347}, {4113, 339}, {5044, 496}, {5540, 363},
                                          {6643, 367}, {7010, 353}};
        // The days are looked up by offset and not by index because the table is a selection: 1225
        // + 331 = 1556 is a block start that it does not list.
        for (const auto& day : days) {
            const auto found =
                std::find_if(report.blocks.cbegin(), report.blocks.cend(),
                             [&](const DddBlock& b) { return b.offset == day.first; });
            QVERIFY2(found != report.blocks.cend(), qPrintable(QString::number(day.first)));
            QCOMPARE(found->length, day.second);
        }
        QCOMPARE(report.blocks.at(31).fileNumber, QString("7603"));
        QCOMPARE(report.blocks.at(31).offset, 7511);
        QCOMPARE(report.blocks.at(31).length, 2777);
        QCOMPARE(report.blocks.at(32).fileNumber, QString("7604"));
        QCOMPARE(report.blocks.at(32).offset, 10288);
        // The size fits the speed layout of marker, two-byte count, 64-byte records and a 128-byte
        // signature: 2 + 2 + 1440 * 64 + 128 = 92292.
        QCOMPARE(report.blocks.at(32).length, 92292);
        QCOMPARE(report.blocks.at(33).fileNumber, QString("7605"));
        QCOMPARE(report.blocks.at(33).offset, 102580);
        // The last block must end with the file: 102580 + 768 = 103348.
        QCOMPARE(report.blocks.at(33).length, 768);
    }

    void realCardFileSplitsIntoItsRecords()
    {
        const QByteArray file = readFixture(QStringLiteral("card-gen1-wrapped.ddd"));
        QVERIFY(!file.isEmpty());
        const DddReport report = splitCard(file);
        struct Expected {
            const char* id;
            int type;
            int length;
        };
        // Records in file order as identifier, type and data length without the header. Type 1
        // marks a signature, which is 128 bytes long here.
        const QList<Expected> expected{
            {"0002", 0, 25},    {"0005", 0, 8},   {"0501", 0, 10},   {"0501", 1, 128},
            {"C100", 0, 194},   {"C108", 0, 194}, {"0520", 0, 143},  {"0520", 1, 128},
            {"050E", 0, 4},     {"050E", 1, 128}, {"0521", 0, 53},   {"0521", 1, 128},
            {"0502", 0, 1728},  {"0502", 1, 128}, {"0503", 0, 1152}, {"0503", 1, 128},
            {"0504", 0, 13780}, {"0504", 1, 128}, {"0505", 0, 6202}, {"0505", 1, 128},
            {"0506", 0, 1121},  {"0506", 1, 128}, {"0507", 0, 19},   {"0507", 1, 128},
            {"0508", 0, 46},    {"0508", 1, 128}, {"0522", 0, 280},  {"0522", 1, 128},
        };
        // Compared before the loop, since the loop indexes the report by positions of the expected
        // list.
        QCOMPARE(report.blocks.size(), expected.size());
        qint64 offset = 0;
        for (int i = 0; i < expected.size(); ++i) {
            const DddBlock& block = report.blocks.at(i);
            QCOMPARE(block.fileNumber, QString::fromLatin1(expected.at(i).id));
            QCOMPARE(block.fileType, expected.at(i).type);
            QCOMPARE(block.length, expected.at(i).length);
            QCOMPARE(block.offset, int(offset));
            offset += 5 + block.length;
        }
        // The headers and lengths must use up the whole file, so no byte between or behind the
        // records goes unreported.
        QCOMPARE(offset, qint64(file.size()));
        // These indexes are the data entries of 0502, 0505 and 0506 in the list above and have to
        // move with it.
        QCOMPARE(report.blocks.at(12).recordCount, 72);  // 1728 / 24
        QCOMPARE(report.blocks.at(18).recordCount, 200); // (6202 - 2) / 31
        QCOMPARE(report.blocks.at(20).recordCount, 112); // (1121 - 1) / 10
    }
};

// Q_OBJECT is used in a .cpp file here, so the generated .moc file has to be included after the
// class, or the meta-object code is not linked in.
OVRANT_TEST_MAIN(TestDecoderBlocks)
#include "tst_decoder_blocks.moc"
