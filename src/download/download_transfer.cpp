#include "download/download_internal.h"
#include "protocol/tachograph_client.h"
#include "storage/app_paths.h"

#include <QDir>
#include <QFile>

namespace ovrant::download {
namespace {

using namespace wire;

constexpr int transferAttempts = 3;
constexpr int answerTimeoutMs = 2000;
constexpr int pendingFollowUpMs = 5000;
constexpr int longPendingFollowUpMs = 1200000;

quint8 byteAt(const QByteArray& bytes, qsizetype index)
{
    return static_cast<quint8>(bytes.at(index));
}

void appendBe32(QByteArray& out, quint32 value)
{
    out.append(static_cast<char>((value >> 24) & 0xFF));
    out.append(static_cast<char>((value >> 16) & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
    out.append(static_cast<char>(value & 0xFF));
}

// SID and data bytes of a frame, as its length field counts them.
qsizetype frameLength(const protocol::ServiceFrame& frame)
{
    return frame.data.size() + 1;
}

// The TREP and the 2-byte counter of a part of a long answer.
constexpr qsizetype partHeader = 3;

bool hasPayload(const protocol::ServiceFrame& frame)
{
    const qsizetype header = frameLength(frame) <= 254 ? 1 : partHeader;
    return frame.sid == kTransferDataPositive && frame.data.size() > header;
}

bool partCounterIs(const protocol::ServiceFrame& frame, quint16 counter)
{
    if (frame.data.size() < partHeader)
        return false;
    return quint16((byteAt(frame.data, 1) << 8) | byteAt(frame.data, 2)) == counter;
}

} // namespace

DownloadWorkflow::RequestResult DownloadWorkflow::sendService(protocol::TachographClient& client,
                                                              quint8 sid, const QByteArray& data,
                                                              const std::atomic<bool>& stop,
                                                              int attempts, int timeoutMs,
                                                              bool longPending)
{
    RequestResult result;
    const int tries = qMax(1, attempts);
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (stop.load()) {
            result.error = QStringLiteral("Операция остановлена");
            return result;
        }
        protocol::ServiceFrame answer;
        QString text;
        if (!client.requestFrame(sid, data, answer, timeoutMs, &text)) {
            result.error = text;
            continue;
        }
        // The tachograph asks for more time: its answer follows on the line.
        // The follow-up wait ends early when the download is stopped.
        bool followed = true;
        while (protocol::TachographClient::isResponsePending(answer)) {
            text.clear();
            if (!client.transport().readService(
                    answer, longPending ? longPendingFollowUpMs : pendingFollowUpMs, &text,
                    &stop)) {
                result.error = text;
                followed = false;
                break;
            }
        }
        if (!followed)
            continue;
        result.ok = true;
        result.frame = answer;
        if (answer.sid == kNegativeResponse && answer.data.size() >= 2)
            result.code = byteAt(answer.data, 1);
        else
            result.code = answer.sid;
        return result;
    }
    if (result.error.isEmpty())
        result.error = QStringLiteral("Нет ответа тахографа");
    return result;
}

int DownloadWorkflow::transferData(protocol::TachographClient& client, quint8 trep, quint32 first,
                                   quint32 second, QByteArray& out, const std::atomic<bool>& stop,
                                   LogCallback log, FrameCallback onFrame)
{
    QByteArray request(1, static_cast<char>(trep));
    if (trep == kRequestActivities) {
        appendBe32(request, first);
    } else if (trep == kRequestDataNkm) {
        appendBe32(request, first);
        appendBe32(request, second);
    }
    RequestResult answer = sendService(client, kTransferData, request, stop, transferAttempts,
                                       answerTimeoutMs, trep == kRequestCardDownload);
    if (!answer.ok)
        return kTransferNoAnswer;
    if (onFrame)
        onFrame(hasPayload(answer.frame), answer.frame.sid == kTransferDataPositive);
    if (answer.frame.sid == kNegativeResponse)
        return trep == kRequestArchiveNkm && answer.code == kDataNotAvailable ? kTransferNoMoreData
                                                                              : kTransferNegative;
    if (answer.frame.sid != kTransferDataPositive)
        return kTransferUnexpected;

    // Every part of a long answer and the part that ends it carry their
    // number; a part out of order would put the data together wrongly.
    quint16 counter = 1;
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
    while (frameLength(answer.frame) >= 255) {
        if (!takePart())
            return kTransferPartOutOfOrder;
        longAnswer = true;
        ++counter;
        QByteArray ack(1, static_cast<char>(kTransferDataPositive));
        ack.append(static_cast<char>(counter >> 8));
        ack.append(static_cast<char>(counter & 0xFF));
        answer = sendService(client, kAcknowledgeSubMessage, ack, stop, transferAttempts,
                             answerTimeoutMs, false);
        if (!answer.ok)
            return kTransferNoAckAnswer;
        if (answer.frame.sid != kTransferDataPositive)
            return kTransferUnexpected;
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
    out.append(gathered);
    return kTransferOk;
}

int DownloadWorkflow::transferRequest(protocol::TachographClient& client, quint8 trep,
                                      const QString& name, quint32 first, quint32 second,
                                      QByteArray& total, const std::atomic<bool>& stop,
                                      LogCallback log)
{
    if (log)
        log(QStringLiteral("Запрашиваем %1").arg(name));
    QByteArray block;
    const int code = transferData(client, trep, first, second, block, stop, log, {});
    if (code != kTransferOk)
        return code;
    if (block.isEmpty())
        return kTransferOk;
    if (trep != kRequestCardDownload) {
        block.prepend(static_cast<char>(trep));
        block.prepend(static_cast<char>(kTransferDataPositive));
    }
    total.append(block);
    QString error;
    return appendTemp(name, block, error) ? kTransferOk : kTransferStoreFailed;
}

bool DownloadWorkflow::appendTemp(const QString& name, const QByteArray& bytes, QString& error)
{
    const QString folder = storage::AppPaths::downloadDirectory();
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(name + QStringLiteral(".tmp")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        error = file.errorString();
        return false;
    }
    const qint64 written = file.write(bytes);
    const bool flushed = file.flush();
    if (written != bytes.size() || !flushed) {
        error = file.errorString();
        file.close();
        return false;
    }
    file.close();
    return true;
}

bool DownloadWorkflow::parseNkmDownloadCount(const QByteArray& data, quint32& count)
{
    if (data.size() != 4)
        return false;
    count = (quint32(byteAt(data, 0)) << 24) | (quint32(byteAt(data, 1)) << 16) |
            (quint32(byteAt(data, 2)) << 8) | quint32(byteAt(data, 3));
    return true;
}

int DownloadWorkflow::nkmDownloadPercent(quint32 done, quint32 total)
{
    if (total == 0)
        return -1;
    const quint64 share = quint64(done) * 100 / total;
    return static_cast<int>(qMin<quint64>(99, share));
}

} // namespace ovrant::download
