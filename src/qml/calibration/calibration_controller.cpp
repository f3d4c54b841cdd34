// The calibration controller's construction, its state, the read, the write
// and the stop.

#include "qml/calibration/calibration_controller.h"

#include "calibration/calibration_parameter_codec.h"
#include "logging/application_logger.h"
#include "protocol/link_failure_text.h"
#include "qml/calibration/calibration_job.h"
#include "qml/calibration/calibration_parameter_model.h"
#include "qml/settings/settings_controller.h"

namespace ovrant::qml {

using calibration::CalibrationParameter;
using calibration::CalibrationParameterCodec;
using calibration::CalibrationWorkflow;
using calibration::ParameterAccess;
using logging::ApplicationLogger;
using logging::Level;
using protocol::LinkFailure;

namespace {

// Runs a calibration session for the page: a read fills the working copy of the parameters, a
// write sends that copy back, and a stop closes the link and empties it. Each operation sets the
// busy state on the interface thread, posts a job that touches only the workflow and the values
// captured for it, and applies the returned outcome in a second lambda. A write needs a completed
// read before it, and its end withdraws that permission whatever the outcome. The shared stop
// counter and the write flag outlive a single call, so a late result is dropped and a running
// write is waited for.
const QString kClosedText = QStringLiteral("Связь закрыта");

// Filled on the worker thread and handed over by value, so the interface thread never reads the
// workflow itself.
struct ReadOutcome {
    bool ok = false;
    QString error;
    LinkFailure failure = LinkFailure::None;
    protocol::LinkResult link;
    QList<CalibrationParameter> parameters;
    bool connected = false;
    // Kept apart from error because a failed identification does not fail the read; an empty text
    // means nothing to report.
    QString identifyError;
};

struct WriteOutcome {
    bool ok = false;
    QString error;
    LinkFailure failure = LinkFailure::None;
    protocol::LinkResult link;
    bool connected = false;
};

} // namespace

QmlCalibrationController::QmlCalibrationController(QmlSettingsController* settings, QObject* parent)
    : QObject(parent), m_settings(settings), m_link(this), m_model(this)
{
    // The list holds this entry from construction, with id -1 marking that no manufacturer is
    // chosen.
    QVariantMap placeholder;
    placeholder.insert(QStringLiteral("id"), -1);
    placeholder.insert(QStringLiteral("name"), QStringLiteral("-- Выберите производителя --"));
    m_vehicleManufacturers.append(placeholder);
    connect(&m_worker, &calibration::CalibrationWorker::testerPresentFailed, this,
            &QmlCalibrationController::onTesterPresentFailed);
    // Progress texts reach this object only through the job that made them
    // (so that a stop drops them with its result); between jobs only the
    // keep-alive reports, and that is not for the status line.
}

QmlCalibrationController::~QmlCalibrationController()
{
    // Nothing more reaches this object; a write in flight ends normally
    // before the link closes, anything else is stopped.
    m_link.cut();
    // The flag is tested instead of m_busy: stop() clears m_busy even when its wait ran out, while
    // the flag stays set until the write job has really ended.
    const bool writing = m_writeRunning->load();
    if (!writing)
        m_worker.requestStop();
    m_worker.call([](CalibrationWorkflow& workflow) { workflow.stopCommunication(); },
                  writing ? kWriteStopWaitMs : kStopWaitMs);
}

void QmlCalibrationController::setTimings(const calibration::CalibrationTimings& timings)
{
    m_worker.setTimings(timings);
}

// Builds a job's settings by value on the calling thread, so the job needs no access to the
// settings controller. Without a settings controller the record keeps its defaults.
calibration::CalibrationSettings QmlCalibrationController::settings() const
{
    calibration::CalibrationSettings record;
    if (!m_settings)
        return record;
    record.port = m_settings->calibrationPort();
    record.baud = m_settings->calibrationBaud();
    record.pelrinPort = m_settings->pelrinPort();
    record.pelrinBaud = 10400;
    record.usePelrin = m_settings->usePelrin();
    record.workshopName = m_settings->workshopName();
    record.workshopAddress = QStringLiteral("%1, %2, %3")
                                 .arg(m_settings->workshopPost(), m_settings->workshopCity(),
                                      m_settings->workshopStreet());
    bool ok = false;
    // Only a whole decimal number is accepted: " 12 " gives 12, while "A7" or an empty text fails
    // to convert and gives 0.
    const int mark = m_settings->workshopMark().trimmed().toInt(&ok, 10);
    record.workshopMark = ok ? mark : 0;
    return record;
}

void QmlCalibrationController::setBusy(bool busy)
{
    m_busy = busy;
    emit stateChanged();
}

// An empty text clears the last error but leaves the status line as it is; any other text replaces
// both.
void QmlCalibrationController::setError(const QString& text)
{
    m_lastError = text;
    if (!text.isEmpty())
        m_statusText = text;
    emit stateChanged();
}

// Emits nothing, so that the caller can reset its own fields first and then announce the whole new
// state with one stateChanged.
void QmlCalibrationController::beginJob(const QString& statusText)
{
    m_busy = true;
    m_lastError.clear();
    m_statusText = statusText;
}

void QmlCalibrationController::onProgress(const QString& message)
{
    if (message.startsWith(QStringLiteral("TesterPresent:")))
        return;
    m_statusText = message;
    emit stateChanged();
}

// The log gets the worker's own message and the page a fixed advice text. The connected and
// readCompleted states are left alone, so this report alone does not end the session.
void QmlCalibrationController::onTesterPresentFailed(const QString& message)
{
    ApplicationLogger::write(
        Level::Warning, QStringLiteral("calibration"),
        QStringLiteral("Не удалось поддержать диагностическую сессию: %1").arg(message),
        QStringLiteral("tester-present"));
    setError(
        QStringLiteral("Не удалось подтвердить связь с тахографом. Проверьте, что он включён и "
                       "соединение активно, затем подключитесь повторно."));
}

// Here -1 stands for "nothing detected", as 0 could pass for a result. The cancel flag is lowered
// too, so a caller that raised it must call this only after its wait for the worker. Nothing is
// emitted; the callers do that.
void QmlCalibrationController::resetMeasurements()
{
    m_impulses = 0;
    m_canResult.clear();
    m_canDetectionAvailable = false;
    m_canDetectedSpeed = -1;
    m_canDetectedIdentifier = -1;
    m_canDetectedBus = -1;
    m_sourceSpeedMask = -1;
    m_sourceSpeedSearching = false;
    m_sourceSpeedCancel->store(false);
}

void QmlCalibrationController::read()
{
    if (m_busy || m_impulseCounting)
        return;
    beginJob(QStringLiteral("Чтение параметров тахографа..."));
    // Withdrawn before the job starts: if the read fails, the parameters of an earlier read stay
    // on the page but can't be written.
    m_readCompleted = false;
    m_connected = false;
    m_impulseCounting = false;
    resetMeasurements();
    emit stateChanged();
    // The write needs the record of the tachograph on the link's own port,
    // and that is taken only while the link is closed: a session still open
    // is closed first.
    runJob(
        [settings = settings()](CalibrationWorkflow& workflow, const JobContext& context) {
            ReadOutcome out;
            if (workflow.isConnected())
                workflow.stopCommunication();
            workflow.configure(settings);
            if (!context.stopped()) {
                // Clears the text on success, so that what remains in identifyError belongs to a
                // failed identification.
                workflow.clearFailure();
                if (workflow.identifyDevice(&out.identifyError))
                    out.identifyError.clear();
            }
            // A stop during the identification ends the job before the long read begins. The
            // outcome returned here is not shown, since the same stop drops it.
            if (context.stopped()) {
                out.failure = LinkFailure::Cancelled;
                return out;
            }
            // Without this, a failure left by the identification could be reported as the read's
            // own.
            workflow.clearFailure();
            out.ok = workflow.readCalibration(&out.error);
            out.failure = out.ok ? LinkFailure::None : workflow.lastFailure();
            out.link = workflow.lastLinkFailure();
            out.parameters = workflow.parameters();
            out.connected = workflow.isConnected();
            return out;
        },
        [this](ReadOutcome out) {
            m_identifyError = out.identifyError;
            if (!out.identifyError.isEmpty())
                ApplicationLogger::write(Level::Warning, QStringLiteral("calibration"),
                                         out.identifyError, QStringLiteral("identify"));
            m_connected = out.connected;
            m_readCompleted = out.ok;
            if (out.ok) {
                m_statusText = QStringLiteral("Чтение завершено");
                refreshParameters(out.parameters);
            } else {
                setError(protocol::linkFailureText(out.link, out.error));
            }
            // Comes last because read() and write() are refused while busy: by the time the page
            // is released, the parameters or the error text are in place.
            setBusy(false);
        });
}

void QmlCalibrationController::write(bool skipVehicleRegistration)
{
    // A write that cannot start says why; a job that runs keeps its own
    // error text.
    if (m_busy) {
        m_statusText = QStringLiteral("Запись не начата: дождитесь окончания текущей операции");
        emit stateChanged();
        return;
    }
    if (m_impulseCounting) {
        setError(QStringLiteral("Запись не начата: сначала остановите подсчёт импульсов"));
        return;
    }
    if (!m_readCompleted) {
        setError(QStringLiteral("Запись не начата: сначала прочитайте параметры тахографа"));
        return;
    }
    // Checked on the interface thread before anything is posted, so a rejected form causes no
    // exchange with the tachograph.
    const QStringList errors = validateParameters(skipVehicleRegistration);
    if (!errors.isEmpty()) {
        const QString text =
            QStringLiteral("Запись не начата. Исправьте отмеченные красным параметры:\n%1")
                .arg(errors.join(QLatin1Char('\n')));
        m_statusText = QStringLiteral("Проверка не пройдена: исправьте параметры");
        // Set directly, since setError() would put the whole multi-line list into the status line
        // in place of the short text above.
        m_lastError = text;
        emit validationFailed(text);
        emit stateChanged();
        return;
    }
    beginJob(QStringLiteral("Запись параметров тахографа..."));
    emit stateChanged();
    // Raised before the job is posted, so that a stop() right after it already sees a write to
    // wait for. runJob clears it when the work ends, even if the result is dropped.
    m_writeRunning->store(true);
    // The parameters and corrections are copied at this point; edits made on the page while the
    // job runs don't reach it. The job context is left unnamed because a write doesn't look at
    // stops.
    runJob(
        [parameters = m_parameters, hours = m_localTimeHour, minutes = m_localTimeMinute,
         skipVehicleRegistration](CalibrationWorkflow& workflow, const JobContext&) {
            WriteOutcome out;
            workflow.replaceParameters(parameters);
            workflow.setTimeDateCorrections(hours, minutes);
            workflow.clearFailure();
            out.ok = workflow.writeCalibration(&out.error, skipVehicleRegistration);
            out.failure = out.ok ? LinkFailure::None : workflow.lastFailure();
            out.link = workflow.lastLinkFailure();
            out.connected = workflow.isConnected();
            return out;
        },
        [this, skipVehicleRegistration](WriteOutcome out) {
            m_connected = out.connected;
            // Cleared after success and failure alike, so another write needs a fresh read of what
            // the tachograph now holds.
            m_readCompleted = false;
            if (out.ok) {
                m_statusText = QStringLiteral("Запись завершена");
                // Sent while busy is still true: a handler that calls read() directly from this
                // signal is turned away.
                emit writeSucceeded(writeSuccessText(m_parameters, skipVehicleRegistration));
            } else {
                setError(protocol::linkFailureText(out.link, out.error));
            }
            setBusy(false);
        },
        m_writeRunning);
}

QString QmlCalibrationController::writeSuccessText(const QList<CalibrationParameter>& parameters,
                                                   bool skipVehicleRegistration)
{
    QString text = skipVehicleRegistration
                       ? QStringLiteral("Настройки тахографа успешно записаны. Рег. номер не "
                                        "изменялся.")
                       : QStringLiteral("Настройки тахографа успешно записаны.");
    // What the write left as it was on the tachograph, and why.
    QStringList left;
    for (const CalibrationParameter& parameter : parameters) {
        // Valid parameters and read-only ones are not listed. Of three parameters, one valid, one
        // read-only and one with neither mark, only the last gets a line.
        if (parameter.valid || parameter.access == ParameterAccess::ReadOnly)
            continue;
        const QString reason = parameter.notRead
                                   ? QStringLiteral("не прочитан (%1)").arg(parameter.notReadReason)
                                   : QStringLiteral("тахограф отклонил его чтение");
        left << QStringLiteral("• %1: %2").arg(parameterLabel(parameter.name), reason);
    }
    if (left.isEmpty())
        return text;
    return text + QStringLiteral("\n\nНе записаны, остались в тахографе без изменений:\n") +
           left.join(QLatin1Char('\n'));
}

// Replaces the working copy and drops the unfinished texts and error marks, which belonged to the
// previous values.
void QmlCalibrationController::refreshParameters(const QList<CalibrationParameter>& parameters)
{
    m_parameters = parameters;
    m_pendingTexts.clear();
    m_validationErrors.clear();
    m_model.replace(m_parameters);
    // The first time parameter found supplies the corrections that a later write passes to the
    // workflow. If the list has none, the earlier values stay, 3 hours and 0 minutes at the start.
    for (const CalibrationParameter& parameter : std::as_const(m_parameters)) {
        if (parameter.did == CalibrationParameterCodec::TD ||
            parameter.name == QStringLiteral("TimeDate")) {
            m_localTimeHour = parameter.hourCorrection;
            m_localTimeMinute = parameter.minuteCorrection;
            break;
        }
    }
    emit stateChanged();
}

void QmlCalibrationController::stop()
{
    // Whatever is still on its way belongs to the closed session.
    m_stops->fetch_add(1);
    m_sourceSpeedCancel->store(true);
    // A write cut half-way leaves the tachograph with part of its
    // parameters: it is waited for, never stopped.
    const bool writing = m_writeRunning->load();
    if (!writing)
        m_worker.requestStop();
    // The wait is bounded, 120000 ms for a write and 15000 ms otherwise; the page state below is
    // cleared once the call returns.
    m_worker.call([](CalibrationWorkflow& workflow) { workflow.stopCommunication(); },
                  writing ? kWriteStopWaitMs : kStopWaitMs);
    m_connected = false;
    m_readCompleted = false;
    m_impulseCounting = false;
    // Cleared here because the dropped job's result handler, which normally does it, will not run.
    m_busy = false;
    // Must follow the worker call: it lowers the cancel flag raised above, and doing so earlier
    // could let a running speed search go on.
    resetMeasurements();
    m_parameters.clear();
    m_model.clear();
    m_statusText = kClosedText;
    emit stateChanged();
}

} // namespace ovrant::qml
