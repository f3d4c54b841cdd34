/*
 * Points the application logger at a temporary folder while the object lives and reads that log
 * back as one JSON object per line.
 */
#pragma once

#include "logging/application_logger.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace ovrant::jobs::test {

// The program's log in a folder of the test's own, read back by category.
class JobLog {
public:
    JobLog() { logging::ApplicationLogger::initialize(m_dir.path(), true); }
    ~JobLog() { logging::ApplicationLogger::shutdown(); }

    void clear() { QFile::remove(path()); }

    QStringList messages(const QString& category) const
    {
        QFile file(path());
        QStringList out;
        if (!file.open(QIODevice::ReadOnly))
            return out;
        // A trailing newline leaves an empty last piece, which parses to an empty object with no
        // category or message.
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QJsonObject entry = QJsonDocument::fromJson(line).object();
            if (entry.value(QStringLiteral("category")).toString() == category)
                out << entry.value(QStringLiteral("message")).toString();
        }
        return out;
    }

private:
    QString path() const { return QDir(m_dir.path()).filePath(QStringLiteral("Ovrant.log")); }

    // Destroyed after the destructor body, so the logger shuts down before its folder is removed.
    QTemporaryDir m_dir;
};

} // namespace ovrant::jobs::test
