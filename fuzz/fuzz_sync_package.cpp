// libFuzzer target: the synchronisation package reader over arbitrary bytes.
// A refusal must say why; an accepted package holds at most the largest entry
// count, only paths the reader allows, and written back it reads as the same
// entries.

#include "sync/sync_package.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdio>

using namespace ovrant::sync;

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "package reader: %s\n", what);
        __builtin_trap();
    }
}

bool readFrom(const QByteArray& bytes, QList<PackageEntry>* entries, QString* error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readPackageFrom(buffer, entries, error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const QByteArray raw =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(size));
    QList<PackageEntry> entries;
    QString error;
    if (!readFrom(raw, &entries, &error)) {
        require(!error.isEmpty(), "refusal without a text");
        return 0;
    }
    require(entries.size() <= qsizetype(kMaxPackageEntries), "more entries than allowed");
    for (const PackageEntry& entry : entries)
        require(isAcceptablePackagePath(entry.path), "accepted a path the reader refuses");

    QBuffer written;
    written.open(QIODevice::WriteOnly);
    require(writePackageTo(written, entries, QStringLiteral("2026-01-01T00:00:00.000Z")),
            "accepted entries do not write");
    QList<PackageEntry> again;
    require(readFrom(written.data(), &again, &error), "written package does not read back");
    require(again.size() == entries.size(), "entry count changed on the way back");
    for (qsizetype i = 0; i < entries.size(); ++i)
        require(again[i].path == entries[i].path && again[i].data == entries[i].data,
                "entry changed on the way back");
    return 0;
}
