// The phone's side of a USB synchronisation session, on the same transport:
// what the host's files and waits rely on.

#include "logging/application_logger.h"
#include "sync/usb_sync_internal.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include <algorithm>

namespace ovrant::sync::usbsync {
namespace {

// The id is whatever stands between these two parts of a marker's name, the form runHost gives it.
const QString kHostPrefix = QStringLiteral("Host_");
const QString kHostSuffix = QStringLiteral(".txt");

} // namespace

// Mirrors runHost step by step: upload the package, find the host, join it, wait for the result,
// merge the response, acknowledge. The exchange files keep the names run() built from this side's
// id, which the host learns from the join file.
UsbSyncResult Session::runPeer(const SyncResult& exported)
{
    const UsbSyncTimings& timings = m_setup.timings;
    QString error;
    report(QStringLiteral("Передача данных телефона через MTP…"));
    // The package is uploaded before the join, so a host that has accepted the join can find it
    // without a further signal.
    if (!m_transport.upload(exported.packagePath, m_names.request, &error))
        return fail(error);
    report(QStringLiteral("Пакет телефона отправлен. Поиск активного сеанса компьютера…"));

    QString hostId;
    if (!findHost(&hostId, &error))
        return fail(error);
    report(QStringLiteral("Обнаружен актуальный сеанс компьютера %1").arg(hostId));

    // The file's name carries the host's id, which the host waits for, and its text carries this
    // side's id, from which the host derives the exchange names.
    m_joinMarker = QStringLiteral("Join_%1.txt").arg(hostId);
    if (!sendText(m_id, QStringLiteral("join.txt"),
                  QStringLiteral("OVRANT_MTP_JOIN|%1|%2").arg(hostId, m_id), m_joinMarker, false,
                  true, &error)) {
        return fail(error);
    }
    report(QStringLiteral("Компьютер подтверждён. Ожидание ответа для текущего сеанса…"));

    // Both flags outlive the wait because the steps after it depend on which file was seen.
    bool responseSeen = false;
    bool resultSeen = false;
    if (!wait(
            timings.waitForTransferMs, QStringLiteral("Ожидание ответа второго устройства по MTP…"),
            QStringLiteral("Истекло время ожидания второго устройства. Убедитесь, что обе "
                           "программы запущены."),
            [&](bool* found, QString* lookError) {
                QStringList names;
                if (!m_transport.listFiles(&names, lookError))
                    return false;
                // One listing answers for both files, and each poll overwrites the flags with the
                // latest state. A result alone also ends the wait, since a host whose merge failed
                // sends no response.
                responseSeen = names.contains(m_names.response);
                resultSeen = names.contains(m_names.result);
                *found = responseSeen || resultSeen;
                return true;
            },
            &error)) {
        return fail(error);
    }
    // A response without a result means the host is still between its two uploads. This wait has
    // no limit (-1) and ends when the result appears, a look fails or the user cancels; the
    // timeout text is therefore never shown.
    if (!resultSeen && !wait(
                           -1, QString(), QString(),
                           [&](bool* found, QString* lookError) {
                               return m_transport.fileExists(m_names.result, found, lookError);
                           },
                           &error)) {
        return fail(error);
    }

    const QString resultScratch = scratch(m_id, QStringLiteral("result.txt"));
    if (!m_transport.download(m_names.result, resultScratch, &error))
        return fail(error);
    const QString result = readText(resultScratch);
    // The host's error is handled before the response is looked for, so the user reads the host's
    // reason and not that a package is absent.
    if (result.startsWith(QLatin1String("ERROR|")))
        return fail(QStringLiteral("Компьютер не смог объединить данные: %1").arg(result.mid(6)));
    if (!result.startsWith(QLatin1String("OK|")))
        return fail(QStringLiteral("Компьютер прислал некорректный результат MTP-синхронизации."));
    // The result may have been seen in a listing that didn't hold the response, so the response
    // gets one more direct look before the session is given up.
    if (!responseSeen && !m_transport.fileExists(m_names.response, &responseSeen, &error))
        return fail(error);
    if (!responseSeen)
        return fail(QStringLiteral("Компьютер не передал объединённую базу."));

    report(QStringLiteral("Загрузка объединённой базы компьютера…"));
    // The ".osync" ending matters: fail() deletes scratch files with it, so a package left by a
    // broken session doesn't show up in the package list.
    const QString response = scratch(m_id, QStringLiteral("pc.osync"));
    if (!m_transport.download(m_names.response, response, &error))
        return fail(error);
    report(QStringLiteral("Слияние баз и файлов на телефоне…"));
    const SyncResult imported = importMerging(response);
    takeCounts(imported);
    if (!imported.ok) {
        // The host is waiting for an acknowledgement and would otherwise run into its time limit.
        // The import's own message is what this side reports, whatever becomes of the sending.
        QString ignored;
        sendText(m_id, QStringLiteral("ack.txt"), QStringLiteral("ERROR|%1").arg(imported.message),
                 m_names.ack, false, false, &ignored);
        return fail(imported.message);
    }
    // If this fails the session fails, yet the merge stays; the counts taken above still tell the
    // caller that local data changed.
    if (!sendText(m_id, QStringLiteral("ack.txt"),
                  QStringLiteral("OK|%1|%2").arg(imported.records).arg(imported.files), m_names.ack,
                  false, false, &error)) {
        return fail(error);
    }
    // The acknowledgement is left out because the host may not have read it yet; the host removes
    // it. The host also tries to remove these three, so one already gone is no failure.
    for (const QString& name : {m_names.request, m_names.response, m_names.result})
        removeIfPresent(name);
    for (const QString& name :
         {QStringLiteral("result.txt"), QStringLiteral("pc.osync"), QStringLiteral("ack.txt")})
        QFile::remove(scratch(m_id, name));
    return succeed(imported.message);
}

// Polls the folder listing until a marker is accepted, the peer wait ends or the session is
// cancelled. The set of logged markers lives across the polls, so a stale one is logged once and
// not twice a second.
bool Session::findHost(QString* hostId, QString* error)
{
    QElapsedTimer timer;
    timer.start();
    QSet<QString> staleLogged;
    const UsbSyncTimings& timings = m_setup.timings;
    while (!cancelled() && timer.elapsed() < timings.waitForPeerMs) {
        QStringList names;
        if (!m_transport.listFiles(&names, error))
            return false;
        if (!acceptedHost(names, &staleLogged, hostId, error)) {
            // acceptedHost clears the text first, so a text here means a failed transfer, which
            // ends the search, while an empty one means to look again.
            if (!error->isEmpty())
                return false;
        } else {
            return true;
        }
        if (m_setup.progress &&
            timer.elapsed() % std::max(1, timings.statusEveryMs) < timings.pollMs) {
            report(QStringLiteral("Ожидание объявления активного сеанса компьютером…"));
        }
        pause();
    }
    *error = cancelled() ? kCancelledText
                         : QStringLiteral("Компьютер не объявил активный сеанс. Запустите "
                                          "синхронизацию на ПК.");
    return false;
}

// False with an empty error when no marker was accepted on this pass.
bool Session::acceptedHost(const QStringList& names, QSet<QString>* staleLogged, QString* hostId,
                           QString* error)
{
    error->clear();
    QStringList markers;
    for (const QString& name : names) {
        if (name.startsWith(kHostPrefix) && name.endsWith(kHostSuffix) && !markers.contains(name))
            markers << name;
    }
    // The stamps have a fixed width and run from year to millisecond, so text order is time order:
    // 090000 sorts before 100000 on the same day. The last recent marker in the loop is thus the
    // newest.
    std::sort(markers.begin(), markers.end());
    QString newest;
    for (const QString& marker : markers) {
        // A full name has 61 characters; less 5 for the prefix and 4 for the suffix, 52 remain for
        // the id.
        const QString id =
            marker.mid(kHostPrefix.size(), marker.size() - kHostPrefix.size() - kHostSuffix.size());
        // An id of the wrong form is not recent either, so such a marker is skipped and logged
        // with the stale ones.
        if (UsbSyncSession::isRecentSessionId(id, now(), m_setup.timings)) {
            newest = marker;
        } else if (!staleLogged->contains(marker)) {
            staleLogged->insert(marker);
            logging::ApplicationLogger::write(
                logging::Level::Warning, kCategory,
                QStringLiteral("Пропущен устаревший маркер компьютера %1").arg(marker),
                QStringLiteral("stale-host"));
        }
    }
    if (newest.isEmpty())
        return false;
    const QString id =
        newest.mid(kHostPrefix.size(), newest.size() - kHostPrefix.size() - kHostSuffix.size());
    const QString path = scratch(m_id, QStringLiteral("host.txt"));
    if (!m_transport.download(newest, path, error))
        return false;
    const QString text = readText(path).trimmed();
    QFile::remove(path);
    // The text must repeat the id from the name. Otherwise the pass ends with an empty error and
    // findHost tries again; an older recent marker is not tried in its place.
    if (text != QStringLiteral("OVRANT_MTP_HOST|%1").arg(id))
        return false;
    *hostId = id;
    return true;
}

} // namespace ovrant::sync::usbsync
