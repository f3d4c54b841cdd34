#pragma once

// Builders of activity-change rows for the activity analysis tests, shaped as
// the driver-card decoder writes them.

#include "ddd/activity_analyzer.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace ovrant::test::activity {

// One change: "<time> <I|N> [activity]", for example "08:00 I Drive" or
// "20:00 N". A time of "-" leaves `time` empty (no valid time); "m<number>"
// leaves it empty and sets `minutes` to the number instead.
inline QVariantMap change(const QString& day, const QString& entry)
{
    const QStringList parts = entry.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString time = parts.value(0);
    QVariantMap row;
    row.insert(QStringLiteral("activityDailyPresenceCounter1"), day);
    row.insert(QStringLiteral("day"), day);
    if (time.startsWith(QLatin1Char('m'))) {
        row.insert(QStringLiteral("time"), QString());
        row.insert(QStringLiteral("minutes"), time.mid(1).toInt());
    } else {
        row.insert(QStringLiteral("time"), time == QLatin1String("-") ? QString() : time);
    }
    const bool in = parts.value(1) == QLatin1String("I");
    row.insert(QStringLiteral("cardStatus"),
               in ? QStringLiteral("Inserted") : QStringLiteral("Not Inserted"));
    row.insert(QStringLiteral("activity"), parts.mid(2).join(QLatin1Char(' ')));
    return row;
}

inline QVariantList day(const QString& key, const QStringList& entries)
{
    QVariantList rows;
    for (const QString& entry : entries)
        rows.append(change(key, entry));
    return rows;
}

// Consecutive card days "0001", "0002", ... one list of changes each.
inline QVariantList days(const QList<QStringList>& perDay, int firstCounter = 1)
{
    QVariantList rows;
    for (int i = 0; i < perDay.size(); ++i)
        rows +=
            day(QStringLiteral("%1").arg(firstCounter + i, 4, 10, QLatin1Char('0')), perDay.at(i));
    return rows;
}

inline QVariantMap analyze(const QVariantList& changes, const QVariantList& cardIwData = {},
                           const QVariantList& specificConditions = {})
{
    return ovrant::ddd::ActivityAnalyzer::analyze(changes, cardIwData, specificConditions);
}

inline QVariantMap group(const QVariantMap& analysis, const char* name)
{
    return analysis.value(QString::fromLatin1(name)).toMap();
}

inline QVariantMap firstDay(const QVariantMap& analysis)
{
    return analysis.value(QStringLiteral("workingHours")).toList().value(0).toMap();
}

inline QStringList texts(const QVariant& list)
{
    QStringList out;
    for (const QVariant& v : list.toList())
        out << v.toString();
    return out;
}

} // namespace ovrant::test::activity
