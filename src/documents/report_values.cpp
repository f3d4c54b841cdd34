#include "report_values.h"

#include <QMap>
#include <QRegularExpression>

#include <cmath>

namespace ovrant::documents::report {

QString rowValue(const QVariantMap& row, Keys keys)
{
    for (const char* key : keys) {
        const auto it = row.constFind(QLatin1StringView(key));
        if (it == row.constEnd())
            continue;
        if (it->typeId() == QMetaType::QVariantList) {
            QStringList parts;
            for (const QVariant& item : it->toList())
                parts << item.toString();
            return parts.join(QStringLiteral(", "));
        }
        return it->toString();
    }
    return QString();
}

QString scalarText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant& item : value.toList())
            parts << scalarText(item);
        return parts.join(QStringLiteral(", "));
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        QStringList parts;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            parts << QStringLiteral("%1: %2").arg(it.key(), scalarText(it.value()));
        return parts.join(QStringLiteral("; "));
    }
    return value.toString();
}

QString mapText(const QVariantMap& map, const QString& key)
{
    return scalarText(map.value(key));
}

QList<QStringList> rowsFor(const QVariantList& rows, Keys keys)
{
    QList<QStringList> result;
    result.reserve(rows.size());
    for (const QVariant& item : rows) {
        const QVariantMap row = item.toMap();
        QStringList cells;
        cells.reserve(static_cast<qsizetype>(keys.size()));
        for (const char* key : keys)
            cells << rowValue(row, {key});
        result << cells;
    }
    return result;
}

QList<QStringList> genericRows(const QVariantList& rows)
{
    QList<QStringList> result;
    result.reserve(rows.size());
    for (const QVariant& item : rows) {
        const QVariantMap row = item.toMap();
        QStringList parts;
        for (auto it = row.constBegin(); it != row.constEnd(); ++it)
            parts << QStringLiteral("%1: %2").arg(it.key(), scalarText(it.value()));
        result << QStringList{parts.join(QStringLiteral("; "))};
    }
    return result;
}

QStringList optionList(const QVariant& value)
{
    QStringList list = value.toStringList();
    if (list.isEmpty()) {
        for (const QVariant& item : value.toList())
            list << item.toString();
    }
    return list;
}

bool includes(const QVariantMap& options, const QString& sectionKey)
{
    const auto it = options.constFind(QStringLiteral("sections"));
    if (it == options.constEnd())
        return true;
    const QStringList list = optionList(*it);
    return list.contains(QStringLiteral("all")) || list.contains(sectionKey);
}

double numericValue(const QVariantMap& row, Keys keys, double fallback)
{
    for (const char* key : keys) {
        QString text = row.value(QLatin1StringView(key)).toString().trimmed();
        if (text.isEmpty())
            continue;
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (ok && std::isfinite(number))
            return number;
    }
    return fallback;
}

double minutesValue(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("([0-9]{1,3}):([0-9]{2})"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return 0.0;
    return match.captured(1).toDouble() + match.captured(2).toDouble() / 60.0;
}

QList<ChartPoint> categoryCounts(const QVariantList& rows, Keys keys)
{
    QMap<QString, int> counts;
    for (const QVariant& item : rows) {
        QString category = rowValue(item.toMap(), keys).trimmed();
        if (category.isEmpty())
            category = QString(QChar(0x2014));
        ++counts[category];
    }
    QList<ChartPoint> points;
    points.reserve(counts.size());
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        points << ChartPoint{it.key(), double(it.value()), 0.0, double(it.value())};
    return points;
}

} // namespace ovrant::documents::report
