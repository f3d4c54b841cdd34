#pragma once

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

namespace ovrant::test {

// The entries of the log "Ovrant.log" in a folder, oldest first.
inline QList<QJsonObject> logEntries(const QString& folder)
{
    QList<QJsonObject> entries;
    QFile file(QDir(folder).filePath(QStringLiteral("Ovrant.log")));
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            entries << QJsonDocument::fromJson(line).object();
    }
    return entries;
}

inline QList<QJsonObject> logEntries(const QString& folder, const QString& category)
{
    QList<QJsonObject> found;
    for (const QJsonObject& entry : logEntries(folder)) {
        if (entry.value(QStringLiteral("category")).toString() == category)
            found << entry;
    }
    return found;
}

} // namespace ovrant::test
