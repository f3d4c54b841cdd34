#pragma once

#include "logging/application_logger.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>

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

// The program's log in a folder of the test case's own: started in
// initTestCase() (QVERIFY(m_log.start())), stopped in cleanupTestCase().
class TestLog {
public:
    // False when the folder could not be made.
    bool start()
    {
        if (!m_dir.isValid())
            return false;
        logging::ApplicationLogger::initialize(m_dir.path(), true);
        return true;
    }
    void stop() { logging::ApplicationLogger::shutdown(); }

    QString folder() const { return m_dir.path(); }
    // Empties the log, so that a case reads only its own entries.
    void clear() const { QFile::remove(QDir(folder()).filePath(QStringLiteral("Ovrant.log"))); }
    QList<QJsonObject> entries(const QString& category) const
    {
        return logEntries(folder(), category);
    }

private:
    QTemporaryDir m_dir;
};

} // namespace ovrant::test
