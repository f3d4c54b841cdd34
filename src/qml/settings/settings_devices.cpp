// The settings controller's device lists and the search for the Pelrin adapter.

#include "qml/settings/settings_controller.h"
#include "qml/shell/port_names.h"

namespace ovrant::qml {

void QmlSettingsController::refreshDevices()
{
    // All three lists are gathered before the first signal goes out. Each is then compared
    // separately, so a new printer does not make the port list reload.
    const DeviceLists lists = deviceLists(m_sources);
    if (lists.ports != m_ports) {
        m_ports = lists.ports;
        emit portsChanged();
    }
    if (lists.readers != m_readers) {
        m_readers = lists.readers;
        emit readersChanged();
    }
    if (lists.printers != m_printers) {
        m_printers = lists.printers;
        emit printersChanged();
    }
}

// Tries the held name, then the first listed port, then a direct look at the sources. With "COM3"
// and "COM5" listed, a blank setting reads as "COM3" while its field stays blank. The result is
// empty when no port exists.
QString QmlSettingsController::portOrFirstFound(const QString& held) const
{
    if (!held.trimmed().isEmpty())
        return held;
    if (!m_ports.isEmpty())
        return m_ports.first();
    // Before the first look at the machine's devices.
    return m_sources.ports ? sortedPortNames(m_sources.ports()).value(0) : QString();
}

void QmlSettingsController::includeDetectedPort(const QString& port)
{
    const QString name = displayPort(port).trimmed();
    if (name.isEmpty())
        return;
    // Iterates by reference so that a differing spelling can be corrected inside the list without
    // moving the entry.
    for (QString& entry : m_ports) {
        if (entry.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (entry != name) {
            entry = name;
            emit portsChanged();
        }
        return;
    }
    // A newly detected port goes in front, which also makes it the one that unset port settings
    // read as.
    m_ports.prepend(name);
    emit portsChanged();
}

void QmlSettingsController::applyStartupCatalogs(const QStringList& ports,
                                                 const QStringList& readers,
                                                 const QStringList& printers,
                                                 const QVariantList& masters,
                                                 const QVariantList& customers)
{
    if (ports != m_ports) {
        m_ports = ports;
        emit portsChanged();
    }
    if (readers != m_readers) {
        m_readers = readers;
        emit readersChanged();
    }
    if (printers != m_printers) {
        m_printers = printers;
        emit printersChanged();
    }
    // Stored without a comparison, and both lists are in place before either signal, so a handler
    // never sees one new and one old.
    m_masters = masters;
    m_customers = customers;
    emit mastersChanged();
    emit customersChanged();
}

void QmlSettingsController::findPelrin()
{
    const QList<protocol::SerialPortInfo> catalogue =
        m_sources.ports ? m_sources.ports() : QList<protocol::SerialPortInfo>();
    for (const protocol::SerialPortInfo& port : catalogue) {
        // Ports are probed in catalogue order and the first that answers ends the search. Without
        // a probe function each port is skipped and the search ends as not found.
        if (!m_sources.probePelrin || !m_sources.probePelrin(port.name))
            continue;
        const QString name = displayPort(port.name);
        // Must precede the check below, since it may replace the list and drop a port appended
        // earlier.
        refreshDevices();
        if (!m_ports.contains(name)) {
            m_ports.append(name);
            emit portsChanged();
        }
        setPelrinPort(name);
        setUsePelrin(true);
        setError(QStringLiteral("Пелрина найдена на порту %1").arg(name));
        return;
    }
    // Switches the adapter off but keeps the port chosen earlier.
    setUsePelrin(false);
    setError(QStringLiteral("Пелрина не найдена"));
}

} // namespace ovrant::qml
