// The application controller's device status and monitoring: the status
// fields, the scan requests, the monitoring pause and the transport choices.

#include "qml/qml_app_controller.h"

#include "logging/application_logger.h"
#include "platform/port_change_watcher.h"
#include "qml/qml_app_texts.h"

#include <QTimer>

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

void QmlAppController::requestScan(bool recheck)
{
    // The port scan joins with device monitoring; until then a request is
    // only remembered the way a request during a scan would be.
    if (m_monitoringPaused)
        return;
    m_pendingRecheck = m_scanPending ? (m_pendingRecheck && recheck) : recheck;
    m_scanPending = true;
}

void QmlAppController::rescan()
{
    if (m_monitoringPaused)
        return;
    updateStatus(QStringLiteral("Ручной запуск сканирования COM-портов..."));
    m_scanCancel.store(true);
    ++m_scanGeneration;
    clearDeviceInfo();
    emit deviceChanged();
    requestScan(false);
}

void QmlAppController::pauseDeviceMonitoring()
{
    ++m_pauseDepth;
    if (m_monitoringPaused)
        return;
    m_monitoringPaused = true;
    ++m_monitoringGeneration;
    m_retriesLeft = 0;
    emit monitoringChanged();
    if (m_monitorTimer)
        m_monitorTimer->stop();
    if (m_portWatcher)
        m_portWatcher->stop();
    ++m_scanGeneration;
    m_scanCancel.store(true);
    emit monitoringChanged();
}

void QmlAppController::resumeDeviceMonitoring()
{
    if (m_pauseDepth > 0)
        --m_pauseDepth;
    if (m_pauseDepth != 0 || !m_monitoringPaused)
        return;
    m_monitoringPaused = false;
    m_retriesLeft = 2;
    ++m_monitoringGeneration;
    emit monitoringChanged();
    // The monitor timer, the watcher and the recheck one second later start
    // again here once device monitoring is built.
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
