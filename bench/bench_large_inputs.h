#pragma once

// Large downloads made from the real ones at run time (never committed): a
// driver card whose activity ring holds the real card's days again and again
// with shifted dates, and whose vehicles are the real ones again under other
// registrations; a vehicle unit whose activity days are the real unit's again
// with shifted dates. Lengths, pointers and counts are written to match, so
// the decoder reads them as it reads the real files.

#include "ddd/ddd_decoder.h"
#include "ddd/ddd_report.h"

#include <QByteArray>
#include <QList>

#include <algorithm>

namespace ovrant::bench {

inline quint32 be32At(const QByteArray& bytes, qsizetype at)
{
    return (quint32(quint8(bytes[at])) << 24) | (quint32(quint8(bytes[at + 1])) << 16) |
           (quint32(quint8(bytes[at + 2])) << 8) | quint32(quint8(bytes[at + 3]));
}

inline quint16 be16At(const QByteArray& bytes, qsizetype at)
{
    return quint16((quint8(bytes[at]) << 8) | quint8(bytes[at + 1]));
}

inline void putBe32(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (24 - 8 * i));
}

inline void putBe16(QByteArray& bytes, qsizetype at, quint16 value)
{
    bytes[at] = char(value >> 8);
    bytes[at + 1] = char(value);
}

// A 4-digit BCD number in two bytes.
inline int bcdAt(const QByteArray& bytes, qsizetype at)
{
    int value = 0;
    for (int i = 0; i < 2; ++i) {
        const auto byte = quint8(bytes[at + i]);
        value = value * 100 + (byte >> 4) % 10 * 10 + (byte & 0x0F) % 10;
    }
    return value;
}

inline void putBcd(QByteArray& bytes, qsizetype at, int value)
{
    bytes[at] = char(((value / 1000) << 4) | (value / 100 % 10));
    bytes[at + 1] = char(((value / 10 % 10) << 4) | (value % 10));
}

// A card's elementary file: its 3-byte tag (file id and appendix) and data.
struct CardFile {
    QByteArray tag;
    QByteArray data;
};

inline QList<CardFile> cardFiles(const QByteArray& card)
{
    QList<CardFile> files;
    qsizetype at = 0;
    while (at + 5 <= card.size()) {
        const quint16 length = be16At(card, at + 3);
        if (at + 5 + length > card.size())
            break;
        files.append({card.mid(at, 3), card.mid(at + 5, length)});
        at += 5 + length;
    }
    return files;
}

// The day records of an activity file (0504) from the oldest to the newest.
inline QList<QByteArray> cardDays(const QByteArray& activity)
{
    QList<QByteArray> days;
    const quint16 oldest = be16At(activity, 0);
    const quint16 newest = be16At(activity, 2);
    const QByteArray ring = activity.mid(4);
    const qsizetype size = ring.size();
    const auto byteAt = [&](qsizetype i) { return ring[i % size]; };
    qsizetype at = oldest;
    for (int guard = 0; guard < 5000; ++guard) {
        QByteArray head;
        for (int i = 0; i < 4; ++i)
            head.append(byteAt(at + i));
        const quint16 length = be16At(head, 2);
        if (length < 12 || length > size)
            break;
        QByteArray record;
        record.reserve(length);
        for (qsizetype i = 0; i < length; ++i)
            record.append(byteAt(at + i));
        days.append(record);
        if (at % size == newest)
            break;
        at = (at + length) % size;
    }
    return days;
}

// The real card with `dayCount` days of activity and `vehicleCount` vehicle
// records. The ring's pointers are 16 bits: days are repeated only while the
// ring stays addressable.
inline QByteArray largeCard(const QByteArray& real, int dayCount, int vehicleCount)
{
    constexpr qsizetype kRingBytes = 65500;
    QList<CardFile> files = cardFiles(real);
    QByteArray ring;
    quint16 newest = 0;
    QByteArray vehicles;
    for (const CardFile& file : files) {
        if (file.tag == QByteArray::fromHex("050400")) {
            const QList<QByteArray> days = cardDays(file.data);
            if (days.isEmpty())
                return real;
            const quint32 first = be32At(days.first(), 4);
            const quint32 span = be32At(days.last(), 4) - first + 86400u;
            quint16 previous = 0;
            const int firstCounter = bcdAt(days.first(), 8);
            for (int d = 0; d < dayCount; ++d) {
                QByteArray day = days[d % days.size()];
                // The ring stays addressable by its 16-bit pointers: a day
                // longer than its share of what is left keeps its first
                // changes only.
                const qsizetype share = (kRingBytes - ring.size()) / (dayCount - d) / 2 * 2;
                if (day.size() > share) {
                    if (share < 14)
                        break;
                    day.truncate(share);
                    putBe16(day, 2, quint16(share));
                }
                putBe16(day, 0, previous);
                putBe32(day, 4, be32At(day, 4) + quint32(d / days.size()) * span);
                // The daily presence counter names the day: one more a day.
                putBcd(day, 8, (firstCounter + d) % 10000);
                newest = quint16(ring.size());
                previous = quint16(day.size());
                ring.append(day);
            }
        } else if (file.tag == QByteArray::fromHex("050500")) {
            const QByteArray records = file.data.mid(2);
            const int realCount = int(records.size() / 31);
            if (realCount == 0)
                return real;
            vehicles = QByteArray(2, '\0');
            for (int v = 0; v < vehicleCount; ++v) {
                QByteArray record = records.mid((v % realCount) * 31, 31);
                // Another registration for every repetition: the first four of
                // its 13 characters (after nation and code page).
                if (v >= realCount) {
                    const QByteArray mark =
                        QByteArray::number(v / realCount).rightJustified(3, '0');
                    record.replace(16, 4, QByteArray("G") + mark);
                }
                vehicles.append(record);
            }
            putBe16(vehicles, 0, quint16(vehicleCount - 1));
        }
    }
    QByteArray out;
    for (CardFile& file : files) {
        if (file.tag == QByteArray::fromHex("050400")) {
            QByteArray data(4, '\0');
            putBe16(data, 0, 0);
            putBe16(data, 2, newest);
            data.append(ring);
            file.data = data;
        } else if (file.tag == QByteArray::fromHex("050500")) {
            file.data = vehicles;
        } else if (file.tag == QByteArray::fromHex("050100") && file.data.size() >= 10) {
            putBe16(file.data, 5, quint16(ring.size()));
            putBe16(file.data, 7, quint16(vehicleCount));
        }
        out.append(file.tag);
        QByteArray length(2, '\0');
        putBe16(length, 0, quint16(file.data.size()));
        out.append(length);
        out.append(file.data);
    }
    return out;
}

// The real vehicle unit with `dayCount` activity days: its day blocks again
// and again, each repetition's day times shifted past the last real day.
inline QByteArray largeVehicleUnit(const QByteArray& real, int dayCount)
{
    ddd::DddReport report;
    ddd::Decoder::splitTachographBlocks(report, real);
    QList<QByteArray> days;
    QByteArray before;
    QByteArray after;
    for (const ddd::DddBlock& block : report.blocks) {
        const QByteArray bytes = real.mid(block.offset, block.length);
        if (block.fileNumber == QStringLiteral("7602"))
            days.append(bytes);
        else if (days.isEmpty())
            before.append(bytes);
        else
            after.append(bytes);
    }
    if (days.isEmpty())
        return real;
    const quint32 first = be32At(days.first(), 2);
    const quint32 span = be32At(days.last(), 2) - first + 86400u;
    QByteArray out = before;
    for (int d = 0; d < dayCount; ++d) {
        QByteArray day = days[d % days.size()];
        putBe32(day, 2, be32At(day, 2) + quint32(d / days.size()) * span);
        out.append(day);
    }
    out.append(after);
    return out;
}

} // namespace ovrant::bench
