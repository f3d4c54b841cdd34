/*
 * Turns the blocking image write into signals: start posts one job to the worker thread, and that
 * job passes each progress step, then the outcome, through the thread's link as a function that
 * receives the owner and emits on it.
 */
#include "calibration/firmware_update_worker.h"

namespace ovrant::calibration {

FirmwareUpdateWorker::FirmwareUpdateWorker(QObject* parent)
    : QObject(parent), m_thread(this, QStringLiteral("firmware"))
{
}

FirmwareUpdateWorker::~FirmwareUpdateWorker()
{
    // An update cannot be cut short: one that outlasts the bound goes on
    // alone, and its results no longer reach this object.
    m_thread.shutdown(QDeadlineTimer(shutdownWaitMs));
}

void FirmwareUpdateWorker::start(const QString& port, int baud, const QByteArray& image,
                                 const FirmwareUpdatePolicy& policy)
{
    // The job holds copies and the link, not this: it may run after the caller's arguments are
    // gone and may outlast this object.
    m_thread.post([link = m_thread.link(), port, baud, image, policy] {
        QString error;
        protocol::LinkFailure failure = protocol::LinkFailure::None;
        const bool ok = TachographFirmwareWorkflow::writeImage(
            port, baud, image,
            [&link](TachographFirmwareWorkflow::ProgressStage stage, int current, int total) {
                link.deliver<FirmwareUpdateWorker>(
                    [stage, current, total](FirmwareUpdateWorker& owner) {
                        emit owner.progress(int(stage), current, total);
                    });
            },
            &error, policy, &failure);
        // Reached on success and failure alike; error and failure are copied because they are
        // locals that end with the job.
        link.deliver<FirmwareUpdateWorker>([ok, error, failure](FirmwareUpdateWorker& owner) {
            emit owner.finished(ok, error, failure);
        });
    });
}

} // namespace ovrant::calibration
