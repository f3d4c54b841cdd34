/*
 * Summarises the card insertion rows and the specific conditions: it collects the manual entries
 * and pairs ferry or train begins with their ends to get the crossing time. Condition rows are
 * taken in the order given, without sorting, so the pairing relies on a begin coming before its
 * end.
 */
#include "ddd/activity_internal.h"
#include "ddd/ddd_keys.h"

namespace ovrant::ddd::activity_detail {

QVariantMap analyzeConditions(const QVariantList& cardIwData,
                              const QVariantList& specificConditions)
{
    QVariantList manualRecords;
    for (const QVariant& element : cardIwData) {
        if (isManualRecord(element.toMap()))
            manualRecords.append(element);
    }

    // Ferry or train crossings: each end closes the begin still open before
    // it; a crossing over midnight ends on the next day.
    QVariantList ferryTrainConditions;
    QVariantList ferryTrainIntervals;
    int ferryTrainMinutes = 0;
    // -1 means no crossing is open; 0 would not do, as it is the valid minute 00:00.
    int openBegin = -1;
    for (const QVariant& element : specificConditions) {
        const QVariantMap row = element.toMap();
        if (!isFerryOrTrain(row))
            continue;
        // Added before the time is read, so a row without a usable time or a begin or end word
        // still counts but forms no interval.
        ferryTrainConditions.append(element);

        // Lowered because the searches below are case-sensitive.
        const QString name = conditionName(row).toLower();
        const bool isBegin =
            name.contains(QStringLiteral("начало")) || name.contains(QStringLiteral("begin"));
        const bool isEnd =
            name.contains(QStringLiteral("оконч")) || name.contains(QStringLiteral("end"));

        QString text = row.value(keys::entryTime).toString();
        if (text.isEmpty())
            text = row.value(keys::time).toString();
        // parseMinutes also returns 0 on failure; only the flag tells that from 00:00.
        bool found = false;
        const int minute = parseMinutes(text, &found);
        if (!found)
            continue;

        if (isBegin) {
            // A second begin replaces one still open, which then yields no interval.
            openBegin = minute;
        } else if (isEnd && openBegin >= 0) {
            // Only times of day are compared: 23:30 to 00:45 is 45 - 1410 = -1365, plus 1440 gives
            // 75 minutes. Equal times give 0.
            int duration = minute - openBegin;
            if (duration < 0)
                duration += minutesPerDay;
            ferryTrainMinutes += duration;
            ferryTrainIntervals.append(QVariantMap{
                {QStringLiteral("begin"), formatMinutes(openBegin)},
                {QStringLiteral("end"), formatMinutes(minute)},
                {keys::minutes, duration},
            });
            // Closed, so a further end without a new begin is ignored.
            openBegin = -1;
        }
    }

    return {
        {QStringLiteral("manualInputCount"), qint64(manualRecords.size())},
        {QStringLiteral("manualRecords"), manualRecords},
        {keys::specificConditionCount, qint64(specificConditions.size())},
        {QStringLiteral("specificConditions"), specificConditions},
        {QStringLiteral("ferryTrainCount"), int(ferryTrainConditions.size())},
        {QStringLiteral("ferryTrainConditions"), ferryTrainConditions},
        {keys::ferryTrainMinutes, ferryTrainMinutes},
        {QStringLiteral("ferryTrainIntervals"), ferryTrainIntervals},
    };
}

} // namespace ovrant::ddd::activity_detail
