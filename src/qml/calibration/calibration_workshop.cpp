// The calibration controller's workshop tests: the adjustment session, the
// impulse count and the measured K, the CAN detection, the speed-source
// search and the tyre circumference.

#include "logging/application_logger.h"
#include "protocol/link_failure_text.h"
#include "qml/calibration/calibration_job.h"
#include "qml/calibration/tyre_circumference.h"

namespace ovrant::qml {

using calibration::CalibrationWorkflow;
using logging::ApplicationLogger;
using logging::Level;
using protocol::LinkFailure;

namespace {

// Key of the stored K: saveMeasuredK writes under it, and vehicleProfileKeys lists the same key.
const QString kK = QStringLiteral("kConstantOfRecordingEquipment");

// The outcome of one workshop job, by value.
struct StepOutcome {
    bool ok = false;
    QString error;
    // Only detectCan fills this, since canFailureText chooses its text by the kind of failure; the
    // other jobs carry link instead.
    LinkFailure failure = LinkFailure::None;
    // The link's failure behind the error, when the link failed.
    protocol::LinkResult link;
    quint32 count = 0;
    // The answer's raw bytes from detectCanSpeed or findSourceSpeed; stays empty when the session
    // before them did not start.
    QByteArray record;
    // Every status byte reported during the speed-source search, ORed together; 0 means that no
    // source was seen.
    int mask = 0;
    // Taken at the end of the search job, because the controller's completion step resets the
    // shared cancel flag.
    bool cancelled = false;
};

// The workflow's last failure counts only for a step that failed; a successful one reports None
// whatever the workflow still holds.
LinkFailure failureOf(bool ok, const CalibrationWorkflow& workflow)
{
    return ok ? LinkFailure::None : workflow.lastFailure();
}

// The user's text of a failed step: the link's cause when the link failed,
// the workflow's own text when it refused what came.
QString stepFailureText(const StepOutcome& out)
{
    return protocol::linkFailureText(out.link, out.error);
}

// The CAN detection record's status byte: 111 in bits 7-5 is a detection,
// and only bit-rate indexes 0-3 name a bit rate.
bool canDetected(const QByteArray& record)
{
    // at(0) needs at least one byte, and a failed step may leave the record empty.
    if (record.isEmpty())
        return false;
    const quint8 status = quint8(record.at(0));
    // 0xF9 is 1111 1001: the top three bits are 111 and the low three give index 1, so it is a
    // detection. 0xE5 has the same top bits but index 5, so it is not.
    return (status >> 5) == 0x7 && (status & 0x7) <= 3;
}

QString canFailureText(const QByteArray& record, LinkFailure failure)
{
    // 101 in the top three bits (0xA0 to 0xBF) is answered with the same advice as a timeout:
    // check that the bus is connected and carries traffic.
    const bool silent = !record.isEmpty() && (quint8(record.at(0)) >> 5) == 0x5;
    if (silent || failure == LinkFailure::Timeout)
        return QStringLiteral(
            "Не удалось определить скорость CAN: выбранная шина может быть не подключена или на "
            "ней нет обмена данными. Проверьте подключение CAN и убедитесь, что блоки автомобиля "
            "передают сообщения по этой шине, затем повторите поиск.");
    if (failure == LinkFailure::Negative)
        return QStringLiteral("Тахограф не разрешил запустить автоопределение CAN. Возможно, эта "
                              "функция не поддерживается моделью или недоступна в текущем режиме.");
    return QStringLiteral("Не удалось определить скорость CAN. Проверьте подключение и активность "
                          "обмена на выбранной CAN-шине, затем повторите поиск.");
}

// 0xFF in either of the first two bytes is a refusal. A record shorter than two bytes returns
// false here, so findSourceSpeed tests the size itself before it takes a search as successful.
bool sourceSpeedRefused(const QByteArray& record)
{
    return record.size() >= 2 && (quint8(record.at(0)) == 0xFF || quint8(record.at(1)) == 0xFF);
}

} // namespace

void QmlCalibrationController::startAdjustment()
{
    // One job at a time: a request that comes while busy, disconnected or counting impulses is
    // dropped without a message.
    if (m_busy || !m_connected || m_impulseCounting)
        return;
    beginJob(QStringLiteral("Переключение в режим настройки..."));
    emit stateChanged();
    // The first lambda works on the workflow and fills its own StepOutcome; the second takes that
    // outcome and changes the controller. The other jobs below keep the same split, so a job
    // should not touch controller members directly.
    runJob(
        [](CalibrationWorkflow& workflow, const JobContext&) {
            StepOutcome out;
            // Clears what an earlier job left behind, so that the failure read after the step
            // belongs to this step.
            workflow.clearFailure();
            out.ok = workflow.startAdjustmentSession(&out.error);
            out.link = workflow.lastLinkFailure();
            return out;
        },
        [this](StepOutcome out) {
            if (out.ok)
                m_statusText = QStringLiteral("Режим настройки тахографа включён");
            else
                setError(stepFailureText(out));
            setBusy(false);
        });
}

void QmlCalibrationController::startImpulses()
{
    if (m_busy || !m_connected || m_impulseCounting)
        return;
    beginJob(QStringLiteral("Запуск подсчёта импульсов..."));
    emit stateChanged();
    runJob(
        [](CalibrationWorkflow& workflow, const JobContext&) {
            StepOutcome out;
            workflow.clearFailure();
            out.ok = workflow.startCountImpulses(&out.error);
            out.link = workflow.lastLinkFailure();
            return out;
        },
        [this](StepOutcome out) {
            if (out.ok) {
                // Set only once the start has succeeded. From here until a successful stopImpulses
                // the flag blocks a second start, a new adjustment session, a reset and the saving
                // of K.
                m_impulseCounting = true;
                m_statusText = QStringLiteral("Подсчёт импульсов запущен");
            } else {
                setError(stepFailureText(out));
            }
            setBusy(false);
        });
}

void QmlCalibrationController::stopImpulses()
{
    if (m_busy || !m_connected || !m_impulseCounting)
        return;
    beginJob(QStringLiteral("Чтение счётчика импульсов..."));
    emit stateChanged();
    runJob(
        [](CalibrationWorkflow& workflow, const JobContext&) {
            StepOutcome out;
            workflow.clearFailure();
            out.ok = workflow.stopCountImpulses(out.count, &out.error);
            out.link = workflow.lastLinkFailure();
            return out;
        },
        [this](StepOutcome out) {
            if (out.ok) {
                // The counter is unsigned 32-bit and the member an int, so larger counts are
                // capped: 3000000000 is kept as 2147483647, while the status text shows the full
                // number.
                m_impulses = int(qMin<quint32>(out.count, quint32(INT_MAX)));
                m_impulseCounting = false;
                m_statusText = QStringLiteral("Импульсы: %1").arg(out.count);
            } else {
                // Still counting: the user may stop again.
                setError(stepFailureText(out));
            }
            setBusy(false);
        });
}

void QmlCalibrationController::resetImpulseMeasurement()
{
    // With no impulses and no error there is nothing to reset, so no change is announced. A
    // running count has to be stopped first.
    if (m_busy || m_impulseCounting || (m_impulses == 0 && m_lastError.isEmpty()))
        return;
    m_impulses = 0;
    m_lastError.clear();
    emit stateChanged();
}

// Stores a measured K and tells the caller whether it was taken. 2400 and 64255 are accepted, 2399
// and 64256 are not; a value out of range gets its own message even while impulses are being
// counted.
bool QmlCalibrationController::saveMeasuredK(int value)
{
    // 2400 is the lowest K a measurement gives, 64255 the parameter's own
    // upper limit.
    const bool inRange = value > 2399 && value <= 64255;
    if (!inRange || m_impulseCounting || m_busy) {
        m_lastError = inRange ? QStringLiteral("Сначала остановите подсчёт импульсов")
                              : QStringLiteral("Недопустимый Кф!!!");
        emit stateChanged();
        return false;
    }
    // When the parameter is refused, the method leaves without the success text and without
    // clearing the last error.
    if (!setParameterValue(kK, QString::number(value)))
        return false;
    m_lastError.clear();
    m_statusText = QStringLiteral("Кф сохранён: %1").arg(value);
    emit stateChanged();
    return true;
}

void QmlCalibrationController::detectCan(int can)
{
    if (m_busy || !m_connected)
        return;
    // The previous detection is dropped before the job starts, so applyDetectedCan cannot apply
    // old values while the search runs or after it fails.
    m_canDetectionAvailable = false;
    m_canDetectedSpeed = -1;
    m_canDetectedIdentifier = -1;
    m_canDetectedBus = -1;
    // The bus is zero-based here and CAN1 or CAN2 in texts; anything outside 0 and 1 is pulled to
    // the nearer one, so 5 means CAN2.
    const int bus = qBound(0, can, 1);
    beginJob(QStringLiteral("Автоопределение CAN%1...").arg(bus + 1));
    emit stateChanged();
    runJob(
        [bus](CalibrationWorkflow& workflow, const JobContext&) {
            StepOutcome out;
            workflow.clearFailure();
            // The detection runs only inside an adjustment session. If the session fails,
            // detectCanSpeed is skipped, the record stays empty and the error is the session's
            // own.
            out.ok = workflow.startAdjustmentSession(&out.error) &&
                     workflow.detectCanSpeed(quint8(bus), out.record, &out.error);
            out.failure = failureOf(out.ok, workflow);
            return out;
        },
        [this](StepOutcome out) {
            // A successful exchange is not yet a detection: the status byte must say so as well,
            // otherwise the failure branch below handles the record.
            if (out.ok && canDetected(out.record)) {
                const quint8 status = quint8(out.record.at(0));
                // Bit 4 is the bus, bit 3 the identifier kind, bits 2-0 the bit-rate index. 0xF9
                // gives bus 1, identifier 1 and index 1, which vehicleProfileValueText words as 29
                // bit and 250 kbit/s.
                m_canDetectedBus = (status >> 4) & 1;
                m_canDetectedIdentifier = (status >> 3) & 1;
                m_canDetectedSpeed = status & 0x7;
                m_canDetectionAvailable = true;
                m_canResult = QStringLiteral("CAN%1: %2")
                                  .arg(m_canDetectedBus + 1)
                                  .arg(QString::fromLatin1(out.record.toHex(' ').toUpper()));
                m_statusText = QStringLiteral("Автоопределение CAN завершено");
                setBusy(false);
                return;
            }
            m_canDetectionAvailable = false;
            m_canDetectedSpeed = -1;
            m_canDetectedIdentifier = -1;
            m_canDetectedBus = -1;
            m_canResult.clear();
            // A record without a detection is logged as the tachograph gave it.
            const QString detail = !out.error.isEmpty()
                                       ? out.error
                                       : QString::fromLatin1(out.record.toHex(' ').toUpper());
            if (!detail.isEmpty())
                ApplicationLogger::write(
                    Level::Warning, QStringLiteral("can"),
                    QStringLiteral("Автоопределение скорости CAN не удалось: %1").arg(detail),
                    QStringLiteral("detect"));
            // The user gets advice chosen by the status byte and the kind of failure; the
            // technical error or raw record goes only to the log.
            setError(canFailureText(out.record, out.failure));
            setBusy(false);
        });
}

bool QmlCalibrationController::applyDetectedCan(int can)
{
    // -1 marks a value that no detection has supplied, and such a value must not be written into
    // the parameter.
    if (!m_canDetectionAvailable || m_canDetectedSpeed < 0 || m_canDetectedIdentifier < 0)
        return false;
    const int bus = qBound(0, can, 1);
    const QString name = bus == 1 ? QStringLiteral("CAN2") : QStringLiteral("CAN1");
    // The CAN parameter is "enable;speed;identifier". Only the last two come from the detection,
    // and the first is kept as set: "0;2;0" with speed 1 and identifier 1 becomes "0;1;1". With no
    // text yet, the bus is written as disabled.
    QString enable = parameterValue(name).section(QLatin1Char(';'), 0, 0).trimmed();
    if (enable.isEmpty())
        enable = QStringLiteral("0");
    const bool ok = setParameterValue(name, QStringLiteral("%1;%2;%3")
                                                .arg(enable)
                                                .arg(m_canDetectedSpeed)
                                                .arg(m_canDetectedIdentifier));
    if (ok)
        m_statusText = QStringLiteral("CAN%1: параметры автоопределения применены").arg(bus + 1);
    emit stateChanged();
    return ok;
}

void QmlCalibrationController::findSourceSpeed()
{
    if (m_busy || !m_connected)
        return;
    // Lowered before the job is queued; a flag left from an earlier cancel would end this search
    // at once.
    m_sourceSpeedCancel->store(false);
    m_sourceSpeedSearching = true;
    beginJob(QStringLiteral("Поиск источников скорости..."));
    emit stateChanged();
    runJob(
        [](CalibrationWorkflow& workflow, const JobContext& context) {
            StepOutcome out;
            workflow.clearFailure();
            // The flag is tested before and after the session starts, so a cancel that arrives
            // during the start still prevents the search.
            if (!context.sourceSpeedCancelled() && workflow.startAdjustmentSession(&out.error) &&
                !context.sourceSpeedCancelled()) {
                out.ok = workflow.findSourceSpeed(
                    out.record, &out.error, [&out, &context](quint8 status) {
                        // Each report adds its bits to the earlier ones: 1 followed by 4 gives 5.
                        out.mask |= status;
                        // The delivered lambda takes a copy, because out belongs to the job and
                        // may be gone or changed by the time the controller runs it.
                        const int mask = out.mask;
                        context.deliver([mask](QmlCalibrationController& owner) {
                            owner.mergeSourceSpeedMask(mask);
                        });
                    });
            }
            out.link = workflow.lastLinkFailure();
            out.cancelled = context.sourceSpeedCancelled();
            // A stop request still standing would cut the next job on this workflow.
            if (out.cancelled)
                workflow.clearStopRequest();
            return out;
        },
        [this](StepOutcome out) {
            m_sourceSpeedSearching = false;
            // Success takes all four: not cancelled, the step done, at least two bytes, and no
            // 0xFF among the first two.
            if (!out.cancelled && out.ok && out.record.size() >= 2 &&
                !sourceSpeedRefused(out.record)) {
                m_sourceSpeedMask = out.mask;
                m_statusText = QStringLiteral("Источники скорости определены");
            } else if (out.cancelled) {
                // A cancel is the user's choice and shows no error. The status text is replaced
                // only while connected, so that it does not cover a text about a lost connection.
                m_lastError.clear();
                if (m_connected)
                    m_statusText = QStringLiteral("Поиск источников скорости отменён");
            } else {
                // A search cut by its time limit still shows what it saw.
                m_sourceSpeedMask = sourceSpeedRefused(out.record) || out.mask == 0 ? -1 : out.mask;
                setError(out.error.isEmpty() ? QStringLiteral("Источник скорости не определён")
                                             : stepFailureText(out));
            }
            m_sourceSpeedCancel->store(false);
            setBusy(false);
        });
}

// Shows sources while the search still runs. -1 stands for no known mask and is not ORed in, since
// all its bits are set and the result would stay -1. Views are told only when the mask really
// changes.
void QmlCalibrationController::mergeSourceSpeedMask(int mask)
{
    const int merged = m_sourceSpeedMask >= 0 ? (mask | m_sourceSpeedMask) : mask;
    if (merged == m_sourceSpeedMask)
        return;
    m_sourceSpeedMask = merged;
    emit stateChanged();
}

void QmlCalibrationController::cancelSourceSpeedSearch()
{
    if (!m_sourceSpeedSearching)
        return;
    // The flag goes up before the stop request, so that when the workflow gives up its current
    // step, the job already sees the cancel and does not report a failure.
    m_sourceSpeedCancel->store(true);
    m_worker.requestStop();
    // The next job starts with a clear stop flag.
    m_worker.post([](CalibrationWorkflow& workflow) { workflow.clearStopRequest(); });
}

bool QmlCalibrationController::applyDetectedSourceSpeed(int sourceIndex)
{
    // The test for a negative mask must come before the bit test: -1 has every bit set and would
    // pass for any source.
    if (sourceIndex < 0 || sourceIndex >= 4 || m_sourceSpeedMask < 0 ||
        !(m_sourceSpeedMask & (1 << sourceIndex))) {
        setError(QStringLiteral("Выбранный источник скорости не обнаружен"));
        return false;
    }
    // The parameter holds the source as a single bit, not as an index: source 2 is stored as
    // "4;0".
    const bool ok = setParameterValue(QStringLiteral("SourceSpeed"),
                                      QStringLiteral("%1;0").arg(1 << sourceIndex));
    if (ok)
        m_statusText = QStringLiteral("Источник скорости: %1").arg(sourceIndex);
    emit stateChanged();
    return ok;
}

// Returns the length as text for the input field. An unrecognised marking gives an empty string
// and leaves the status text as it was.
QString QmlCalibrationController::calculateTireCircumference(const QString& marking)
{
    const int length = tyreCircumference(marking);
    if (length < 0)
        return QString();
    const QString text = QString::number(length);
    m_statusText = QStringLiteral("L рассчитана: %1 мм").arg(text);
    emit stateChanged();
    return text;
}

} // namespace ovrant::qml
