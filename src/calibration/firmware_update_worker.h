#pragma once

#include "calibration/tachograph_firmware_workflow.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QThread;

namespace ovrant::firmware {

// Runs firmware updates on a thread of its own, one at a time: a request is
// queued to the thread, the progress and the outcome come back by value in
// queued signals, received on the owner's thread. An update cannot be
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
    void finished(bool ok, const QString& error);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    QThread* m_thread = nullptr;
    QObject* m_context = nullptr; // lives on m_thread; the requests run there
};

} // namespace ovrant::firmware
