#pragma once

#include "calibration/calibration_parameter.h"
#include "calibration/calibration_settings.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QThread;

namespace ovrant::calibration {

class CalibrationWorkflow;

// Owns the calibration worker thread and the one CalibrationWorkflow that
// lives on it. Requests are queued to the thread and run there one at a time;
// results come back by value in queued signals, received on the owner's
// thread. requestStop() is the only call that reaches into a running request.
// The destructor stops the request in flight, lets the workflow close the link
// on its own thread and waits for the thread within a bound.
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

signals:
    void progress(const QString& message, int current, int total);
    void testerPresentFailed(const QString& message);
    void readFinished(bool ok, const QList<ovrant::calibration::CalibrationParameter>& parameters,
                      bool connected, const QString& error);
    void communicationStopped();
    void adjustmentSessionFinished(bool ok, const QString& error);
    void countImpulsesStarted(bool ok, const QString& error);
    void countImpulsesFinished(bool ok, quint32 count, const QString& error);
    void sourceSpeedStatus(quint8 found);
    void sourceSpeedFinished(bool ok, const QByteArray& result, const QString& error);
    void canSpeedFinished(bool ok, const QByteArray& result, const QString& error);
    void identifyFinished(bool ok, const QString& error);
    void writeFinished(bool ok, bool connected, int recordId, const QString& error);

private:
    struct Shared;
    // Sends a result signal unless the owner has gone.
    static void emitResult(const std::shared_ptr<Shared>& shared,
                           std::function<void(CalibrationWorker&)> send);

    std::shared_ptr<Shared> m_shared;
    QThread* m_thread = nullptr;
    CalibrationWorkflow* m_workflow = nullptr; // lives on m_thread
};

} // namespace ovrant::calibration
