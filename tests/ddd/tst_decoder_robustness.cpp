/*
 * Feeds damaged tachograph and card files to Decoder::decode and checks that each report still
 * agrees with the bytes it came from. seeds builds three starting files, mutated applies one kind
 * of damage to a copy of one of them, and the test takes the seeds in turn for 300 rounds. One
 * generator runs through all the rounds, so the damage in a round depends on the draws made before
 * it.
 */
#include "ddd/ddd_decoder.h"

#include "ddd_builders.h"
#include "decode_now.h"
#include "test_main.h"

#include <QRandomGenerator>

using namespace ovrant::ddd;
using ovrant::test::kDecodeNow;
using namespace ovrant::test::ddd;

namespace {

QList<QByteArray> seeds()
{
    VuOverview overview;
    overview.companyLocks = {QByteArray("lock")};
    VuActivityDay day;
    day.cardIwRecords = {QByteArray(129, '\x41')};
    day.activityChanges = {0x2000, 0x7603, 0xA000};
    day.places = {QByteArray(28, '\x0E')};
    VuEventsFaults events;
    events.events = {QByteArray(83, '\x04')};
    events.overSpeedingEvents = {QByteArray(31, '\x07')};
    VuTechnicalData technical;
    technical.calibrations = {QByteArray(167, '\x01')};
    const QByteArray vu =
        vuOverviewBlock(overview) + vuActivityBlock(day) + vuEventsFaultsBlock(events) +
        vuDetailedSpeedBlock({QByteArray(64, '\x76')}) + vuTechnicalBlock(technical);

    const QByteArray card =
        cardRecord(0x0002, 0, QByteArray(25, '\x01')) +
        cardFileWithSignature(0x0501, QByteArray::fromHex("0100000C18350000C870")) +
        cardFileWithSignature(0x0502, QByteArray(48, '\x05')) +
        cardFileWithSignature(0x0504, QByteArray(60, '\x00')) +
        cardFileWithSignature(0x0520, QByteArray(143, '\x20'));

    // In BER, 0x30 is the SEQUENCE tag and, read as a length, 48. Most positions in the 300-byte
    // filler therefore look like the start of a 48-byte structure, which gives the ASN.1 scan many
    // false roots.
    const QByteArray mainData =
        QByteArray::fromHex("7681") + berTlv(0x30, berTlv(0x82, "WDB9634031L123456")) +
        QByteArray::fromHex("7684AABB") + QByteArray::fromHex("7685") + QByteArray(300, '\x30');
    return {vu, card, mainData};
}

QByteArray mutated(const QByteArray& seed, QRandomGenerator& random)
{
    QByteArray bytes = seed;
    switch (random.bounded(4)) {
    case 0: // flip bytes
        // One to eight bytes are overwritten, and the same position may be drawn twice. The
        // emptiness test keeps bounded from being asked for a position in an empty array.
        for (int i = 0, n = 1 + random.bounded(8); i < n && !bytes.isEmpty(); ++i)
            bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
        break;
    case 1: // cut
        // The upper bound of bounded is exclusive, so the added 1 lets the cut keep the whole
        // file; a draw of 0 leaves an empty one.
        bytes.truncate(random.bounded(int(bytes.size()) + 1));
        break;
    case 2: // insert a marker or a count somewhere
        bytes.insert(random.bounded(int(bytes.size()) + 1),
                     random.bounded(2) ? QByteArray::fromHex("7603") : QByteArray::fromHex("FFFF"));
        break;
    default: // random bytes behind the seed's first two
        bytes = bytes.left(2);
        // Zero to 599 bytes follow, so the file can also end right after its first two bytes.
        for (int i = 0, n = random.bounded(600); i < n; ++i)
            bytes.append(char(random.bounded(256)));
        break;
    }
    return bytes;
}

} // namespace

class TestDecoderRobustness : public QObject {
    Q_OBJECT

private slots:
    // Damaged downloads decode without a crash (the sanitizers watch every
    // read), and every block still holds exactly the bytes it claims.
    void damagedFilesDecodeConsistently()
    {
        // The fixed seed makes a failing round fail again in the same way.
        QRandomGenerator random(20240521);
        const QList<QByteArray> bases = seeds();
        for (int round = 0; round < 300; ++round) {
            // The damage starts from the intact seed each time and does not add up over the
            // rounds.
            const QByteArray bytes = mutated(bases.at(round % bases.size()), random);
            const DddReport report = Decoder::decode(bytes, QStringLiteral("f.ddd"), kDecodeNow);
            QCOMPARE(report.size, int(bytes.size()));
            QCOMPARE(report.sections.size(), report.blocks.size());
            for (const DddBlock& block : report.blocks) {
                QVERIFY(block.offset >= 0);
                QVERIFY(block.length >= 0);
                // In a card file the data of a block begins five bytes after its offset, except
                // for a RAW block, whose data begins at the offset itself.
                const int start = report.fileType == DddFileType::DriverCard &&
                                          block.fileNumber != QLatin1String("RAW")
                                      ? block.offset + 5
                                      : block.offset;
                // This has to come before the comparison below, because mid silently shortens a
                // range that runs past the end.
                QVERIFY2(qint64(start) + block.length <= bytes.size(),
                         qPrintable(QString("round %1 block %2").arg(round).arg(block.fileNumber)));
                QCOMPARE(block.data, bytes.mid(start, block.length));
            }
            // Tiling is required only when the first block is a 7601; damage to the start of the
            // file can leave other blocks in front.
            if (report.fileType == DddFileType::Tachograph && !report.blocks.isEmpty() &&
                report.blocks.first().fileNumber == QLatin1String("7601")) {
                // Vehicle-unit blocks tile the file without gaps.
                qint64 end = 0;
                for (const DddBlock& block : report.blocks) {
                    QCOMPARE(qint64(block.offset), end);
                    end += block.length;
                }
                // The last block has to reach the end of the file, so no trailing bytes go
                // unreported.
                QCOMPARE(end, qint64(bytes.size()));
            }
        }
    }
};

OVRANT_TEST_MAIN(TestDecoderRobustness)
#include "tst_decoder_robustness.moc"
