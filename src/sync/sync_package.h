#pragma once

// The synchronisation package: one file carrying the workshop databases and
// data files of one installation to another (the companion Android build or
// another desktop). Both sides read and write the same bytes:
//
//   Qt data stream version 19 (Qt 5.13 to 5.15), big-endian, no compression:
//   QString magic "OVRANT_SYNC_PACKAGE_V1", QString format version "1",
//   QString creation time (UTC, "yyyy-MM-ddTHH:mm:ss.zzzZ"), quint32 entry
//   count, then per entry QString path and QByteArray data.
//
// A QString is a quint32 byte count (twice its UTF-16 units, 0xFFFFFFFF for a
// null string) and the big-endian units; a QByteArray a quint32 count
// (0xFFFFFFFF for null) and the bytes. With a 24-character time the header is
// 110 bytes and the first entry begins at byte 110.

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

namespace ovrant::sync {

// One file inside a package: its relative path ("/" separated, first
// component the area: "db/", "files/DATA/", "files/XML/", "files/Documents/")
// and its whole content.
struct PackageEntry {
    QString path;
    QByteArray data;
};

inline constexpr quint32 kMaxPackageEntries = 100000;
// The largest entry and the largest package an import takes: beyond them the
// package is refused before its bytes are read into memory.
inline constexpr qint64 kMaxEntryBytes = qint64(512) << 20;
inline constexpr qint64 kMaxPackageBytes = qint64(2) << 30;
// The longest entry path, in bytes of the stream.
inline constexpr quint32 kMaxEntryPathBytes = 64 * 1024;

// Creates the folder that will hold filePath with every missing folder above
// it. False with "Не удалось создать каталог: %1" (the folder) on failure.
bool ensureParent(const QString& filePath, QString* error);

// Writes a complete package to path through the checked save: an earlier file
// there is replaced only when every byte of the new one is on disk.
bool writePackage(const QString& path, const QList<PackageEntry>& entries, QString* error);

// The package bytes as writePackage stores them, created at the given time
// text (any text; readers ignore it).
bool writePackageTo(QIODevice& device, const QList<PackageEntry>& entries,
                    const QString& creationTime);

// Reads and checks a package: at most kMaxPackageEntries entries, none over
// kMaxEntryBytes and kMaxPackageBytes in all ("Пакет слишком велик: %1"),
// each length checked against what the device has left. On failure *entries may hold the entries
// read before the fault; the caller discards them.
bool readPackage(const QString& path, QList<PackageEntry>* entries, QString* error);
bool readPackageFrom(QIODevice& device, QList<PackageEntry>* entries, QString* error);

// The reader's own rule for an entry path: not empty, no leading "/" or "\",
// no ".." anywhere.
bool isAcceptablePackagePath(const QString& path);

} // namespace ovrant::sync
