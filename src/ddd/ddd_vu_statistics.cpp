/*
 * Finishes a decoded report in place, working on its lists of QVariantMap rows. It sorts and
 * numbers the day rows and card sessions, drops repeated sessions, and derives the data period,
 * distance, day counts and speed figures from the lists. The steps share nothing but the report,
 * and one function runs them in a fixed order: the distance is summed between neighbouring days,
 * so the days must already be in time order. Period bounds, two totals and the speeds are filled
 * only where the report does not bring them.
 */
#include "ddd/ddd_fields.h"
#include "ddd/ddd_keys.h"
#include "ddd/ddd_vu_internal.h"

#include <QDate>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace ovrant::ddd::detail {

namespace {

QString text(const QVariant& row, QLatin1StringView key)
{
    return row.toMap().value(key).toString();
}

// Stable sort of the rows by keys computed once per row: the same order as
// sorting the rows themselves with a comparison of their keys.
template <typename Key, typename MakeKey, typename Less>
void stableSortByKey(QVariantList& rows, MakeKey makeKey, Less less)
{
    std::vector<std::pair<Key, qsizetype>> keyed;
    keyed.reserve(std::size_t(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        keyed.emplace_back(makeKey(rows.at(i)), i);
    }
    // Only the keys are compared, not the indices, so rows with equal keys keep the order they
    // came in.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&less](const auto& a, const auto& b) { return less(a.first, b.first); });
    QVariantList sorted;
    sorted.reserve(rows.size());
    for (const auto& entry : keyed) {
        sorted.append(rows.at(entry.second));
    }
    rows = std::move(sorted);
}

// Rank 0 puts the co-driver slot first when day and time are equal. Text with neither spelling,
// empty text included, ranks 1.
int cardIwSlotRank(const QString& slot)
{
    return slot.contains(QStringLiteral("сопряж"), Qt::CaseInsensitive) ||
                   slot.contains(QStringLiteral("co-driver"), Qt::CaseInsensitive)
               ? 0
               : 1;
}

struct CardIwKey {
    int day = 0;
    QDateTime time;
    int slotRank = 0;
};

CardIwKey cardIwKey(const QVariant& row)
{
    const QVariantMap map = row.toMap();
    return {map.value(keys::dayNo).toInt(),
            parseVuDateTime(map.value(keys::cardInsertionDate).toString()),
            cardIwSlotRank(map.value(keys::cardSlot).toString())};
}

bool cardIwKeyLess(const CardIwKey& left, const CardIwKey& right)
{
    if (left.day != right.day) {
        return left.day < right.day;
    }
    // An invalid time compares below any valid one, so sessions without a readable date lead their
    // day.
    if (left.time != right.time) {
        return left.time < right.time;
    }
    return left.slotRank < right.slotRank;
}

// Running minimum and maximum of the times given to extend. Both stay invalid until the first
// readable value, which tells findDataPeriod that there is nothing to report.
class DataPeriod {
public:
    void extend(const QString& value)
    {
        if (value.isEmpty()) {
            return;
        }
        QDateTime time = parseVuDateTime(value);
        if (!time.isValid()) {
            const QDate date = parseDayMonthYear(value);
            time = date.isValid() ? QDateTime(date, QTime(0, 0), Qt::UTC) : QDateTime();
        }
        if (!time.isValid()) {
            return;
        }
        // The validity test is needed: no time is less than an invalid one, so the first value
        // would never be stored.
        if (!m_earliest.isValid() || time < m_earliest) {
            m_earliest = time;
        }
        if (!m_latest.isValid() || time > m_latest) {
            m_latest = time;
        }
    }
    QDateTime earliest() const { return m_earliest; }
    QDateTime latest() const { return m_latest; }

private:
    QDateTime m_earliest;
    QDateTime m_latest;
};

// Counts calendar days, not rows: three rows on two dates give 2. The keys stand in order of
// preference, and the first text that is not empty decides, even if it then fails to parse.
int distinctDates(const QVariantList& rows, const QStringList& keys)
{
    QSet<QDate> dates;
    for (const QVariant& row : rows) {
        QString value;
        for (const QString& key : keys) {
            value = row.toMap().value(key).toString();
            if (!value.isEmpty()) {
                break;
            }
        }
        const QDateTime time = parseVuDateTime(value);
        if (time.isValid()) {
            dates.insert(time.date());
        }
    }
    return int(dates.size());
}

void orderDays(DddReport& report)
{
    // Rows whose time cannot be read sort first and take the lowest day numbers.
    stableSortByKey<QDateTime>(
        report.dayInformation,
        [](const QVariant& row) { return parseVuDateTime(text(row, keys::timeReal)); },
        [](const QDateTime& a, const QDateTime& b) { return a < b; });
    for (int i = 0; i < report.dayInformation.size(); ++i) {
        QVariantMap row = report.dayInformation.at(i).toMap();
        row.insert(keys::dayNo, i + 1);
        report.dayInformation[i] = row;
    }
}

// Sorts by the day numbers found in the rows, removes repeats, then numbers anew by insertion
// date. The new numbers count dates within this list, independent of those from orderDays.
void orderCardInsertions(DddReport& report)
{
    stableSortByKey<CardIwKey>(report.cardIwData, cardIwKey, cardIwKeyLess);

    // A session over midnight is recorded in the block of every day it touches.
    QSet<QString> seen;
    QVariantList kept;
    for (const QVariant& row : std::as_const(report.cardIwData)) {
        const QVariantMap map = row.toMap();
        // The slot and the day number are left out of the key, so copies of a session under
        // different days match. The first copy in sorted order is kept.
        const QString key = QStringList{map.value(keys::cardHolderSurname).toString(),
                                        map.value(keys::cardHolderFirstNames).toString(),
                                        map.value(keys::driverCardNumber).toString(),
                                        map.value(keys::cardInsertionDate).toString(),
                                        map.value(keys::vehicleOdometerValueAtInsertion).toString()}
                                .join(QLatin1Char('|'));
        if (!seen.contains(key)) {
            seen.insert(key);
            kept.append(row);
        }
    }

    int counter = 0;
    QDate last;
    for (QVariant& row : kept) {
        QVariantMap map = row.toMap();
        const QDate date = parseVuDateTime(map.value(keys::cardInsertionDate).toString()).date();
        // A row shares the number of the row before it if both have the same date; one without a
        // valid date takes a new number. Dates 3, 3, none, 4 are numbered 1, 1, 2, 3.
        if (!date.isValid() || date != last) {
            ++counter;
            last = date;
        }
        map.insert(keys::dayNo, counter);
        row = map;
    }
    report.cardIwData = kept;
}

void findDataPeriod(DddReport& report)
{
    DataPeriod period;
    // A day's record is stamped with the end of that day: the day counts
    // from its midnight.
    for (const QVariant& row : std::as_const(report.dayInformation)) {
        const QString dayTime = text(row, keys::timeReal);
        // For 05.03.2024 23:59:59 the first ten characters give the start of the day and the full
        // text its end, so a single day already yields a period.
        period.extend(dayTime.left(10));
        period.extend(dayTime);
    }
    for (const QVariant& row : std::as_const(report.tachoEvents)) {
        period.extend(text(row, keys::eventBeginTime));
        period.extend(text(row, keys::eventEndTime));
    }
    for (const QVariant& row : std::as_const(report.tachoFaults)) {
        period.extend(text(row, keys::faultBeginTime));
        period.extend(text(row, keys::faultEndTime));
    }
    for (const QVariant& row : std::as_const(report.calibrationData)) {
        period.extend(text(row, keys::oldTimeValue));
        period.extend(text(row, keys::newTimeValue));
    }
    const QString format = QStringLiteral("dd.MM.yyyy H:mm:ss");
    // Start and end are handled apart, and a bound already in the report stays.
    if (report.dataStartDate.isEmpty() && period.earliest().isValid()) {
        report.dataStartDate = period.earliest().toString(format);
    }
    if (report.dataEndDate.isEmpty() && period.latest().isValid()) {
        report.dataEndDate = period.latest().toString(format);
    }
}

// The distance driven: the sum of the rises of the midnight odometer from one
// day with a reading to the next, days in time order.
void computeDistance(DddReport& report)
{
    if (report.dayInformation.isEmpty()) {
        return;
    }
    qint64 distance = 0;
    qint64 previous = -1;
    for (const QVariant& row : std::as_const(report.dayInformation)) {
        const qint64 reading = row.toMap().value(keys::odometerValueMidnight).toLongLong();
        // Missing or unreadable values convert to 0 and are skipped, so the next rise spans the
        // gap.
        if (reading <= 0) {
            continue;
        }
        // A fall adds nothing but becomes the new base: 1000, 1050, 20, 50 gives 50 + 30 = 80.
        if (previous >= 0 && reading > previous) {
            distance += reading - previous;
        }
        previous = reading;
    }
    // The 64-bit sum is capped before the cast, as an int could not hold more.
    report.totalDistanceKm = int(std::min<qint64>(distance, std::numeric_limits<qint32>::max()));
}

// The speed values are ints: read them without the conversion machinery.
int speedValue(const QVariant& value)
{
    // constData may be read as an int only when the variant stores exactly that type; other types
    // go through toInt.
    return value.userType() == QMetaType::Int ? *static_cast<const int*>(value.constData())
                                              : value.toInt();
}

// What the statistics need of the detailedSpeed rows: per row with valid
// speeds, average × valid count, the valid count and the highest speed.
struct SpeedTotals {
    double sum = 0.0;
    qint64 count = 0;
    int maximum = 0;
};

// Adds one detailedSpeed row: its speeds, and its valid count and average
// when it has them.
void addSpeedRow(SpeedTotals& totals, const QVariantList& values, const QVariant* valid,
                 double average)
{
    if (valid) {
        const int validCount = valid->toInt();
        // A count below 1 or above the number of listed speeds drops the whole row, its highest
        // speed included.
        if (validCount < 1 || validCount > values.size()) {
            return;
        }
        // The average times its count restores the row's sum: 62.5 over 40 values adds 2500 and
        // 40.
        totals.sum += average * validCount;
        totals.count += validCount;
        for (const QVariant& value : values) {
            totals.maximum = std::max(totals.maximum, speedValue(value));
        }
    } else {
        for (const QVariant& value : values) {
            const int speed = speedValue(value);
            totals.sum += speed;
            totals.count += 1;
            totals.maximum = std::max(totals.maximum, speed);
        }
    }
}

// The speed statistics read back from the detailedSpeed rows.
SpeedTotals sumSpeedRows(const DddReport& report)
{
    SpeedTotals totals;
    for (const QVariant& row : std::as_const(report.detailedSpeed)) {
        // A row the decoder made gives its figures without its values
        // listed: the sum is taken as for a row read back (average × valid).
        if (const std::optional<VuSpeedFigures> figures = vuSpeedFigures(row)) {
            if (figures->valid < 1 || figures->valid > 60)
                continue;
            totals.sum += figures->average * figures->valid;
            totals.count += figures->valid;
            totals.maximum = std::max(totals.maximum, figures->maximum);
            continue;
        }
        const QVariantMap map = row.toMap();
        // An absent count must differ from a count of 0: the first makes addSpeedRow use each
        // value, the second makes it drop the row. The pointer passed on leads into map, which has
        // to outlive the call.
        const auto valid = map.constFind(keys::validSpeedCount);
        addSpeedRow(totals, map.value(keys::speedValues).toList(),
                    valid == map.cend() ? nullptr : &valid.value(),
                    map.value(keys::averageSpeed).toDouble());
    }
    return totals;
}

void computeSpeeds(DddReport& report)
{
    // The two figures are kept only as a pair: a maximum of 90 beside an average of 0 is computed
    // again too.
    if (report.maxSpeed != 0 && report.averageSpeed != 0.0) {
        return;
    }
    const SpeedTotals totals = sumSpeedRows(report);
    if (totals.count >= 1) {
        report.averageSpeed = totals.sum / double(totals.count);
        report.maxSpeed = totals.maximum;
    } else {
        report.averageSpeed = 0.0;
        report.maxSpeed = 0;
    }
}

} // namespace

void finishVuReport(DddReport& report)
{
    orderDays(report);
    orderCardInsertions(report);
    findDataPeriod(report);
    // A total of 0 is taken as not filled in and replaced by the number of rows; the day counts
    // below are overwritten in any case.
    if (report.totalOverSpeeding == 0) {
        report.totalOverSpeeding = int(report.overSpeedingEvents.size());
    }
    if (report.totalCalibrations == 0) {
        report.totalCalibrations = int(report.calibrationData.size());
    }
    computeDistance(report);
    report.daysWithFaults = distinctDates(report.tachoFaults, {keys::faultBeginTime});
    report.daysWithOverSpeeding =
        distinctDates(report.overSpeedingEvents, {keys::eventBeginTime1, keys::eventBeginTime});
    computeSpeeds(report);
}

} // namespace ovrant::ddd::detail
