#include "download/download_workflow.h"

#include "cards/external_card_auth.h"
#include "cards/pcsc_card_reader.h"
#include "download/download_internal.h"
#include "logging/clock.h"
#include "protocol/pelrin_client.h"
#include "protocol/tachograph_client.h"
#include "storage/app_paths.h"

#include <QDir>

namespace ovrant::download {
namespace {

using namespace wire;
using logging::Level;

constexpr int answerTimeoutMs = 2000;
constexpr int adapterProbeMs = 50;

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The answer to the closing StopCommunication is never checked; a short wait
// keeps it off a port that is about to close.
constexpr int closingStopAnswerMs = 150;

void configureLink(protocol::TachographClient& client, const QString& port, int baud,
                   bool viaAdapter)
{
    client.configure(
        protocol::LinkSettings::tachograph(port, baud,
                                           viaAdapter ? protocol::LinkSettings::Route::Adapter
                                                      : protocol::LinkSettings::Route::Direct));
}

// The kind of a request that did not bring the answer wanted.
protocol::LinkFailure failureOf(const DownloadWorkflow::RequestResult& answer)
{
    if (answer.failure != protocol::LinkFailure::None)
        return answer.failure;
    return protocol::LinkFailure::Protocol; // an answer, but not the positive one
}

} // namespace

const QList<int>& DownloadWorkflow::baudTable()
{
    static const QList<int> table{10400, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
    return table;
}

DownloadResult DownloadWorkflow::run(const DownloadSettings& settings,
                                     const DownloadOptions& options, const std::atomic<bool>& stop,
                                     LogCallback log, ProgressCallback progress)
{
    protocol::TachographClient client;
    protocol::PelrinClient adapter;
    cards::PcscCardReader reader;
    return run({client, adapter, reader}, settings, options, stop, std::move(log),
               std::move(progress));
}

DownloadResult DownloadWorkflow::run(const DownloadDevices& devices,
                                     const DownloadSettings& settings,
                                     const DownloadOptions& options, const std::atomic<bool>& stop,
                                     LogCallback log, ProgressCallback progress)
{
    DownloadResult result;
    cards::ExternalCardAuth card(devices.cardReader);
    protocol::PelrinClient& adapter = devices.adapter;
    protocol::TachographClient& client = devices.tachograph;
    DownloadSession session{settings, options, result, client, stop, log, progress, 0, 0, {}};

    downloadEntry(Level::Info,
                  QStringLiteral("Начата выгрузка: port=%1, tacho=%2, card=%3")
                      .arg(settings.port, boolText(options.needTacho), boolText(options.needCard)));

    using protocol::LinkFailure;
    auto earlyExit = [&](const QString& text, LinkFailure kind) {
        result.error = text;
        result.failure = kind;
        downloadEntry(Level::Error, text);
        return result;
    };

    // Nothing to fetch: no file that only looks like a download.
    if (!options.needTacho && !options.needNkm && !options.needCard)
        return earlyExit(QStringLiteral("Не выбраны данные для выгрузки: отметьте данные "
                                        "тахографа, СКЗИ или карты"),
                         LinkFailure::Protocol);

    // Blocks of an earlier download that ended badly must not join this one.
    QDir().mkpath(storage::AppPaths::downloadDirectory());
    QString staleError;
    if (!removeTemporaryFiles(&staleError))
        return earlyExit(QStringLiteral("Не удалось удалить временные файлы прошлой выгрузки: %1")
                             .arg(staleError),
                         LinkFailure::Io);

    session.line(QStringLiteral("Открываем соединение с тахографом"));

    if (options.externalCard) {
        session.line(QStringLiteral("Подключаем внешнюю карту"));
        QString text;
        if (!card.readForAuth(settings.cardReader, settings.cardPin, &text)) {
            card.disconnect();
            text.clear();
            if (!card.readForAuth(settings.cardReader, settings.cardPin, &text)) {
                card.disconnect();
                return earlyExit(text, LinkFailure::Io);
            }
        }
    }

    if (settings.usePelrin) {
        QString text;
        adapter.configure(settings.pelrinPort, 9600);
        const bool routed =
            adapter.open(&text) && adapter.probe(adapterProbeMs, &text) && adapter.setRs232(&text);
        if (!routed) {
            if (text.isEmpty())
                text = QStringLiteral("Не найден Пелрина");
            card.disconnect();
            return earlyExit(text, LinkFailure::Io);
        }
    }

    const QList<int>& table = baudTable();
    const int s = qMax<int>(0, int(table.indexOf(settings.startBaud)));
    int m = int(table.indexOf(settings.maxBaud));
    if (m < 0)
        m = int(table.size()) - 1;
    if (m < s)
        m = s;
    const QString linkPort = settings.usePelrin ? settings.pelrinPort : settings.port;

    int current = -1;
    QString lastFailure;
    bool opened = false;
    for (int i = s; i <= m; ++i) {
        if (stop.load()) {
            card.disconnect();
            return earlyExit(QStringLiteral("Операция остановлена"), LinkFailure::Cancelled);
        }
        configureLink(client, linkPort, table[i], settings.usePelrin);
        QString text;
        if (!client.open(&text)) {
            lastFailure = text;
            client.close();
            continue;
        }
        opened = true;
        const RequestResult answer =
            sendService(client, kStartCommunication, {}, stop, 1, answerTimeoutMs, false);
        if (answer.ok && answer.frame.sid == kStartCommunicationPositive) {
            current = i;
            break;
        }
        lastFailure = answer.error;
        client.close();
    }
    if (current < 0) {
        card.disconnect();
        // A port that never opened is not a silent tachograph.
        if (!opened)
            return earlyExit(
                QStringLiteral("Не удалось открыть порт %1: %2").arg(linkPort, lastFailure),
                LinkFailure::Io);
        return earlyExit(lastFailure.isEmpty()
                             ? QStringLiteral("Нет ответа тахографа")
                             : QStringLiteral("Нет ответа тахографа: %1").arg(lastFailure),
                         LinkFailure::Timeout);
    }

    // From here on the link is up: a failure ends the session properly and
    // takes this download's blocks away with it, unless they are whole and
    // only the data file could not be saved from them.
    // A stop is reported as such, whichever request it cut short.
    auto commonExit = [&](const QString& text, LinkFailure kind, bool keepBlocks = false) {
        const bool stopped = stop.load();
        result.error = stopped ? QStringLiteral("Выгрузка остановлена") : text;
        result.failure = stopped ? LinkFailure::Cancelled : kind;
        downloadEntry(Level::Error, result.error);
        if (options.externalCard) {
            QString ignored;
            card.eject(client, &ignored);
            card.disconnect();
        }
        // The answer to StopCommunication is never checked; once stopped, the
        // session does not wait for it either.
        client.sendStopCommunication(stopped ? 0 : closingStopAnswerMs);
        client.close();
        QString removeError;
        if (!keepBlocks && !removeTemporaryFiles(&removeError))
            downloadEntry(Level::Warning,
                          QStringLiteral("Не удалось удалить временный файл: %1").arg(removeError));
        return result;
    };

    RequestResult answer = sendService(client, kStartDiagnosticSession, QByteArray(1, char(0x81)),
                                       stop, 1, answerTimeoutMs, false);
    if (!answer.ok || answer.frame.sid != kStartDiagnosticPositive)
        return commonExit(QStringLiteral("Не выполнен StartDiagnosticSession"), failureOf(answer));

    if (settings.androidBluetooth) {
        downloadEntry(Level::Info,
                      QStringLiteral("LinkControl пропущен для Bluetooth-выгрузки Android"),
                      QStringLiteral("skip-link-control"));
    } else {
        for (int j = current + 1; j <= m; ++j) {
            QByteArray data = QByteArray::fromHex("0101");
            data.append(static_cast<char>(j));
            answer = sendService(client, kLinkControl, data, stop, 3, answerTimeoutMs, false);
            if (answer.ok && answer.frame.sid == kLinkControlPositive) {
                // The rate changes only once the frame has left the line.
                const protocol::LinkResult sent = client.sendLinkTransition();
                if (!sent.ok())
                    return commonExit(
                        QStringLiteral("Не выполнен LinkControlService2: %1").arg(sent.text),
                        sent.kind);
                QString text;
                current = j;
                configureLink(client, linkPort, table[j], settings.usePelrin);
                if (!client.open(&text))
                    return commonExit(QStringLiteral("Не удалось открыть порт на скорости %1: %2")
                                          .arg(table[j])
                                          .arg(text),
                                      LinkFailure::Io);
                continue;
            }
            if (answer.ok && answer.frame.sid == kNegativeResponse && answer.code == kRefusedCode) {
                const QString text =
                    QStringLiteral("Тахограф не разрешил повышение скорости до %1 бод (ответ "
                                   "0x31); продолжаем на текущей скорости %2 бод")
                        .arg(table[j])
                        .arg(table[current]);
                downloadEntry(Level::Warning, text);
                session.line(text);
                break;
            }
            const QString suffix = answer.ok ? QStringLiteral(" (ответ 0x%1)")
                                                   .arg(answer.code, 2, 16, QLatin1Char('0'))
                                                   .toUpper()
                                             : QString();
            return commonExit(QStringLiteral("Не выполнен LinkControlService1%1").arg(suffix),
                              failureOf(answer));
        }
    }

    if (options.externalCard) {
        session.line(QStringLiteral("Авторизуем карту в СКЗИ"));
        QString text;
        if (!card.authenticate(client, &text))
            return commonExit(text, LinkFailure::Protocol);
    }

    answer = sendService(client, kRequestUpload,
                         QByteArray::fromHex("00000000"
                                             "00FFFFFFFF"),
                         stop, 3, answerTimeoutMs, false);
    if (!answer.ok || answer.frame.sid != kRequestUploadPositive)
        return commonExit(QStringLiteral("Не выполнен RequestUpload"), failureOf(answer));

    const auto [from, to] = resolveDateRange(options, logging::Clock::today());
    session.firstDay = unixDate(from);
    session.lastDay = unixDate(to);

    if (!blockPhase(session))
        return commonExit(result.error, LinkFailure::Protocol);

    answer = sendService(client, kRequestTransferExit, {}, stop, 3, answerTimeoutMs, false);
    if (!answer.ok || answer.frame.sid != kRequestTransferExitPositive)
        return commonExit(QStringLiteral("Не выполнен RequestTransferExit"), failureOf(answer));

    QString path;
    QString fileError;
    bool keepBlocks = false;
    if (!writeFile(session, path, fileError, keepBlocks))
        return commonExit(fileError, LinkFailure::Io, keepBlocks);
    session.percent(100);
    session.line(QStringLiteral("Выгрузка прошла успешно: %1").arg(path));

    if (options.externalCard) {
        QString text;
        if (!card.eject(client, &text)) {
            result.error = text;
            result.failure = protocol::LinkFailure::Protocol;
            downloadEntry(Level::Error, text);
            client.sendStopCommunication(closingStopAnswerMs);
            client.close();
            card.disconnect();
            return result;
        }
        card.disconnect();
    }

    client.sendStopCommunication(closingStopAnswerMs);
    client.close();
    result.success = true;
    result.output = path;
    downloadEntry(Level::Info, QStringLiteral("Выгрузка завершена: %1").arg(path));
    return result;
}

} // namespace ovrant::download
