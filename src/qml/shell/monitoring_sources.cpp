#include "qml/shell/monitoring_sources.h"

#include "qml/shell/port_names.h"

namespace ovrant::qml {

MonitoringSources MonitoringSources::system()
{
    MonitoringSources sources;
    sources.portNames = [] { return sortedPortNames(); };
    sources.probe = [](const QString& port, int baud, const std::atomic<bool>* stop) {
        // Parity -1: none at 10400 bit/s, even otherwise; SID -1: any answer.
        return protocol::DownloadDeviceDetector::probe(port, baud, stop, -1, -1);
    };
    return sources;
}

} // namespace ovrant::qml
