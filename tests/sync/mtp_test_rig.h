#pragma once

#include "folder_mtp_device.h"
#include "sync/mtp_sync_transport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <memory>

namespace ovrant::test {

// One phone "phone" in a temporary folder, reached by a transport through the
// folder-backed device. Paths are relative to the phone's folder (its first
// level is the storages).
struct MtpRig {
    QTemporaryDir dir;
    QString phone;
    FolderMtpBackend* backend = nullptr; // owned by the transport
    std::unique_ptr<sync::MtpSyncTransport> transport;

    static sync::MtpOpenTiming quickTiming()
    {
        sync::MtpOpenTiming timing;
        timing.limit = std::chrono::milliseconds(300);
        timing.sleep = std::chrono::milliseconds(20);
        return timing;
    }

    explicit MtpRig(sync::MtpOpenTiming timing = quickTiming())
    {
        phone = FolderMtpBackend::addDevice(
            dir.path(), QStringLiteral("phone"),
            {QStringLiteral("Honor"), QStringLiteral("X8"), QStringLiteral("A1B2C3")});
        auto owned = std::make_unique<FolderMtpBackend>(dir.path());
        backend = owned.get();
        transport = std::make_unique<sync::MtpSyncTransport>(std::move(owned), std::move(timing));
    }

    QString path(const QString& relative) const { return phone + QLatin1Char('/') + relative; }

    QString folder(const QString& relative) const
    {
        QDir().mkpath(path(relative));
        return path(relative);
    }

    bool write(const QString& relative, const QByteArray& bytes) const
    {
        QFile file(path(relative));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    QByteArray read(const QString& relative) const
    {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The entries of a folder on disk, sorted.
    QStringList entries(const QString& relative) const
    {
        QStringList names = QDir(path(relative)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        std::sort(names.begin(), names.end());
        return names;
    }

    // A local file in the rig's own folder, outside the phone.
    QString local(const QString& name, const QByteArray& bytes) const
    {
        const QString file = dir.path() + QStringLiteral("/local-") + name;
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(bytes);
        return file;
    }

    bool open(QString* error = nullptr)
    {
        std::atomic<bool> cancel{false};
        return transport->open(cancel, {}, error);
    }
};

// Bytes that differ from block to block, so that a misplaced block shows.
inline QByteArray patternBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 65536) & 0xFF);
    return bytes;
}

} // namespace ovrant::test
