// The settings controller's device lists and the search for the Pelrin adapter.

#include "qml/port_names.h"
#include "qml/qml_settings_controller.h"

namespace ovrant::qml {
namespace {

// Stands in as the single entry when no reader turns up, so refreshDevices() never leaves
// m_readers empty.
const QString kNoReader = QStringLiteral("Не обнаружен");
const QString kDefaultPrinter = QStringLiteral("По умолчанию");

} // namespace

// Each list is built fresh and compared with the held one, so its signal goes out only on a real
// difference. A source that is not set counts as one that found nothing.
void QmlSettingsController::refreshDevices()
{
    const QStringList ports = m_sources.ports ? sortedPortNames(m_sources.ports()) : QStringList();
    if (ports != m_ports) {
        m_ports = ports;
        emit portsChanged();
    }

    QStringList readers = m_sources.readers ? m_sources.readers() : QStringList();
    if (readers.isEmpty())
        readers = QStringList{kNoReader};
    if (readers != m_readers) {
        m_readers = readers;
        emit readersChanged();
    }

    // The default entry comes first and stays even when the system reports no printers.
    QStringList printers{kDefaultPrinter};
    const QStringList system = m_sources.printers ? m_sources.printers() : QStringList();
    for (const QString& name : system) {
        // A name containing "onenote" in any letter case is left out, so "Send to OneNote 16" does
        // not become a choice.
        if (!name.contains(QLatin1String("onenote"), Qt::CaseInsensitive))
            printers.append(name);
    }
    if (printers != m_printers) {
        m_printers = printers;
        emit printersChanged();
    }
}

void QmlSettingsController::includeDetectedPort(const QString& port)
{
    const QString name = displayPort(port).trimmed();
    if (name.isEmpty())
        return;
    // A match that ignores case is rewritten in place: with "com4" held and "COM4" detected, the
    // entry keeps its position and no second one appears.
    for (QString& entry : m_ports) {
        if (entry.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (entry != name) {
            entry = name;
            emit portsChanged();
        }
        return;
    }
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
    // Masters and customers are not compared with the held lists, so their signals go out on each
    // call.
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
        if (!m_sources.probePelrin || !m_sources.probePelrin(port.name))
            continue;
        const QString name = displayPort(port.name);
        // Refreshing can replace m_ports, so the found port is checked and appended afterwards; in
        // the other order the addition could be lost.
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
    // The port name held so far stays; only the use flag is cleared.
    setUsePelrin(false);
    setError(QStringLiteral("Пелрина не найдена"));
}

} // namespace ovrant::qml
