// The ".ddd" files of the download folder as the download page lists them.
#include "qml/download/download_controller.h"

#include "storage/app_paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovrant::qml {
namespace {

enum class FileKind { DriverCard, VehicleUnit, CryptoModule, Unknown };

// A regular file, or a link that ends at one: never a FIFO, a socket or a
// device, whose opening or reading could block or act on a device.
bool regularFile(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

// At most the first two bytes of a regular file; empty for anything else.
// The open does not block and the file is checked again once open, so a
// name swapped for a FIFO in between is not read.
QByteArray headOf(const QString& path)
{
    if (!regularFile(path))
        return {};
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    QByteArray head(2, '\0');
    struct stat status {};
    ssize_t got = -1;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        got = ::read(fd, head.data(), size_t(head.size()));
    ::close(fd);
    head.resize(got > 0 ? qsizetype(got) : 0);
    return head;
}

// By the first two bytes; a missing byte counts as 0.
FileKind kindOf(const QString& path)
{
    const QByteArray head = headOf(path);
    const auto byte = [&head](int i) { return i < head.size() ? quint8(head.at(i)) : quint8(0); };
    const quint8 b0 = byte(0);
    const quint8 b1 = byte(1);
    if (b0 == 0x00 && b1 == 0x02)
        return FileKind::DriverCard;
    if (b0 == 0x76 && b1 >= 0x01 && b1 <= 0x05)
        return FileKind::VehicleUnit;
    if (b0 == 0x76 && (b1 == 0x81 || b1 == 0x82 || b1 == 0x84 || b1 == 0x85))
        return FileKind::CryptoModule;
    return FileKind::Unknown;
}

QString kindText(FileKind kind)
{
    switch (kind) {
    case FileKind::DriverCard:
        return QStringLiteral("Карта водителя");
    case FileKind::VehicleUnit:
        return QStringLiteral("Данные тахографа");
    case FileKind::CryptoModule:
        return QStringLiteral("Данные СКЗИ — расшифровка не поддерживается");
    case FileKind::Unknown:
        break;
    }
    return QStringLiteral("Неизвестный формат — расшифровка недоступна");
}

QString sizeText(qint64 bytes)
{
    if (bytes > 1023)
        return QStringLiteral("%1 КБ").arg(double(bytes) / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 Байт").arg(bytes);
}

} // namespace

QVariantMap QmlDownloadController::fileRow(const QString& path)
{
    const QFileInfo info(path);
    const FileKind kind = kindOf(path);
    QVariantMap row;
    row.insert(QStringLiteral("name"), info.fileName());
    row.insert(QStringLiteral("path"), info.absoluteFilePath());
    row.insert(QStringLiteral("modified"),
               info.lastModified().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    row.insert(QStringLiteral("size"), sizeText(info.size()));
    row.insert(QStringLiteral("sizeBytes"), qint64(info.size()));
    row.insert(QStringLiteral("decodable"),
               kind == FileKind::DriverCard || kind == FileKind::VehicleUnit);
    row.insert(QStringLiteral("kind"), kindText(kind));
    return row;
}

QVariantList QmlDownloadController::downloadedDddFiles() const
{
    const QDir folder(storage::AppPaths::downloadDirectory());
    QVariantList rows;
    const QFileInfoList entries = folder.entryInfoList(QDir::Files, QDir::Time);
    for (const QFileInfo& entry : entries)
        if (entry.suffix().compare(QLatin1String("ddd"), Qt::CaseInsensitive) == 0 &&
            regularFile(entry.absoluteFilePath()))
            rows.append(fileRow(entry.absoluteFilePath()));
    return rows;
}

} // namespace ovrant::qml
