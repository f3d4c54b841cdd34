/*
 * Carries a calibration session from opening the ports to closing them. configure() stores the
 * settings; readCalibration() then opens the link, starts the standard session, reads and decodes
 * one identifier after another and leaves the keep-alive timer running. Exchanges block the owning
 * thread, and m_stop is the one member another thread may set. A failure has to be noted before
 * stopCommunication(), because closing makes an exchange of its own and clears the stop flag.
 */
#include "calibration/calibration_workflow.h"

#include "bytes/byte_reader.h"
#include "calibration/calibration_parameter_codec.h"
#include "logging/application_logger.h"
#include "protocol/service_ids.h"

#include <QThread>
#include <QTimer>

namespace ovrant::calibration {
namespace {

using logging::ApplicationLogger;
using logging::Level;
using protocol::LinkFailure;
using protocol::LinkResult;
namespace sid = protocol::sid;

const QString kCategory = QStringLiteral("calibration");

// Returns false so that a caller can set the text and leave in one statement; a null error is
// accepted.
bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

void clear(QString* error)
{
    if (error)
        error->clear();
}

void entry(Level level, const QString& operation, const QString& message)
{
    ApplicationLogger::write(level, kCategory, message, operation);
}

QString didText(quint16 did)
{
    // toUpper() covers the prefix too: 0xFD04 is shown as 0XFD04. The text serves messages only.
    return QStringLiteral("0x%1").arg(did, 4, 16, QLatin1Char('0')).toUpper();
}

// The identifier as it goes out, high byte first: 0xFD04 gives FD 04.
QByteArray identifier(quint16 did)
{
    QByteArray out;
    bytes::appendBe16(out, did);
    return out;
}

} // namespace

CalibrationWorkflow::CalibrationWorkflow(QObject* parent) : QObject(parent)
{
    // A child of the workflow, so it moves to another thread together with it. It stays idle until
    // startTesterPresent().
    m_testerPresentTimer = new QTimer(this);
    m_testerPresentTimer->setInterval(m_timings.testerPresentMs);
    m_testerPresentTimer->setSingleShot(false);
    connect(m_testerPresentTimer, &QTimer::timeout, this, &CalibrationWorkflow::sendTesterPresent);
}

CalibrationWorkflow::~CalibrationWorkflow()
{
    // Stops the timer and may talk to the device, so the object has to be destroyed on its own
    // thread.
    stopCommunication();
}

// Stores the settings for the next prepareTransport(); a link that is already open is not changed.
// A stop left from an earlier operation is dropped, and the client is given the flag to watch.
void CalibrationWorkflow::configure(const CalibrationSettings& settings)
{
    m_settings = settings;
    m_stop.store(false);
    m_client.setStopFlag(&m_stop);
    entry(Level::Info, QStringLiteral("configure"),
          QStringLiteral("Калибровка настроена: port=%1, baud=%2, pelrin=%3")
              .arg(m_settings.port)
              .arg(m_settings.baud)
              .arg(m_settings.usePelrin ? QStringLiteral("true") : QStringLiteral("false")));
    // Only an empty list is filled, so values already read or edited survive a new configure().
    if (m_parameters.isEmpty())
        m_parameters = CalibrationParameterCodec::descriptors();
}

void CalibrationWorkflow::setTimings(const CalibrationTimings& timings)
{
    m_timings = timings;
    m_testerPresentTimer->setInterval(m_timings.testerPresentMs);
}

bool CalibrationWorkflow::isConnected() const
{
    // Both are needed: m_connected says that communication was started, isOpen() that the port is
    // still held.
    return m_connected && m_client.isOpen();
}

void CalibrationWorkflow::replaceParameters(const QList<CalibrationParameter>& parameters)
{
    m_parameters = parameters;
}

void CalibrationWorkflow::requestStop()
{
    m_stop.store(true);
}

// A stop outranks the link's failure, and that outranks the fallback. Example: an answer echoing
// the wrong identifier leaves the link's result ok, so the kind is the fallback Protocol, and
// linkStep makes m_lastLink say Protocol as well.
void CalibrationWorkflow::noteFailure(LinkFailure fallback, bool linkStep)
{
    const LinkResult link = m_client.lastResult();
    if (m_stop.load()) {
        m_lastFailure = LinkFailure::Cancelled;
        m_lastLink = LinkResult::failure(LinkFailure::Cancelled, {});
    } else {
        m_lastFailure = link.ok() ? fallback : link.kind;
        // A port that did not open leaves the last exchange's result behind,
        // which says nothing about this failure.
        m_lastLink = m_portFailed ? LinkResult() : link;
        // A step that is nothing but an exchange failed on an answer the
        // client refused (another service, another identifier).
        if (linkStep && !m_portFailed && link.ok())
            m_lastLink = LinkResult::failure(LinkFailure::Protocol, {});
    }
}

// Judges the result it is given, not the client's latest one, so exchanges made since then do not
// matter.
bool CalibrationWorkflow::noteExchange(const LinkResult& result, QString* error)
{
    if (result.ok())
        return true;
    const bool stopped = m_stop.load() || result.cancelled();
    m_lastFailure = stopped ? LinkFailure::Cancelled : result.kind;
    m_lastLink = stopped ? LinkResult::failure(LinkFailure::Cancelled, result.text) : result;
    return protocol::passOn(result, error);
}

LinkFailure CalibrationWorkflow::lastFailure() const
{
    // Ask only after a failure: a successful operation notes nothing either and would get Protocol
    // from the last line.
    if (m_lastFailure != LinkFailure::None)
        return m_lastFailure;
    // An operation that did not note its failure: a stop still standing,
    // else the link's last word.
    if (m_stop.load())
        return LinkFailure::Cancelled;
    const LinkResult link = m_client.lastResult();
    return link.ok() ? LinkFailure::Protocol : link.kind;
}

void CalibrationWorkflow::clearStopRequest()
{
    m_stop.store(false);
}

CalibrationWorkflow::IdentifierReply
CalibrationWorkflow::identifierExchange(quint8 service, const QByteArray& data, int answerMs)
{
    IdentifierReply reply;
    const protocol::ExchangeResult outcome =
        m_client.exchange(service, data, protocol::ExchangePolicy::within(answerMs));
    reply.result = outcome.result;
    if (!outcome.result.ok()) {
        // A refusal names the refused service in its first data byte: 7F 22 and a code, for a
        // request of service 22, sets refused. A refusal naming another service stays an ordinary
        // failure, which ends the whole read.
        reply.refused = outcome.result.kind == LinkFailure::Negative &&
                        !outcome.answer.data.isEmpty() &&
                        quint8(outcome.answer.data.at(0)) == service;
        return reply;
    }
    QString text;
    // The exchange can succeed and still bring the answer of another service. The reply is then
    // turned into a Protocol failure, although the client's own result is ok.
    if (!m_client.expectPositive(outcome.answer, sid::positive(service), &text)) {
        reply.result = LinkResult::failure(LinkFailure::Protocol, text);
        return reply;
    }
    reply.payload = outcome.answer.data;
    return reply;
}

CalibrationWorkflow::IdentifierReply CalibrationWorkflow::readIdentifier(quint16 did)
{
    const QByteArray asked = identifier(did);
    IdentifierReply reply =
        identifierExchange(sid::kReadDataByIdentifier, asked, m_timings.readAnswerMs);
    if (!reply.result.ok())
        return reply;
    if (!reply.payload.startsWith(asked)) {
        reply.result = LinkResult::failure(LinkFailure::Protocol,
                                           QStringLiteral("RDBI response identifier mismatch"));
        reply.payload.clear();
        return reply;
    }
    // Drops the echo so that only the value remains: asked FD 10, payload FD 10 05 becomes 05. A
    // bare echo leaves an empty payload, and the decoder judges its length.
    reply.payload.remove(0, asked.size());
    return reply;
}

// Identifier and value travel in one request; the caller gets the result and the refusal, not the
// answer's data.
CalibrationWorkflow::IdentifierReply CalibrationWorkflow::writeIdentifier(quint16 did,
                                                                          const QByteArray& value)
{
    IdentifierReply reply = identifierExchange(sid::kWriteDataByIdentifier, identifier(did) + value,
                                               protocol::TachographClient::serviceTimeoutMs);
    reply.payload.clear();
    return reply;
}

void CalibrationWorkflow::closePorts()
{
    m_client.close();
    m_adapter.close();
    // msleep() takes an unsigned number, so a negative setting is raised to zero here; it would
    // otherwise become a very long sleep.
    QThread::msleep(qMax(0, m_timings.closeSettleMs));
}

bool CalibrationWorkflow::prepareTransport(QString* error)
{
    // Until the tachograph's port is open a failure is not the link's.
    m_portFailed = true;
    if (m_settings.port.trimmed().isEmpty())
        return fail(error, QStringLiteral("Не задан порт калибровки"));

    // Whatever this attempt opened is closed again when it fails, so no port
    // stays held by a session that never started.
    const auto failed = [&](const QString& text) {
        // Has to be taken before the close, after which isOpen() could no longer tell a port that
        // did not open from a tachograph that did not answer.
        m_portFailed = !m_client.isOpen();
        m_client.close();
        m_adapter.close();
        return fail(error, text);
    };

    if (m_settings.usePelrin) {
        // A plain fail() is enough, as nothing has been opened yet.
        if (m_settings.pelrinPort.trimmed().isEmpty())
            return fail(error, QStringLiteral("Не задан порт Пелрины"));
        m_adapter.configure(m_settings.pelrinPort, m_settings.pelrinBaud);
        QString text;
        if (!m_adapter.open(&text) || !m_adapter.probe(m_timings.adapterProbeMs, &text))
            return failed(text);
        if (!m_adapter.setKLine(&text))
            return failed(text);
        if (!m_adapter.startCalibration(&text))
            return failed(text);
        // The tachograph link runs through the adapter's port, so the adapter has to release it
        // before m_client opens it.
        m_adapter.close();
    }

    m_client.configure(m_settings.link());
    QString text;
    if (m_settings.usePelrin) {
        if (!m_client.open(&text))
            return failed(text);
        QThread::msleep(qMax(0, m_timings.adapterSettleMs));
        if (!m_client.openAndStartCommunicationViaPelrin(&text))
            return failed(text);
    } else if (!m_client.openAndStartCommunication(2, &text)) {
        return failed(text);
    }
    m_portFailed = false;
    // Set only after communication has started; from here on stopCommunication() sends its request
    // before closing the ports.
    m_connected = true;
    clear(error);
    return true;
}

// True means that the read may go on, not that a value came: a refused identifier and a too short
// answer also return true, with valid cleared. False, for a time-out, a stop or a mismatched
// answer, ends the whole read.
bool CalibrationWorkflow::readParameter(CalibrationParameter& parameter, QString* error)
{
    const IdentifierReply reply = readIdentifier(parameter.did);
    const auto notRead = [&](const QString& reason) {
        parameter.valid = false;
        parameter.raw.clear();
        parameter.value = QVariant();
        parameter.notRead = true;
        parameter.notReadReason = reason;
        clear(error);
        return true;
    };
    if (reply.result.ok()) {
        if (CalibrationParameterCodec::decode(parameter, reply.payload, nullptr)) {
            // The clock's age counts from here, and only once the value has decoded, so it never
            // belongs to a time that was not read.
            if (parameter.did == CalibrationParameterCodec::TD)
                m_clockReadAt.start();
            clear(error);
            return true;
        }
        // One answer too short to decode costs this parameter only, never a
        // guessed value: the rest of the tachograph can still be calibrated.
        const QString reason =
            QStringLiteral("ответ тахографа короче значения: %1 байт из %2")
                .arg(reply.payload.size())
                .arg(CalibrationParameterCodec::minimumPayloadSize(parameter.did));
        entry(Level::Warning, QStringLiteral("read"),
              QStringLiteral("DID %1 (%2) не прочитан: %3")
                  .arg(didText(parameter.did), parameter.name, reason));
        return notRead(reason);
    }
    // Not served: only this request's own refusal counts (an answer kept from
    // an earlier request says nothing about this one); a time-out or a stop
    // fails the read.
    // A refused identifier is one this tachograph does not support: it is
    // not valid, so it takes no input and is never written, and it carries
    // no "not read" reason (nothing went wrong with reading it).
    if (reply.refused) {
        parameter.valid = false;
        parameter.raw.clear();
        parameter.value = QVariant();
        clear(error);
        return true;
    }
    return fail(error, reply.result.text);
}

bool CalibrationWorkflow::readCalibration(QString* error)
{
    entry(Level::Info, QStringLiteral("read"), QStringLiteral("Начато чтение параметров"));
    clear(error);
    // The keep-alive belongs to the earlier session and must not fire on a link that is being set
    // up again.
    stopTesterPresent();
    m_sessionRead = false;
    m_recordId = -1;
    m_clockReadAt.invalidate();
    // Starts from bare descriptors, so no value from an earlier read or edit can pass for a fresh
    // one. If the read fails midway, the remaining entries stay undecoded.
    m_parameters = CalibrationParameterCodec::descriptors();

    // No stopCommunication() in this branch: prepareTransport() has already closed what it opened.
    if (!prepareTransport(error)) {
        noteFailure(LinkFailure::Io, true);
        entry(Level::Error, QStringLiteral("read"),
              error ? *error : QStringLiteral("Ошибка транспорта"));
        return false;
    }
    const int total = int(m_parameters.size());
    emit progress(QStringLiteral("Открываем стандартную диагностическую сессию"), 0, total);
    if (!m_client.startDiagnosticSession(StandardSession, nullptr, error)) {
        noteFailure(LinkFailure::Protocol, true);
        stopCommunication();
        return false;
    }
    for (int i = 0; i < total; ++i) {
        // The reference is held across the progress signals, so a slot connected directly must not
        // replace the list.
        CalibrationParameter& parameter = m_parameters[i];
        // Progress counts list positions, not values read: with the third entry write-only, the
        // finished count goes from 2 to 4.
        if (parameter.access == ParameterAccess::WriteOnly)
            continue;
        const QString did = didText(parameter.did);
        emit progress(QStringLiteral("Вычитывается DID %1 (%2)").arg(did, parameter.name), i,
                      total);
        if (!readParameter(parameter, error)) {
            noteFailure(LinkFailure::Protocol, true);
            stopCommunication();
            entry(Level::Error, QStringLiteral("read"),
                  error ? *error : QStringLiteral("Ошибка чтения"));
            return false;
        }
        emit progress(QStringLiteral("Прочитан DID %1 (%2)").arg(did, parameter.name), i + 1,
                      total);
        QThread::msleep(qMax(0, m_timings.readPacingMs));
    }
    m_sessionRead = true;
    // Started after the loop, whose own exchanges keep the device busy. The first tick needs the
    // event loop, so it comes after this function has returned.
    startTesterPresent();
    clear(error);
    entry(Level::Info, QStringLiteral("read"),
          QStringLiteral("Чтение параметров завершено: %1 параметров").arg(total));
    return true;
}

void CalibrationWorkflow::startTesterPresent()
{
    // Without a connection this does nothing and reports nothing.
    if (!m_connected || !m_testerPresentTimer)
        return;
    m_testerPresentTimer->start();
    emit progress(QStringLiteral("TesterPresent: поток запущен"), 0, 0);
}

void CalibrationWorkflow::stopTesterPresent()
{
    if (m_testerPresentTimer)
        m_testerPresentTimer->stop();
}

bool CalibrationWorkflow::testerPresentRunning() const
{
    return m_testerPresentTimer && m_testerPresentTimer->isActive();
}

// Runs a blocking exchange on the owning thread, so a request posted meanwhile waits for it to
// end.
void CalibrationWorkflow::sendTesterPresent()
{
    if (!m_connected)
        return;
    emit progress(QStringLiteral("TesterPresent: поддержание диагностической сессии"), 0, 0);
    QString text;
    if (m_client.testerPresent(nullptr, &text)) {
        emit progress(QStringLiteral("TesterPresent: сессия активна"), 0, 0);
        return;
    }
    // Only the timer stops. m_connected stays set, so a later stopCommunication() still says
    // goodbye to the device and closes the ports.
    stopTesterPresent();
    emit testerPresentFailed(text);
}

// Can be called in any state: with no connection it only closes the ports and waits. The parameter
// list is kept.
void CalibrationWorkflow::stopCommunication()
{
    entry(Level::Info, QStringLiteral("stop"), QStringLiteral("Закрытие связи с тахографом"));
    // With the flag still set, the StopCommunication exchange would be cancelled at its first
    // wait.
    m_stop.store(false);
    stopTesterPresent();
    if (m_connected) {
        entry(Level::Info, QStringLiteral("stop"), QStringLiteral("Отправка StopCommunication"));
        QString text;
        // A failure here is only logged; the ports are closed either way.
        if (!m_client.stopCommunication(nullptr, &text))
            entry(
                Level::Warning, QStringLiteral("stop"),
                QStringLiteral("Не удалось корректно завершить связь с тахографом: %1").arg(text));
    }
    closePorts();
    m_connected = false;
    m_sessionRead = false;
    // Drops a stop that arrived during the close, so it does not hit the next operation.
    m_stop.store(false);
}

bool CalibrationWorkflow::slicedWait(int ms) const
{
    int waited = 0;
    while (waited < ms && !m_stop.load()) {
        // For 120 ms the sleeps are 50, 50 and 20, so a stop is noticed after about 50 ms at most.
        QThread::msleep(qMin(50, ms - waited));
        waited += 50;
    }
    // Checked again for a stop that came during the last slice. With ms of zero or less there is
    // no sleep, but a standing stop still gives false.
    return !m_stop.load();
}

} // namespace ovrant::calibration
