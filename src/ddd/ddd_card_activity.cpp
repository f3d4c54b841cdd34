#include "ddd/ddd_card_internal.h"
#include "ddd/ddd_decoder_internal.h"
#include "ddd/ddd_keys.h"

#include <QVariantMap>

#include <algorithm>

namespace ovrant::ddd::detail {

namespace {

// Layout of 0504: oldest-record pointer (2), newest-record pointer (2), then the
// cyclic buffer of day records. The pointers are offsets inside the buffer.
constexpr int activityHeaderSize = 4;
constexpr int dayHeaderSize = 12;
constexpr int minimumDayRecordSize = 14;
constexpr int minutesPerDay = 1440;

int rowInt(const QVariantMap& row, const QString& key)
{
    bool ok = false;
    const int value = row.value(key).toString().toInt(&ok, 10);
    return ok ? value : 0;
}

// Decodes one day record, given as its own bytes (already put together when it
// wrapped around the end of the buffer). False when the record ends the walk:
// its date is not a usable day.
bool decodeDayRecord(DddReport& report, const QByteArray& record)
{
    const int recordLength = record.size();
    const quint32 date = readBe32(record, 4);
    const QString dateText = formatUnix(date, false);
    if (dateText.isEmpty()) {
        return false;
    }
    const QString presence = presenceCounterText(quint8(record[8]), quint8(record[9]));
    const int changeCount = (recordLength - dayHeaderSize) / 2;
    report.activities.append(QVariantMap{
        {keys::activityPreviousRecordLength, int(readBe16(record, 0))},
        {keys::activityRecordLength, recordLength},
        {keys::activityRecordDate, dateText.left(10)},
        {keys::activityDailyPresenceCounter, presence},
        {keys::activityDayDistance, int(readBe16(record, 10))},
        {keys::activityChangeCount, changeCount},
    });

    static const QString activityNames[] = {QStringLiteral("Rest"), QStringLiteral("Availability"),
                                            QStringLiteral("Work"), QStringLiteral("Drive")};
    int position = dayHeaderSize;
    for (int index = 0; index < changeCount && position + 1 < recordLength;
         ++index, position += 2) {
        const quint8 b0 = quint8(record[position]);
        const quint8 b1 = quint8(record[position + 1]);
        const int minute = ((b0 & 0x07) << 8) | b1;
        if (minute >= minutesPerDay) {
            continue;
        }
        const bool notInserted = (b0 & 0x20) != 0;
        const int activityCode = (b0 >> 3) & 0x03;
        const QString activity = notInserted ? QString() : activityNames[activityCode];
        const QString drivingStatus =
            notInserted ? QStringLiteral("Unknown")
                        : ((b0 & 0x40) ? QStringLiteral("Crew") : QStringLiteral("Single"));
        report.activityChanges.append(QVariantMap{
            {keys::activityDailyPresenceCounter1, presence},
            {keys::slot, (b0 & 0x80) ? QStringLiteral("Co-Driver") : QStringLiteral("Driver")},
            {keys::drivingStatus, drivingStatus},
            {keys::cardStatus,
             notInserted ? QStringLiteral("Not Inserted") : QStringLiteral("Inserted")},
            {keys::activity, activity},
            {keys::time, QStringLiteral("%1:%2")
                             .arg(minute / 60, 2, 10, QLatin1Char('0'))
                             .arg(minute % 60, 2, 10, QLatin1Char('0'))},
            {keys::day, presence},
            {keys::minutes, minute},
        });
        report.charts.append(QVariantMap{
            {keys::day, presence},
            {keys::time, minute},
            {keys::value, notInserted ? 0 : activityCode},
            {keys::activity, notInserted ? QStringLiteral("Unknown") : activity},
        });
    }
    return true;
}

bool isUsableRecordLength(quint32 length, qint64 available)
{
    return length >= quint32(minimumDayRecordSize) && (length % 2) == 0 &&
           qint64(length) <= available;
}

// The records in the order in which they lie, from the start of the buffer,
// for a file whose pointers do not point into the buffer.
void walkPhysicalOrder(DddReport& report, const QByteArray& data)
{
    qint64 offset = activityHeaderSize;
    while (offset + dayHeaderSize <= data.size()) {
        const quint32 length = readBe16(data, int(offset) + 2);
        if (!isUsableRecordLength(length, data.size() - offset)) {
            return;
        }
        if (!decodeDayRecord(report, data.mid(int(offset), int(length)))) {
            return;
        }
        offset += length;
    }
}

} // namespace

QString presenceCounterText(quint8 high, quint8 low)
{
    if ((high & 0x0F) <= 9 && (low & 0x0F) <= 9) {
        const int value = (high >> 4) * 1000 + (high & 0x0F) * 100 + (low >> 4) * 10 + (low & 0x0F);
        return QStringLiteral("%1").arg(value, 4, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1%2")
        .arg(high, 2, 16, QLatin1Char('0'))
        .arg(low, 2, 16, QLatin1Char('0'))
        .toUpper();
}

bool activityChangeLess(const QVariant& a, const QVariant& b)
{
    const QVariantMap left = a.toMap();
    const QVariantMap right = b.toMap();
    const QString day = keys::day;
    const int leftDay = rowInt(left, day);
    const int rightDay = rowInt(right, day);
    if (leftDay != rightDay) {
        return leftDay < rightDay;
    }
    const QString minutes = keys::minutes;
    return rowInt(left, minutes) < rowInt(right, minutes);
}

void sortActivityChanges(QVariantList& rows)
{
    std::stable_sort(rows.begin(), rows.end(), activityChangeLess);
}

void decodeCardActivity(DddReport& report, const DddBlock& block)
{
    const QByteArray& data = block.data;
    if (data.size() < activityHeaderSize) {
        return;
    }
    const qint64 ringSize = data.size() - activityHeaderSize;
    const quint32 oldest = readBe16(data, 0);
    const quint32 newest = readBe16(data, 2);
    if (qint64(oldest) >= ringSize || qint64(newest) >= ringSize) {
        walkPhysicalOrder(report, data);
        return;
    }

    // The buffer is cyclic: the walk starts at the oldest record and follows each
    // record's length, wrapping at the end of the buffer, up to the newest
    // record. It never covers more than the buffer itself, so a damaged length
    // or pointer cannot make it read a day twice.
    const auto ringByte = [&](qint64 position) {
        return quint8(data[int(activityHeaderSize + position % ringSize)]);
    };
    qint64 position = oldest;
    qint64 walked = 0;
    while (ringSize - walked >= dayHeaderSize) {
        const quint32 length = (quint32(ringByte(position + 2)) << 8) | ringByte(position + 3);
        if (!isUsableRecordLength(length, ringSize - walked)) {
            return;
        }
        QByteArray record(int(length), Qt::Uninitialized);
        for (quint32 i = 0; i < length; ++i) {
            record[int(i)] = char(ringByte(position + i));
        }
        if (!decodeDayRecord(report, record)) {
            return;
        }
        walked += length;
        if (position == qint64(newest)) {
            return;
        }
        position = (position + length) % ringSize;
    }
}

} // namespace ovrant::ddd::detail
