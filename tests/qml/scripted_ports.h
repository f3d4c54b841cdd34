#pragma once

// Serial ports and tachographs for the application controller's port scan:
// the port list it sees, who answers where, and a probe that can be held in
// the middle of a scan. Safe to call from the scan's thread.

#include "injected_device_events.h"
#include "qml/shell/monitoring_sources.h"

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QPair>

#include <condition_variable>
#include <mutex>

namespace ovrant::test {

struct ProbeCall {
    QString port;
    int baud = 0;
    qint64 atMs = 0; // since the object was made
};

class ScriptedPorts {
public:
    ScriptedPorts() { m_clock.start(); }

    static protocol::DownloadDeviceInfo found(const QString& serial = QStringLiteral("00412345"))
    {
        protocol::DownloadDeviceInfo info;
        info.matched = true;
        info.serial = serial;
        info.softwareVersion = QStringLiteral("01020304");
        info.skziNumber = QStringLiteral("SKZI120042");
        info.skziStatus = QStringLiteral("Не активирован");
        info.cardStatus = QStringLiteral("Карта мастерской");
        info.masterCardNumber = QStringLiteral("EB20000002000005");
        return info;
    }

    void setPorts(const QStringList& ports)
    {
        std::lock_guard lock(m_mutex);
        m_ports = ports;
    }
    // A tachograph with this serial answers on port at baud (0: any rate).
    void answerOn(const QString& port, int baud, protocol::DownloadDeviceInfo info = found())
    {
        std::lock_guard lock(m_mutex);
        m_answers.insert(qMakePair(port, baud), info);
    }
    void silenceAll()
    {
        std::lock_guard lock(m_mutex);
        m_answers.clear();
    }
    // A held probe that does not heed its stop flag waits for release()
    // alone (a port that takes its time to give up).
    void setHeedStop(bool heed)
    {
        std::lock_guard lock(m_mutex);
        m_heedStop = heed;
    }
    // Probes wait until release() or their stop flag.
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
        m_releasedAtMs = m_clock.elapsed();
        m_changed.notify_all();
    }
    bool probeWaiting()
    {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }
    bool sawStop()
    {
        std::lock_guard lock(m_mutex);
        return m_sawStop;
    }
    qint64 releasedAtMs()
    {
        std::lock_guard lock(m_mutex);
        return m_releasedAtMs;
    }
    qint64 nowMs() const { return m_clock.elapsed(); }
    QList<ProbeCall> calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    QList<QPair<QString, int>> probed()
    {
        QList<QPair<QString, int>> list;
        for (const ProbeCall& call : calls())
            list << qMakePair(call.port, call.baud);
        return list;
    }
    void clearCalls()
    {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }

    protocol::DownloadDeviceInfo probe(const QString& port, int baud, const std::atomic<bool>* stop)
    {
        std::unique_lock lock(m_mutex);
        m_calls << ProbeCall{port, baud, m_clock.elapsed()};
        const auto stopped = [&] { return stop && stop->load(); };
        while (m_held && !(m_heedStop && stopped())) {
            m_waiting = true;
            if (stopped())
                m_sawStop = true;
            m_changed.wait_for(lock, std::chrono::milliseconds(5));
        }
        m_waiting = false;
        if (stopped())
            m_sawStop = true;
        protocol::DownloadDeviceInfo info;
        auto answer = m_answers.constFind(qMakePair(port, baud));
        if (answer == m_answers.constEnd())
            answer = m_answers.constFind(qMakePair(port, 0));
        if (answer != m_answers.constEnd()) {
            info = *answer;
        } else {
            info.diagnostic = QStringLiteral("read: timeout");
            info.failure = protocol::LinkFailure::Timeout;
        }
        info.port = port;
        info.baud = baud;
        return info;
    }

    qml::MonitoringSources sources(InjectedEvents* events, int monitorIntervalMs = 60000)
    {
        qml::MonitoringSources s;
        s.portNames = [this] {
            std::lock_guard lock(m_mutex);
            return m_ports;
        };
        s.probe = [this](const QString& port, int baud, const std::atomic<bool>* stop) {
            return probe(port, baud, stop);
        };
        s.deviceEvents = events->factory();
        s.monitorIntervalMs = monitorIntervalMs;
        return s;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QElapsedTimer m_clock;
    QStringList m_ports;
    QMap<QPair<QString, int>, protocol::DownloadDeviceInfo> m_answers;
    QList<ProbeCall> m_calls;
    bool m_held = false;
    bool m_heedStop = true;
    bool m_waiting = false;
    bool m_sawStop = false;
    qint64 m_releasedAtMs = -1;
};

} // namespace ovrant::test
