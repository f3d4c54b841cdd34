#pragma once

// Small SQLite files built from SQL scripts for the synchronisation tests.

#include "storage/sqlite_connection.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTest>

namespace ovrant::test::sync {

// Runs each statement on the file (created when missing); fails the running
// test on the first one that SQLite refuses.
inline bool runScript(const QString& path, const QStringList& statements)
{
    storage::SqliteConnection connection(QStringLiteral("SyncFixture"), path);
    if (!connection.isOpen()) {
        qWarning("cannot open %s: %s", qPrintable(path), qPrintable(connection.lastError()));
        return false;
    }
    for (const QString& statement : statements) {
        QSqlQuery query(connection.database());
        if (!query.exec(statement)) {
            qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
            return false;
        }
    }
    return true;
}

// The rows of a query, each as its values joined by ",", rows joined by ";";
// NULL is written as "~".
inline QString rowsOf(const QString& path, const QString& sql)
{
    storage::SqliteConnection connection(QStringLiteral("SyncFixtureRead"), path,
                                         storage::SqliteConnection::Access::ReadOnly);
    QSqlQuery query(connection.database());
    if (!query.exec(sql))
        return QStringLiteral("error: ") + query.lastError().text();
    QStringList rows;
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < query.record().count(); ++i)
            values << (query.value(i).isNull() ? QStringLiteral("~") : query.value(i).toString());
        rows << values.join(QLatin1Char(','));
    }
    return rows.join(QLatin1Char(';'));
}

inline QByteArray sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("missing");
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

} // namespace ovrant::test::sync
