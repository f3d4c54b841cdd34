// The application controller's device status: what a found tachograph shows
// and enables, the ports it becomes, and the transport choices (fixed on the
// desktop).

#include "qml/shell/app_controller.h"

#include "logging/application_logger.h"
#include "qml/download/download_controller.h"
#include "qml/settings/settings_controller.h"
#include "qml/shell/app_texts.h"
#include "qml/shell/port_names.h"

namespace ovrant::qml {

using logging::ApplicationLogger;
using logging::Level;

void QmlAppController::clearDeviceInfo()
{
    m_devicePort.clear();
    m_deviceFound = false;
    m_connectedTacho = kNotConnected;
    m_skziStatus = kUnknown;
    m_skziNumber.clear();
    m_cardStatus = kUnknown;
    m_masterCardNumber.clear();
    m_tachographSoftwareVersion.clear();
    m_actionsEnabled = false;
    m_calibrationPermitted = false;
    m_downloadPermitted = false;
}

void QmlAppController::applyDeviceInfo(const protocol::DownloadDeviceInfo& info)
{
    const QString port = displayPort(info.port);
    const QString previousTitle = m_connectedTacho;
    const bool sameDevice = m_deviceFound && m_devicePort == port;
    m_devicePort = port;
    m_deviceFound = info.matched;
    if (!info.matched) {
        clearDeviceInfo();
        emit deviceChanged();
        return;
    }

    m_settings->includeDetectedPort(port);
    // A key differs when the value in memory or the stored row does (a row
    // never stored counts as different, so a default held only in memory is
    // written too).
    const QString section = QStringLiteral("Ports");
    const auto differs = [&](const QString& key, const QVariant& held, const QVariant& found) {
        return held != found ||
               m_settings->persistedValue(section, key, QString()) != found.toString();
    };
    const QString kCalibrationPort = QStringLiteral("CalibrationPortName");
    const QString kCalibrationBaud = QStringLiteral("CalibrationPortBitrate");
    const QString kDownloadPort = QStringLiteral("DownloadPortName");
    const QString kDownloadMaxBaud = QStringLiteral("DownloadPortMaxBitrate");
    const bool calibrationPortDiffers =
        differs(kCalibrationPort, m_settings->calibrationPort(), port);
    const bool calibrationBaudDiffers =
        differs(kCalibrationBaud, m_settings->calibrationBaud(), info.baud);
    const bool downloadPortDiffers = differs(kDownloadPort, m_settings->downloadPort(), port);
    const bool downloadMaxBaudDiffers =
        differs(kDownloadMaxBaud, m_settings->downloadMaxBaud(), info.baud);
    m_settings->setCalibrationPort(port);
    m_settings->setCalibrationBaud(info.baud);
    m_settings->setDownloadPort(port);
    m_settings->setDownloadMaxBaud(info.baud);
    // A refused write keeps its error in the settings controller; the ports
    // in memory hold regardless.
    const QString kString = QStringLiteral("String");
    const QString kInt = QStringLiteral("Int");
    if (calibrationPortDiffers)
        m_settings->persistValue(section, kCalibrationPort, port, kString);
    if (calibrationBaudDiffers)
        m_settings->persistValue(section, kCalibrationBaud, info.baud, kInt);
    if (downloadPortDiffers)
        m_settings->persistValue(section, kDownloadPort, port, kString);
    if (downloadMaxBaudDiffers)
        m_settings->persistValue(section, kDownloadMaxBaud, info.baud, kInt);

    m_download->setPort(port);

    m_connectedTacho = deviceTitle(info.serial);
    m_skziStatus = info.skziStatus;
    m_skziNumber = info.skziNumber;
    m_cardStatus = info.cardStatus;
    m_masterCardNumber = info.masterCardNumber;
    m_tachographSoftwareVersion = info.softwareVersion;
    m_actionsEnabled = !(info.calibrationBlocked && info.downloadBlocked);
    m_calibrationPermitted = info.calibrationPermitted();
    m_downloadPermitted = info.downloadPermitted();

    // A detection ends the retries and the recheck armed by a resume.
    m_retriesLeft = 0;
    ++m_monitoringGeneration;

    if (!sameDevice || m_connectedTacho != previousTitle)
        updateStatus(QStringLiteral("Обнаружен тахограф на порту %1").arg(port));
    emit deviceChanged();
}

void QmlAppController::selectBluetoothDevice(const QString& endpoint)
{
    Q_UNUSED(endpoint);
}

void QmlAppController::cancelBluetoothSelection() {}

void QmlAppController::cancelBluetoothSearch() {}

void QmlAppController::openAndroidLocationSettings() {}

void QmlAppController::selectAndroidTransport(const QString& mode)
{
    Q_UNUSED(mode);
}

void QmlAppController::writeDiagnosticLog(const QString& message)
{
    ApplicationLogger::write(Level::Info, QStringLiteral("qml.bluetooth_selection"), message,
                             QStringLiteral("selection-dialog"));
}

} // namespace ovrant::qml
