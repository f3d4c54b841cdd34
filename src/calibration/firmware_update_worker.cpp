#include "calibration/firmware_update_worker.h"

#include "logging/application_logger.h"

#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <functional>
#include <mutex>

namespace ovrant::firmware {

// What a running update shares with the owner: whether the owner still
// listens, and whether the thread is closing (no further update starts).
struct FirmwareUpdateWorker::Shared {
    std::mutex mutex;
    FirmwareUpdateWorker* owner = nullptr;
    std::atomic<bool> closing{false};

    // Emitted on the owner's thread, so that every receiver, a direct one
    // too, runs there; a result for an owner that has gone is dropped.
    void emitResult(std::function<void(FirmwareUpdateWorker&)> send)
    {
        std::lock_guard lock(mutex);
        if (FirmwareUpdateWorker* receiver = owner)
            QMetaObject::invokeMethod(
                receiver, [receiver, send = std::move(send)] { send(*receiver); },
                Qt::QueuedConnection);
    }
};

FirmwareUpdateWorker::FirmwareUpdateWorker(QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()), m_thread(new QThread),
      m_context(new QObject)
{
    m_shared->owner = this;
    m_thread->setObjectName(QStringLiteral("firmware"));
    m_context->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread->start();
}

FirmwareUpdateWorker::~FirmwareUpdateWorker()
{
    m_shared->closing.store(true);
    m_thread->quit();
    if (m_thread->wait(shutdownWaitMs)) {
        delete m_thread;
        return;
    }
    // An update cannot be cut short: it goes on alone, and its results no
    // longer reach this object.
    logging::ApplicationLogger::write(logging::Level::Warning, QStringLiteral("firmware.update"),
                                      QStringLiteral("Поток обновления прошивки не завершился "
                                                     "вовремя"),
                                      QString());
    std::lock_guard lock(m_shared->mutex);
    m_shared->owner = nullptr;
}

void FirmwareUpdateWorker::start(const QString& port, int baud, const QByteArray& image,
                                 const FirmwareUpdatePolicy& policy)
{
    QMetaObject::invokeMethod(
        m_context,
        [shared = m_shared, port, baud, image, policy] {
            if (shared->closing.load())
                return;
            QString error;
            const bool ok = TachographFirmwareWorkflow::writeImage(
                port, baud, image,
                [&shared](TachographFirmwareWorkflow::ProgressStage stage, int current, int total) {
                    shared->emitResult([stage, current, total](FirmwareUpdateWorker& owner) {
                        emit owner.progress(int(stage), current, total);
                    });
                },
                &error, policy);
            shared->emitResult(
                [ok, error](FirmwareUpdateWorker& owner) { emit owner.finished(ok, error); });
        },
        Qt::QueuedConnection);
}

} // namespace ovrant::firmware
