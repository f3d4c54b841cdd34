#pragma once

// Plain versions of what the decoder does a faster way, for the tests to
// compare against.

#include "ddd/ddd_block_names.h"
#include "ddd/ddd_keys.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>

namespace ovrant::test::ddd {

// The integer of a row's value: a plain int as itself, else its decimal text;
// 0 when the key is missing or the text is not a decimal number.
inline int activityRowInt(const QVariantMap& row, QLatin1StringView key)
{
    const auto found = row.constFind(QString(key));
    if (found == row.constEnd())
        return 0;
    if (found->typeId() == QMetaType::Int)
        return found->toInt();
    bool ok = false;
    const int value = found->toString().toInt(&ok, 10);
    return ok ? value : 0;
}

// Order of activityChanges rows: by the integer of `day`, then by `minutes`.
inline bool activityChangeLess(const QVariant& a, const QVariant& b)
{
    namespace keys = ovrant::ddd::keys;
    const QVariantMap left = a.toMap();
    const QVariantMap right = b.toMap();
    const int leftDay = activityRowInt(left, keys::day);
    const int rightDay = activityRowInt(right, keys::day);
    if (leftDay != rightDay)
        return leftDay < rightDay;
    return activityRowInt(left, keys::minutes) < activityRowInt(right, keys::minutes);
}

// The activityChanges rows in the decoder's order, read back from the rows.
inline void sortActivityChanges(QVariantList& rows)
{
    std::stable_sort(rows.begin(), rows.end(), activityChangeLess);
}

// Every candidate text of the block-name search, in its order.
inline QStringList knownHexCandidates(const QByteArray& data)
{
    QStringList result;
    ovrant::ddd::detail::forEachKnownHexCandidate(data, [&result](const QString& text) {
        result.append(text);
        return true;
    });
    return result;
}

} // namespace ovrant::test::ddd
