#pragma once

#include "calibration/calibration_parameter.h"
#include "calibration/calibration_settings.h"
#include "jobs/worker_thread.h"
#include "protocol/link_result.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace ovrant::calibration {

class CalibrationWorkflow;

// Owns the calibration worker thread and the one CalibrationWorkflow that
// lives on it. Requests are queued to the thread and run there one at a time;
// results come back by value, with the kind of a failure beside its text, in
// signals emitted on the owner's thread. requestStop() is the only call that
// reaches into a running request. The destructor stops the request in
// flight, lets the workflow close the link on its own thread and waits for
// the thread within a bound; a request that outlasts it reaches nothing of
// this object's.
class CalibrationWorker : public QObject {
    Q_OBJECT

public:
    static constexpr int shutdownWaitMs = 15000;

    explicit CalibrationWorker(QObject* parent = nullptr);
    ~CalibrationWorker() override;

    // Any thread: the request in flight fails at its next wait for an answer.
    void requestStop();

    // Queued requests; each ends with its signal.
    void setTimings(const CalibrationTimings& timings);
    void read(const CalibrationSettings& settings);
    void stopCommunication();
    void startAdjustmentSession();
    void startCountImpulses();
    void stopCountImpulses();
    void findSourceSpeed();
    void detectCanSpeed(quint8 can);
    // The tachograph identified on the link's port before the link opens;
    // the write needs this record.
    void identify(const CalibrationSettings& settings);
    // The page's edited list, its clock offsets, then the write.
    void write(const QList<ovrant::calibration::CalibrationParameter>& parameters, int hours,
               int minutes, bool skipRegistrationNumber);

    // Runs job on the worker thread after the requests before it; the way
    // further operations (a write, a probe) reach the workflow.
    void post(std::function<void(CalibrationWorkflow&)> job);
    // Runs job on the worker thread and waits for it at most timeoutMs;
    // false when it had not finished by then (it still runs later).
    bool call(std::function<void(CalibrationWorkflow&)> job, int timeoutMs);

    // failure: None on success; else why the request failed (Cancelled for a
    // stop, Timeout for a tachograph that did not answer, Negative for a
    // refusal, ...), so that a receiver decides by kind, not by the text.
signals:
    void progress(const QString& message, int current, int total);
    void testerPresentFailed(const QString& message);
    void readFinished(bool ok, const QList<ovrant::calibration::CalibrationParameter>& parameters,
                      bool connected, const QString& error, ovrant::protocol::LinkFailure failure);
    void communicationStopped();
    void adjustmentSessionFinished(bool ok, const QString& error,
                                   ovrant::protocol::LinkFailure failure);
    void countImpulsesStarted(bool ok, const QString& error, ovrant::protocol::LinkFailure failure);
    void countImpulsesFinished(bool ok, quint32 count, const QString& error,
                               ovrant::protocol::LinkFailure failure);
    void sourceSpeedStatus(quint8 found);
    void sourceSpeedFinished(bool ok, const QByteArray& result, const QString& error,
                             ovrant::protocol::LinkFailure failure);
    void canSpeedFinished(bool ok, const QByteArray& result, const QString& error,
                          ovrant::protocol::LinkFailure failure);
    void identifyFinished(bool ok, const QString& error, ovrant::protocol::LinkFailure failure);
    void writeFinished(bool ok, bool connected, int recordId, const QString& error,
                       ovrant::protocol::LinkFailure failure);

private:
    // Runs job with the workflow on the worker thread; the link (a copy) is
    // the job's one way back to this object.
    void postWithLink(std::function<void(CalibrationWorkflow&, const jobs::JobLink&)> job);

    jobs::WorkerThread m_thread;
    CalibrationWorkflow* m_workflow = nullptr; // adopted by m_thread, lives there
};

} // namespace ovrant::calibration
