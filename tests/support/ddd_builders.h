#pragma once

#include <QByteArray>
#include <QList>

// Builders of tachograph data-file bytes for the decoder tests: driver-card
// records (file id, type, big-endian length, data) and first-generation
// vehicle-unit transfer blocks (76 xx, the block's sub-records laid out by
// their counts, a 128-byte signature of zeros). Fields are given as raw bytes;
// `fitted` pads with zeros or cuts them to their fixed size.
namespace ovrant::test::ddd {

inline constexpr int signatureSize = 128;

QByteArray be16(quint16 value);
QByteArray be24(quint32 value);
QByteArray be32(quint32 value);
// `bytes` cut or padded with `fill` to exactly `size` bytes.
QByteArray fitted(const QByteArray& bytes, int size, char fill = '\0');
QByteArray zeroSignature();

// One BER element: the identifier octet, the definite length (short form, or
// 81/82/83 and the length big-endian), the content.
QByteArray berTlv(quint8 identifier, const QByteArray& content);
// SEQUENCEs nested `depth` deep (three-octet long-form lengths) around
// `leaves` empty OCTET STRINGs: every level is a candidate structure of the
// decoder's ASN.1 scan that holds all the levels below it.
QByteArray nestedSequences(int depth, int leaves);

// ---------------------------------------------------------------------------
// Driver card

// One record: 2 id bytes, the type byte, the length of `data` big-endian, data.
QByteArray cardRecord(quint16 fileId, quint8 type, const QByteArray& data);
// A header that announces `announcedLength` whatever `data` holds (for
// records of length 0 or that run past the end of the file).
QByteArray cardRecordAnnounced(quint16 fileId, quint8 type, quint16 announcedLength,
                               const QByteArray& data);
// The data record (type 0) of an elementary file followed by its signature
// record (type 1, 128 zero bytes).
QByteArray cardFileWithSignature(quint16 fileId, const QByteArray& data);

// ---------------------------------------------------------------------------
// Vehicle unit (first generation)

// 76 blockId, body, and a zero signature when `withSignature`.
QByteArray vuBlock(quint8 blockId, const QByteArray& body, bool withSignature = true);

// 76 01: two 194-byte certificates, vehicle identification (17 + 15), current
// time, downloadable period, card slots, download activity (58), company locks
// (count byte + 98 each), control activities (count byte + 31 each), signature.
struct VuOverview {
    QByteArray vin = "ZZZ00000000000009";
    quint8 registrationNation = 15;
    QByteArray registration = "AA0000A";  // 13 bytes after a code-page byte 01
    quint32 currentDateTime = 1662545365; // 2022-09-07 10:09:25
    quint32 minDownloadableTime = 1628035200;
    quint32 maxDownloadableTime = 1662508800;
    quint8 cardSlotsStatus = 0;
    QByteArray downloadActivity;         // fitted to 58 bytes
    QList<QByteArray> companyLocks;      // each fitted to 98 bytes
    QList<QByteArray> controlActivities; // each fitted to 31 bytes
};
QByteArray vuOverviewBlock(const VuOverview& overview);

// 76 02: time of the day, odometer at midnight (24 bits), card insertion
// records (16-bit count + 129 each), activity change words (16-bit count + 2
// each), places (count byte + 28 each), specific conditions (16-bit count + 5
// each), signature.
struct VuActivityDay {
    quint32 timeReal = 1659311999; // 2022-07-31 23:59:59
    quint32 odometerMidnight = 265563;
    QList<QByteArray> cardIwRecords; // each fitted to 129 bytes
    QList<quint16> activityChanges;
    QList<QByteArray> places;             // each fitted to 28 bytes
    QList<QByteArray> specificConditions; // each fitted to 5 bytes
};
QByteArray vuActivityBlock(const VuActivityDay& day);

// 76 03: faults (count byte + 82 each), events (count byte + 83 each),
// over-speeding control (9), over-speeding events (count byte + 31 each),
// time adjustments (count byte + 98 each), signature.
struct VuEventsFaults {
    QList<QByteArray> faults;
    QList<QByteArray> events;
    QByteArray overSpeedingControl; // fitted to 9 bytes
    QList<QByteArray> overSpeedingEvents;
    QList<QByteArray> timeAdjustments;
};
QByteArray vuEventsFaultsBlock(const VuEventsFaults& content);

// 76 04: 16-bit count of 64-byte speed blocks, the blocks, signature.
QByteArray vuDetailedSpeedBlock(const QList<QByteArray>& speedBlocks);

// 76 05: identification (116), paired sensor (20), calibrations (count byte +
// 167 each), signature.
struct VuTechnicalData {
    QByteArray identification;      // fitted to 116 bytes
    QByteArray sensorPaired;        // fitted to 20 bytes
    QList<QByteArray> calibrations; // each fitted to 167 bytes
};
QByteArray vuTechnicalBlock(const VuTechnicalData& content);

} // namespace ovrant::test::ddd
