/*
 * Carries out one data request to the tachograph and stores its answer on disk. transferRequest
 * calls transferData, which sends through sendService, joins the numbered parts of a long answer
 * and returns a transfer code; a non-empty block is then appended by appendTemp to the request's
 * temporary file. The stop flag goes down into each exchange, and a transfer that fails halfway
 * leaves the caller's buffer untouched. The last two functions read the nkm block count and turn
 * progress into a percentage.
 */
#include "bytes/byte_reader.h"
#include "download/download_internal.h"
#include "protocol/tachograph_client.h"
#include "storage/app_paths.h"
#include "storage/failure_texts.h"

#include <QDir>
#include <QFile>

#include <cerrno>

namespace ovrant::download {
namespace {

constexpr int transferAttempts = 3;
constexpr int answerTimeoutMs = 2000;
constexpr int pendingFollowUpMs = 5000;
// Twenty minutes; transferData asks for it only with the card request.
constexpr int longPendingFollowUpMs = 1200000;

// SID and data bytes of a frame, as its length field counts them.
qsizetype frameLength(const protocol::ServiceFrame& frame)
{
    return frame.data.size() + 1;
}

// The TREP and the 2-byte counter of a part of a long answer.
constexpr qsizetype partHeader = 3;

bool hasPayload(const protocol::ServiceFrame& frame)
{
    // A frame of up to 254 bytes is taken as a short answer with just the TREP before its data;
    // from 255 on, the counter follows the TREP.
    const qsizetype header = frameLength(frame) <= 254 ? 1 : partHeader;
    return frame.sid == sid::positive(sid::kTransferData) && frame.data.size() > header;
}

bool partCounterIs(const protocol::ServiceFrame& frame, quint16 counter)
{
    const bytes::ByteReader data(frame.data);
    // The size check comes first, so a frame too short to hold a counter counts as a mismatch
    // instead of being read past its end.
    return data.fits(1, 2) && data.be16(1) == counter;
}

} // namespace

DownloadWorkflow::RequestResult DownloadWorkflow::sendService(protocol::TachographClient& client,
                                                              quint8 sid, const QByteArray& data,
                                                              const std::atomic<bool>& stop,
                                                              int attempts, int timeoutMs,
                                                              bool longPending)
{
    RequestResult result;
    // The tachograph may ask for more time again and again; each of its
    // frames must come within the follow-up time, and the stop flag ends the
    // wait.
    const protocol::ExchangePolicy policy{
        attempts, timeoutMs, longPending ? longPendingFollowUpMs : pendingFollowUpMs, -1};
    // With the flag already set nothing is sent, and the made-up result takes the same path as an
    // exchange cancelled midway.
    const protocol::ExchangeResult outcome =
        stop.load() ? protocol::ExchangeResult{protocol::LinkResult::failure(
                                                   protocol::LinkFailure::Cancelled, {}),
                                               {},
                                               false,
                                               false}
                    : client.exchange(sid, data, policy, &stop);
    result.failure = outcome.result.kind;
    if (!outcome.answered) {
        result.error = outcome.result.cancelled() ? QStringLiteral("Операция остановлена")
                                                  : outcome.result.text;
        if (result.error.isEmpty())
            result.error = QStringLiteral("Нет ответа тахографа");
        return result;
    }
    // Set for any answer, a refusal included; callers must still look at the frame's SID.
    result.ok = true;
    result.frame = outcome.answer;
    const bytes::ByteReader answer(outcome.answer.data);
    // A negative response carries the refused service first and the reason second, hence index 1.
    // For other answers, or a refusal too short to hold a reason, the code is the SID itself.
    result.code = outcome.answer.sid == sid::kNegativeResponse && answer.fits(0, 2)
                      ? answer.u8(1)
                      : outcome.answer.sid;
    return result;
}

int DownloadWorkflow::transferData(protocol::TachographClient& client, quint8 trep, quint32 first,
                                   quint32 second, QByteArray& out, const std::atomic<bool>& stop,
                                   LogCallback log, FrameCallback onFrame)
{
    // The request is 1 byte long for most TREPs, 5 with the single value of an activities request
    // and 9 with the two values of an nkm data request.
    QByteArray request(1, static_cast<char>(trep));
    if (trep == upload::kRequestActivities) {
        bytes::appendBe32(request, first);
    } else if (trep == upload::kRequestDataNkm) {
        bytes::appendBe32(request, first);
        bytes::appendBe32(request, second);
    }
    RequestResult answer = sendService(client, sid::kTransferData, request, stop, transferAttempts,
                                       answerTimeoutMs, trep == upload::kRequestCardDownload);
    if (!answer.ok)
        return kTransferNoAnswer;
    if (onFrame)
        onFrame(hasPayload(answer.frame), answer.frame.sid == sid::positive(sid::kTransferData));
    // For the archive this one refusal marks the end of the data, so it gets its own code and a
    // caller can stop asking without reporting a failure.
    if (answer.frame.sid == sid::kNegativeResponse)
        return trep == upload::kRequestArchiveNkm && answer.code == nrc::kDataNotAvailable
                   ? kTransferNoMoreData
                   : kTransferNegative;
    if (answer.frame.sid != sid::positive(sid::kTransferData))
        return kTransferUnexpected;

    // Every part of a long answer and the part that ends it carry their
    // number; a part out of order would put the data together wrongly.
    quint16 counter = 1;
    // Remembered because the closing part is shorter than 255 and by length alone looks like an
    // ordinary short answer, although it has a counter to check and strip.
    bool longAnswer = false;
    QByteArray gathered;
    // Adds the data of a numbered part; false (and a warning) when the part
    // does not carry the expected number.
    const auto takePart = [&] {
        if (!partCounterIs(answer.frame, counter)) {
            downloadEntry(
                logging::Level::Warning,
                QStringLiteral("Часть %1 длинного ответа пришла с другим номером").arg(counter),
                QStringLiteral("transfer-data"));
            return false;
        }
        if (answer.frame.data.size() > partHeader)
            gathered.append(answer.frame.data.mid(partHeader));
        return true;
    };
    // A length of 255 or more means another part follows. With parts of 254, 254 and 10 data bytes
    // the loop runs twice, the third part ends it, and 251 + 251 + 7 = 509 bytes are gathered.
    while (frameLength(answer.frame) >= 255) {
        if (!takePart())
            return kTransferPartOutOfOrder;
        longAnswer = true;
        // Raised before the acknowledgement is built, so that it names the part wanted next: after
        // part 1 it carries 2, and the following answer is checked against 2.
        ++counter;
        QByteArray ack(1, static_cast<char>(sid::positive(sid::kTransferData)));
        ack.append(static_cast<char>(counter >> 8));
        ack.append(static_cast<char>(counter & 0xFF));
        answer = sendService(client, sid::kAcknowledgeSubMessage, ack, stop, transferAttempts,
                             answerTimeoutMs, false);
        if (!answer.ok)
            return kTransferNoAckAnswer;
        if (answer.frame.sid != sid::positive(sid::kTransferData))
            return kTransferUnexpected;
        // The second argument can be true only for a request's first answer, so continuation parts
        // are not counted as newly accepted requests.
        if (onFrame)
            onFrame(hasPayload(answer.frame), false);
        if (log)
            log(QStringLiteral("Получен пакет передачи %1").arg(counter));
    }
    if (longAnswer) {
        if (!takePart())
            return kTransferPartOutOfOrder;
    } else if (answer.frame.data.size() > 1) {
        gathered.append(answer.frame.data.mid(1));
    }
    // Reached only when all parts arrived in order, so the caller never receives a truncated
    // block.
    out.append(gathered);
    return kTransferOk;
}

int DownloadWorkflow::transferRequest(protocol::TachographClient& client, quint8 trep,
                                      const QString& name, quint32 first, quint32 second,
                                      QByteArray& total, const std::atomic<bool>& stop,
                                      LogCallback log, QString* error)
{
    if (log)
        log(QStringLiteral("Запрашиваем %1").arg(name));
    QByteArray block;
    const int code = transferData(client, trep, first, second, block, stop, log, {});
    if (code != kTransferOk)
        return code;
    // An accepted request without data is a success, but adds nothing to the total and creates no
    // file.
    if (block.isEmpty())
        return kTransferOk;
    // transferData strips the SID and TREP; they are put back because updateIdentity checks them
    // and counts its offsets from them. Card data is kept without them.
    if (trep != upload::kRequestCardDownload) {
        block.prepend(static_cast<char>(trep));
        block.prepend(static_cast<char>(sid::positive(sid::kTransferData)));
    }
    // Done before the file is written, so after kTransferStoreFailed the total already contains
    // this block.
    total.append(block);
    QString text;
    if (appendTemp(name, block, text))
        return kTransferOk;
    if (error)
        *error = text; // the file's own reason, for the caller to show
    return kTransferStoreFailed;
}

bool DownloadWorkflow::appendTemp(const QString& name, const QByteArray& bytes, QString& error)
{
    const QString folder = storage::AppPaths::downloadDirectory();
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(name + QStringLiteral(".tmp")));
    const auto failed = [&](int systemError) {
        error = storage::fileFailureText(QStringLiteral("Не удалось записать файл выгрузки"),
                                         file.fileName(), file.error(), systemError,
                                         file.errorString());
        return false;
    };
    // Cleared first, so that a failure is not explained by a value left over from an earlier call.
    errno = 0;
    // Append lets several blocks under one request name collect in one file, which also means
    // leftovers of an earlier run would be continued. Unbuffered makes a write error show up at
    // write() rather than at close().
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return failed(errno);
    errno = 0;
    const qint64 written = file.write(bytes);
    const int writeErrno = errno;
    if (written != bytes.size() || file.error() != QFileDevice::NoError) {
        // The system took only part of the bytes: the disk is full.
        return failed(writeErrno != 0 ? writeErrno : ENOSPC);
    }
    file.close();
    return true;
}

bool DownloadWorkflow::parseNkmDownloadCount(const QByteArray& data, quint32& count)
{
    // On any other size the count is left as the caller set it.
    if (data.size() != 4)
        return false;
    count = bytes::ByteReader(data).be32(0);
    return true;
}

int DownloadWorkflow::nkmDownloadPercent(quint32 done, quint32 total)
{
    // An unknown total gives -1 rather than a division by zero.
    if (total == 0)
        return -1;
    // Widened because a 32-bit product would overflow once done exceeds 42949672. The share is
    // rounded down and capped: 3 of 8 gives 37, 8 of 8 gives 99, so 100 is never reported from
    // here.
    const quint64 share = quint64(done) * 100 / total;
    return static_cast<int>(qMin<quint64>(99, share));
}

} // namespace ovrant::download
