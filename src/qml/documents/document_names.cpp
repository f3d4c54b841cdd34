/*
 * Turns the journal's dates and serial numbers into the text the documents list shows and into
 * names a document can be saved under. Dates go through a fixed order of readings, and text that
 * fits none is passed on rather than dropped. The functions keep no state: a caller first builds a
 * name with documentFileName() and then gives it to freeFilePath(), which looks at the disk.
 */
#include "qml/documents/document_names.h"

#include "storage/sql_records.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace ovrant::qml {
namespace {

QDateTime readDateTime(const QString& text)
{
    // ISO text with milliseconds is tried before plain ISO, and the spaced form last; text without
    // a zone is read as local time.
    for (const Qt::DateFormat format : {Qt::ISODateWithMs, Qt::ISODate}) {
        const QDateTime when = QDateTime::fromString(text, format);
        if (when.isValid())
            return when;
    }
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString namePart(QString text)
{
    static const QRegularExpression disallowed(QStringLiteral("[^0-9A-Za-zА-Яа-я_.-]"));
    return text.replace(disallowed, QStringLiteral("_"));
}

} // namespace

QString documentDate(const QVariant& value)
{
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return QString();
    QDateTime when;
    if (value.metaType().id() == QMetaType::QDateTime)
        when = value.toDateTime().toLocalTime();
    // The UTC reading comes first because readDateTime() would take the same digits as local time
    // and skip the zone shift.
    if (!when.isValid())
        when = storage::storedUtcDateTime(text).toLocalTime();
    if (!when.isValid())
        when = readDateTime(text);
    if (!when.isValid())
        return text;
    return when.toString(text.contains(QLatin1Char(':')) ? QStringLiteral("dd.MM.yyyy HH:mm")
                                                         : QStringLiteral("dd.MM.yyyy"));
}

QVariant localOrderDate(const QVariant& stored)
{
    const QDateTime when = storage::storedUtcDateTime(stored.toString());
    if (!when.isValid())
        return stored;
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString documentFileName(bool sticker, const QVariant& orderDate, const QString& serial,
                         const QDate& today)
{
    QString date = orderDate.toString();
    // Only a date with its time counts: a bare "2024-03-05" keeps its form.
    const QString trimmed = date.trimmed();
    // Index 10 follows the ten characters of yyyy-MM-dd, so "2024-03-05 14:30:00" passes and
    // becomes "05_03_2024".
    const bool hasTime = trimmed.size() > 10 &&
                         (trimmed.at(10) == QLatin1Char('T') || trimmed.at(10) == QLatin1Char(' '));
    if (hasTime) {
        const QDateTime when = readDateTime(trimmed);
        if (when.isValid())
            date = when.toString(QStringLiteral("dd_MM_yyyy"));
    }
    date = namePart(date);
    if (date.isEmpty())
        date = today.toString(QStringLiteral("dd_MM_yyyy"));
    QString serialPart = namePart(serial);
    if (serialPart.isEmpty())
        serialPart = QStringLiteral("unknown");
    return (sticker ? QStringLiteral("Наклейка_") : QStringLiteral("Сертификат_")) + date +
           QLatin1Char('_') + serialPart + QStringLiteral(".pdf");
}

QString freeFilePath(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    QString path = dir.filePath(name);
    if (!QFileInfo::exists(path))
        return path;
    // A dot at index 0 belongs to the stem: ".pdf" would become ".pdf_2", while "a.pdf" becomes
    // "a_2.pdf".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
        path = dir.filePath(QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(suffix));
        if (!QFileInfo::exists(path))
            return path;
    }
}

} // namespace ovrant::qml
