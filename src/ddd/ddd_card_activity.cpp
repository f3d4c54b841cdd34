#include "ddd/ddd_card_internal.h"
#include "ddd/ddd_compact_rows.h"
#include "ddd/ddd_fields.h"
#include "ddd/ddd_keys.h"
#include "ddd/ddd_row_template.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTimeZone>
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

// A card's activity changes, each kept as its day (the presence counter
// text, once per day), its first byte and its minute, read as the rows of
// either activityChanges or charts.
struct CardActivityChange {
    qint32 day; // in the table's days
    quint8 firstByte;
    quint16 minute;
};

class CardActivityChangeTable final : public CompactValueTable<CardActivityChange> {
public:
    enum class Form { Change, Chart };

    explicit CardActivityChangeTable(Form form) : m_form(form) {}

    Form form() const { return m_form; }

    // Starts the changes of a day; they are appended after it.
    void startDay(const QString& presence) { m_days.push_back(presence); }

    CompactRow append(quint8 firstByte, int minute)
    {
        return CompactValueTable::append({qint32(m_days.size() - 1), firstByte, quint16(minute)});
    }

    void cells(qint32 index, CompactCells& out) const override
    {
        static const QString activityNames[] = {QStringLiteral("Rest"),
                                                QStringLiteral("Availability"),
                                                QStringLiteral("Work"), QStringLiteral("Drive")};
        static const QString unknown = QStringLiteral("Unknown");
        static const QString crew = QStringLiteral("Crew");
        static const QString single = QStringLiteral("Single");
        static const QString notInsertedText = QStringLiteral("Not Inserted");
        static const QString insertedText = QStringLiteral("Inserted");
        static const QString coDriver = QStringLiteral("Co-Driver");
        static const QString driver = QStringLiteral("Driver");

        const CardActivityChange& change = valueAt(index);
        const quint8 b0 = change.firstByte;
        const int minute = change.minute;
        const QString& presence = m_days[std::size_t(change.day)];
        const bool notInserted = (b0 & 0x20) != 0;
        const int activityCode = (b0 >> 3) & 0x03;
        const QString activity = notInserted ? QString() : activityNames[activityCode];
        if (m_form == Form::Chart) {
            out.append({keys::activity, notInserted ? unknown : activity});
            out.append({keys::day, presence});
            out.append({keys::time, minute});
            out.append({keys::value, notInserted ? 0 : activityCode});
            return;
        }
        out.append({keys::activity, activity});
        out.append({keys::activityDailyPresenceCounter1, presence});
        out.append({keys::cardStatus, notInserted ? notInsertedText : insertedText});
        out.append({keys::day, presence});
        out.append({keys::drivingStatus, notInserted ? unknown : ((b0 & 0x40) ? crew : single)});
        out.append({keys::minutes, minute});
        out.append({keys::slot, (b0 & 0x80) ? coDriver : driver});
        out.append({keys::time, timeOfDayText(minute)});
    }

private:
    const Form m_form;
    std::vector<QString> m_days;
};

// Decodes one day record, given as its own bytes (already put together when it
// wrapped around the end of the buffer). False when the record ends the walk:
// its date is not a usable day.
bool decodeDayRecord(DddReport& report, const QByteArray& record, ActivityChangeKeys& keys)
{
    const int recordLength = record.size();
    const quint32 date = readBe32(record, 4);
    const QString dateText = formatUnix(date, false);
    if (dateText.isEmpty()) {
        return false;
    }
    const QString presence = presenceCounterText(quint8(record[8]), quint8(record[9]));
    const int changeCount = (recordLength - dayHeaderSize) / 2;
    // The sort key of the rows: `day` read as an integer, 0 when it is none.
    bool dayIsNumber = false;
    const int dayNumber = presence.toInt(&dayIsNumber, 10);
    const int daySortKey = dayIsNumber ? dayNumber : 0;
    static RowTemplate dayRow;
    report.activities.append(dayRow.make({
        {keys::activityPreviousRecordLength, int(readBe16(record, 0))},
        {keys::activityRecordLength, recordLength},
        {keys::activityRecordDate, dateText.left(10)},
        {keys::activityDailyPresenceCounter, presence},
        {keys::activityDayDistance, int(readBe16(record, 10))},
        {keys::activityChangeCount, changeCount},
    }));

    // The tables are taken at the day's first change, so that a day without
    // one leaves none made.
    using Form = CardActivityChangeTable::Form;
    CardActivityChangeTable* changes = nullptr;
    CardActivityChangeTable* chart = nullptr;
    int position = dayHeaderSize;
    for (int index = 0; index < changeCount && position + 1 < recordLength;
         ++index, position += 2) {
        const quint8 b0 = quint8(record[position]);
        const quint8 b1 = quint8(record[position + 1]);
        const int minute = ((b0 & 0x07) << 8) | b1;
        if (minute >= minutesPerDay) {
            continue;
        }
        if (!changes) {
            changes =
                &tableForAppending<CardActivityChangeTable>(report.activityChanges, Form::Change);
            chart = &tableForAppending<CardActivityChangeTable>(report.charts, Form::Chart);
            changes->startDay(presence);
            chart->startDay(presence);
        }
        report.activityChanges.append(QVariant::fromValue(changes->append(b0, minute)));
        keys.push_back({daySortKey, minute});
        report.charts.append(QVariant::fromValue(chart->append(b0, minute)));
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
void walkPhysicalOrder(DddReport& report, const QByteArray& data, ActivityChangeKeys& keys)
{
    qint64 offset = activityHeaderSize;
    while (offset + dayHeaderSize <= data.size()) {
        const quint32 length = readBe16(data, int(offset) + 2);
        if (!isUsableRecordLength(length, data.size() - offset)) {
            return;
        }
        if (!decodeDayRecord(report, data.mid(int(offset), int(length)), keys)) {
            return;
        }
        offset += length;
    }
}

// The cyclic buffer behind the two pointers, read with wrapping.
class ActivityRing {
public:
    ActivityRing(const QByteArray& data, qint64 size) : m_data(data), m_size(size) {}

    qint64 size() const { return m_size; }
    quint8 byte(qint64 position) const
    {
        return quint8(m_data[int(activityHeaderSize + position % m_size)]);
    }
    quint32 be16(qint64 position) const
    {
        return (quint32(byte(position)) << 8) | byte(position + 1);
    }
    quint32 be32(qint64 position) const { return (be16(position) << 16) | be16(position + 2); }
    QByteArray record(qint64 position, quint32 length) const
    {
        QByteArray out(int(length), Qt::Uninitialized);
        for (quint32 i = 0; i < length; ++i) {
            out[int(i)] = char(byte(position + i));
        }
        return out;
    }
    // The record at position when its header is sound: a usable length within
    // `room` and a usable date; 0 otherwise.
    quint32 soundLength(qint64 position, qint64 room) const
    {
        if (room < dayHeaderSize) {
            return 0;
        }
        const quint32 length = be16(position + 2);
        if (!isUsableRecordLength(length, room) ||
            formatUnix(be32(position + 4), false).isEmpty()) {
            return 0;
        }
        return length;
    }

private:
    const QByteArray& m_data;
    qint64 m_size;
};

// Only the oldest pointer is usable: the walk follows the records from it for
// as long as they stay well formed (sound header, each record's previous
// length that of the one before, dates rising) and stops at the first that is
// not, which is where the newest record ended or the data are damaged.
void walkForwardFromOldest(DddReport& report, const ActivityRing& ring, qint64 oldest,
                           ActivityChangeKeys& keys)
{
    qint64 position = oldest;
    qint64 walked = 0;
    quint32 previousLength = 0;
    quint32 previousDate = 0;
    while (true) {
        const quint32 length = ring.soundLength(position, ring.size() - walked);
        if (length == 0) {
            return;
        }
        const quint32 date = ring.be32(position + 4);
        if (walked > 0 && (ring.be16(position) != previousLength || date <= previousDate)) {
            return;
        }
        decodeDayRecord(report, ring.record(position, length), keys);
        walked += length;
        previousLength = length;
        previousDate = date;
        position = (position + length) % ring.size();
    }
}

// Only the newest pointer is usable: the walk goes back along the chain of
// previous lengths for as long as each earlier record is well formed (its own
// length the one the later record names, its date earlier), then the days are
// decoded oldest first.
void walkBackFromNewest(DddReport& report, const ActivityRing& ring, qint64 newest,
                        ActivityChangeKeys& keys)
{
    std::vector<std::pair<qint64, quint32>> records; // position, length; newest first
    quint32 length = ring.soundLength(newest, ring.size());
    if (length == 0) {
        return;
    }
    records.emplace_back(newest, length);
    qint64 position = newest;
    qint64 walked = length;
    while (true) {
        const quint32 previousLength = ring.be16(position);
        if (previousLength == 0 || qint64(previousLength) > ring.size() - walked) {
            break;
        }
        const qint64 previous = (position - previousLength + ring.size()) % ring.size();
        if (ring.soundLength(previous, ring.size() - walked) != previousLength ||
            ring.be32(previous + 4) >= ring.be32(position + 4)) {
            break;
        }
        records.emplace_back(previous, previousLength);
        walked += previousLength;
        position = previous;
    }
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        decodeDayRecord(report, ring.record(it->first, it->second), keys);
    }
}

} // namespace

QString presenceCounterText(quint8 high, quint8 low)
{
    if ((high & 0x0F) <= 9 && (low & 0x0F) <= 9) {
        // The high nibble of either byte may be above 9; it then counts as
        // that many thousands or tens ("10123" for A1 23).
        return zeroPaddedNumber(
            quint32((high >> 4) * 1000 + (high & 0x0F) * 100 + (low >> 4) * 10 + (low & 0x0F)));
    }
    static constexpr char16_t hexDigits[] = u"0123456789ABCDEF";
    const QChar digits[] = {QChar(hexDigits[high >> 4]), QChar(hexDigits[high & 0x0F]),
                            QChar(hexDigits[low >> 4]), QChar(hexDigits[low & 0x0F])};
    return QString(digits, 4);
}

void sortActivityChanges(QVariantList& rows, const ActivityChangeKeys& keys)
{
    Q_ASSERT(keys.size() == std::size_t(rows.size()));
    const auto less = [](const ActivityChangeKey& a, const ActivityChangeKey& b) {
        if (a.day != b.day) {
            return a.day < b.day;
        }
        return a.minutes < b.minutes;
    };
    if (keys.size() != std::size_t(rows.size()) || std::is_sorted(keys.begin(), keys.end(), less)) {
        return;
    }
    std::vector<qsizetype> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = qsizetype(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return less(keys[std::size_t(a)], keys[std::size_t(b)]);
    });
    QVariantList sortedRows;
    sortedRows.reserve(rows.size());
    for (const qsizetype index : order) {
        sortedRows.append(std::move(rows[index]));
    }
    rows = std::move(sortedRows);
}

namespace {

// One record of the ring as a walk met it: read whole (sound) or lost to
// damage, with the date its header names (0 when that is not a usable date).
struct RingEntry {
    qint64 position = 0;
    quint32 length = 0;
    bool sound = false;
    quint32 date = 0;
};

quint32 plausibleDate(const ActivityRing& ring, qint64 position)
{
    const quint32 date = ring.be32(position + 4);
    return formatUnix(date, false).isEmpty() ? 0 : date;
}

// Forward from the oldest record, wrapping, while each record is sound and
// does not name another length for the one before it, up to and including
// the newest.
// `reachedNewest` says whether the walk got there.
std::vector<RingEntry> walkForwardToNewest(const ActivityRing& ring, qint64 oldest, qint64 newest,
                                           bool& reachedNewest)
{
    std::vector<RingEntry> entries;
    reachedNewest = false;
    qint64 position = oldest;
    qint64 walked = 0;
    quint32 previousLength = 0;
    while (ring.size() - walked >= dayHeaderSize) {
        const quint32 length = ring.soundLength(position, ring.size() - walked);
        // A record names the length of the one before it; 0 there (a first
        // record ever, or a writer that leaves it out) is no contradiction.
        const quint32 namedPrevious = ring.be16(position);
        if (length == 0 || (walked > 0 && namedPrevious != 0 && namedPrevious != previousLength)) {
            break;
        }
        entries.push_back({position, length, true, ring.be32(position + 4)});
        walked += length;
        if (position == newest) {
            reachedNewest = true;
            break;
        }
        previousLength = length;
        position = (position + length) % ring.size();
    }
    return entries;
}

// Back from the newest record over the `gap` bytes that begin at gapStart
// (the part of the ring the forward walk did not reach), along the chain of
// previous lengths. A record whose header is damaged is noted as lost and
// the walk goes on from the length it names for the record before it, as
// long as that record is sound. Oldest first; a part at the start of the gap
// that no record accounts for is one lost record there.
std::vector<RingEntry> walkBackOverGap(const ActivityRing& ring, qint64 newest, qint64 gapStart,
                                       qint64 gap)
{
    std::vector<RingEntry> entries; // newest first
    const auto distance = [&](qint64 position) {
        return (position - gapStart + ring.size()) % ring.size();
    };
    qint64 current = newest;
    qint64 currentDistance = distance(newest);
    if (currentDistance >= gap) {
        return {};
    }
    quint32 laterDate = 0; // date of the nearest later record read whole
    const auto take = [&](qint64 position, quint32 length, qint64 room) {
        const quint32 date = ring.be32(position + 4);
        const bool sound = ring.soundLength(position, room) == length && length != 0 &&
                           (laterDate == 0 || date < laterDate);
        entries.push_back({position, length, sound, sound ? date : plausibleDate(ring, position)});
        if (sound) {
            laterDate = date;
        }
        return sound;
    };
    const quint32 newestLength = ring.soundLength(newest, gap - currentDistance);
    bool lastSound = take(newest, newestLength, gap - currentDistance);
    while (currentDistance > 0) {
        const quint32 previousLength = ring.be16(current);
        if (previousLength < quint32(minimumDayRecordSize) ||
            qint64(previousLength) > currentDistance) {
            break;
        }
        const qint64 previous = (current - previousLength + ring.size()) % ring.size();
        const bool sound = take(previous, previousLength, previousLength);
        if (!sound && !lastSound) {
            // Two damaged records in a row: the lengths are not to be trusted.
            entries.pop_back();
            break;
        }
        lastSound = sound;
        current = previous;
        currentDistance -= previousLength;
    }
    if (currentDistance > 0) {
        entries.push_back({gapStart, 0, false, plausibleDate(ring, gapStart)});
    }
    std::reverse(entries.begin(), entries.end());
    return entries;
}

QDate dayOf(quint32 seconds)
{
    return QDateTime::fromSecsSinceEpoch(qint64(seconds), QTimeZone::utc()).date();
}

// "день", "дня", "дней" for a count.
QString daysWord(qsizetype count)
{
    const qsizetype lastTwo = count % 100;
    const qsizetype last = count % 10;
    if (lastTwo >= 11 && lastTwo <= 14) {
        return QStringLiteral("дней");
    }
    if (last == 1) {
        return QStringLiteral("день");
    }
    if (last >= 2 && last <= 4) {
        return QStringLiteral("дня");
    }
    return QStringLiteral("дней");
}

// "Данные активности повреждены: прочитано 226 дней из 227, потерян день
// 05.03.2022" (or the days from the first to the last lost one). A lost day
// whose date cannot be read is placed between the days read around it.
QString lostDaysText(const std::vector<RingEntry>& entries)
{
    qsizetype read = 0;
    // For each lost record the days it may have held: its own date when
    // that lies between the days read around it, else the days between them.
    std::vector<std::pair<QDate, QDate>> lost;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].sound) {
            ++read;
            continue;
        }
        quint32 before = 0;
        for (std::size_t j = i; j-- > 0;) {
            if (entries[j].sound) {
                before = entries[j].date;
                break;
            }
        }
        quint32 after = 0;
        for (std::size_t j = i + 1; j < entries.size(); ++j) {
            if (entries[j].sound) {
                after = entries[j].date;
                break;
            }
        }
        const quint32 date = entries[i].date;
        const bool dateFits =
            date != 0 && (before == 0 || date > before) && (after == 0 || date < after);
        QDate from = dateFits ? dayOf(date) : (before ? dayOf(before).addDays(1) : QDate());
        QDate to = dateFits ? dayOf(date) : (after ? dayOf(after).addDays(-1) : QDate());
        lost.emplace_back(from.isValid() ? from : to, to.isValid() ? to : from);
    }
    const QString text = QStringLiteral("Данные активности повреждены: прочитано %1 %2 из %3")
                             .arg(read)
                             .arg(daysWord(read))
                             .arg(read + qsizetype(lost.size()));
    const QString format = QStringLiteral("dd.MM.yyyy");
    QStringList days;
    QDate first;
    QDate last;
    bool eachOneDay = true;
    for (const auto& [from, to] : lost) {
        if (!from.isValid()) {
            eachOneDay = false;
            continue;
        }
        eachOneDay = eachOneDay && from == to;
        days << from.toString(format);
        first = first.isValid() ? std::min(first, from) : from;
        last = last.isValid() ? std::max(last, to) : to;
    }
    if (!first.isValid()) {
        return text;
    }
    if (lost.size() == 1 && eachOneDay) {
        return text + QStringLiteral(", потерян день ") + days.first();
    }
    constexpr qsizetype mostListed = 5;
    if (eachOneDay && days.size() <= mostListed) {
        return text + QStringLiteral(", потеряны дни ") + days.join(QStringLiteral(", "));
    }
    if (first == last) {
        return text + QStringLiteral(", потеряны записи за ") + first.toString(format);
    }
    return text + QStringLiteral(", потеряны дни с %1 по %2")
                      .arg(first.toString(format), last.toString(format));
}

// Both pointers point into the buffer: the walk goes forward from the oldest
// record; where a damaged record stops it before the newest, a second walk
// goes back from the newest over the days the first did not reach. Every day
// read whole is kept; the text names what was lost (empty when nothing was).
QString walkBothWays(DddReport& report, const ActivityRing& ring, qint64 oldest, qint64 newest,
                     ActivityChangeKeys& keys)
{
    bool reachedNewest = false;
    std::vector<RingEntry> entries = walkForwardToNewest(ring, oldest, newest, reachedNewest);
    if (!reachedNewest) {
        qint64 forwardBytes = 0;
        for (const RingEntry& entry : entries) {
            forwardBytes += entry.length;
        }
        const qint64 gapStart = (oldest + forwardBytes) % ring.size();
        std::vector<RingEntry> back =
            walkBackOverGap(ring, newest, gapStart, ring.size() - forwardBytes);
        if (back.empty()) {
            back.push_back({gapStart, 0, false, plausibleDate(ring, gapStart)});
        }
        entries.insert(entries.end(), back.begin(), back.end());
    }
    bool anyLost = false;
    for (const RingEntry& entry : entries) {
        if (entry.sound) {
            decodeDayRecord(report, ring.record(entry.position, entry.length), keys);
        } else {
            anyLost = true;
        }
    }
    return anyLost ? lostDaysText(entries) : QString();
}

// The ring as the pointers allow; the text names the days lost to damage.
QString walkActivityRing(DddReport& report, const DddBlock& block, ActivityChangeKeys& keys)
{
    const QByteArray& data = block.data;
    // At most one change per two bytes of the block (a card block holds at
    // most 64 KB): room for them is made at once.
    const qsizetype mostChanges = data.size() / 2;
    report.activityChanges.reserve(report.activityChanges.size() + mostChanges);
    report.charts.reserve(report.charts.size() + mostChanges);
    keys.reserve(keys.size() + std::size_t(mostChanges));
    const qint64 ringSize = data.size() - activityHeaderSize;
    const quint32 oldest = readBe16(data, 0);
    const quint32 newest = readBe16(data, 2);
    const bool oldestUsable = qint64(oldest) < ringSize;
    const bool newestUsable = qint64(newest) < ringSize;
    if (!oldestUsable && !newestUsable) {
        walkPhysicalOrder(report, data, keys);
        return {};
    }
    const ActivityRing ring(data, ringSize);
    if (!newestUsable) {
        walkForwardFromOldest(report, ring, oldest, keys);
        return {};
    }
    if (!oldestUsable) {
        walkBackFromNewest(report, ring, newest, keys);
        return {};
    }
    return walkBothWays(report, ring, oldest, newest, keys);
}

} // namespace

void decodeCardActivity(DddReport& report, const DddBlock& block, ActivityChangeKeys& keys)
{
    const QByteArray& data = block.data;
    if (data.size() < activityHeaderSize) {
        return;
    }
    const qsizetype before = report.activities.size();
    const QString lost = walkActivityRing(report, block, keys);
    // A ring that holds something but gives no day is damaged (a record
    // length of 0 or past the ring); a never-used card's ring is all zeros.
    const bool used = std::any_of(data.cbegin() + activityHeaderSize, data.cend(),
                                  [](char byte) { return byte != 0; });
    if (!used) {
        return;
    }
    if (report.activities.size() == before) {
        report.noteIncomplete(QStringLiteral("Данные активности повреждены: дни не прочитаны"));
    } else if (!lost.isEmpty()) {
        report.noteIncomplete(lost);
    }
}

} // namespace ovrant::ddd::detail
