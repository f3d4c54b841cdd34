/*
 * Offers the detailed speed of a vehicle unit as rows computed on demand. decodeVuDetailedSpeed
 * works out how many one-minute records a block really holds and appends two sets of compact rows
 * over the same bytes: one row per minute with its figures, and one per second for the chart.
 * Texts and averages are made when a row is read, which keeps long recordings small in memory. The
 * tables do not check indexes, so they depend on the row counts set there.
 */
#include "ddd/ddd_compact_rows.h"
#include "ddd/ddd_keys.h"
#include "ddd/ddd_vu_internal.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace ovrant::ddd::detail {

namespace {

constexpr int speedBlockLength = 64;
constexpr int secondsPerBlock = 60;
constexpr quint8 invalidSpeed = 0xFF;
// A speed value is one byte; the invalid byte counts as 0, so 0..254 occur.
constexpr int speedValueCount = 256;

// The "Скорость N км/ч" texts of the chart rows, made once.
const std::array<QString, speedValueCount>& speedActivityTexts()
{
    // Built on the first call and then shared, so chart rows copy a ready QString instead of
    // formatting one each time. An entry for each byte value means that a speed can be used
    // directly as the index.
    static const std::array<QString, speedValueCount> texts = [] {
        std::array<QString, speedValueCount> made;
        for (int v = 0; v < speedValueCount; ++v) {
            made[std::size_t(v)] = QStringLiteral("Скорость %1 км/ч").arg(v);
        }
        return made;
    }();
    return texts;
}

// The values of one one-minute record: each second's speed (the invalid
// byte counts as 0) and the figures of its valid seconds.
struct SpeedRecord {
    std::array<int, secondsPerBlock> values{};
    int sum = 0;
    int valid = 0;
    int maximum = 0;

    // The pointer must lead to 60 readable bytes, the part of a record behind its begin time.
    explicit SpeedRecord(const char* speeds)
    {
        for (int s = 0; s < secondsPerBlock; ++s) {
            const auto byte = quint8(speeds[s]);
            values[std::size_t(s)] = byte == invalidSpeed ? 0 : byte;
            // Invalid seconds stay out of the figures although they appear as 0 in the values.
            // With 50 and 70 as the only valid speeds the sum is 120 over 2 seconds and the
            // average 60, however many seconds are invalid.
            if (byte != invalidSpeed) {
                sum += byte;
                ++valid;
                maximum = std::max(maximum, int(byte));
            }
        }
    }

    // A minute without a valid second gives 0.0 and avoids a division by zero; validSpeedCount
    // tells it apart from a vehicle standing still.
    double average() const { return valid > 0 ? double(sum) / valid : 0.0; }

    QVariantList valueList() const
    {
        QVariantList list;
        list.reserve(secondsPerBlock);
        for (int value : values)
            list.append(QVariant(value));
        return list;
    }

    // "v1, v2, ..., v60".
    QString perSecondText() const
    {
        // At most three digits and ", " per second.
        std::array<char16_t, secondsPerBlock * 5> text;
        qsizetype length = 0;
        for (int s = 0; s < secondsPerBlock; ++s) {
            const int value = values[std::size_t(s)];
            if (s > 0) {
                text[length++] = u',';
                text[length++] = u' ';
            }
            if (value >= 100)
                text[length++] = char16_t(u'0' + value / 100);
            // Tests the whole value, not the tens digit, so that 105 keeps its middle zero. A
            // leading zero is not written: 7 stays "7".
            if (value >= 10)
                text[length++] = char16_t(u'0' + value / 10 % 10);
            text[length++] = char16_t(u'0' + value % 10);
        }
        return QString(reinterpret_cast<const QChar*>(text.data()), length);
    }
};

// The one-minute records of one detailed-speed block, kept as the block's own
// bytes (a 4-byte begin time and 60 speed bytes each, shared with the
// block), read as detailedSpeed rows or, one per second, as chart rows.
class SpeedRecordTable : public CompactRowTable {
public:
    SpeedRecordTable(const QByteArray& data, int firstRecord, int occurrence)
        : m_data(data), m_first(firstRecord), m_occurrence(occurrence)
    {
    }

protected:
    // Record 2 of a block whose records start at 4 begins at 4 + 2 * 64 = 132. The index is not
    // checked against the data.
    const char* record(qint32 index) const
    {
        return m_data.constData() + m_first + qsizetype(index) * speedBlockLength;
    }

    int occurrence() const { return m_occurrence; }

private:
    // A QByteArray member shares the block's bytes and keeps them alive, so rows stay readable
    // even after the block itself is gone.
    QByteArray m_data;
    int m_first;
    int m_occurrence;
};

class DetailedSpeedTable final : public SpeedRecordTable {
public:
    using SpeedRecordTable::SpeedRecordTable;

    void cells(qint32 index, CompactCells& out) const override
    {
        const char* bytes = record(index);
        const SpeedRecord speed(bytes + 4);
        out.append({keys::averageSpeed, speed.average()});
        out.append({keys::hex, vuUpperHex(bytes, speedBlockLength)});
        out.append({keys::maxSpeed, speed.maximum});
        // A begin time of zero gives an empty text.
        out.append({keys::speedBlockBeginDate, formatVuTime(beTime(bytes))});
        out.append({keys::speedValues, speed.valueList()});
        out.append({keys::speedsPerSecond, speed.perSecondText()});
        out.append({keys::validSpeedCount, speed.valid});
    }

    // Gives the three figures as numbers, without building the hex, the value list or the
    // per-second text.
    VuSpeedFigures figures(qint32 index) const
    {
        const SpeedRecord speed(record(index) + 4);
        return {speed.valid, speed.average(), speed.maximum};
    }

    // One value without the texts of the others.
    QVariant value(qint32 index, QLatin1StringView key) const override
    {
        const char* bytes = record(index);
        if (key == keys::averageSpeed)
            return SpeedRecord(bytes + 4).average();
        if (key == keys::maxSpeed)
            return SpeedRecord(bytes + 4).maximum;
        if (key == keys::validSpeedCount)
            return SpeedRecord(bytes + 4).valid;
        if (key == keys::speedValues)
            return SpeedRecord(bytes + 4).valueList();
        // The hex, the begin time and the per-second text are left to the base class.
        return CompactRowTable::value(index, key);
    }

private:
    // Each byte goes through quint8 first, since a negative char would spread its sign bits over
    // the higher bytes.
    static quint32 beTime(const char* bytes)
    {
        return (quint32(quint8(bytes[0])) << 24) | (quint32(quint8(bytes[1])) << 16) |
               (quint32(quint8(bytes[2])) << 8) | quint32(quint8(bytes[3]));
    }
};

} // namespace

// Returns nullopt for a row that is not compact or that belongs to another table, such as a chart
// row. The table type is checked before the index is used, since an index has a meaning only
// within its own table.
std::optional<VuSpeedFigures> vuSpeedFigures(const QVariant& row)
{
    const CompactRow* compact = compactRow(row);
    const auto* table =
        compact ? dynamic_cast<const DetailedSpeedTable*>(compact->table()) : nullptr;
    if (!table)
        return std::nullopt;
    return table->figures(compact->index());
}

namespace {

// Row `index` is second index % 60 of record index / 60.
class SpeedChartTable final : public SpeedRecordTable {
public:
    using SpeedRecordTable::SpeedRecordTable;

    void cells(qint32 index, CompactCells& out) const override
    {
        const int second = index % secondsPerBlock;
        // Row 125 is second 5 of record 2, found at byte 4 + 5 = 9 of that record.
        const auto byte = quint8(record(index / secondsPerBlock)[4 + second]);
        const int value = byte == invalidSpeed ? 0 : byte;
        out.append({keys::activity, speedActivityTexts()[std::size_t(value)]});
        // The day cell holds the block's occurrence number, not a date, and the time cell below
        // holds the second within the minute, 0 to 59.
        out.append({keys::day, occurrence()});
        out.append({keys::time, second});
        out.append({keys::value, value});
    }
};

} // namespace

// Bytes 2 and 3 hold the record count and the records follow from byte 4. A block too short for
// the count adds no rows.
void decodeVuDetailedSpeed(const DddBlock& block, int end, DddReport& report)
{
    const VuBytes in(block.data, end);
    if (!in.fits(2, 2)) {
        return;
    }
    const int count = int(in.be16(2));
    const int fitting = std::max(0, (in.end() - 4) / speedBlockLength);
    // The stored count is not taken on its word: with a count of 10 and an end of 300, (300 - 4) /
    // 64 gives 4 whole records, so 4 are used and the rest of 40 bytes is ignored. This limit
    // keeps record() inside the data.
    const int blocks = std::min(count, fitting);
    if (blocks <= 0) {
        return;
    }
    // The rows read the block's bytes when they are read.
    const QExplicitlySharedDataPointer<const CompactRowTable> speedRows(
        new DetailedSpeedTable(block.data, 4, block.occurrence));
    const QExplicitlySharedDataPointer<const CompactRowTable> chartRows(
        new SpeedChartTable(block.data, 4, block.occurrence));
    appendCompactRows(report.detailedSpeed, CompactRow(speedRows, 0), blocks);
    // One chart row for each second: 4 records give 240 rows.
    appendCompactRows(report.charts, CompactRow(chartRows, 0), blocks * secondsPerBlock);
}

} // namespace ovrant::ddd::detail
