/*
 * Writes log entries as JSON, one object per line, to a file rotated by size, and feeds Qt's own
 * messages into it. An entry goes from write() either into the thread's innermost LogHold or,
 * under the mutex, to writeUnlocked(), which checks the switch and the directory, rotates and
 * appends. A released hold passes its entries to the hold around it, or to the file through
 * writeAt(). The mutex guards the settings and the file, while the hold pointer and the re-entry
 * flag belong to one thread. Nothing reaches the file until initialize() has given a directory.
 */
#include "logging/application_logger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <mutex>
#include <utility>

#include <unistd.h>

namespace ovrant::logging {
namespace {

std::mutex mutex;
QString logDirectory;
QtMessageHandler previousHandler = nullptr;
bool handlerInstalled = false;
bool logEnabled = true;

// Set while this thread is inside an entry. A Qt message raised by the file
// or JSON code underneath would otherwise come back through messageHandler
// and wait forever on the non-recursive mutex the thread already holds.
thread_local bool writingEntry = false;

// The innermost hold of this thread, if any.
thread_local LogHold* currentHold = nullptr;

QString levelName(Level level)
{
    switch (level) {
    case Level::Debug:
        return QStringLiteral("debug");
    case Level::Info:
        return QStringLiteral("info");
    case Level::Warning:
        return QStringLiteral("warning");
    case Level::Error:
        return QStringLiteral("error");
    case Level::Critical:
        return QStringLiteral("critical");
    }
    return QStringLiteral("info");
}

QString filePathFor(const QString& directory)
{
    return QDir(directory).filePath(QStringLiteral("Ovrant.log"));
}

QString rotatedName(const QString& path, int index)
{
    return path + QLatin1Char('.') + QString::number(index);
}

// Runs before an entry is appended, so a file just under maxFileSize still takes one more entry
// and may end up above the limit.
void rotateIfNeeded(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.size() < ApplicationLogger::maxFileSize)
        return;
    // Works from the oldest down so that a name is free before a file moves into it: 6 becomes 7
    // and the old 7 is lost, then 5 becomes 6, down to 1 becoming 2.
    for (int i = ApplicationLogger::maxRotatedFiles - 1; i >= 1; --i) {
        const QString from = rotatedName(path, i);
        if (QFile::exists(from)) {
            // QFile::rename does not overwrite an existing file, so the target has to go first.
            QFile::remove(rotatedName(path, i + 1));
            QFile::rename(from, rotatedName(path, i + 1));
        }
    }
    QFile::remove(rotatedName(path, 1));
    QFile::rename(path, rotatedName(path, 1));
}

// The kernel's id of the thread, as ps, top and the debugger show it
// (pthread_self() is only the library's handle, an address).
QString threadId()
{
    return QString::number(static_cast<qulonglong>(::gettid()), 16);
}

// The caller holds the mutex and an EntryGuard. The default time is taken anew at each call; a
// released entry brings its own. If the file cannot be opened, the entry is lost silently.
void writeUnlocked(Level level, const QString& category, const QString& message,
                   const QString& operation,
                   const QDateTime& time = QDateTime::currentDateTimeUtc())
{
    if (!logEnabled || logDirectory.isEmpty())
        return;
    QDir().mkpath(logDirectory);
    const QString path = filePathFor(logDirectory);
    rotateIfNeeded(path);

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;

    QJsonObject entry;
    entry.insert(QStringLiteral("category"), category);
    entry.insert(QStringLiteral("level"), levelName(level));
    entry.insert(QStringLiteral("message"), message);
    entry.insert(QStringLiteral("operation"), operation);
    entry.insert(QStringLiteral("pid"), static_cast<qint32>(::getpid()));
    entry.insert(QStringLiteral("thread"), threadId());
    entry.insert(QStringLiteral("timestamp"),
                 time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
    // Compact JSON has no line breaks and escapes those inside strings, so a multi-line message
    // still takes one line of the file.
    file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact));
    file.write("\n");
    file.flush();
    file.close();
}

// Built after the lock, so the flag is cleared before the mutex is released. Clearing instead of
// restoring is enough because write() and writeAt() return early while the flag is set, so their
// guards do not nest.
struct EntryGuard {
    EntryGuard() { writingEntry = true; }
    ~EntryGuard() { writingEntry = false; }
};

} // namespace

void ApplicationLogger::initialize(const QString& directory, bool enabled)
{
    std::lock_guard lock(mutex);
    EntryGuard guard;
    logDirectory = directory;
    logEnabled = enabled;
    // A second call changes the directory and the switch but must not install the handler again:
    // previousHandler would become messageHandler itself and the handler before it would be lost.
    if (!handlerInstalled) {
        previousHandler = qInstallMessageHandler(&ApplicationLogger::messageHandler);
        handlerInstalled = true;
    }
    QDir().mkpath(directory);
    writeUnlocked(Level::Info, QStringLiteral("application"),
                  QStringLiteral("Журнал приложения запущен"), QString());
}

void ApplicationLogger::shutdown()
{
    std::lock_guard lock(mutex);
    if (handlerInstalled) {
        qInstallMessageHandler(previousHandler);
        previousHandler = nullptr;
        handlerInstalled = false;
    }
    // With no directory, later entries are discarded, those of a hold released after this
    // included, until initialize() is called again.
    logDirectory.clear();
}

void ApplicationLogger::setEnabled(bool enabled)
{
    std::lock_guard lock(mutex);
    logEnabled = enabled;
}

bool ApplicationLogger::enabled()
{
    std::lock_guard lock(mutex);
    return logEnabled;
}

QString ApplicationLogger::currentFilePath()
{
    std::lock_guard lock(mutex);
    return logDirectory.isEmpty() ? QString() : filePathFor(logDirectory);
}

void ApplicationLogger::write(Level level, const QString& category, const QString& message,
                              const QString& operation)
{
    if (writingEntry)
        return;
    // The hold belongs to this thread, so no lock is taken. The enabled switch is not asked here
    // but when the entry reaches writeUnlocked().
    if (currentHold) {
        currentHold->m_entries.append(
            {level, category, message, operation, QDateTime::currentDateTimeUtc()});
        return;
    }
    std::lock_guard lock(mutex);
    EntryGuard guard;
    writeUnlocked(level, category, message, operation);
}

// Bypasses currentHold: release() may run while its own hold is still active, and write() would
// put the entries straight back into it.
void ApplicationLogger::writeAt(Level level, const QString& category, const QString& message,
                                const QString& operation, const QDateTime& time)
{
    if (writingEntry)
        return;
    std::lock_guard lock(mutex);
    EntryGuard guard;
    writeUnlocked(level, category, message, operation, time);
}

LogHold::LogHold() : m_outer(currentHold)
{
    currentHold = this;
}

LogHold::~LogHold()
{
    stopHolding();
}

// A repeated call, such as the destructor's after an explicit stop, changes nothing. m_outer stays
// set because release() still needs it.
void LogHold::stopHolding()
{
    // Holds end in the reverse order of their start on one thread.
    if (m_holding && currentHold == this)
        currentHold = m_outer;
    m_holding = false;
}

void LogHold::release()
{
    // Taking the list out first leaves the hold empty, so a second release() repeats nothing.
    const QList<Entry> entries = std::exchange(m_entries, {});
    for (const Entry& entry : entries) {
        if (m_outer)
            m_outer->m_entries.append(entry);
        else
            ApplicationLogger::writeAt(entry.level, entry.category, entry.message, entry.operation,
                                       entry.time);
    }
}

void LogHold::drop()
{
    m_entries.clear();
}

// Relies on the numeric order of Level, from Debug = 0 to Critical = 4.
Level LogHold::highestLevel() const
{
    Level highest = Level::Debug;
    for (const Entry& entry : m_entries)
        highest = std::max(highest, entry.level);
    return highest;
}

void ApplicationLogger::protocol(const QString& direction, const QString& port,
                                 const QByteArray& bytes, const QString& operation,
                                 const QString& category)
{
    const QString hex = QString::fromLatin1(bytes.toHex(' ').toUpper());
    // Direction TX with the bytes 01 AF gives "TX 2 bytes: 01 AF"; operation poll on port ttyS0
    // gives the operation "poll; port=ttyS0".
    const QString message =
        QStringLiteral("%1 %2 bytes: %3").arg(direction).arg(bytes.size()).arg(hex);
    const QString op = operation.isEmpty() ? port : operation + QStringLiteral("; port=") + port;
    write(Level::Debug, category, message, op);
}

void ApplicationLogger::messageHandler(QtMsgType type, const QMessageLogContext& context,
                                       const QString& message)
{
    Level level = Level::Info;
    switch (type) {
    case QtDebugMsg:
        level = Level::Debug;
        break;
    case QtWarningMsg:
        level = Level::Warning;
        break;
    case QtCriticalMsg:
    case QtFatalMsg:
        level = Level::Critical;
        break;
    default:
        level = Level::Info;
        break;
    }
    const QString category = (context.category && *context.category)
                                 ? QString::fromUtf8(context.category)
                                 : QStringLiteral("qt");
    // An active hold keeps Qt's messages too. One raised inside an entry is left out of the
    // journal but still passed on below.
    write(level, category, message, QString());

    QtMessageHandler previous = nullptr;
    if (writingEntry) {
        // Raised from inside an entry on this thread, which already holds the mutex.
        previous = previousHandler;
    } else {
        std::lock_guard lock(mutex);
        previous = previousHandler;
    }
    // Outside an entry the mutex is free again here, so an earlier handler that logs does not
    // deadlock. The comparison rules out endless recursion.
    if (previous && previous != &ApplicationLogger::messageHandler)
        previous(type, context, message);
}

} // namespace ovrant::logging
