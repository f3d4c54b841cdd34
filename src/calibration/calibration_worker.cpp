#include "calibration/calibration_worker.h"

#include "calibration/calibration_workflow.h"
#include "logging/application_logger.h"

#include <QMetaObject>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <mutex>

namespace ovrant::calibration {

// What the jobs on the worker thread share with the owner: whether the owner
// still listens, and whether the thread is closing (no further job starts).
struct CalibrationWorker::Shared {
    std::mutex mutex;
    CalibrationWorker* owner = nullptr;
    std::atomic<bool> closing{false};
};

CalibrationWorker::CalibrationWorker(QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()), m_thread(new QThread),
      m_workflow(new CalibrationWorkflow)
{
    m_shared->owner = this;
    m_thread->setObjectName(QStringLiteral("calibration"));
    m_workflow->moveToThread(m_thread);
    // The workflow (its ports, its timer) is destroyed on its own thread once
    // the event loop there has ended; its destructor closes the link.
    connect(m_thread, &QThread::finished, m_workflow, &QObject::deleteLater);
    connect(m_workflow, &CalibrationWorkflow::progress, this, &CalibrationWorker::progress);
    connect(m_workflow, &CalibrationWorkflow::testerPresentFailed, this,
            &CalibrationWorker::testerPresentFailed);
    m_thread->start();
}

CalibrationWorker::~CalibrationWorker()
{
    m_shared->closing.store(true);
    requestStop();
    m_thread->quit();
    if (m_thread->wait(shutdownWaitMs)) {
        delete m_thread;
        return;
    }
    // The request in flight did not end within the bound (a device that
    // keeps a fixed wait going): a running thread may not be destroyed, so
    // it is left to end on its own; the workflow still goes with it, and no
    // result reaches this object any more.
    logging::ApplicationLogger::write(logging::Level::Warning, QStringLiteral("calibration"),
                                      QStringLiteral("Поток калибровки не завершился вовремя"),
                                      QStringLiteral("stop"));
    disconnect(m_workflow, nullptr, this, nullptr);
    std::lock_guard lock(m_shared->mutex);
    m_shared->owner = nullptr;
}

void CalibrationWorker::emitResult(const std::shared_ptr<Shared>& shared,
                                   std::function<void(CalibrationWorker&)> send)
{
    // Emitted on the owner's thread, so that every receiver, a direct one
    // too, runs there; a result for an owner that has gone is dropped.
    std::lock_guard lock(shared->mutex);
    CalibrationWorker* owner = shared->owner;
    if (owner)
        QMetaObject::invokeMethod(
            owner, [owner, send = std::move(send)] { send(*owner); }, Qt::QueuedConnection);
}

void CalibrationWorker::requestStop()
{
    m_workflow->requestStop();
}

void CalibrationWorker::post(std::function<void(CalibrationWorkflow&)> job)
{
    CalibrationWorkflow* workflow = m_workflow;
    QMetaObject::invokeMethod(
        m_workflow,
        [workflow, shared = m_shared, job = std::move(job)] {
            if (!shared->closing.load())
                job(*workflow);
        },
        Qt::QueuedConnection);
}

bool CalibrationWorker::call(std::function<void(CalibrationWorkflow&)> job, int timeoutMs)
{
    auto done = std::make_shared<QSemaphore>();
    post([done, job = std::move(job)](CalibrationWorkflow& workflow) {
        job(workflow);
        done->release();
    });
    return done->tryAcquire(1, timeoutMs);
}

void CalibrationWorker::setTimings(const CalibrationTimings& timings)
{
    post([timings](CalibrationWorkflow& workflow) { workflow.setTimings(timings); });
}

void CalibrationWorker::read(const CalibrationSettings& settings)
{
    post([shared = m_shared, settings](CalibrationWorkflow& workflow) {
        workflow.configure(settings);
        QString error;
        const bool ok = workflow.readCalibration(&error);
        emitResult(shared, [ok, parameters = workflow.parameters(),
                            connected = workflow.isConnected(), error](CalibrationWorker& owner) {
            emit owner.readFinished(ok, parameters, connected, error);
        });
    });
}

void CalibrationWorker::stopCommunication()
{
    post([shared = m_shared](CalibrationWorkflow& workflow) {
        workflow.stopCommunication();
        emitResult(shared, [](CalibrationWorker& owner) { emit owner.communicationStopped(); });
    });
}

void CalibrationWorker::startAdjustmentSession()
{
    post([shared = m_shared](CalibrationWorkflow& workflow) {
        QString error;
        const bool ok = workflow.startAdjustmentSession(&error);
        emitResult(shared, [ok, error](CalibrationWorker& owner) {
            emit owner.adjustmentSessionFinished(ok, error);
        });
    });
}

void CalibrationWorker::startCountImpulses()
{
    post([shared = m_shared](CalibrationWorkflow& workflow) {
        QString error;
        const bool ok = workflow.startCountImpulses(&error);
        emitResult(shared, [ok, error](CalibrationWorker& owner) {
            emit owner.countImpulsesStarted(ok, error);
        });
    });
}

void CalibrationWorker::stopCountImpulses()
{
    post([shared = m_shared](CalibrationWorkflow& workflow) {
        QString error;
        quint32 count = 0;
        const bool ok = workflow.stopCountImpulses(count, &error);
        emitResult(shared, [ok, count, error](CalibrationWorker& owner) {
            emit owner.countImpulsesFinished(ok, count, error);
        });
    });
}

void CalibrationWorker::findSourceSpeed()
{
    post([shared = m_shared](CalibrationWorkflow& workflow) {
        QString error;
        QByteArray result;
        const bool ok = workflow.findSourceSpeed(result, &error, [&shared](quint8 found) {
            emitResult(shared,
                       [found](CalibrationWorker& owner) { emit owner.sourceSpeedStatus(found); });
        });
        emitResult(shared, [ok, result, error](CalibrationWorker& owner) {
            emit owner.sourceSpeedFinished(ok, result, error);
        });
    });
}

void CalibrationWorker::detectCanSpeed(quint8 can)
{
    post([shared = m_shared, can](CalibrationWorkflow& workflow) {
        QString error;
        QByteArray result;
        const bool ok = workflow.detectCanSpeed(can, result, &error);
        emitResult(shared, [ok, result, error](CalibrationWorker& owner) {
            emit owner.canSpeedFinished(ok, result, error);
        });
    });
}

void CalibrationWorker::identify(const CalibrationSettings& settings)
{
    post([shared = m_shared, settings](CalibrationWorkflow& workflow) {
        workflow.configure(settings);
        QString error;
        const bool ok = workflow.identifyDevice(&error);
        emitResult(shared, [ok, error](CalibrationWorker& owner) {
            emit owner.identifyFinished(ok, error);
        });
    });
}

void CalibrationWorker::write(const QList<CalibrationParameter>& parameters, int hours, int minutes,
                              bool skipRegistrationNumber)
{
    post([shared = m_shared, parameters, hours, minutes,
          skipRegistrationNumber](CalibrationWorkflow& workflow) {
        workflow.replaceParameters(parameters);
        workflow.setTimeDateCorrections(hours, minutes);
        QString error;
        const bool ok = workflow.writeCalibration(&error, skipRegistrationNumber);
        emitResult(shared, [ok, connected = workflow.isConnected(), recordId = workflow.recordId(),
                            error](CalibrationWorker& owner) {
            emit owner.writeFinished(ok, connected, recordId, error);
        });
    });
}

} // namespace ovrant::calibration
