#pragma once

// The job pattern of the calibration controller, for its own sources only.

#include "calibration/calibration_workflow.h"
#include "qml/calibration/calibration_controller.h"

#include <utility>

namespace ovrant::qml {

class QmlCalibrationController::JobContext {
public:
    JobContext(std::shared_ptr<std::atomic<int>> stops, int generation,
               std::shared_ptr<std::atomic<bool>> sourceSpeedCancel, jobs::JobLink link)
        : m_stops(std::move(stops)), m_generation(generation),
          m_sourceSpeedCancel(std::move(sourceSpeedCancel)), m_link(std::move(link))
    {
    }

    // A stop has come since the job was posted: its result will be dropped.
    bool stopped() const { return m_stops->load() != m_generation; }
    bool sourceSpeedCancelled() const { return m_sourceSpeedCancel->load(); }

    // Any thread: fn(controller) on the interface thread, unless a stop has
    // come by then or the controller has gone.
    template <class Fn> void deliver(Fn fn) const
    {
        m_link.deliver<QmlCalibrationController>(
            [stops = m_stops, generation = m_generation,
             fn = std::move(fn)](QmlCalibrationController& controller) mutable {
                if (stops->load() == generation)
                    fn(controller);
            });
    }

private:
    std::shared_ptr<std::atomic<int>> m_stops;
    int m_generation;
    std::shared_ptr<std::atomic<bool>> m_sourceSpeedCancel;
    jobs::JobLink m_link;
};

template <class Work, class Done>
void QmlCalibrationController::runJob(Work work, Done done,
                                      std::shared_ptr<std::atomic<bool>> running)
{
    JobContext context(m_stops, m_stops->load(), m_sourceSpeedCancel, m_link);
    m_worker.post(
        [context, work = std::move(work), done = std::move(done),
         running = std::move(running)](calibration::CalibrationWorkflow& workflow) mutable {
            if (context.stopped()) {
                // Posted before a stop: nothing of it runs.
                if (running)
                    running->store(false);
                return;
            }
            // The job's own progress texts, dropped with its result.
            const QMetaObject::Connection progress = QObject::connect(
                &workflow, &calibration::CalibrationWorkflow::progress, &workflow,
                [context](const QString& message, int, int) {
                    context.deliver(
                        [message](QmlCalibrationController& owner) { owner.onProgress(message); });
                },
                Qt::DirectConnection);
            auto result = work(workflow, context);
            QObject::disconnect(progress);
            if (running)
                running->store(false);
            context.deliver([done = std::move(done), result = std::move(result)](
                                QmlCalibrationController&) mutable { done(std::move(result)); });
        });
}

} // namespace ovrant::qml
