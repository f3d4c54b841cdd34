#include "sync/sync_package.h"

#include "storage/safe_save.h"

#include <QBuffer>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ovrant::sync {
namespace {

const QLatin1String kMagic("OVRANT_SYNC_PACKAGE_V1");
const QLatin1String kFormatVersion("1");
constexpr int kStreamVersion = 19;
static_assert(kStreamVersion == QDataStream::Qt_5_13);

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
    stream << QString(kMagic) << QString(kFormatVersion) << creationTime << quint32(entries.size());
    for (const PackageEntry& entry : entries)
        stream << entry.path << entry.data;
    return stream.status() == QDataStream::Ok;
}

bool writePackage(const QString& path, const QList<PackageEntry>& entries, QString* error)
{
    if (!ensureParent(path, error))
        return false;
    const QString created =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
    QString detail;
    storage::SaveFailure failure = storage::SaveFailure::None;
    const bool saved = storage::saveFileWith(
        path, [&](QIODevice& device, QString*) { return writePackageTo(device, entries, created); },
        &detail, &failure);
    if (saved)
        return true;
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
    if (stream.status() != QDataStream::Ok || magic != kMagic || version != kFormatVersion)
        return fail(error, notAPackageText());
    if (count > kMaxPackageEntries)
        return fail(error, QStringLiteral("Пакет содержит слишком много файлов."));

    entries->clear();
    entries->reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        PackageEntry entry;
        stream >> entry.path >> entry.data;
        if (stream.status() != QDataStream::Ok || !isAcceptablePackagePath(entry.path))
            return fail(error, corruptPathText());
        if (entry.data.isNull())
            entry.data = QByteArray("");
        entries->append(std::move(entry));
    }
    return true;
}

bool readPackage(const QString& path, QList<PackageEntry>* entries, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("Не удалось открыть пакет: %1").arg(file.errorString()));
    return readPackageFrom(file, entries, error);
}

} // namespace ovrant::sync
