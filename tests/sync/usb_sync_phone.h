#pragma once

// The phone's side scripted by a test: the exchange folder of a folder-backed
// phone seen directly on disk, and a session run on a thread of its own.

#include "mtp_test_rig.h"
#include "usb_sync_rig.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <atomic>
#include <thread>

namespace ovrant::test {

class ScriptedPhone {
public:
    ScriptedPhone() : m_folder(m_rig.folder(QStringLiteral("Internal/OvrantSyncMTP"))) {}

    QString root() const { return m_rig.dir.path(); }
    QString folder() const { return m_folder; }

    // Complete files only (an upload in progress has a temporary name).
    QStringList names() const
    {
        QStringList names;
        for (const QString& name : QDir(m_folder).entryList(QDir::Files, QDir::Name)) {
            if (!name.endsWith(QLatin1String(".uploading")))
                names << name;
        }
        return names;
    }

    // The first complete file whose name begins with prefix, waited for.
    QString await(const QString& prefix, int ms = 6000) const
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            for (const QString& name : names()) {
                if (name.startsWith(prefix))
                    return name;
            }
            QThread::msleep(5);
        }
        return {};
    }

    QByteArray read(const QString& name) const
    {
        QFile file(QDir(m_folder).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Written under another name, then renamed, like a phone's own writer.
    bool put(const QString& name, const QByteArray& bytes) const
    {
        const QString temporary = QDir(m_folder).filePath(name + QStringLiteral(".part"));
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
        file.close();
        return QFile::rename(temporary, QDir(m_folder).filePath(name));
    }

    // The host id of the host marker; empty when none came.
    QString awaitHostId(int ms = 6000) const
    {
        const QString marker = await(QStringLiteral("Host_"), ms);
        return marker.mid(5, marker.size() - 9);
    }

    // Answers the host's marker with a join under a new phone session id;
    // that id, or empty when no marker came.
    QString join(int ms = 6000) const
    {
        const QString hostId = awaitHostId(ms);
        const QString phoneId =
            sync::UsbSyncSession::makeSessionId(QDateTime::currentDateTimeUtc());
        if (hostId.isEmpty() ||
            !put(QStringLiteral("Join_%1.txt").arg(hostId),
                 QStringLiteral("OVRANT_MTP_JOIN|%1|%2").arg(hostId, phoneId).toUtf8())) {
            return {};
        }
        return phoneId;
    }

private:
    MtpRig m_rig;
    QString m_folder;
};

// One session on a thread of its own, cancelled and joined when it goes.
class SessionRun {
public:
    ~SessionRun()
    {
        control.cancel.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }

    void start(bool host, sync::UsbSyncSetup setup)
    {
        m_thread = std::thread([this, host, setup = std::move(setup)] {
            result = sync::UsbSyncSession::run(host, control, setup);
            m_done.store(true);
        });
    }

    // Joins the session when it ends within ms.
    bool finish(int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        while (!m_done.load() && !deadline.hasExpired())
            QThread::msleep(2);
        if (!m_done.load())
            return false;
        m_thread.join();
        return true;
    }

    sync::UsbSyncControl control;
    sync::UsbSyncResult result;

private:
    std::thread m_thread;
    std::atomic<bool> m_done{false};
};

// The entries of the program's log in folder with the category "sync.mtp".
inline QList<QJsonObject> syncLogEntries(const QString& folder)
{
    QList<QJsonObject> entries;
    QFile file(QDir(folder).filePath(QStringLiteral("Ovrant.log")));
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.value(QStringLiteral("category")).toString() == QLatin1String("sync.mtp"))
            entries << entry;
    }
    return entries;
}

inline QStringList operationsOf(const QList<QJsonObject>& entries)
{
    QStringList operations;
    for (const QJsonObject& entry : entries)
        operations << entry.value(QStringLiteral("operation")).toString();
    return operations;
}

} // namespace ovrant::test
