/*
 * Assembles tachograph file bytes from small pieces: big-endian integers, fields of fixed size and
 * counted record lists. The card functions put a five-byte header before the data, while each
 * vehicle-unit function lays out a body in a fixed field order and hands it to vuBlock for the
 * block marker and signature. Offsets come purely from the order of the appends, so a moved or
 * resized field shifts whatever follows it. Nothing here keeps state between calls.
 */
#include "ddd_builders.h"

namespace ovrant::test::ddd {

QByteArray be16(quint16 value)
{
    QByteArray out;
    out.append(char(value >> 8));
    out.append(char(value & 0xFF));
    return out;
}

// The top byte of the value is dropped: 265563 (0x040D5B) becomes 04 0D 5B.
QByteArray be24(quint32 value)
{
    QByteArray out;
    out.append(char((value >> 16) & 0xFF));
    out.append(char((value >> 8) & 0xFF));
    out.append(char(value & 0xFF));
    return out;
}

QByteArray be32(quint32 value)
{
    QByteArray out;
    out.append(char(value >> 24));
    out.append(char((value >> 16) & 0xFF));
    out.append(char((value >> 8) & 0xFF));
    out.append(char(value & 0xFF));
    return out;
}

QByteArray fitted(const QByteArray& bytes, int size, char fill)
{
    // left() returns the whole array when it is shorter than size, so one path handles both
    // cutting and padding.
    QByteArray out = bytes.left(size);
    if (out.size() < size)
        out.append(QByteArray(size - out.size(), fill));
    return out;
}

QByteArray zeroSignature()
{
    return QByteArray(signatureSize, '\0');
}

QByteArray berTlv(quint8 identifier, const QByteArray& content)
{
    QByteArray out(1, char(identifier));
    const qsizetype n = content.size();
    // Picks the shortest length form: 127 is written 7F, 128 is 81 80 and 256 is 82 01 00. The
    // last form has three length bytes, so content must not exceed FFFFFF bytes.
    if (n < 0x80) {
        out.append(char(n));
    } else if (n <= 0xFF) {
        out.append(char(0x81));
        out.append(char(n));
    } else if (n <= 0xFFFF) {
        out.append(char(0x82));
        out.append(be16(quint16(n)));
    } else {
        out.append(char(0x83));
        out.append(be24(quint32(n)));
    }
    return out + content;
}

QByteArray nestedSequences(int depth, int leaves)
{
    QByteArray bytes;
    for (int i = 0; i < leaves; ++i)
        bytes.append("\x04\x00", 2);
    // Wraps from the inside out, each level measuring all bytes built so far and adding 5. Two
    // leaves make 4 bytes; depth 2 then gives an inner length of 4, an outer length of 9 and 14
    // bytes in total.
    for (int i = 0; i < depth; ++i) {
        const qsizetype length = bytes.size();
        QByteArray header("\x30\x83", 2);
        header.append(char((length >> 16) & 0xFF));
        header.append(char((length >> 8) & 0xFF));
        header.append(char(length & 0xFF));
        bytes.prepend(header);
    }
    return bytes;
}

QByteArray cardRecordAnnounced(quint16 fileId, quint8 type, quint16 announcedLength,
                               const QByteArray& data)
{
    QByteArray out = be16(fileId);
    out.append(char(type));
    out.append(be16(announcedLength));
    out.append(data);
    return out;
}

// The length field has 16 bits, so the header matches the data up to 65535 bytes.
QByteArray cardRecord(quint16 fileId, quint8 type, const QByteArray& data)
{
    return cardRecordAnnounced(fileId, type, quint16(data.size()), data);
}

QByteArray cardFileWithSignature(quint16 fileId, const QByteArray& data)
{
    return cardRecord(fileId, 0, data) + cardRecord(fileId, 1, zeroSignature());
}

QByteArray vuBlock(quint8 blockId, const QByteArray& body, bool withSignature)
{
    QByteArray out;
    out.append(char(0x76));
    out.append(char(blockId));
    out.append(body);
    if (withSignature)
        out.append(zeroSignature());
    return out;
}

namespace {

// Each record is forced to recordSize, so a reader can step by a constant stride. An empty list
// leaves a single 00; the count byte holds at most 255 records.
QByteArray counted8(const QList<QByteArray>& records, int recordSize)
{
    QByteArray out;
    out.append(char(records.size()));
    for (const QByteArray& record : records)
        out.append(fitted(record, recordSize));
    return out;
}

QByteArray counted16(const QList<QByteArray>& records, int recordSize)
{
    QByteArray out = be16(quint16(records.size()));
    for (const QByteArray& record : records)
        out.append(fitted(record, recordSize));
    return out;
}

} // namespace

QByteArray vuOverviewBlock(const VuOverview& overview)
{
    // Both certificates are left as zeros. Without locks or controls the body is 493 bytes, and
    // the block 2 + 493 + 128 = 623.
    QByteArray body(2 * 194, '\0');
    body.append(fitted(overview.vin, 17, ' '));
    body.append(char(overview.registrationNation));
    body.append(char(0x01));
    body.append(fitted(overview.registration, 13, ' '));
    body.append(be32(overview.currentDateTime));
    body.append(be32(overview.minDownloadableTime));
    body.append(be32(overview.maxDownloadableTime));
    body.append(char(overview.cardSlotsStatus));
    body.append(fitted(overview.downloadActivity, 58));
    body.append(counted8(overview.companyLocks, 98));
    body.append(counted8(overview.controlActivities, 31));
    return vuBlock(0x01, body);
}

QByteArray vuActivityBlock(const VuActivityDay& day)
{
    QByteArray body = be32(day.timeReal);
    body.append(be24(day.odometerMidnight));
    body.append(counted16(day.cardIwRecords, 129));
    // The changes are plain 16-bit words instead of byte records, so count and words are written
    // here without counted16.
    body.append(be16(quint16(day.activityChanges.size())));
    for (quint16 word : day.activityChanges)
        body.append(be16(word));
    body.append(counted8(day.places, 28));
    body.append(counted16(day.specificConditions, 5));
    return vuBlock(0x02, body);
}

QByteArray vuEventsFaultsBlock(const VuEventsFaults& content)
{
    // Faults come before events, and their records differ by one byte (82 against 83), so the two
    // lists can't be swapped.
    QByteArray body = counted8(content.faults, 82);
    body.append(counted8(content.events, 83));
    body.append(fitted(content.overSpeedingControl, 9));
    body.append(counted8(content.overSpeedingEvents, 31));
    body.append(counted8(content.timeAdjustments, 98));
    return vuBlock(0x03, body);
}

QByteArray vuDetailedSpeedBlock(const QList<QByteArray>& speedBlocks)
{
    return vuBlock(0x04, counted16(speedBlocks, 64));
}

QByteArray vuTechnicalBlock(const VuTechnicalData& content)
{
    QByteArray body = fitted(content.identification, 116);
    body.append(fitted(content.sensorPaired, 20));
    // Calibrations start after 116 + 20 bytes: the body is 137 bytes without any and 304 with one.
    body.append(counted8(content.calibrations, 167));
    return vuBlock(0x05, body);
}

} // namespace ovrant::test::ddd
