/*
 * Runs a synchronisation session from opening the transport to its result, and holds the tools
 * both roles share. UsbSyncSession::run builds the transport and a Session, whose run() exports
 * the local data and then hands over to the host or the peer steps. Those steps talk through files
 * named after a session id, and wait() polls for them while watching the cancel flag. A role ends
 * in fail() or succeed(), which close the transport and fill the one result that takeCounts() has
 * already marked with what the import changed.
 */
#include "sync/usb_sync_session.h"

#include "logging/application_logger.h"
#include "storage/failure_texts.h"
#include "sync/usb_sync_internal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace ovrant::sync {
namespace {

using logging::ApplicationLogger;
using logging::Level;

// The tail accepts lower-case hex without dashes, the form QUuid::Id128 gives. A new id format
// needs this pattern, the stamp format and the length below changed together.
const QRegularExpression
    kSessionIdPattern(QStringLiteral("^[0-9]{8}_[0-9]{6}_[0-9]{3}_[0-9a-f]{32}$"));
const QString kStampFormat = QStringLiteral("yyyyMMdd_HHmmss_zzz");
// Eight digits, an underscore, six digits, an underscore and three digits make 19.
constexpr int kStampLength = 19;
// The longest single sleep of pause(), and so about the longest a cancel goes unnoticed there.
constexpr int kPauseSliceMs = 20;

// Trimming comes after identityText, so a field that holds nothing but spaces also gets the
// fallback.
QString orUnknown(const QString& text)
{
    const QString shown = MtpSyncTransport::identityText(text).trimmed();
    return shown.isEmpty() ? QStringLiteral("не сообщён") : shown;
}

} // namespace

// The stamp is in UTC so that two devices in different time zones can compare it. The random tail
// keeps ids made in the same millisecond apart.
QString UsbSyncSession::makeSessionId(const QDateTime& utcNow)
{
    return utcNow.toUTC().toString(kStampFormat) + QLatin1Char('_') +
           QUuid::createUuid().toString(QUuid::Id128);
}

bool UsbSyncSession::isValidSessionId(const QString& id)
{
    return kSessionIdPattern.match(id).hasMatch();
}

bool UsbSyncSession::isRecentSessionId(const QString& id, const QDateTime& utcNow,
                                       const UsbSyncTimings& timings)
{
    if (!isValidSessionId(id))
        return false;
    // Date and time apart, so that no local time zone gap can refuse a stamp.
    const QDate date = QDate::fromString(id.left(8), QStringLiteral("yyyyMMdd"));
    // The time starts after the eight date digits and the underscore, and 19 - 9 = 10 characters
    // cover "HHmmss_zzz".
    const QTime time = QTime::fromString(id.mid(9, kStampLength - 9), QStringLiteral("HHmmss_zzz"));
    if (!date.isValid() || !time.isValid())
        return false;
    const QDateTime stamp(date, time, Qt::UTC);
    // Positive when the stamp is in the past. With the default timings a stamp passes from 120000
    // ms ahead to 180000 + 120000 = 300000 ms behind, both ends included.
    const qint64 behind = stamp.msecsTo(utcNow.toUTC());
    const qint64 skew = timings.peerClockSkewAllowanceMs;
    return behind >= -skew && behind <= qint64(timings.waitForPeerMs) + skew;
}

QString UsbSyncSession::localSyncFile(const QString& id, const QString& name)
{
    return QDir(SynchronizationManager::syncDirectory())
        .filePath(QStringLiteral("Mtp_%1_%2").arg(id, name));
}

QString UsbSyncSession::confirmationText(const MtpIdentity& identity)
{
    // One arg() call fills all three places at once, so a "%2" in a phone's model name stays plain
    // text.
    return QStringLiteral("Подключён телефон: %1 %2, серийный номер %3. Разрешить синхронизацию?")
        .arg(orUnknown(identity.manufacturer), orUnknown(identity.model),
             orUnknown(identity.serial));
}

UsbSyncResult UsbSyncSession::run(bool host, UsbSyncControl& control, const UsbSyncSetup& setup)
{
    // The transport is declared before the session, which keeps a reference to it, and so is
    // destroyed after it.
    std::unique_ptr<MtpSyncTransport> transport =
        setup.transport ? setup.transport() : std::make_unique<MtpSyncTransport>();
    usbsync::Session session(host, control, setup, *transport);
    return session.run();
}

namespace usbsync {

// The order follows the fields of the struct. Both sides must build the names from the same id,
// the phone's.
ExchangeNames ExchangeNames::forId(const QString& id)
{
    return {QStringLiteral("Request_%1.osync").arg(id), QStringLiteral("Response_%1.osync").arg(id),
            QStringLiteral("Result_%1.txt").arg(id), QStringLiteral("Ack_%1.txt").arg(id)};
}

bool writeText(const QString& path, const QString& text, QString* error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    // The sizes compared are bytes, not characters, as a Cyrillic letter takes two in UTF-8. The
    // flush brings out a write error, such as a full disk, while it can still be reported.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        // Saved at once, because building the message may make calls that change errno.
        const int systemError = errno;
        if (error)
            *error = storage::fileFailureText(
                QStringLiteral("Не удалось сохранить результат синхронизации"), path, file.error(),
                systemError, file.errorString());
        return false;
    }
    return true;
}

// An unreadable file gives the same empty text as an empty one. The callers look for an exact text
// or prefix, so both are refused.
QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

UsbSyncResult Session::run()
{
    ApplicationLogger::write(Level::Info, kCategory,
                             m_host ? QStringLiteral("Запуск MTP-синхронизации на ПК")
                                    : QStringLiteral("Запуск MTP-синхронизации на телефоне"),
                             QStringLiteral("start"));
    QString error;
    // Returned without fail(): no marker and no scratch file exists yet to clean up.
    if (!m_transport.open(m_control.cancel, m_setup.progress, &error)) {
        ApplicationLogger::write(Level::Error, kCategory, error, QStringLiteral("open-failed"));
        m_result.message = error;
        return m_result;
    }
    m_id = UsbSyncSession::makeSessionId(now());
    m_names = ExchangeNames::forId(m_id);
    report(QStringLiteral("Подготовка локальной базы к слиянию…"));
    // Both roles export first, so a database that can't be packed ends the session before anything
    // reaches the phone. The peer uploads this package; the host makes a new one after its merge.
    const SyncResult exported = SynchronizationManager::exportPackage();
    if (!exported.ok)
        return fail(exported.message);
    return m_host ? runHost(exported) : runPeer(exported);
}

void Session::report(const QString& text) const
{
    ApplicationLogger::write(Level::Info, kCategory, text, QStringLiteral("stage"));
    if (m_setup.progress)
        m_setup.progress(text);
}

UsbSyncResult Session::fail(const QString& text)
{
    ApplicationLogger::write(
        Level::Error, kCategory, text,
        QStringLiteral("failed; host=%1; join=%2").arg(m_hostMarker, m_joinMarker));
    // Markers are removed while the transport is still open. One left behind could lead a phone to
    // join a session that has ended, for as long as its stamp counts as recent. The peer leaves
    // them to the host.
    if (m_host) {
        if (!m_hostMarker.isEmpty())
            removeIfPresent(m_hostMarker);
        if (!m_joinMarker.isEmpty())
            removeIfPresent(m_joinMarker);
    }
    m_transport.close();
    // A package of the session is no package of the user's: it leaves the
    // package list (the texts stay for a look at what went wrong).
    for (const QString& path : std::as_const(m_scratchFiles)) {
        if (path.endsWith(QLatin1String(".osync")))
            QFile::remove(path);
    }
    // Just the outcome and text are set; counts from a completed import stay in the result.
    m_result.ok = false;
    m_result.message = text;
    return m_result;
}

UsbSyncResult Session::succeed(const QString& importMessage)
{
    m_transport.close();
    m_result.ok = true;
    m_result.message = QStringLiteral("Слияние по MTP завершено. %1").arg(importMessage);
    report(m_result.message);
    return m_result;
}

void Session::takeCounts(const SyncResult& imported)
{
    m_result.records = imported.records;
    m_result.files = imported.files;
    m_result.localChanged = imported.localChanged;
}

QDateTime Session::now() const
{
    return m_setup.clock ? m_setup.clock().toUTC() : QDateTime::currentDateTimeUtc();
}

void Session::pause() const
{
    QElapsedTimer timer;
    timer.start();
    const int pollMs = m_setup.timings.pollMs;
    while (!cancelled() && timer.elapsed() < pollMs) {
        // Time passes between the loop's check and this line, so the rest can be zero or less; the
        // clamp then sleeps 1 ms. With 10 ms left it sleeps 10, with 400 left it sleeps 20 and
        // checks for a cancel again.
        const qint64 left = pollMs - timer.elapsed();
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::clamp<qint64>(left, 1, kPauseSliceMs)));
    }
}

// Looks first and pauses afterwards, so a file already there is found without delay. A failed look
// ends the wait with its own error; a limit of 0 ends it without a look.
bool Session::wait(int limitMs, const QString& status, const QString& timeoutText,
                   const std::function<bool(bool*, QString*)>& look, QString* error)
{
    QElapsedTimer timer;
    timer.start();
    const UsbSyncTimings& timings = m_setup.timings;
    while (!cancelled() && (limitMs < 0 || timer.elapsed() < limitMs)) {
        bool found = false;
        if (!look(&found, error))
            return false;
        if (found)
            return true;
        // By default the remainder is under 500 in the first half second and again from 5000 to
        // 5499 ms, so with a 500 ms poll the status comes about every five seconds. The max()
        // avoids a division by zero.
        if (m_setup.progress && !status.isEmpty() &&
            timer.elapsed() % std::max(1, timings.statusEveryMs) < timings.pollMs) {
            report(status);
        }
        pause();
    }
    *error = cancelled() ? kCancelledText : timeoutText;
    return false;
}

bool Session::waitForFile(const QString& name, int limitMs, const QString& status, QString* error)
{
    return wait(
        limitMs, status,
        QStringLiteral("Истекло время ожидания файла %1 от второго устройства.").arg(name),
        [&](bool* found, QString* lookError) {
            return m_transport.fileExists(name, found, lookError);
        },
        error);
}

bool Session::removeIfPresent(const QString& name)
{
    return m_transport.remove(name, nullptr);
}

// The path is noted before the file exists, so fail() also removes a package whose download broke
// off. Asking again for the same id and name gives the same path and no second entry.
QString Session::scratch(const QString& id, const QString& name)
{
    const QString path = UsbSyncSession::localSyncFile(id, name);
    if (!m_scratchFiles.contains(path))
        m_scratchFiles << path;
    return path;
}

SyncResult Session::importMerging(const QString& package)
{
    // The destructor clears the flag on every way out, also when the import throws; a flag left
    // set would keep the program from closing.
    struct Merging {
        std::atomic<bool>& flag;
        explicit Merging(std::atomic<bool>& f) : flag(f) { flag.store(true); }
        ~Merging() { flag.store(false); }
    } merging(m_control.merging);
    return SynchronizationManager::importPackage(package);
}

bool Session::sendText(const QString& id, const QString& file, const QString& text,
                       const QString& name, bool everywhere, bool removeAfter, QString* error)
{
    // When the scratch file is kept, the caller's final steps delete it after a success, while a
    // failed session leaves the text in place.
    const QString path = scratch(id, file);
    if (!writeText(path, text, error))
        return false;
    const bool sent = everywhere ? m_transport.uploadToAllFolders(path, name, error)
                                 : m_transport.upload(path, name, error);
    if (removeAfter)
        QFile::remove(path);
    return sent;
}

} // namespace usbsync
} // namespace ovrant::sync
