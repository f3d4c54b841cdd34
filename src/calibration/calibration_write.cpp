// The calibration write: the edited parameters go back to the tachograph in
// the programming session, and the calibration journal records the write
// column by column as the parameters go out.

#include "calibration/calibration_parameter_codec.h"
#include "calibration/calibration_workflow.h"
#include "logging/application_logger.h"
#include "storage/calibration_repository.h"

#include <QStringList>
#include <QThread>

namespace ovrant::calibration {
namespace {

using Codec = CalibrationParameterCodec;

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

QString didText(quint16 did)
{
    return QStringLiteral("0x%1").arg(did, 4, 16, QLatin1Char('0')).toUpper();
}

// CalibrationPurpose of the journal: a periodic inspection.
constexpr int kPeriodicInspection = 4;

const QString kRegistrationNumber = QStringLiteral("VehicleRegistrationNumber");

bool isTimeDate(const CalibrationParameter& parameter)
{
    return parameter.did == Codec::TD || parameter.name == QLatin1String("TimeDate");
}

// The clock and the odometer hold what the tachograph measured when it was
// read; sent back unchanged they would set it to those stale values.
bool onlyWhenChanged(const CalibrationParameter& parameter)
{
    return parameter.did == Codec::TD || parameter.did == Codec::ODOMETER;
}

// A text from the settings, else the one the device reported; null when
// neither knows it (stored as NULL).
QString known(const QString& configured, const QString& fromDevice)
{
    if (!configured.trimmed().isEmpty())
        return configured;
    if (!fromDevice.trimmed().isEmpty())
        return fromDevice;
    return QString();
}

} // namespace

QString CalibrationWorkflow::linkPort() const
{
    return m_settings.link().port;
}

bool CalibrationWorkflow::identifyDevice(QString* error)
{
    if (m_client.isOpen())
        return fail(error, QStringLiteral("Тахограф опознаётся до открытия связи с ним"));
    if (m_settings.port.trimmed().isEmpty())
        return fail(error, QStringLiteral("Не задан порт калибровки"));
    if (m_settings.usePelrin)
        return fail(error,
                    QStringLiteral("Через адаптер Пелрина тахограф опознаётся поиском устройства"));
    // The direct link runs with even parity at every bit rate.
    m_device = protocol::DownloadDeviceDetector::probe(m_settings.link(), &m_stop);
    if (!m_device.matched) {
        m_lastFailure = m_device.failure == protocol::LinkFailure::None
                            ? protocol::LinkFailure::Protocol
                            : m_device.failure;
        return fail(error, QStringLiteral("Тахограф не опознан: %1").arg(m_device.diagnostic));
    }
    if (error)
        error->clear();
    return true;
}

bool CalibrationWorkflow::writePermitted(QString* error) const
{
    if (!m_device.matched || m_device.port.trimmed() != linkPort().trimmed())
        return fail(error, QStringLiteral("Тахограф не опознан: запись калибровки не разрешена"));
    if (!m_device.calibrationPermitted())
        return fail(error, QStringLiteral("Тахограф не разрешает запись калибровки: СКЗИ — %1; "
                                          "карта — %2")
                               .arg(m_device.skziStatus, m_device.cardStatus));
    return true;
}

bool CalibrationWorkflow::unlockWithoutKey(QString* error)
{
    QByteArray answer;
    if (!m_client.securityAccess(SecurityAccessRequestSeed, &answer, error))
        return false;
    // The answer echoes the level; a seed that is not all zeros asks for a
    // key, which this program does not have: every write would be refused.
    const QByteArray seed = answer.mid(1);
    if (seed.count('\0') != seed.size())
        return fail(error, QStringLiteral("Тахограф запросил ключ доступа (SecurityAccess); "
                                          "запись без ключа невозможна"));
    return true;
}

bool CalibrationWorkflow::writeParameter(const CalibrationParameter& parameter, QString* error)
{
    if (!parameter.valid || parameter.access == ParameterAccess::ReadOnly)
        return true;
    if (onlyWhenChanged(parameter) && !parameter.modified)
        return true;
    const QByteArray payload = Codec::encode(parameter, error);
    if (payload.isEmpty())
        return false;
    return protocol::passOn(writeIdentifier(parameter.did, payload).result, error);
}

bool CalibrationWorkflow::writeCalibration(QString* error, bool skipRegistrationNumber)
{
    logging::ApplicationLogger::write(logging::Level::Info, QStringLiteral("calibration"),
                                      QStringLiteral("Начата запись параметров"),
                                      QStringLiteral("write"));
    if (!m_sessionRead || !m_connected)
        return fail(error, QStringLiteral("Сначала необходимо прочитать параметры тахографа"));
    if (!writePermitted(error))
        return false;

    for (CalibrationParameter& parameter : m_parameters) {
        if (parameter.name == QLatin1String("ReadWorkshopCodeFBU")) {
            parameter.value = m_settings.workshopMark;
            parameter.modified = true;
            break;
        }
    }

    QStringList refusals;
    for (const CalibrationParameter& parameter : std::as_const(m_parameters)) {
        if (skipRegistrationNumber && parameter.name == kRegistrationNumber)
            continue;
        if (!parameter.valid || parameter.access == ParameterAccess::ReadOnly)
            continue;
        QString message;
        if (!Codec::validate(parameter, &message))
            refusals.append(QStringLiteral("%1: %2").arg(parameter.name, message));
    }
    if (!refusals.isEmpty())
        return fail(error, QStringLiteral("Запись не начата. Исправьте параметры:\n%1")
                               .arg(refusals.join(QLatin1Char('\n'))));

    stopTesterPresent();
    storage::CalibrationRepository journal;
    QString vuSerial;
    for (const CalibrationParameter& parameter : std::as_const(m_parameters)) {
        if (parameter.name == QLatin1String("vuSerialNumber")) {
            vuSerial = parameter.value.toString();
            break;
        }
    }
    m_lastWrite = CalibrationWriteOutcome();
    m_recordId = journal.startCalibrationRecord(
        vuSerial, m_settings.workshopMark, kPeriodicInspection, m_settings.workshopName,
        m_settings.workshopAddress, m_settings.workshopCardExpiryDate);
    if (m_recordId <= 0) {
        // Nothing was sent: the session goes on, kept alive, so it does not
        // time out unseen while the user deals with the journal.
        startTesterPresent();
        return fail(
            error,
            QStringLiteral("Не удалось открыть запись калибровки: %1").arg(journal.lastError()));
    }
    QVariantMap& columns = m_lastWrite.journalColumns;
    columns.insert(QStringLiteral("VuSerialNumber"), vuSerial);
    columns.insert(QStringLiteral("WorkshopCodeFBU"), m_settings.workshopMark);
    columns.insert(QStringLiteral("CalibrationPurpose"), kPeriodicInspection);
    columns.insert(QStringLiteral("WorkshopName"), m_settings.workshopName);
    columns.insert(QStringLiteral("WorkshopAddress"), m_settings.workshopAddress);
    columns.insert(QStringLiteral("WorkshopCardExpiryDate"), m_settings.workshopCardExpiryDate);
    // The tachograph cannot be put back half-way: once the journal fails the
    // write goes on, its columns are kept here, and the journal is left alone.
    QString& journalError = m_lastWrite.journalError;
    const auto recorded = [&](bool saved) {
        if (!saved && journalError.isEmpty())
            journalError = journal.lastError().isEmpty()
                               ? QStringLiteral("запись в базу данных не выполнена")
                               : journal.lastError();
    };

    const auto abort = [&](const QString& message) {
        noteFailure();
        journal.finishCalibrationRecord(m_recordId, false, message);
        stopCommunication();
        return fail(error, message);
    };
    // Without an error string the caller gets no text, and the journal the
    // step's own wording.
    QString text;
    const int total = int(m_parameters.size());
    if (!m_client.startDiagnosticSession(ProgrammingSession, nullptr, &text))
        return abort(error ? text : QStringLiteral("Ошибка сессии программирования"));
    emit progress(QStringLiteral("Запрашиваем SecurityAccess"), 0, total);
    if (!unlockWithoutKey(&text))
        return abort(error ? text : QStringLiteral("Отказано в доступе"));

    // The clock goes out as it is at this moment: the value read, advanced by
    // the time since it was read (the user may have spent minutes editing),
    // unless the user typed a clock of their own.
    const auto sentAsIs = [&](CalibrationParameter& parameter) -> CalibrationParameter& {
        if (isTimeDate(parameter) && parameter.valid && parameter.modified &&
            m_clockReadAt.isValid()) {
            CalibrationParameter asRead = parameter;
            QString ignored;
            if (Codec::decode(asRead, parameter.raw, &ignored) && asRead.value == parameter.value)
                parameter.value = asRead.value.toDateTime().addMSecs(m_clockReadAt.elapsed());
        }
        return parameter;
    };
    for (int i = 0; i < total; ++i) {
        CalibrationParameter& parameter = m_parameters[i];
        if (skipRegistrationNumber && parameter.name == kRegistrationNumber) {
            emit progress(
                QStringLiteral("Запись рег. номера пропущена по подтверждению пользователя"), i + 1,
                total);
            continue;
        }
        const QString did = didText(parameter.did);
        emit progress(QStringLiteral("Записывается DID %1 (%2)").arg(did, parameter.name), i,
                      total);
        text.clear();
        if (!writeParameter(sentAsIs(parameter), &text))
            return abort(QStringLiteral("Ошибка записи параметра %1: %2")
                             .arg(parameter.name, error ? text : QString()));
        if (parameter.valid) {
            const QVariantMap fields = Codec::databaseFields(parameter);
            columns.insert(fields);
            if (!fields.isEmpty() && journalError.isEmpty())
                recorded(journal.updateCalibrationFields(m_recordId, fields));
        }
        emit progress(QStringLiteral("Записан DID %1 (%2)").arg(did, parameter.name), i + 1, total);
        QThread::msleep(qMax(0, m_timings.writePacingMs));
    }
    m_lastWrite.parameters = m_parameters;

    const QString masterCard = known(m_settings.masterCardNumber, m_device.masterCardNumber);
    const QString skzi = known(m_settings.skziNumber, m_device.skziNumber);
    columns.insert(QStringLiteral("MasterCardNumber"), masterCard);
    columns.insert(QStringLiteral("SkziNumber"), skzi);
    if (journalError.isEmpty())
        recorded(journal.updateCardNumbers(m_recordId, masterCard, skzi));
    if (journalError.isEmpty())
        recorded(journal.finishCalibrationRecord(m_recordId, true, QStringLiteral("Успешно")));
    stopCommunication();
    if (!journalError.isEmpty()) {
        const QString message =
            QStringLiteral("Калибровка записана в тахограф, но журнал не сохранён: %1")
                .arg(journalError);
        // The row must not pass for a finished calibration; with the disk
        // still full this fails too, and the text above says why.
        journal.finishCalibrationRecord(m_recordId, false, message);
        logging::ApplicationLogger::write(logging::Level::Error, QStringLiteral("calibration"),
                                          message, QStringLiteral("write"));
        return fail(error, message);
    }
    m_lastWrite.journalSaved = true;
    if (error)
        error->clear();
    return true;
}

void CalibrationWorkflow::setTimeDateCorrections(int hours, int minutes)
{
    for (CalibrationParameter& parameter : m_parameters) {
        if (!isTimeDate(parameter))
            continue;
        const int hour = qBound(-23, hours, 23);
        const int minute = qBound(-59, minutes, 59);
        // The page sets the offsets before every write; only a change makes
        // the clock go out (the clock alone is never sent back unchanged).
        if (hour != parameter.hourCorrection || minute != parameter.minuteCorrection) {
            parameter.hourCorrection = hour;
            parameter.minuteCorrection = minute;
            parameter.modified = true;
        }
        return;
    }
}

int CalibrationWorkflow::timeDateCorrectionHour() const
{
    for (const CalibrationParameter& parameter : m_parameters) {
        if (isTimeDate(parameter))
            return parameter.hourCorrection;
    }
    return 3;
}

int CalibrationWorkflow::timeDateCorrectionMinute() const
{
    for (const CalibrationParameter& parameter : m_parameters) {
        if (isTimeDate(parameter))
            return parameter.minuteCorrection;
    }
    return 0;
}

bool CalibrationWorkflow::setDisplayValue(int index, const QString& text, QString* error)
{
    if (index < 0 || index >= m_parameters.size())
        return fail(error, QStringLiteral("Неверный индекс параметра"));
    return Codec::setDisplayValue(m_parameters[index], text, error);
}

} // namespace ovrant::calibration
