/*
 * Keeps the calibration work off the owner's thread. A public request packs its arguments by value
 * into a job, postWithLink() queues it to m_thread, the job calls the workflow there, and
 * link.deliver() carries the copied outcome back to be emitted as a signal. Requests share the one
 * workflow, so read() must have opened the link before the later ones can use it. The stop request
 * skips the queue, and call() is the one entry that makes its caller wait.
 */
#include "calibration/calibration_worker.h"

#include "calibration/calibration_workflow.h"

#include <QSemaphore>

namespace ovrant::calibration {
namespace {

using protocol::LinkFailure;

// The kind a request's result carries: none on success.
LinkFailure failureOf(bool ok, const CalibrationWorkflow& workflow)
{
    // lastFailure() is asked only when the operation failed, because it gives Protocol, not None,
    // when nothing was noted and the link is fine. Call this on the worker thread, before the next
    // request clears the failure.
    return ok ? LinkFailure::None : workflow.lastFailure();
}

} // namespace

CalibrationWorker::CalibrationWorker(QObject* parent)
    : QObject(parent), m_thread(this, QStringLiteral("calibration")),
      m_workflow(new CalibrationWorkflow)
{
    // The workflow's own signals come on the worker thread; they reach this
    // object through the link, in order with the results.
    const jobs::JobLink link = m_thread.link();
    // The direct connection runs the lambda inside the emit, on the emitting thread, so a progress
    // message is handed to the link before the result of the same request. The lambda holds its
    // own copy of the link and never touches this.
    connect(
        m_workflow, &CalibrationWorkflow::progress, m_workflow,
        [link](const QString& message, int current, int total) {
            link.deliver<CalibrationWorker>([message, current, total](CalibrationWorker& owner) {
                emit owner.progress(message, current, total);
            });
        },
        Qt::DirectConnection);
    // The keep-alive timer emits this between requests, so a receiver must expect it at a moment
    // when it has asked for nothing.
    connect(
        m_workflow, &CalibrationWorkflow::testerPresentFailed, m_workflow,
        [link](const QString& message) {
            link.deliver<CalibrationWorker>(
                [message](CalibrationWorker& owner) { emit owner.testerPresentFailed(message); });
        },
        Qt::DirectConnection);
    // The workflow (its ports, its timer) is destroyed on its own thread once
    // the event loop there has ended; its destructor closes the link.
    m_thread.adopt(m_workflow);
}

CalibrationWorker::~CalibrationWorker()
{
    requestStop();
    // A request that does not end within the bound (a device that keeps a
    // fixed wait going) is left to end on its own; the workflow goes with
    // its thread, and no result reaches this object any more.
    m_thread.shutdown(QDeadlineTimer(shutdownWaitMs));
}

// Called directly and not posted: a queued stop would wait behind the very request it has to end.
// This works across threads because the workflow only sets an atomic flag.
void CalibrationWorker::requestStop()
{
    m_workflow->requestStop();
}

void CalibrationWorker::postWithLink(
    std::function<void(CalibrationWorkflow&, const jobs::JobLink&)> job)
{
    // The job takes the workflow pointer and the link by value and leaves this out, since it may
    // still be running after the worker object's destructor has given up waiting.
    m_thread.post([workflow = m_workflow, link = m_thread.link(), job = std::move(job)] {
        job(*workflow, link);
    });
}

// The job gets no link, so nothing returns to the owner unless the job arranges it itself.
void CalibrationWorker::post(std::function<void(CalibrationWorkflow&)> job)
{
    postWithLink([job = std::move(job)](CalibrationWorkflow& workflow, const jobs::JobLink&) {
        job(workflow);
    });
}

// After a time-out the job is still queued or running, so it must not hold references to the
// caller's locals. Called on the worker thread, this would block the queue it waits for and could
// not succeed.
bool CalibrationWorker::call(std::function<void(CalibrationWorkflow&)> job, int timeoutMs)
{
    // Shared with the job, because the release may come after this function has returned; a
    // semaphore on the stack would be gone by then.
    auto done = std::make_shared<QSemaphore>();
    post([done, job = std::move(job)](CalibrationWorkflow& workflow) {
        job(workflow);
        done->release();
    });
    return done->tryAcquire(1, timeoutMs);
}

// Takes effect after the requests queued earlier and sends no signal.
void CalibrationWorker::setTimings(const CalibrationTimings& timings)
{
    post([timings](CalibrationWorkflow& workflow) { workflow.setTimings(timings); });
}

void CalibrationWorker::read(const CalibrationSettings& settings)
{
    postWithLink([settings](CalibrationWorkflow& workflow, const jobs::JobLink& link) {
        // configure() also resets the stop flag, so only a stop requested after this point ends
        // the read.
        workflow.configure(settings);
        workflow.clearFailure();
        QString error;
        const bool ok = workflow.readCalibration(&error);
        // The captures are evaluated here, on the worker thread, so the owner receives a snapshot
        // and never reads the live workflow. After a failure the list holds what was read up to
        // then.
        link.deliver<CalibrationWorker>(
            [ok, parameters = workflow.parameters(), connected = workflow.isConnected(), error,
             failure = failureOf(ok, workflow)](CalibrationWorker& owner) {
                emit owner.readFinished(ok, parameters, connected, error, failure);
            });
    });
}

// Waits its turn like other requests; call requestStop() first to cut a running one short.
void CalibrationWorker::stopCommunication()
{
    postWithLink([](CalibrationWorkflow& workflow, const jobs::JobLink& link) {
        workflow.stopCommunication();
        link.deliver<CalibrationWorker>(
            [](CalibrationWorker& owner) { emit owner.communicationStopped(); });
    });
}

void CalibrationWorker::startAdjustmentSession()
{
    // There is no configure() here, unlike in read(): the settings and the stop flag stay as the
    // earlier requests left them.
    postWithLink([](CalibrationWorkflow& workflow, const jobs::JobLink& link) {
        workflow.clearFailure();
        QString error;
        const bool ok = workflow.startAdjustmentSession(&error);
        link.deliver<CalibrationWorker>(
            [ok, error, failure = failureOf(ok, workflow)](CalibrationWorker& owner) {
                emit owner.adjustmentSessionFinished(ok, error, failure);
            });
    });
}

void CalibrationWorker::startCountImpulses()
{
    postWithLink([](CalibrationWorkflow& workflow, const jobs::JobLink& link) {
        workflow.clearFailure();
        QString error;
        const bool ok = workflow.startCountImpulses(&error);
        link.deliver<CalibrationWorker>(
            [ok, error, failure = failureOf(ok, workflow)](CalibrationWorker& owner) {
                emit owner.countImpulsesStarted(ok, error, failure);
            });
    });
}

void CalibrationWorker::stopCountImpulses()
{
    postWithLink([](CalibrationWorkflow& workflow, const jobs::JobLink& link) {
        workflow.clearFailure();
        QString error;
        // Set to zero so that a failure also delivers a defined number; only ok tells it from a
        // real count of zero.
        quint32 count = 0;
        const bool ok = workflow.stopCountImpulses(count, &error);
        link.deliver<CalibrationWorker>(
            [ok, count, error, failure = failureOf(ok, workflow)](CalibrationWorker& owner) {
                emit owner.countImpulsesFinished(ok, count, error, failure);
            });
    });
}

void CalibrationWorker::findSourceSpeed()
{
    postWithLink([](CalibrationWorkflow& workflow, const jobs::JobLink& link) {
        workflow.clearFailure();
        QString error;
        QByteArray result;
        // The callback borrows the job's link, which is valid only while this job runs. A status
        // sent during the search reaches the owner before the final result.
        const bool ok = workflow.findSourceSpeed(result, &error, [&link](quint8 found) {
            link.deliver<CalibrationWorker>(
                [found](CalibrationWorker& owner) { emit owner.sourceSpeedStatus(found); });
        });
        link.deliver<CalibrationWorker>(
            [ok, result, error, failure = failureOf(ok, workflow)](CalibrationWorker& owner) {
                emit owner.sourceSpeedFinished(ok, result, error, failure);
            });
    });
}

void CalibrationWorker::detectCanSpeed(quint8 can)
{
    postWithLink([can](CalibrationWorkflow& workflow, const jobs::JobLink& link) {
        workflow.clearFailure();
        QString error;
        QByteArray result;
        const bool ok = workflow.detectCanSpeed(can, result, &error);
        link.deliver<CalibrationWorker>(
            [ok, result, error, failure = failureOf(ok, workflow)](CalibrationWorker& owner) {
                emit owner.canSpeedFinished(ok, result, error, failure);
            });
    });
}

void CalibrationWorker::identify(const CalibrationSettings& settings)
{
    postWithLink([settings](CalibrationWorkflow& workflow, const jobs::JobLink& link) {
        workflow.configure(settings);
        workflow.clearFailure();
        QString error;
        const bool ok = workflow.identifyDevice(&error);
        link.deliver<CalibrationWorker>(
            [ok, error, failure = failureOf(ok, workflow)](CalibrationWorker& owner) {
                emit owner.identifyFinished(ok, error, failure);
            });
    });
}

void CalibrationWorker::write(const QList<CalibrationParameter>& parameters, int hours, int minutes,
                              bool skipRegistrationNumber)
{
    postWithLink([parameters, hours, minutes, skipRegistrationNumber](CalibrationWorkflow& workflow,
                                                                      const jobs::JobLink& link) {
        // The list goes in before the offsets: the TimeDate parameter carries them, so replacing
        // the list afterwards would overwrite them.
        workflow.replaceParameters(parameters);
        workflow.setTimeDateCorrections(hours, minutes);
        workflow.clearFailure();
        QString error;
        const bool ok = workflow.writeCalibration(&error, skipRegistrationNumber);
        // The connection state and the journal row are taken after the write, so they describe
        // what it left behind.
        link.deliver<CalibrationWorker>(
            [ok, connected = workflow.isConnected(), recordId = workflow.recordId(), error,
             failure = failureOf(ok, workflow)](CalibrationWorker& owner) {
                emit owner.writeFinished(ok, connected, recordId, error, failure);
            });
    });
}

} // namespace ovrant::calibration
