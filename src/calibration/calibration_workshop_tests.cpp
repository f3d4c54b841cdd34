// The workshop tests of a calibration session: the adjustment session, the
// impulse counter, the speed-source search and the CAN bit-rate detection.

#include "calibration/calibration_workflow.h"

#include "bytes/byte_reader.h"
#include "logging/application_logger.h"

#include <QDeadlineTimer>
#include <QThread>

namespace ovrant::calibration {
namespace {

using protocol::LinkFailure;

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

// A prefix names the step that failed; an empty text stays empty.
bool failPrefixed(QString* error, const QString& prefix, const QString& text)
{
    return fail(error, text.isEmpty() ? text : prefix + text);
}

const QString kNotConnected = QStringLiteral("Тахограф не подключен");

} // namespace

bool CalibrationWorkflow::startAdjustmentSession(QString* error)
{
    if (!m_connected)
        return fail(error, kNotConnected);
    const bool keepAliveRunning = testerPresentRunning();
    const bool started = m_client.startDiagnosticSession(AdjustmentSession, nullptr, error);
    if (!started)
        noteFailure(LinkFailure::Protocol, true);
    if (started && !keepAliveRunning)
        startTesterPresent();
    return started;
}

bool CalibrationWorkflow::startCountImpulses(QString* error)
{
    if (!m_connected)
        return fail(error, kNotConnected);
    if (!m_client.securityAccess(SecurityAccessRequestSeed, nullptr, error)) {
        noteFailure(LinkFailure::Protocol, true);
        return false;
    }
    return noteExchange(writeIdentifier(CountImpulses, QByteArray(4, '\0')).result, error);
}

bool CalibrationWorkflow::stopCountImpulses(quint32& count, QString* error)
{
    const IdentifierReply reply = readIdentifier(CountImpulses);
    if (!noteExchange(reply.result, error))
        return false;
    const bytes::ByteReader reader(reply.payload);
    if (!reader.fits(0, 4))
        return fail(error, QStringLiteral("Счетчик импульсов вернул меньше 4 байт"));
    count = reader.be32(0); // further bytes are not part of the count
    return true;
}

bool CalibrationWorkflow::startSearchSourceSpeed(QString* error)
{
    if (!m_connected)
        return fail(error, kNotConnected);
    if (!m_client.securityAccess(SecurityAccessRequestSeed, nullptr, error)) {
        noteFailure(LinkFailure::Protocol, true);
        return false;
    }
    return noteExchange(writeIdentifier(SourceSpeed, QByteArray::fromHex("00AA")).result, error);
}

bool CalibrationWorkflow::readSourceSpeed(QByteArray& result, QString* error)
{
    const IdentifierReply reply = readIdentifier(SourceSpeed);
    if (!noteExchange(reply.result, error))
        return false;
    result = reply.payload;
    return true;
}

bool CalibrationWorkflow::findSourceSpeed(QByteArray& result, QString* error,
                                          const std::function<void(quint8)>& onStatus)
{
    result.clear();
    const auto stopped = [&] {
        clear(error);
        return false;
    };
    if (m_stop.load())
        return stopped();
    if (!startSearchSourceSpeed(error))
        return false;
    const QDeadlineTimer whole(m_timings.sourceSpeedTotalMs);
    if (!slicedWait(m_timings.sourceSpeedFirstWaitMs))
        return stopped();
    while (!whole.hasExpired()) {
        if (!slicedWait(m_timings.sourceSpeedPollMs))
            return stopped();
        const IdentifierReply reply = readIdentifier(SourceSpeed);
        if (reply.result.ok()) {
            result = reply.payload;
            if (result.size() >= 2) {
                const quint8 found = quint8(result.at(1)) & 0x0F;
                if (onStatus)
                    onStatus(found);
                if (found == 0x0F)
                    return true;
            }
            continue;
        }
        if (m_stop.load() || reply.result.cancelled())
            return stopped();
        if (reply.result.kind == LinkFailure::Negative) {
            // The tachograph has no speed-source search: the page shows the
            // refusal beside the marker answer.
            result = QByteArray::fromHex("FFFF");
            noteExchange(reply.result, error);
            return true;
        }
        // A lost or damaged answer: the next poll may bring one.
    }
    // Not every source answered in time: a search that did not complete is
    // no success, whatever it found so far (kept in result).
    return fail(error, QStringLiteral("Поиск источников скорости не завершен"));
}

bool CalibrationWorkflow::detectCanSpeed(quint8 can, QByteArray& result, QString* error)
{
    logging::ApplicationLogger::write(logging::Level::Info, QStringLiteral("can"),
                                      QStringLiteral("Начато автоопределение CAN%1").arg(can + 1),
                                      QStringLiteral("detect"));
    result.clear();
    clear(error);
    if (!m_connected)
        return fail(error, kNotConnected);

    QString text;
    if (!m_client.securityAccess(SecurityAccessRequestSeed, nullptr, &text))
        return failPrefixed(error, QStringLiteral("SecurityAccess: "), text);
    if (!m_client.testerPresent(nullptr, &text))
        return failPrefixed(error, QStringLiteral("TesterPresent: "), text);

    const IdentifierReply start = writeIdentifier(AutoDetectCanSpeed, QByteArray(1, char(can)));
    if (!start.result.ok()) {
        if (start.result.kind == LinkFailure::Negative) {
            m_lastFailure = LinkFailure::Negative;
            const quint8 code = start.result.code;
            const QString refusal =
                QStringLiteral("Отказ в автоматическом определении скорости CAN!");
            return fail(error, code == 0 ? refusal
                                         : QStringLiteral("%1 (NRC 0x%2)")
                                               .arg(refusal)
                                               .arg(code, 2, 16, QLatin1Char('0'))
                                               .toUpper());
        }
        return failPrefixed(error, QStringLiteral("StartDetectCanSpeed: "), start.result.text);
    }

    // Fixed waits: the detection needs its time whatever the flag says; a stop
    // ends it at the next exchange.
    QThread::msleep(qMax(0, m_timings.canStartWaitMs));
    for (int poll = 0; poll < m_timings.canPolls; ++poll) {
        QThread::msleep(qMax(0, m_timings.canPollMs));
        const IdentifierReply reply = readIdentifier(AutoDetectCanSpeed);
        if (!reply.result.ok()) {
            // A refused poll is a failure too: nothing was detected. Only a
            // refusal of the start is the tachograph refusing the detection.
            m_lastFailure = reply.result.kind == LinkFailure::Negative ? LinkFailure::Protocol
                                                                       : reply.result.kind;
            return failPrefixed(error, QStringLiteral("ReadDetectCanSpeed: "), reply.result.text);
        }
        const QByteArray& answer = reply.payload;
        if (!answer.isEmpty() && (quint8(answer.at(0)) & 0xA0) == 0xA0) {
            result = answer;
            return true;
        }
    }
    // The bus stayed silent for every poll.
    m_lastFailure = LinkFailure::Timeout;
    return fail(error, QStringLiteral("Таймаут автоопределения скорости CAN"));
}

} // namespace ovrant::calibration
