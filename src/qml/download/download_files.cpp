// The ".ddd" files of the download folder as the download page lists them.
#include "qml/download/download_controller.h"

#include "storage/app_paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

namespace ovrant::qml {
namespace {

enum class FileKind { DriverCard, VehicleUnit, CryptoModule, Unknown };

// By the first two bytes; a missing byte counts as 0.
FileKind kindOf(const QString& path)
{
    QFile file(path);
    QByteArray head;
    if (file.open(QIODevice::ReadOnly))
        head = file.read(2);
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
        if (entry.suffix().compare(QLatin1String("ddd"), Qt::CaseInsensitive) == 0)
            rows.append(fileRow(entry.absoluteFilePath()));
    return rows;
}

} // namespace ovrant::qml
