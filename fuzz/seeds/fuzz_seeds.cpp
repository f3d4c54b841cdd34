// Writes the seed corpora of the fuzz programs, built by the same fixture
// builders as the tests: fuzz_seeds <corpus root> creates <root>/ddd_decode,
// <root>/ber, <root>/service_frame, <root>/pelrin_frame, <root>/service_stream and
// <root>/sync_package. The real
// downloads are added to ddd_decode (and their BER-looking parts to ber) by scripts/fuzz.

#include "ddd_builders.h"
#include "ddd_card_builders.h"
#include "ddd_vu_builders.h"
#include "frame_vectors.h"
#include "protocol/pelrin_frame.h"
#include "protocol/service_frame.h"
#include "sync/sync_package.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cstdio>

using namespace ovrant::test::ddd;

namespace {

// The file name is the SHA-1 of the contents, so equal seeds share one file and a second run
// rewrites the same names instead of adding new ones. A short write counts as a failure, as does a
// file that cannot be opened.
bool writeSeed(const QString& folder, const QByteArray& bytes)
{
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

// 0x30 is the BER tag of a constructed SEQUENCE; the content must already be encoded elements.
QByteArray sequence(const QByteArray& content)
{
    return berTlv(0x30, content);
}

// 0x80 marks a primitive, context-specific tag, so tag 1 becomes 0x81 and tag 4 becomes 0x84. The
// tag has to stay below 31, because 31 in the low five bits announces a longer tag number.
QByteArray contextTag(int tag, const QByteArray& content)
{
    return berTlv(quint8(0x80 | tag), content);
}

// The identity must stay first in the list: dddSeeds takes first() as the body behind its 7681
// marker.
QList<QByteArray> berSeeds()
{
    const QByteArray identity =
        sequence(contextTag(1, QByteArray::fromHex("01")) + contextTag(2, "WDB9634031L123456") +
                 contextTag(3, "E00000000T000001") + contextTag(4, "AA0000A") +
                 berTlv(0x17, "220907100925Z"));
    // The sequence of mixed types ends in 200 bytes of content, more than the 127 a short BER
    // length can hold, so it brings a long-form length into the corpus. The innermost integer of
    // the last seed sits four sequences deep.
    return {
        identity,
        berTlv(0x31, identity + berTlv(0x02, QByteArray::fromHex("00FF"))),
        sequence(berTlv(0x06, QByteArray::fromHex("2A864886F70D010101")) +
                 berTlv(0x05, QByteArray()) + berTlv(0x01, QByteArray::fromHex("FF")) +
                 berTlv(0x18, "20220907100925Z") + berTlv(0x0C, "text") + berTlv(0x16, "ia5") +
                 berTlv(0x04, QByteArray(200, 'x'))),
        // Indefinite length with its end-of-contents octets, high tag number.
        QByteArray::fromHex("3080020101A0800400000000") + QByteArray::fromHex("0000"),
        QByteArray::fromHex("1F8101020A0B"),
        sequence(sequence(sequence(sequence(berTlv(0x02, QByteArray::fromHex("7F")))))),
    };
}

// Builds a whole card download in memory. The 0x0002 record has to come first and goes in through
// cardRecord, without a signature record behind it, because dddSeeds cuts it off by its fixed size
// and puts it before every other elementary file.
QByteArray cardFile()
{
    CardIdentificationFields holder;
    CardIccFields icc;
    quint16 oldest = 0;
    quint16 newest = 0;
    const QList<quint16> changes = {cardActivityChange(false, false, false, 0, 0),
                                    cardActivityChange(false, false, false, 3, 480),
                                    cardActivityChange(false, false, false, 2, 720),
                                    cardActivityChange(false, false, false, 0, 1000)};
    // The two day records are 86400 seconds apart, so they are neighbouring days. The second one
    // is given the size of the first, which ties the records into a chain; changing day1 changes
    // that number with it.
    const QByteArray day1 = cardDayRecord(0, 1659225600, 0, 1, 320, changes);
    const QByteArray day2 = cardDayRecord(quint16(day1.size()), 1659312000, 0, 2, 120, changes);
    // The ring has to be built before the return expression, since it fills in oldest and newest,
    // which cardActivityFile then takes together with the ring.
    const QByteArray ring = cardActivityRing({day1, day2}, 400, 300, &oldest, &newest);
    return cardRecord(0x0002, 0, cardIccFile(icc)) +
           cardFileWithSignature(
               0x0501, cardApplicationIdentificationFile(1, 0, 12, 24, QByteArray::fromHex("0190"),
                                                         QByteArray::fromHex("00C8"), 112)) +
           cardFileWithSignature(0x0520, cardIdentificationFile(holder)) +
           cardFileWithSignature(
               0x0521, cardDrivingLicenceFile(1, "ISSUING AUTHORITY", 15, "0000000000000000")) +
           cardFileWithSignature(0x0502,
                                 cardEventRecord(0x05, 1659225600, 1659229200, 15, 1, "AA0015A")) +
           cardFileWithSignature(0x0503,
                                 cardEventRecord(0x31, 1557878400, 1557882000, 15, 1, "AA0001A")) +
           cardFileWithSignature(0x0504, cardActivityFile(oldest, newest, ring)) +
           cardFileWithSignature(
               0x0505, cardVehiclesFile(0, {cardVehicleRecord(265000, 265300, 1659225600,
                                                              1659312000, 15, "AA0015A", 7)})) +
           cardFileWithSignature(
               0x0506, cardPlacesFile(0, {cardPlaceRecord(1659225600, 0, 15, 0, 265000)})) +
           cardFileWithSignature(0x0507, cardCurrentUsageFile(1659312000, 15, "AA0015A")) +
           cardFileWithSignature(0x0508, cardControlActivityFile(CardControlActivityFields())) +
           cardFileWithSignature(0x0522, cardSpecificConditionRecord(1659225600, 1));
}

// Builds one vehicle-unit download with a filled record in nearly every list, so that the record
// decoders have something to start from. dddSeeds uses the result whole and also cuts it at its
// block markers.
QByteArray vuFile()
{
    VuOverview overview;
    overview.companyLocks = {QByteArray::fromHex("5FBB7D07FFFFFFFF")};
    overview.controlActivities = {QByteArray::fromHex("01630F0000")};
    VuActivityDay day;
    day.cardIwRecords = {vuCardIwRecord(VuCardIw())};
    day.activityChanges = {0x2000, 0xA000, 0x1A00, 0x0B40};
    day.places = {vuPlaceRecord(1, "E00000005M000001", 1659192338, 0, 15, 0, 265382)};
    day.specificConditions = {QByteArray::fromHex("62E6D20001")};
    VuEventsFaults events;
    events.faults = {vuFaultRecord(0x31, 1, 1659192338, 1659195938)};
    events.events = {vuEventRecord(0x05, 1, 1659192338, 1659195938, 2)};
    events.overSpeedingEvents = {
        vuOverSpeedingRecord(0x07, 1, 1659192338, 1659192398, 98, 91, QByteArray(18, '\0'))};
    events.timeAdjustments = {
        vuTimeAdjustmentRecord(1659192338, 1659192398, "WORKSHOP", "ADDRESS", QByteArray())};
    VuTechnicalData technical;
    technical.calibrations = {vuCalibrationRecord(VuCalibration())};
    // The second speed block starts 60 seconds after the first, in step with the 60 speed bytes
    // each block carries.
    return vuOverviewBlock(overview) + vuActivityBlock(day) + vuEventsFaultsBlock(events) +
           vuDetailedSpeedBlock({vuSpeedBlock(1659192338, QByteArray(60, char(80))),
                                 vuSpeedBlock(1659192398, QByteArray(60, char(82)))}) +
           vuTechnicalBlock(technical);
}

// Gives whole downloads first, then small odd inputs, then the BER seeds, and last the single
// blocks and records cut out of the same two downloads.
QList<QByteArray> dddSeeds()
{
    const QByteArray vu = vuFile();
    const QByteArray card = cardFile();
    QList<QByteArray> seeds = {
        card,
        vu,
        // A vehicle unit and a card in one download, as the download writes them.
        vu + card,
        QByteArray::fromHex("7681") + berSeeds().first() + QByteArray::fromHex("7684") +
            QByteArray(40, '\x01') + QByteArray::fromHex("7685") + QByteArray(254, '\x02'),
        QByteArray::fromHex("0002"),
        QByteArray::fromHex("7603") + QByteArray(16, '\0'),
        QByteArray("some printable text, not a data file"),
        // Nested structures, each level a candidate of the ASN.1 scan.
        nestedSequences(20, 4096),
        QByteArray::fromHex("7681") + nestedSequences(24, 512),
    };
    // The leading 0xAA moves the BER structure to offset 1, so it is not found at the very start
    // of the data.
    for (const QByteArray& ber : berSeeds())
        seeds.append(QByteArray::fromHex("AA") + ber);
    // Each vehicle-unit block and each card elementary file on its own, so
    // that mutations land in one record decoder at a time.
    for (qsizetype at = 0; at < vu.size();) {
        // The search starts two bytes on, past the marker of the current block, or it would find
        // that same marker again and cut an empty piece. A block ends where 0x76 is followed by 1
        // to 5; no length is read.
        qsizetype next = at + 2;
        while (next + 1 < vu.size() &&
               !(quint8(vu.at(next)) == 0x76 && quint8(vu.at(next + 1)) >= 1 &&
                 quint8(vu.at(next + 1)) <= 5))
            ++next;
        // Without another marker the search stops one byte before the end. With 100 bytes and the
        // last block at 80, next stops at 99; moving it to 100 keeps the final byte in the piece
        // and ends the outer loop.
        if (next + 1 >= vu.size())
            next = vu.size();
        // The pieces touch without gaps, so joined together they give the vehicle-unit download
        // again.
        seeds.append(vu.mid(at, next - at));
        at = next;
    }
    // 5 bytes of record header and 25 bytes of content, 30 in all. If the content of the 0x0002
    // record changes size, this number must follow, or the walk below starts in the middle of a
    // record.
    const QByteArray cardHeader = card.first(5 + 25); // 0002: the record that makes a card file
    // A record header is a two-byte file number, one type byte and a two-byte length, so at least
    // five bytes must be left. Each round moves on by five or more, so the loop ends even on a
    // length of 0.
    for (qsizetype at = cardHeader.size(); at + 5 <= card.size();) {
        // The length is big-endian: 01 90 gives 400. The casts to quint8 keep bytes above 0x7F
        // from turning negative.
        const qsizetype length =
            (qsizetype(quint8(card.at(at + 3))) << 8) | quint8(card.at(at + 4));
        // The data record and its signature record together.
        qsizetype end = at + 5 + length;
        // A 1 in the type byte marks a signature. For a record at 30 with 10 bytes of content, end
        // is 45; a signature of 128 bytes behind it moves end to 45 + 5 + 128 = 178. Without such
        // a record the piece ends at 45.
        if (end + 5 <= card.size() && card.at(end + 2) == 1)
            end += 5 + ((qsizetype(quint8(card.at(end + 3))) << 8) | quint8(card.at(end + 4)));
        seeds.append(cardHeader + card.mid(at, end - at));
        at = end;
    }
    return seeds;
}

// Collects the wire bytes of the shared test vectors and adds two long frames at the edges of the
// length field. streamSeeds builds on this list, so a frame added here enters both corpora.
QList<QByteArray> serviceSeeds()
{
    QList<QByteArray> seeds;
    for (const ovrant::test::ServiceVector& vector : ovrant::test::serviceVectors())
        seeds.append(vector.wire);
    // 301 data bytes and the service byte make 302, more than a single length byte can count.
    ovrant::protocol::ServiceFrame longAnswer;
    longAnswer.format = 0xF0;
    longAnswer.target = 0xF0;
    longAnswer.source = 0xEE;
    longAnswer.sid = 0x76;
    longAnswer.data = QByteArray::fromHex("02") + QByteArray(300, '\x5A');
    seeds.append(ovrant::protocol::ServiceFrameCodec::encode(longAnswer));
    // Target, source and service stay as set above. 254 data bytes and the service byte make 255,
    // the largest count one length byte can hold.
    longAnswer.format = 0x80;
    longAnswer.data = QByteArray(254, '\x11');
    seeds.append(ovrant::protocol::ServiceFrameCodec::encode(longAnswer));
    return seeds;
}

// The layout follows the stream fuzz program: the first byte modulo 32 is the echo size. In the
// last seed, 05 takes the next five bytes as the echo, the same five bytes then arrive on the
// line, and 00 FF becomes a quiet gap before the joined frames.
QList<QByteArray> streamSeeds()
{
    QList<QByteArray> seeds;
    const QList<QByteArray> frames = serviceSeeds();
    for (const QByteArray& frame : frames)
        seeds.append(QByteArray(1, '\0') + frame);
    // An echo of five bytes, then noise and the frames one after another.
    seeds.append(QByteArray::fromHex("0580EEF0013E") + QByteArray::fromHex("80EEF0013E00FF") +
                 frames.join());
    return seeds;
}

// The vectors go in as bare wire bytes, with no leading control byte as the stream seeds have.
QList<QByteArray> pelrinSeeds()
{
    QList<QByteArray> seeds;
    for (const ovrant::test::PelrinVector& vector : ovrant::test::pelrinVectors())
        seeds.append(vector.wire);
    return seeds;
}

// The buffer owns its bytes and must be open for writing before the package writer gets it; data()
// then returns what was written.
QByteArray packageBytes(const QList<ovrant::sync::PackageEntry>& entries, const QString& created)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ovrant::sync::writePackageTo(buffer, entries, created);
    return buffer.data();
}

// Covers a package without entries, one with several folders and an empty file, and one whose
// creation time is empty. The explicit size of 16 keeps the zero byte that ends the SQLite header
// text; without it the text would stop at 15 bytes.
QList<QByteArray> packageSeeds()
{
    const QString created = QStringLiteral("2026-12-15T07:16:07.123Z");
    return {
        packageBytes({}, created),
        packageBytes({{QStringLiteral("db/SettingsDB.db"), QByteArray("SQLite format 3\0", 16)},
                      {QStringLiteral("files/DATA/a.ddd"), QByteArray::fromHex("7621000102")},
                      {QStringLiteral("files/XML/checksums.txt"), QByteArray("ab|c.xml\n")},
                      {QStringLiteral("files/Documents/d/e.pdf"), QByteArray()}},
                     created),
        packageBytes({{QStringLiteral("files/XML/x.xml"), QByteArray(300, '<')}}, QString()),
    };
}

} // namespace

// Returns 2 for a wrong call and 1 when a folder or file cannot be written, so a calling script
// can tell the two apart.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <corpus root>\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    // All seeds are built in memory before the first folder is made. The names become folder names
    // below the root, so they must match the corpora the fuzz programs are started with.
    const QList<std::pair<QString, QList<QByteArray>>> corpora = {
        {QStringLiteral("ddd_decode"), dddSeeds()},
        {QStringLiteral("ber"), berSeeds()},
        {QStringLiteral("service_frame"), serviceSeeds()},
        {QStringLiteral("pelrin_frame"), pelrinSeeds()},
        // Whole frames are a stream too: no echo (first byte 0), then the frame.
        {QStringLiteral("service_stream"), streamSeeds()},
        {QStringLiteral("sync_package"), packageSeeds()},
    };
    for (const auto& [name, seeds] : corpora) {
        const QString folder = root + QLatin1Char('/') + name;
        // mkpath creates missing parents too and succeeds on a folder that already exists, so the
        // root need not exist and a rerun works.
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "fuzz_seeds: cannot create %s\n", qPrintable(folder));
            return 1;
        }
        // The first failed write ends the run; files written before it stay in place.
        for (const QByteArray& seed : seeds) {
            if (!writeSeed(folder, seed)) {
                std::fprintf(stderr, "fuzz_seeds: cannot write into %s\n", qPrintable(folder));
                return 1;
            }
        }
        // This counts the seeds in the list. Equal seeds share a file, so the folder can hold
        // fewer files than the number printed.
        std::printf("fuzz_seeds: %lld seeds in %s\n", static_cast<long long>(seeds.size()),
                    qPrintable(folder));
    }
    return 0;
}
