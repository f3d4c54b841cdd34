#pragma once

#include "decode_now.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace ovrant::test::ddd {

// The row at index of a decoded dataset; empty past its end.
inline QVariantMap rowAt(const QVariantList& rows, int index)
{
    return rows.value(index).toMap();
}

// The value of the key/value row with this description, or a text that names
// the missing row, so that a comparison shows what was not found.
inline QString valueOf(const QVariantList& rows, const QString& description)
{
    for (const QVariant& row : rows) {
        if (row.toMap().value("description").toString() == description) {
            return row.toMap().value("value").toString();
        }
    }
    return QStringLiteral("<missing %1>").arg(description);
}

} // namespace ovrant::test::ddd
