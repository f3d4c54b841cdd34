// The computer's side of a USB synchronisation session.

#include "sync/usb_sync_internal.h"

#include <QFile>

namespace ovrant::sync::usbsync {
namespace {

// This is the first of the three fields of a join file. runPeer writes the same literal itself, so
// a change here must be made there too or every join is refused.
const QString kJoinToken = QStringLiteral("OVRANT_MTP_JOIN");

} // namespace

// The phone learns of the session from the host marker, answers with a join file, and from then on
// both sides use file names built from the phone's id. The local merge comes before the export for
// the phone, so the phone receives the joined state and not just this computer's. Every early exit
// after the transport is open goes through fail().
UsbSyncResult Session::runHost(const SyncResult& exported)
{
    Q_UNUSED(exported) // the phone gets the state after the merge
    const UsbSyncTimings& timings = m_setup.timings;
    const QString hostId = UsbSyncSession::makeSessionId(now());
    // The marker names are stored before anything is uploaded, so that fail() can remove them from
    // the phone even when the announcement itself fails.
    m_hostMarker = QStringLiteral("Host_%1.txt").arg(hostId);
    m_joinMarker = QStringLiteral("Join_%1.txt").arg(hostId);
    QString error;

    const QString hostScratch = scratch(hostId, QStringLiteral("host.txt"));
    if (!writeText(hostScratch, QStringLiteral("OVRANT_MTP_HOST|%1").arg(hostId), &error))
        return fail(error);
    report(QStringLiteral("Объявление активного сеанса телефонам через MTP…"));
    const bool announced = m_transport.uploadToAllFolders(hostScratch, m_hostMarker, &error);
    QFile::remove(hostScratch);
    if (!announced)
        return fail(error);

    report(QStringLiteral("Ожидание подтверждения телефона для активного сеанса…"));
    if (!waitForFile(
            m_joinMarker, timings.waitForPeerMs,
            QStringLiteral("Телефон подключён. Ожидание подтверждения именно этого сеанса…"),
            &error)) {
        return fail(error);
    }
    const QString joinScratch = scratch(hostId, QStringLiteral("join.txt"));
    if (!m_transport.download(m_joinMarker, joinScratch, &error))
        return fail(error);
    const QStringList parts = readText(joinScratch).trimmed().split(QLatin1Char('|'));
    QFile::remove(joinScratch);
    // A good file reads "OVRANT_MTP_JOIN|<hostId>|<phoneId>" and splits into exactly three parts.
    // The second ties it to this session; the third becomes part of file names here and on the
    // phone, so it must have the strict id form.
    if (parts.size() != 3 || parts[0] != kJoinToken || parts[1] != hostId ||
        !UsbSyncSession::isValidSessionId(parts[2])) {
        return fail(QStringLiteral("Телефон прислал некорректное подтверждение MTP-сеанса."));
    }
    const QString phoneId = parts[2];
    // This replaces the names run() built from this side's own id. The phone has already uploaded
    // its request under its id, so the old names would never be found.
    m_names = ExchangeNames::forId(phoneId);

    // The user is asked before the phone's package is downloaded, so a refusal leaves the local
    // data as it was.
    if (!confirmPeer(&error))
        return fail(error);

    if (!waitForFile(m_names.request, timings.waitForTransferMs,
                     QStringLiteral("Сеанс подтверждён; ожидание пакета телефона…"), &error)) {
        return fail(error);
    }
    report(QStringLiteral("Получение пакета телефона…"));
    const QString phonePackage = scratch(phoneId, QStringLiteral("phone.osync"));
    if (!m_transport.download(m_names.request, phonePackage, &error))
        return fail(error);

    report(QStringLiteral("Слияние баз и файлов на компьютере…"));
    const SyncResult imported = importMerging(phonePackage);
    // The counts are taken before the check because a failed import may already have changed local
    // data, and the result has to say so.
    takeCounts(imported);
    if (!imported.ok) {
        QString ignored;
        // The phone is told of the failure, or it would wait until its transfer limit. An error of
        // this sending is dropped so that the user sees why the import failed.
        sendText(phoneId, QStringLiteral("error.txt"),
                 QStringLiteral("ERROR|%1").arg(imported.message), m_names.result, false, false,
                 &ignored);
        return fail(imported.message);
    }
    // A cancel that came during the merge: the merge stays, nothing more
    // goes to the phone.
    if (cancelled())
        return fail(QStringLiteral("Данные телефона объединены, передача на телефон отменена"));

    report(QStringLiteral("Подготовка объединённой базы для телефона…"));
    const SyncResult merged = SynchronizationManager::exportPackage();
    if (!merged.ok)
        return fail(merged.message);
    // The package goes up before the result text: the phone reads an "OK|" result as the sign that
    // the response is complete.
    if (!m_transport.upload(merged.packagePath, m_names.response, &error))
        return fail(error);
    // With 3 rows and 2 files the text is "OK|3|2|<message>". The message is filled in last, so a
    // "%1" inside it is not taken for a placeholder.
    if (!sendText(phoneId, QStringLiteral("result.txt"),
                  QStringLiteral("OK|%1|%2|%3")
                      .arg(imported.records)
                      .arg(imported.files)
                      .arg(imported.message),
                  m_names.result, false, false, &error)) {
        return fail(error);
    }

    report(QStringLiteral("Ожидание подтверждения слияния на телефоне…"));
    if (!wait(
            timings.waitForTransferMs, QStringLiteral("Ожидание подтверждения телефона…"),
            QStringLiteral("Телефон не подтвердил завершение слияния."),
            [&](bool* found, QString* lookError) {
                return m_transport.fileExists(m_names.ack, found, lookError);
            },
            &error)) {
        return fail(error);
    }
    const QString ackScratch = scratch(phoneId, QStringLiteral("ack.txt"));
    if (!m_transport.download(m_names.ack, ackScratch, &error))
        return fail(error);
    const QString ack = readText(ackScratch);
    // "ERROR|" has six characters, so mid(6) leaves the phone's own message.
    if (ack.startsWith(QLatin1String("ERROR|")))
        return fail(QStringLiteral("Телефон не смог объединить базы: %1").arg(ack.mid(6)));
    // Only an explicit success counts: an empty or unreadable answer says
    // nothing about the phone's merge.
    if (!ack.startsWith(QLatin1String("OK|")))
        return fail(
            QStringLiteral("Телефон прислал некорректное подтверждение завершения слияния."));

    // The host is the last to read, so it clears the whole exchange, including the acknowledgement
    // the phone leaves in place. A name that can't be removed doesn't fail the finished session.
    for (const QString& name : {m_names.request, m_names.response, m_names.result, m_names.ack,
                                m_hostMarker, m_joinMarker}) {
        removeIfPresent(name);
    }
    for (const QString& name :
         {QStringLiteral("phone.osync"), QStringLiteral("result.txt"), QStringLiteral("ack.txt")})
        QFile::remove(scratch(phoneId, name));
    return succeed(imported.message);
}

bool Session::confirmPeer(QString* error)
{
    if (!m_setup.confirm)
        return true;
    // The reset must precede the callback: an answer given inside confirm() would otherwise be
    // overwritten, and one left from before would count for this phone.
    m_control.answer.store(int(UsbSyncAnswer::Pending));
    const MtpIdentity identity = m_transport.deviceIdentity();
    report(QStringLiteral("Ожидание разрешения синхронизации с телефоном…"));
    m_setup.confirm(identity);
    // The look itself can't fail; it turns the answer set elsewhere into a wait that also ends on
    // a cancel or the limit.
    if (!wait(
            m_setup.timings.waitForTransferMs, QString(),
            QStringLiteral("Телефон не был подтверждён вовремя."),
            [&](bool* found, QString*) {
                *found = m_control.answer.load() != int(UsbSyncAnswer::Pending);
                return true;
            },
            error)) {
        return false;
    }
    if (m_control.answer.load() != int(UsbSyncAnswer::Accepted)) {
        *error = QStringLiteral("Синхронизация отклонена: телефон не подтверждён.");
        return false;
    }
    return true;
}

} // namespace ovrant::sync::usbsync
