/*
 * Collects the helpers that put files into an installation, pack entries into a package and take a
 * picture of a profile as hashes by path. Comparing two such pictures shows an added, removed or
 * altered file.
 */
#pragma once

// Packages made by hand and the state of an installation before and after
// an import, for the synchronisation tests.

#include "sync_fixtures.h"
#include "sync_profile.h"

#include "sync/sync_package.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

namespace ovrant::test::sync {

// The SHA-256 of every file of the active profile, by path.
inline QMap<QString, QByteArray> profileHashes(const SyncProfile& profile)
{
    QMap<QString, QByteArray> hashes;
    for (const QString& root : {profile.local(), profile.program()}) {
        // Hidden and system files count too, so a leftover of that kind changes the result.
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            hashes.insert(path, sha256(path));
        }
    }
    return hashes;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    // Creates the missing parent folders first, since opening a file for writing does not.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An unreadable file gives the same empty result as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString packageWith(const QString& folder, const QList<ovrant::sync::PackageEntry>& entries)
{
    const QString path = folder + QStringLiteral("/crafted.osync");
    QString error;
    // A failure is only logged; the path is returned either way.
    if (!ovrant::sync::writePackage(path, entries, &error))
        qWarning("%s", qPrintable(error));
    return path;
}

inline QByteArray databaseBytes(const QStringList& script)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.db"));
    runScript(path, script);
    // Read before dir goes out of scope and deletes the database.
    return readFile(path);
}

} // namespace ovrant::test::sync
