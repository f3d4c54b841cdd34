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

using logging::Level;
using protocol::LinkFailure;
using protocol::LinkResult;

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

// The positions in the rate table of the start rate and of the highest rate
// the link may be raised to (never below the start).
struct RateRange {
    int first = 0;
    int last = 0;
};

RateRange rateRange(const DownloadSettings& settings)
{
    const QList<int>& table = DownloadWorkflow::baudTable();
    RateRange range;
    range.first = qMax<int>(0, int(table.indexOf(settings.startBaud)));
    range.last = int(table.indexOf(settings.maxBaud));
    if (range.last < 0)
        range.last = int(table.size()) - 1;
    if (range.last < range.first)
        range.last = range.first;
    return range;
}

QString linkPort(const DownloadSettings& settings)
{
    return settings.usePelrin ? settings.pelrinPort : settings.port;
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
    protocol::TachographClient& client = devices.tachograph;
    DownloadSession session{settings, options, result, client, stop, log, progress, 0, 0, {}};

    downloadEntry(Level::Info,
                  QStringLiteral("Начата выгрузка: port=%1, tacho=%2, card=%3")
                      .arg(settings.port, boolText(options.needTacho), boolText(options.needCard)));

    LinkResult outcome = prepare(session, card, devices.adapter);
    int rate = -1;
    if (outcome.ok())
        outcome = startAtFirstRate(session, card, rate);
    if (!outcome.ok()) {
        result.error = outcome.text;
        result.failure = outcome.kind;
        downloadEntry(Level::Error, outcome.text);
        return result;
    }

    // From here on the link is up: however the rest goes, the closer ends the
    // session properly.
    outcome = raiseRate(session, rate);
    if (outcome.ok())
        outcome = transfer(session, card);
    QString path;
    bool keepBlocks = false;
    if (outcome.ok())
        outcome = finish(session, path, keepBlocks);
    return closeSession(session, card, outcome, keepBlocks, path);
}

// Nothing asked for, blocks left by an earlier download, the external card,
// the adapter: all settled before the tachograph is called.
LinkResult DownloadWorkflow::prepare(DownloadSession& session, cards::ExternalCardAuth& card,
                                     protocol::PelrinClient& adapter)
{
    const DownloadSettings& settings = session.settings;
    const DownloadOptions& options = session.options;

    // Nothing to fetch: no file that only looks like a download.
    if (!options.needTacho && !options.needNkm && !options.needCard)
        return LinkResult::failure(LinkFailure::Protocol,
                                   QStringLiteral("Не выбраны данные для выгрузки: отметьте данные "
                                                  "тахографа, СКЗИ или карты"));

    // Blocks of an earlier download that ended badly must not join this one.
    QDir().mkpath(storage::AppPaths::downloadDirectory());
    QString staleError;
    if (!removeTemporaryFiles(&staleError))
        return LinkResult::failure(
            LinkFailure::Io,
            QStringLiteral("Не удалось удалить временные файлы прошлой выгрузки: %1")
                .arg(staleError));

    session.line(QStringLiteral("Открываем соединение с тахографом"));

    if (options.externalCard) {
        session.line(QStringLiteral("Подключаем внешнюю карту"));
        QString text;
        if (!card.readForAuth(settings.cardReader, settings.cardPin, &text)) {
            card.disconnect();
            text.clear();
            if (!card.readForAuth(settings.cardReader, settings.cardPin, &text)) {
                card.disconnect();
                return LinkResult::failure(LinkFailure::Io, text);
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
            return LinkResult::failure(LinkFailure::Io, text);
        }
    }
    return LinkResult::success();
}

// StartCommunication at the start rate, and at each higher one up to the
// highest allowed until the tachograph answers; `rate` is then the position
// of the rate it answered at.
LinkResult DownloadWorkflow::startAtFirstRate(DownloadSession& session,
                                              cards::ExternalCardAuth& card, int& rate)
{
    protocol::TachographClient& client = session.client;
    const QList<int>& table = baudTable();
    const RateRange range = rateRange(session.settings);
    QString lastFailure;
    bool opened = false;
    for (int i = range.first; i <= range.last; ++i) {
        if (session.stop.load()) {
            card.disconnect();
            return LinkResult::failure(LinkFailure::Cancelled,
                                       QStringLiteral("Операция остановлена"));
        }
        configureLink(client, linkPort(session.settings), table[i], session.settings.usePelrin);
        QString text;
        if (!client.open(&text)) {
            lastFailure = text;
            client.close();
            continue;
        }
        opened = true;
        const RequestResult answer = sendService(client, sid::kStartCommunication, {}, session.stop,
                                                 1, answerTimeoutMs, false);
        if (answer.ok && answer.frame.sid == sid::positive(sid::kStartCommunication)) {
            rate = i;
            return LinkResult::success();
        }
        lastFailure = answer.error;
        client.close();
    }
    card.disconnect();
    // A port that never opened is not a silent tachograph; the port's text
    // names the port and the reason.
    if (!opened)
        return LinkResult::failure(LinkFailure::Io, lastFailure);
    return LinkResult::failure(LinkFailure::Timeout,
                               lastFailure.isEmpty()
                                   ? QStringLiteral("Нет ответа тахографа")
                                   : QStringLiteral("Нет ответа тахографа: %1").arg(lastFailure));
}

// The diagnostic session, then LinkControl up to the highest rate allowed;
// a rate the tachograph refuses leaves the link at the rate it has.
LinkResult DownloadWorkflow::raiseRate(DownloadSession& session, int rate)
{
    protocol::TachographClient& client = session.client;
    const DownloadSettings& settings = session.settings;
    RequestResult answer =
        sendService(client, sid::kStartDiagnosticSession, QByteArray(1, char(0x81)), session.stop,
                    1, answerTimeoutMs, false);
    if (!answer.ok || answer.frame.sid != sid::positive(sid::kStartDiagnosticSession))
        return LinkResult::failure(failureOf(answer),
                                   QStringLiteral("Не выполнен StartDiagnosticSession"));

    if (settings.androidBluetooth) {
        downloadEntry(Level::Info,
                      QStringLiteral("LinkControl пропущен для Bluetooth-выгрузки Android"),
                      QStringLiteral("skip-link-control"));
        return LinkResult::success();
    }
    const QList<int>& table = baudTable();
    const int highest = rateRange(settings).last;
    for (int j = rate + 1; j <= highest; ++j) {
        QByteArray data = QByteArray::fromHex("0101");
        data.append(static_cast<char>(j));
        answer =
            sendService(client, sid::kLinkControl, data, session.stop, 3, answerTimeoutMs, false);
        if (answer.ok && answer.frame.sid == sid::positive(sid::kLinkControl)) {
            // The rate changes only once the frame has left the line.
            const LinkResult sent = client.sendLinkTransition();
            if (!sent.ok())
                return LinkResult::failure(
                    sent.kind,
                    QStringLiteral("Не выполнен LinkControlService2: %1").arg(sent.text));
            QString text;
            rate = j;
            configureLink(client, linkPort(settings), table[j], settings.usePelrin);
            if (!client.open(&text))
                return LinkResult::failure(LinkFailure::Io,
                                           QStringLiteral("Не удалось открыть порт на скорости "
                                                          "%1: %2")
                                               .arg(table[j])
                                               .arg(text));
            continue;
        }
        // LinkControl: the rate is not allowed.
        if (answer.ok && answer.frame.sid == sid::kNegativeResponse &&
            answer.code == nrc::kRequestOutOfRange) {
            const QString text = QStringLiteral("Тахограф не разрешил повышение скорости до %1 бод "
                                                "(ответ 0x31); продолжаем на текущей скорости %2 "
                                                "бод")
                                     .arg(table[j])
                                     .arg(table[rate]);
            downloadEntry(Level::Warning, text);
            session.line(text);
            break;
        }
        const QString suffix = answer.ok ? QStringLiteral(" (ответ 0x%1)")
                                               .arg(answer.code, 2, 16, QLatin1Char('0'))
                                               .toUpper()
                                         : QString();
        return LinkResult::failure(failureOf(answer),
                                   QStringLiteral("Не выполнен LinkControlService1%1").arg(suffix));
    }
    return LinkResult::success();
}

// The card's authentication, RequestUpload, the blocks, RequestTransferExit.
LinkResult DownloadWorkflow::transfer(DownloadSession& session, cards::ExternalCardAuth& card)
{
    protocol::TachographClient& client = session.client;
    if (session.options.externalCard) {
        session.line(QStringLiteral("Авторизуем карту в СКЗИ"));
        QString text;
        if (!card.authenticate(client, &text))
            return LinkResult::failure(LinkFailure::Protocol, text);
    }

    RequestResult answer = sendService(client, sid::kRequestUpload,
                                       QByteArray::fromHex("00000000"
                                                           "00FFFFFFFF"),
                                       session.stop, 3, answerTimeoutMs, false);
    if (!answer.ok || answer.frame.sid != sid::positive(sid::kRequestUpload))
        return LinkResult::failure(failureOf(answer), QStringLiteral("Не выполнен RequestUpload"));

    const auto [from, to] = resolveDateRange(session.options, logging::Clock::today());
    session.firstDay = unixDate(from);
    session.lastDay = unixDate(to);

    if (!blockPhase(session))
        return LinkResult::failure(session.storeFailed ? LinkFailure::Io : LinkFailure::Protocol,
                                   session.result.error);

    answer =
        sendService(client, sid::kRequestTransferExit, {}, session.stop, 3, answerTimeoutMs, false);
    if (!answer.ok || answer.frame.sid != sid::positive(sid::kRequestTransferExit))
        return LinkResult::failure(failureOf(answer),
                                   QStringLiteral("Не выполнен RequestTransferExit"));
    return LinkResult::success();
}

// The data file from the blocks.
LinkResult DownloadWorkflow::finish(DownloadSession& session, QString& path, bool& keepBlocks)
{
    QString fileError;
    if (!writeFile(session, path, fileError, keepBlocks))
        return LinkResult::failure(LinkFailure::Io, fileError);
    session.percent(100);
    session.line(QStringLiteral("Выгрузка прошла успешно: %1").arg(path));
    return LinkResult::success();
}

// The one way out once the link is up, whatever the outcome: the card is
// ejected and let go, StopCommunication is sent and the port closed, and this
// download's blocks are removed unless they are whole and only the data file
// could not be saved from them. A stop is reported as such, whichever request
// it cut short.
DownloadResult DownloadWorkflow::closeSession(DownloadSession& session,
                                              cards::ExternalCardAuth& card,
                                              const LinkResult& outcome, bool keepBlocks,
                                              const QString& path)
{
    DownloadResult& result = session.result;
    protocol::TachographClient& client = session.client;
    const bool stopped = !outcome.ok() && session.stop.load();
    if (!outcome.ok()) {
        result.error = stopped ? QStringLiteral("Выгрузка остановлена") : outcome.text;
        result.failure = stopped ? LinkFailure::Cancelled : outcome.kind;
        downloadEntry(Level::Error, result.error);
    }
    bool ejected = true;
    if (session.options.externalCard) {
        QString text;
        ejected = card.eject(client, &text);
        if (!ejected && outcome.ok()) {
            result.error = text;
            result.failure = LinkFailure::Protocol;
            downloadEntry(Level::Error, text);
        }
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
    if (outcome.ok() && ejected) {
        result.success = true;
        result.output = path;
        downloadEntry(Level::Info, QStringLiteral("Выгрузка завершена: %1").arg(path));
    }
    return result;
}

} // namespace ovrant::download
