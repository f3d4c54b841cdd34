#include "ddd/ddd_card_internal.h"
#include "ddd/ddd_decoder_internal.h"
#include "ddd/ddd_keys.h"

#include <QVariantMap>

#include <algorithm>
#include <map>
#include <vector>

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
    const auto found = row.constFind(key);
    if (found == row.constEnd()) {
        return 0;
    }
    // A plain int reads as itself; any other value through its text, as
    // before.
    if (found->typeId() == QMetaType::Int) {
        return found->toInt();
    }
    bool ok = false;
    const int value = found->toString().toInt(&ok, 10);
    return ok ? value : 0;
}

const QString& dayKey()
{
    static const QString key = keys::day;
    return key;
}

const QString& minutesKey()
{
    static const QString key = keys::minutes;
    return key;
}

// The keys of the change and chart rows, built once.
struct RowKeys {
    QString activity = keys::activity;
    QString activityDailyPresenceCounter1 = keys::activityDailyPresenceCounter1;
    QString cardStatus = keys::cardStatus;
    QString day = keys::day;
    QString drivingStatus = keys::drivingStatus;
    QString minutes = keys::minutes;
    QString slot = keys::slot;
    QString time = keys::time;
    QString value = keys::value;
};

// "HH:MM" of a minute of the day (0..1439); the 1440 texts are made once and
// shared by the rows.
QString timeOfDayText(int minute)
{
    static const QList<QString> texts = [] {
        QList<QString> list;
        list.reserve(minutesPerDay);
        for (int m = 0; m < minutesPerDay; ++m) {
            const int hours = m / 60;
            const int rest = m % 60;
            const QChar text[] = {QChar(u'0' + hours / 10), QChar(u'0' + hours % 10),
                                  QLatin1Char(':'), QChar(u'0' + rest / 10),
                                  QChar(u'0' + rest % 10)};
            list.append(QString(text, 5));
        }
        return list;
    }();
    return texts.at(minute);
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

    static const RowKeys rowKeys;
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
        // Built as a plain ordered map, each value moved in at the end (the
        // keys are added in their order), then handed over whole.
        std::map<QString, QVariant> change;
        change.emplace_hint(change.end(), rowKeys.activity, activity);
        change.emplace_hint(change.end(), rowKeys.activityDailyPresenceCounter1, presence);
        change.emplace_hint(change.end(), rowKeys.cardStatus,
                            notInserted ? QStringLiteral("Not Inserted")
                                        : QStringLiteral("Inserted"));
        change.emplace_hint(change.end(), rowKeys.day, presence);
        change.emplace_hint(change.end(), rowKeys.drivingStatus, drivingStatus);
        change.emplace_hint(change.end(), rowKeys.minutes, minute);
        change.emplace_hint(change.end(), rowKeys.slot,
                            (b0 & 0x80) ? QStringLiteral("Co-Driver") : QStringLiteral("Driver"));
        change.emplace_hint(change.end(), rowKeys.time, timeOfDayText(minute));
        report.activityChanges.append(QVariantMap(std::move(change)));

        std::map<QString, QVariant> chart;
        chart.emplace_hint(chart.end(), rowKeys.activity,
                           notInserted ? QStringLiteral("Unknown") : activity);
        chart.emplace_hint(chart.end(), rowKeys.day, presence);
        chart.emplace_hint(chart.end(), rowKeys.time, minute);
        chart.emplace_hint(chart.end(), rowKeys.value, notInserted ? 0 : activityCode);
        report.charts.append(QVariantMap(std::move(chart)));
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
    const int leftDay = rowInt(left, dayKey());
    const int rightDay = rowInt(right, dayKey());
    if (leftDay != rightDay) {
        return leftDay < rightDay;
    }
    return rowInt(left, minutesKey()) < rowInt(right, minutesKey());
}

void sortActivityChanges(QVariantList& rows)
{
    // The key of each row is read once; the rows are then moved into the
    // order of the keys. Equal keys keep their order, as in a stable sort of
    // the rows with activityChangeLess.
    struct SortKey {
        int day;
        int minutes;
        qsizetype index;
    };
    std::vector<SortKey> order;
    order.reserve(std::size_t(rows.size()));
    bool sorted = true;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QVariant& element = rows.at(i);
        const QVariantMap row = element.toMap();
        order.push_back({rowInt(row, dayKey()), rowInt(row, minutesKey()), i});
        if (i > 0) {
            const SortKey& before = order[std::size_t(i - 1)];
            const SortKey& current = order.back();
            if (current.day < before.day ||
                (current.day == before.day && current.minutes < before.minutes)) {
                sorted = false;
            }
        }
    }
    if (sorted) {
        return;
    }
    std::stable_sort(order.begin(), order.end(), [](const SortKey& a, const SortKey& b) {
        if (a.day != b.day) {
            return a.day < b.day;
        }
        return a.minutes < b.minutes;
    });
    QVariantList result;
    result.reserve(rows.size());
    for (const SortKey& key : order) {
        result.append(std::move(rows[key.index]));
    }
    rows = std::move(result);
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
