#pragma once

#include "platform/port_change_watcher.h"
#include "protocol/download_detector.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace ovrant::qml {

// What device monitoring asks of the machine, replaceable in tests. portNames
// and probe are called on the scan's thread, so they must be safe there;
// deviceEvents is the port-change watcher's source factory.
struct MonitoringSources {
    // The present ports, sorted, in display form.
    std::function<QStringList()> portNames;
    // Identifies the tachograph on one port at one bit rate, with automatic
    // parity and any answer service accepted; stops early when *stop is set.
    std::function<protocol::DownloadDeviceInfo(const QString& port, int baud,
                                               const std::atomic<bool>* stop)>
        probe;
    // Null: the watcher's own choice (udev or polling).
    platform::DeviceEventSourceFactory deviceEvents;
    // The monitor timer's period; a test that follows one scan lengthens it.
    int monitorIntervalMs = 1500;
    // The steady clock (milliseconds) by which a repeated idle scan's log
    // lines are summed up once an hour; empty: the real one.
    std::function<qint64()> logClock;

    // sortedPortNames(), DownloadDeviceDetector and the system's watcher.
    static MonitoringSources system();
};

} // namespace ovrant::qml
