#pragma once

#include "calibration/tachograph_firmware_workflow.h"
#include "jobs/worker_thread.h"
#include "protocol/link_result.h"

#include <QByteArray>
#include <QObject>
#include <QString>

namespace ovrant::calibration {

// Runs firmware updates on a worker thread, one at a time: a request is
// queued to the thread, the progress and the outcome (with the kind of a
// failure) come back by value in signals emitted on the owner's thread. An update cannot be
// interrupted; the destructor waits for the one in flight within a bound and
// otherwise leaves it to end on its own, with no result reaching this object.
class FirmwareUpdateWorker : public QObject {
    Q_OBJECT

public:
    static constexpr int shutdownWaitMs = 15000;

    explicit FirmwareUpdateWorker(QObject* parent = nullptr);
    ~FirmwareUpdateWorker() override;

    // Queued: TachographFirmwareWorkflow::writeImage on the worker thread.
    void start(const QString& port, int baud, const QByteArray& image,
               const FirmwareUpdatePolicy& policy = {});

signals:
    // stage: TachographFirmwareWorkflow::ProgressStage as an integer.
    void progress(int stage, int current, int total);
    // failure: None on success, else the kind of what failed.
    void finished(bool ok, const QString& error, ovrant::protocol::LinkFailure failure);

private:
    jobs::WorkerThread m_thread;
};

} // namespace ovrant::calibration
