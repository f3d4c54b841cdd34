/*
 * Requests data blocks from a tachograph, collects them in temporary files and joins these into
 * one .ddd file. blockPhase() walks through the chosen options in a fixed order, using
 * fetchSingle(), fetchPerDay() or its own archive loop, and each of them hands received data to
 * storeBlock(). The session ties the steps together: its tempNames list says which files
 * writeFile() joins and in what order, and its result holds the error and the day counts.
 * writeFile() therefore has to run after blockPhase() on the same session.
 */
#include "download/download_internal.h"
#include "protocol/tachograph_client.h"
#include "storage/app_paths.h"
#include "storage/failure_texts.h"
#include "storage/safe_save.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace ovrant::download {
namespace {

constexpr int counterTimeoutMs = 2000;
// The largest 32-bit unsigned value, the limit for a day's time in a request.
constexpr quint64 lastTime = 4294967295u;
// Names tried for the file when the first one is taken: "name_1.ddd" ...
constexpr int maxNameSuffix = 9999;

QString tempPath(const QString& name)
{
    return QDir(storage::AppPaths::downloadDirectory()).filePath(name + QStringLiteral(".tmp"));
}

// A name in the download folder that no file has yet: the name itself, else
// the name with "_1", "_2" ... before ".ddd".
QString freePath(const QString& fileName)
{
    const QDir folder(storage::AppPaths::downloadDirectory());
    const QString first = folder.filePath(fileName);
    if (!QFileInfo::exists(first))
        return first;
    // Cutting four characters relies on the name ending in ".ddd": "a.ddd" gives "a_1.ddd", then
    // "a_2.ddd".
    const QString stem = fileName.chopped(4); // without ".ddd"
    for (int i = 1; i <= maxNameSuffix; ++i) {
        const QString candidate = folder.filePath(QStringLiteral("%1_%2.ddd").arg(stem).arg(i));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    // An empty path means every suffix up to the limit is taken; writeFile() reports it as an
    // error.
    return QString();
}

} // namespace

// The names come from the workflow's list and not from a session, so files left by an earlier
// download are removed too. A file that does not exist counts as removed. One failure does not
// stop the rest, and error then keeps the reason of the last failure.
bool removeTemporaryFiles(QString* error)
{
    const QDir folder(storage::AppPaths::downloadDirectory());
    bool ok = true;
    for (const QString& name : DownloadWorkflow::temporaryFileNames()) {
        QFile file(folder.filePath(name));
        if (file.exists() && !file.remove()) {
            // errno is copied at once, because building the message may call functions that change
            // it.
            const int systemError = errno;
            ok = false;
            if (error)
                *error = storage::fileFailureText(
                    QStringLiteral("Не удалось удалить временный файл %1").arg(name),
                    file.fileName(), file.error(), systemError, file.errorString());
        }
    }
    return ok;
}

bool DownloadWorkflow::storeBlock(DownloadSession& session, quint8 trep, const QString& name,
                                  const QByteArray& data)
{
    // An answer without data is a success that leaves no file and no entry in tempNames.
    if (data.isEmpty())
        return true;
    QByteArray stored = data;
    // Card data is stored as received; other blocks get two bytes in front. Prepending works
    // backwards, so the request code goes on first and the response code lands before it: response
    // code, request code, data.
    if (trep != upload::kRequestCardDownload) {
        stored.prepend(static_cast<char>(trep));
        stored.prepend(static_cast<char>(sid::positive(sid::kTransferData)));
    }
    QString error;
    if (!appendTemp(name, stored, error)) {
        session.result.error = error;
        // The flag makes blockPhase() keep this error instead of replacing it with its own request
        // text.
        session.storeFailed = true;
        downloadEntry(logging::Level::Error,
                      QStringLiteral("Не удалось записать %1.tmp: %2").arg(name, error));
        return false;
    }
    // A name is listed once, at its first block, though days and archive answers store many blocks
    // under one name. This order becomes the order of the parts in the finished file.
    if (!session.tempNames.contains(name))
        session.tempNames.append(name);
    // The identity is read from the stored form, with the two leading bytes where they were added.
    // It goes into session.result, which writeFile() passes on when it builds the file name.
    updateIdentity(trep, stored, session.result);
    return true;
}

int DownloadWorkflow::fetchSingle(DownloadSession& session, quint8 trep, const QString& name)
{
    QByteArray data;
    // Only the NKM data request carries the period; the others send zeros.
    const quint32 first = trep == upload::kRequestDataNkm ? session.firstDay : 0;
    const quint32 second = trep == upload::kRequestDataNkm ? session.lastDay : 0;
    // The callback stays empty for other requests. It refers to the session, which outlives the
    // transfer it is used in.
    FrameCallback onFrame;
    if (trep == upload::kRequestDataNkm)
        onFrame = [this, &session](bool payload, bool positive) {
            reportNkmFrame(session, payload, positive);
        };
    const int code =
        transferData(session.client, trep, first, second, data, session.stop, session.log, onFrame);
    // A block that arrived but could not be stored must not count as received, so the good
    // transfer code is replaced here.
    if (code == kTransferOk && !storeBlock(session, trep, name, data))
        return kTransferStoreFailed;
    return code;
}

int DownloadWorkflow::fetchPerDay(DownloadSession& session, const QString& name)
{
    // Both ends are included: from 0 to 172800 the requests are for 0, 86400 and 172800. The
    // counter is 64 bits wide so that adding a day near the 32-bit limit does not wrap round and
    // restart the loop. A first day after the last one sends nothing and returns success.
    for (quint64 t = session.firstDay; t <= session.lastDay; t += 86400) {
        QByteArray data;
        const int code = transferData(session.client, upload::kRequestActivities, quint32(t), 0,
                                      data, session.stop, session.log, {});
        // Every request is counted, whatever its outcome, so that refusals can be reported as a
        // share of the total.
        ++session.result.dayRequests;
        if (code == kTransferOk) {
            if (!storeBlock(session, upload::kRequestActivities, name, data))
                return kTransferStoreFailed;
            // A day answered without data is neither received nor refused.
            if (!data.isEmpty())
                ++session.result.daysReceived;
        } else if (code == kTransferNegative) {
            // A refused day is only counted and the next one is tried; any other failure ends the
            // loop with its code.
            ++session.result.dayRefusals;
        } else {
            return code;
        }
        // Ends the loop before the next day would be cut down by the quint32 conversion.
        if (t + 86400 > lastTime)
            break;
    }
    return kTransferOk;
}

void DownloadWorkflow::reportNkmFrame(DownloadSession& session, bool hasPayload, bool firstPositive)
{
    // The counter stops at its maximum instead of wrapping to zero.
    if (hasPayload && session.nkmReceived < 0xFFFFFFFFu)
        ++session.nkmReceived;
    if (firstPositive && !session.nkmCountAsked && !session.nkmCountUnavailable) {
        // Set before the request goes out, so the total is asked for once per session even if the
        // request fails.
        session.nkmCountAsked = true;
        protocol::ServiceFrame answer;
        QString text;
        QByteArray command;
        // The two-byte identifier is sent high byte first.
        command.append(static_cast<char>(upload::kGetEventsCountForDownload >> 8));
        command.append(static_cast<char>(upload::kGetEventsCountForDownload & 0xFF));
        // The count is requested over the same client while the transfer is in progress, which is
        // why it waits two seconds at most and a failure costs only the percentage, not the
        // download.
        const bool answered =
            session.client.requestFrame(sid::kDk, command, answer, counterTimeoutMs, &text);
        quint32 count = 0;
        // A total counts as known only when an answer came, it was positive and its data could be
        // parsed; every other outcome ends in the warning below.
        if (answered && answer.sid == sid::kDkPositive &&
            parseNkmDownloadCount(answer.data, count)) {
            session.nkmToDownload = count;
            session.nkmCountKnown = true;
        } else {
            session.nkmCountUnavailable = true;
            if (!session.nkmWarningWritten) {
                // The client's own text explains a missing answer. When an answer did come, the
                // reason is chosen by whether it was a refusal.
                QString reason = answered ? QString() : text;
                if (reason.isEmpty())
                    reason = answered && answer.sid == sid::kNegativeResponse
                                 ? QStringLiteral("тахограф отклонил запрос счётчика")
                                 : QStringLiteral("ответ имеет неверный формат");
                downloadEntry(
                    logging::Level::Warning,
                    QStringLiteral("Не удалось получить количество блоков СКЗИ: %1").arg(reason),
                    QStringLiteral("nkm-download-progress"));
                session.nkmWarningWritten = true;
            }
        }
    }
    // A percentage needs a total above zero. A known total of zero and an unknown one both report
    // -1, each with its own line of text.
    if (session.nkmCountKnown && session.nkmToDownload > 0) {
        session.percent(nkmDownloadPercent(session.nkmReceived, session.nkmToDownload));
        session.line(QStringLiteral("Выгрузка СКЗИ: %1 из %2 блоков")
                         .arg(session.nkmReceived)
                         .arg(session.nkmToDownload));
    } else if (session.nkmCountKnown) {
        session.percent(-1);
        session.line(QStringLiteral("Выгрузка СКЗИ: тахограф сообщил, что блоков к загрузке нет; "
                                    "проверяем архив"));
    } else {
        session.percent(-1);
        if (session.nkmCountUnavailable)
            session.line(QStringLiteral("Выгрузка СКЗИ продолжается без общего счётчика; точный "
                                        "процент недоступен"));
        else
            session.line(
                QStringLiteral("Выгрузка СКЗИ: получено блоков %1; ожидаем общее количество от "
                               "тахографа")
                    .arg(session.nkmReceived));
    }
}

// Each step ends the phase at its first real failure, while a refusal lets it go on. The
// percentages are fixed marks, so leaving out an option makes the progress jump, for example from
// 10 to 40 without activities.
bool DownloadWorkflow::blockPhase(DownloadSession& session)
{
    const DownloadOptions& o = session.options;
    // A block that came but could not be written keeps the file's reason: the
    // request itself went well.
    auto failRow = [&session](const QString& text) {
        if (!session.storeFailed)
            session.result.error = text;
        return false;
    };
    // A single row passes on an answer (with or without data) and on a refusal.
    auto single = [&](quint8 trep, const QString& name, const QString& failure) {
        const int code = fetchSingle(session, trep, name);
        return code == kTransferOk || code == kTransferNegative || failRow(failure);
    };
    // The tachograph and NKM parts share these names and texts, so a certificate asked for in
    // either part is stored under the same name.
    const QString keyName = QStringLiteral("REQUEST_SERTIFICAT_KEY_NKM");
    const QString ucName = QStringLiteral("REQUEST_SERTIFICAT_UC");
    const QString keyFailure = QStringLiteral("Ошибка запроса сертификата НКМ");
    const QString ucFailure = QStringLiteral("Ошибка запроса сертификата УЦ");

    if (o.needTacho) {
        if (o.requestOverview) {
            if (!single(upload::kRequestOverview, QStringLiteral("REQUEST_OVERVIEW"),
                        QStringLiteral("Ошибка запроса обзора")))
                return false;
            session.percent(10);
        }
        if (o.requestActivities) {
            // Success here can include refused days, even all of them, so the refusals are logged
            // separately below.
            if (fetchPerDay(session, QStringLiteral("REQUEST_ACTIVITIES")) != kTransferOk)
                return failRow(QStringLiteral("Ошибка запроса деятельности"));
            const DownloadResult& days = session.result;
            if (days.dayRefusals > 0)
                downloadEntry(logging::Level::Warning,
                              QStringLiteral("Тахограф отклонил запросы деятельности: %1 из %2")
                                  .arg(days.dayRefusals)
                                  .arg(days.dayRequests),
                              QStringLiteral("activities"));
            session.percent(30);
        }
        if (o.requestEvents) {
            if (!single(upload::kRequestEventsFaults, QStringLiteral("REQUEST_EVENTS_FAULTS"),
                        QStringLiteral("Ошибка запроса событий")))
                return false;
            session.percent(40);
        }
        if (o.requestDetailedSpeed) {
            if (!single(upload::kRequestDetailedSpeed, QStringLiteral("REQUEST_DETAILED_SPEED"),
                        QStringLiteral("Ошибка запроса скорости")))
                return false;
            session.percent(50);
        }
        if (o.requestTechnicalData) {
            if (!single(upload::kRequestTechnicalData, QStringLiteral("REQUEST_TECHNICAL_DATA"),
                        QStringLiteral("Ошибка запроса технических данных")))
                return false;
            session.percent(60);
        }
        if (!single(upload::kRequestCertificateKeyNkm, keyName, keyFailure))
            return false;
        // The second certificate is left out when newNkm is set, here and in the NKM part.
        if (!o.newNkm && !single(upload::kRequestCertificateUc, ucName, ucFailure))
            return false;
        session.percent(70);
    }
    if (o.needNkm) {
        if (!single(upload::kRequestCertificateKeyNkm, keyName, keyFailure))
            return false;
        if (!o.newNkm && !single(upload::kRequestCertificateUc, ucName, ucFailure))
            return false;
        if (!single(upload::kRequestDataNkm, QStringLiteral("REQUEST_DATA_NKM"),
                    QStringLiteral("Ошибка запроса данных СКЗИ")))
            return false;
        // The archive, one answer per request, until the tachograph has no
        // more; every answer is a 76 85 block of its own, as the data-file
        // reader expects.
        const QString archiveName = QStringLiteral("REQUEST_ARHIV_NKM");
        while (true) {
            QByteArray data;
            const int code = transferData(session.client, upload::kRequestArchiveNkm, 0, 0, data,
                                          session.stop, session.log, {});
            // Either code is the normal end of the archive, so a tachograph that refuses the first
            // request simply adds no archive block.
            if (code == kTransferNoMoreData || code == kTransferNegative)
                break;
            if (code != kTransferOk)
                return failRow(QStringLiteral("Ошибка запроса архива СКЗИ"));
            // The text passed here does not reach the user: storeBlock() has set storeFailed, so
            // failRow() keeps the reason it recorded.
            if (!storeBlock(session, upload::kRequestArchiveNkm, archiveName, data))
                return failRow(QStringLiteral("Ошибка запроса архива СКЗИ"));
        }
        session.percent(80);
    }
    if (o.needCard) {
        if (!single(upload::kRequestCardDownload, QStringLiteral("REQUEST_CARD_DOWNLOAD"),
                    QStringLiteral("Ошибка выгрузки карты")))
            return false;
        session.percent(90);
    }
    // True means each chosen request was answered or refused, not that data came; writeFile()
    // checks for that.
    return true;
}

bool DownloadWorkflow::writeFile(DownloadSession& session, QString& path, QString& error,
                                 bool& keepBlocks)
{
    // Cleared first so that every early return reports false; it becomes true only when the joined
    // file could not be saved.
    keepBlocks = false;
    const QString fileName = outputFileName(session.settings, session.options, session.result);
    QDir().mkpath(storage::AppPaths::downloadDirectory());
    path = freePath(fileName);
    if (path.isEmpty()) {
        error = QStringLiteral("Нет свободного имени для файла %1").arg(fileName);
        return false;
    }
    // Every request refused: an empty data file would be reported as a
    // successful download of nothing.
    qint64 total = 0;
    // A missing file has size 0 here, so it adds nothing to the total.
    for (const QString& name : std::as_const(session.tempNames))
        total += QFileInfo(tempPath(name)).size();
    if (total == 0) {
        error = QStringLiteral("Тахограф не передал данных: файл не записан");
        return false;
    }
    // A suffix changes the end of the path: "a_1.ddd" does not end with "a.ddd", which shows that
    // the first name was taken.
    if (!path.endsWith(fileName))
        downloadEntry(logging::Level::Warning,
                      QStringLiteral("Файл %1 уже есть; выгрузка записана в %2")
                          .arg(fileName, QFileInfo(path).fileName()),
                      QStringLiteral("write-file"));
    // The whole file is put together in memory before anything is written, so an unreadable block
    // leaves no partial output behind.
    QByteArray contents;
    for (const QString& name : std::as_const(session.tempNames)) {
        QFile part(tempPath(name));
        const QString what = QStringLiteral("Не удалось прочитать блок выгрузки %1").arg(name);
        if (!part.open(QIODevice::ReadOnly)) {
            const int systemError = errno;
            error = storage::fileReadFailureText(what, part.fileName(), part.error(), systemError,
                                                 part.errorString());
            return false;
        }
        const QByteArray bytes = part.readAll();
        // readAll() returns what it got even after an error, so both the error state and the
        // length are checked; a short block would otherwise be joined unnoticed.
        if (part.error() != QFileDevice::NoError || bytes.size() != part.size()) {
            const int systemError = errno;
            error = storage::fileReadFailureText(what, part.fileName(), part.error(), systemError,
                                                 part.errorString());
            return false;
        }
        contents += bytes;
    }
    // Written beside the target, checked, and renamed over it only when every
    // byte is on the disk. Until then the blocks stay in their files, so a
    // full disk costs the user nothing but a retry.
    if (!storage::saveFileContents(path, contents, &error)) {
        // "<name>: <cause>" after the download's own words.
        error = QStringLiteral("Не удалось записать файл выгрузки %1").arg(error);
        // Tells the caller that the temporary files are complete and worth keeping for another
        // attempt at saving.
        keepBlocks = true;
        return false;
    }
    QString removeError;
    // The blocks are deleted only once the joined file is saved. A failure here is just a warning,
    // since the download itself is already complete.
    if (!removeTemporaryFiles(&removeError))
        downloadEntry(logging::Level::Warning,
                      QStringLiteral("Не удалось удалить временный файл: %1").arg(removeError),
                      QStringLiteral("write-file"));
    return true;
}

} // namespace ovrant::download
