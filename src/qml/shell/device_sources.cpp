/*
 * Connects the interface's device queries to the machine and turns the answers into lists it can
 * show. system() fills each replaceable function with its real implementation, and deviceLists()
 * calls the port, reader and printer functions of whatever set it is given. Probing and URL
 * opening stay with the caller.
 */
#include "qml/shell/device_sources.h"

#include "cards/pcsc_card_reader.h"
#include "documents/printer_names.h"
#include "protocol/pelrin_client.h"
#include "qml/shell/port_names.h"

#include <QDesktopServices>
#include <QPrinterInfo>

namespace ovrant::qml {
namespace {

constexpr int kPelrinBaud = 10400;
constexpr int kPelrinProbeTimeoutMs = 50;

QStringList pcscReaderNames()
{
    cards::PcscCardReader reader;
    QList<QString> names;
    // The status is not examined: a failure leaves the list empty.
    reader.cardGetListReaders(names);
    reader.cardReleaseContext();
    return names;
}

bool probePelrinOn(const QString& portName)
{
    protocol::PelrinClient client;
    client.configure(portName, kPelrinBaud);
    QString error;
    // The probe runs only on a port that opened. The error text is dropped, because the caller
    // learns only found or not found.
    const bool found = client.open(&error) && client.probe(kPelrinProbeTimeoutMs, &error);
    client.close();
    return found;
}

} // namespace

DeviceSources DeviceSources::system()
{
    DeviceSources sources;
    sources.ports = [] { return protocol::SerialPortCatalog::available(); };
    sources.readers = pcscReaderNames;
    sources.printers = [] { return QPrinterInfo::availablePrinterNames(); };
    sources.probePelrin = probePelrinOn;
    sources.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return sources;
}

DeviceLists deviceLists(const DeviceSources& sources)
{
    DeviceLists lists;
    // Calling an empty std::function throws, hence the test before each call.
    if (sources.ports)
        lists.ports = sortedPortNames(sources.ports());
    if (sources.readers)
        lists.readers = sources.readers();
    // Covers an unset source as well as one that found nothing.
    if (lists.readers.isEmpty())
        lists.readers = QStringList{kNoReader};
    lists.printers =
        documents::printerChoices(sources.printers ? sources.printers() : QStringList());
    return lists;
}

} // namespace ovrant::qml
