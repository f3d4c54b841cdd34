/*
 * Turns a list of path and content pairs into one Qt data stream and back. Writing hands
 * writePackageTo as a callback to the checked save of storage. Reading opens the file, bounds its
 * size and passes it to readPackageFrom, which peeks at each entry's length on the device before
 * the stream takes the bytes. Failures come back as false plus a text for the user, set through
 * fail.
 */
#include "sync/sync_package.h"

#include "storage/failure_texts.h"
#include "storage/safe_save.h"

#include <QBuffer>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace ovrant::sync {
namespace {

const QLatin1String kMagic("OVRANT_SYNC_PACKAGE_V1");
const QLatin1String kFormatVersion("1");
// The version fixes how strings and byte arrays are encoded, so writer and reader must set the
// same one. The assert stops the build if the number and Qt's constant ever differ.
constexpr int kStreamVersion = 19;
static_assert(kStreamVersion == QDataStream::Qt_5_13);

// Returns false so that a caller can report and leave in one statement; error may be null.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

QString notAPackageText()
{
    return QStringLiteral("Файл не является пакетом Ovrant.");
}

QString corruptPathText()
{
    return QStringLiteral("Пакет содержит повреждённый путь.");
}

QString tooLargeText(const QString& what)
{
    return QStringLiteral("Пакет слишком велик: %1").arg(what);
}

qint64 mebibytes(qint64 bytes)
{
    // Rounds up, so a size just over a limit is not shown as the limit itself: 512 MiB plus one
    // byte gives 513.
    return (bytes + (qint64(1) << 20) - 1) >> 20;
}

// The next quint32 of the stream without taking it; false when fewer than
// four bytes are left.
bool peekLength(QIODevice& device, quint32* length)
{
    // QDataStream reads straight from the device, so the device position is also the stream's. The
    // quint8 casts below keep bytes from 0x80 up from being sign-extended; 00 00 00 08 gives 8.
    const QByteArray bytes = device.peek(4);
    if (bytes.size() != 4)
        return false;
    *length = (quint32(quint8(bytes[0])) << 24) | (quint32(quint8(bytes[1])) << 16) |
              (quint32(quint8(bytes[2])) << 8) | quint32(quint8(bytes[3]));
    return true;
}

// An announced length that the device cannot hold any more: a cut package.
bool exceedsWhatIsLeft(const QIODevice& device, quint32 length)
{
    // A sequential device cannot tell its size; there a cut entry shows only in the stream status
    // after the read.
    if (device.isSequential())
        return false;
    // The length was only peeked at, so its own four bytes still lie ahead of pos(). With 14 bytes
    // left, a length of 10 fits and 11 does not.
    return qint64(length) > device.size() - device.pos() - 4;
}

// Marks a null value and is no size; it has to be tested before the limits, which it would exceed.
constexpr quint32 kNullLength = 0xFFFFFFFF;

} // namespace

bool ensureParent(const QString& filePath, QString* error)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (QDir().mkpath(folder) && QFileInfo(folder).isDir())
        return true;
    return fail(error, QStringLiteral("Не удалось создать каталог: %1").arg(folder));
}

bool isAcceptablePackagePath(const QString& path)
{
    return !path.isEmpty() && !path.startsWith(QLatin1Char('/')) &&
           !path.startsWith(QLatin1Char('\\')) && !path.contains(QLatin1String(".."));
}

bool writePackageTo(QIODevice& device, const QList<PackageEntry>& entries,
                    const QString& creationTime)
{
    QDataStream stream(&device);
    stream.setVersion(kStreamVersion);
    // The cast keeps the count at four bytes whatever the width of size().
    stream << QString(kMagic) << QString(kFormatVersion) << creationTime << quint32(entries.size());
    for (const PackageEntry& entry : entries)
        stream << entry.path << entry.data;
    // The stream keeps its first error and writes nothing after it, so one look at the end covers
    // every entry.
    return stream.status() == QDataStream::Ok;
}

bool writePackage(const QString& path, const QList<PackageEntry>& entries, QString* error)
{
    if (!ensureParent(path, error))
        return false;
    // The final Z is plain text in the format and holds only because the time is taken in UTC.
    const QString created =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
    QString detail;
    storage::SaveFailure failure = storage::SaveFailure::None;
    const bool saved = storage::saveFileWith(
        path, [&](QIODevice& device, QString*) { return writePackageTo(device, entries, created); },
        &detail, &failure);
    if (saved)
        return true;
    // Only a failure to open passes the detail on to the user; other failures get a fixed text.
    if (failure == storage::SaveFailure::Open)
        return fail(error, QStringLiteral("Не удалось создать пакет: %1").arg(detail));
    return fail(error, QStringLiteral("Не удалось записать пакет синхронизации."));
}

bool readPackageFrom(QIODevice& device, QList<PackageEntry>* entries, QString* error)
{
    QDataStream stream(&device);
    stream.setVersion(kStreamVersion);
    QString magic;
    QString version;
    QString created;
    quint32 count = 0;
    stream >> magic >> version >> created >> count;
    // A foreign file, a cut header and another format version are all answered with the same text.
    if (stream.status() != QDataStream::Ok || magic != kMagic || version != kFormatVersion)
        return fail(error, notAPackageText());
    if (count > kMaxPackageEntries)
        return fail(error, QStringLiteral("Пакет содержит слишком много файлов."));

    // Up to here the caller's list is untouched. The count was checked first, so reserve cannot be
    // asked for more than kMaxPackageEntries places.
    entries->clear();
    entries->reserve(qsizetype(count));
    qint64 total = 0;
    for (quint32 i = 0; i < count; ++i) {
        PackageEntry entry;
        // Every length is looked at before its bytes are read, so that neither
        // a huge nor a cut entry is ever allocated.
        quint32 length = 0;
        if (!peekLength(device, &length) ||
            (length != kNullLength &&
             (length > kMaxEntryPathBytes || exceedsWhatIsLeft(device, length)))) {
            return fail(error, corruptPathText());
        }
        stream >> entry.path;
        // A null path passes the length check above and is refused here as empty. An odd byte
        // count sets the stream status.
        if (stream.status() != QDataStream::Ok || !isAcceptablePackagePath(entry.path))
            return fail(error, corruptPathText());
        if (!peekLength(device, &length))
            return fail(error, corruptPathText());
        if (length != kNullLength) {
            if (qint64(length) > kMaxEntryBytes) {
                return fail(error, tooLargeText(QStringLiteral("файл %1 — %2 МиБ, допускается "
                                                               "не более %3 МиБ")
                                                    .arg(entry.path)
                                                    .arg(mebibytes(length))
                                                    .arg(mebibytes(kMaxEntryBytes))));
            }
            // Announced lengths are summed before their bytes are read. Four entries of 512 MiB
            // reach the limit exactly and pass; one more byte is refused.
            total += length;
            if (total > kMaxPackageBytes) {
                return fail(
                    error,
                    tooLargeText(
                        QStringLiteral("более %1 МиБ данных").arg(mebibytes(kMaxPackageBytes))));
            }
            if (exceedsWhatIsLeft(device, length))
                return fail(error, corruptPathText());
        }
        stream >> entry.data;
        if (stream.status() != QDataStream::Ok)
            return fail(error, corruptPathText());
        // A null content becomes an empty one, so both encodings of "no bytes" look alike to the
        // caller.
        if (entry.data.isNull())
            entry.data = QByteArray("");
        entries->append(std::move(entry));
    }
    return true;
}

bool readPackage(const QString& path, QList<PackageEntry>* entries, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Taken at once, since later calls may overwrite errno.
        const int systemError = errno;
        return fail(error,
                    storage::fileReadFailureText(QStringLiteral("Не удалось открыть пакет"), path,
                                                 file.error(), systemError, file.errorString()));
    }
    // The whole file, header and lengths included, must fit the limit; this refuses it before
    // anything is parsed.
    if (file.size() > kMaxPackageBytes) {
        return fail(error, tooLargeText(QStringLiteral("%1 МиБ, допускается не более %2 МиБ")
                                            .arg(mebibytes(file.size()))
                                            .arg(mebibytes(kMaxPackageBytes))));
    }
    return readPackageFrom(file, entries, error);
}

} // namespace ovrant::sync
