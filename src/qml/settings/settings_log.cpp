// The settings controller's log viewer: the log files of the log folder, their
// entries, and handing a file or the folder to the desktop.

#include "logging/application_logger.h"
#include "qml/settings/settings_controller.h"
#include "storage/app_paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QVariantMap>

#include <algorithm>

namespace ovrant::qml {
namespace {

const QStringList kLogPatterns = {QStringLiteral("Ovrant.log"), QStringLiteral("Ovrant.log.*"),
                                  QStringLiteral("Ovrant_*.log"), QStringLiteral("Ovrant_*.log.*")};

bool isLogFileName(const QString& name)
{
    static const QList<QRegularExpression> wildcards = [] {
        QList<QRegularExpression> list;
        for (const QString& pattern : kLogPatterns)
            list << QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern));
        return list;
    }();
    return std::any_of(wildcards.begin(), wildcards.end(),
                       [&](const QRegularExpression& re) { return re.match(name).hasMatch(); });
}

// The absolute path of a log file directly inside the log folder: a regular
// file (not a link) whose name is a log file's. Empty for anything else, so
// that no other file of the program folder can be read or handed out. A
// relative path counts from the log folder.
QString validatedLogPath(const QString& path)
{
    const QString folder = QDir(storage::AppPaths::logDirectory()).canonicalPath();
    if (folder.isEmpty() || path.trimmed().isEmpty())
        return QString();
    const QFileInfo file(QDir(folder).absoluteFilePath(path));
    if (file.isSymLink() || !file.isFile() || !isLogFileName(file.fileName()))
        return QString();
    if (QDir(file.absolutePath()).canonicalPath() != folder)
        return QString();
    return QDir(folder).filePath(file.fileName());
}

// Whole KiB rounded up up to 1023, then MiB with one decimal.
QString sizeText(qint64 bytes)
{
    const qint64 kib = (bytes + 1023) / 1024;
    if (kib <= 1023)
        return QStringLiteral("%1 КБ").arg(kib);
    return QStringLiteral("%1 МБ").arg(QString::number(static_cast<double>(kib) / 1024.0, 'f', 1));
}

// "2026-01-01T21:30:00.123Z" (or with an offset, or none for local time).
const QRegularExpression kTimestampWithMs(
    QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(Z|[+-]\d{2}:\d{2})?$)"));

QString displayTimestamp(const QString& stored)
{
    if (!kTimestampWithMs.match(stored).hasMatch())
        return stored;
    const QDateTime time = QDateTime::fromString(stored, Qt::ISODateWithMs);
    if (!time.isValid())
        return stored;
    return time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz"));
}

// One non-blank line of a log file. Keys of a JSON object are lower-cased;
// anything else is kept as a raw entry.
QVariantMap entryRow(const QByteArray& line)
{
    const QString text = QString::fromUtf8(line);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    QVariantMap row;
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        row.insert(QStringLiteral("raw"), text);
        row.insert(QStringLiteral("message"), text);
        row.insert(QStringLiteral("timestamp"), QString());
        row.insert(QStringLiteral("timestampDisplay"), QString());
        row.insert(QStringLiteral("operation"), QString());
        row.insert(QStringLiteral("level"), QStringLiteral("info"));
        row.insert(QStringLiteral("category"), QStringLiteral("raw"));
        return row;
    }
    const QJsonObject object = document.object();
    for (auto member = object.begin(); member != object.end(); ++member)
        row.insert(member.key().toLower(), member.value().toVariant());
    row.insert(QStringLiteral("raw"), text);
    row.insert(QStringLiteral("timestampDisplay"),
               displayTimestamp(row.value(QStringLiteral("timestamp")).toString()));
    row.insert(QStringLiteral("level"),
               row.value(QStringLiteral("level")).toString().trimmed().toLower());
    row.insert(QStringLiteral("category"),
               row.value(QStringLiteral("category")).toString().trimmed().toLower());
    return row;
}

// The log files "Файлы журнала" lists and "Очистить лог" deletes: one list for
// both. The folder's name filters ignore letter case, so each name is checked
// again by validatedLogPath ("OVRANT.LOG" is no log file of ours).
QFileInfoList listedLogFiles(const QDir& folder, QDir::SortFlags order)
{
    QFileInfoList listed;
    for (const QFileInfo& file :
         folder.entryInfoList(kLogPatterns, QDir::Files | QDir::Hidden, order)) {
        if (!validatedLogPath(file.fileName()).isEmpty() && file.isReadable())
            listed << file;
    }
    return listed;
}

// "Ovrant.log.3" is the third rotated copy of "Ovrant.log"; a name without a
// trailing number is the current file, copy 0.
std::pair<QString, int> rotationOf(const QString& name)
{
    static const QRegularExpression numbered(QStringLiteral(R"(^(.*\.log)\.(\d{1,9})$)"));
    const QRegularExpressionMatch match = numbered.match(name);
    if (!match.hasMatch())
        return {name, 0};
    return {match.captured(1), match.captured(2).toInt()};
}

// Newest first by the whole second the list shows; files of one second (a
// rotation renames and writes within one) by their name, the current file
// above its copies in rotation order.
QFileInfoList logFilesNewestFirst(const QDir& folder)
{
    QFileInfoList files = listedLogFiles(folder, QDir::NoSort);
    std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const qint64 timeA = a.lastModified().toSecsSinceEpoch();
        const qint64 timeB = b.lastModified().toSecsSinceEpoch();
        if (timeA != timeB)
            return timeA > timeB;
        return rotationOf(a.fileName()) < rotationOf(b.fileName());
    });
    return files;
}

} // namespace

QVariantList QmlSettingsController::logFiles() const
{
    const QDir folder(storage::AppPaths::logDirectory());
    QVariantList rows;
    if (!folder.exists())
        return rows;
    for (const QFileInfo& file : logFilesNewestFirst(folder)) {
        rows << QVariantMap{
            {QStringLiteral("name"), file.fileName()},
            {QStringLiteral("path"), validatedLogPath(file.fileName())},
            {QStringLiteral("modified"),
             file.lastModified().toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))},
            {QStringLiteral("size"), sizeText(file.size())}};
    }
    return rows;
}

QVariantList QmlSettingsController::logEntries(const QString& path) const
{
    QVariantList rows;
    const QString checked = validatedLogPath(path);
    if (checked.isEmpty())
        return rows;
    QFile file(checked);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return rows;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.isEmpty())
            rows << entryRow(line);
    }
    return rows;
}

QString QmlSettingsController::readLogFile(const QString& path) const
{
    const QString checked = validatedLogPath(path);
    if (checked.isEmpty())
        return QString();
    QFile file(checked);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

bool QmlSettingsController::shareLogFile(const QString& path)
{
    const QString checked = validatedLogPath(path);
    if (checked.isEmpty()) {
        setError(QStringLiteral("Файл журнала не найден."));
        return false;
    }
    if (!m_sources.openUrl || !m_sources.openUrl(QUrl::fromLocalFile(checked))) {
        setError(QStringLiteral("Не удалось открыть файл журнала."));
        return false;
    }
    setError(QString());
    return true;
}

void QmlSettingsController::openLogFolder()
{
    const QString folder = storage::AppPaths::logDirectory();
    const bool opened = !folder.isEmpty() && QDir().mkpath(folder) && m_sources.openUrl &&
                        m_sources.openUrl(QUrl::fromLocalFile(folder));
    setError(opened ? QString() : QStringLiteral("Не удалось открыть папку журнала."));
}

bool QmlSettingsController::clearLogFiles()
{
    const QString folderPath = storage::AppPaths::logDirectory();
    if (folderPath.isEmpty()) {
        setError(QStringLiteral("Не удалось определить папку журнала."));
        return false;
    }
    const QDir folder(folderPath);
    if (!folder.exists()) {
        setError(QString());
        return true;
    }
    const QFileInfoList files = listedLogFiles(folder, QDir::Name);
    const bool wasEnabled = logging::ApplicationLogger::enabled();
    logging::ApplicationLogger::setEnabled(false);
    int failures = 0;
    for (const QFileInfo& file : files) {
        if (!QFile::remove(file.absoluteFilePath()))
            ++failures;
    }
    logging::ApplicationLogger::setEnabled(wasEnabled);
    if (failures > 0) {
        setError(QStringLiteral("Не удалось удалить файлов журнала: %1.").arg(failures));
        return false;
    }
    setError(QString());
    return true;
}

} // namespace ovrant::qml
