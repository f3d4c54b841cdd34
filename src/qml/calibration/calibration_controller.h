#pragma once

#include "calibration/calibration_parameter.h"
#include "calibration/calibration_settings.h"
#include "calibration/calibration_worker.h"
#include "jobs/job_link.h"
#include "qml/calibration/calibration_parameter_model.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <memory>

namespace ovrant::calibration {
class CalibrationWorkflow;
}

namespace ovrant::qml {

class QmlSettingsController;

// The controller of the calibration page: reads the tachograph's calibration
// parameters, keeps the page's working copy with the user's edits, validates
// and writes it, and runs the workshop tests (adjustment session, impulse
// count, CAN detection, speed-source search, tyre circumference). Every
// exchange with the tachograph is a job of the calibration worker; results
// come back by value and are applied here, on the interface thread. A stop
// drops every result still on its way.
class QmlCalibrationController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool readCompleted READ readCompleted NOTIFY stateChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY stateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY stateChanged)
    Q_PROPERTY(QString canResult READ canResult NOTIFY stateChanged)
    Q_PROPERTY(bool canDetectionAvailable READ canDetectionAvailable NOTIFY stateChanged)
    Q_PROPERTY(int canDetectedSpeed READ canDetectedSpeed NOTIFY stateChanged)
    Q_PROPERTY(int canDetectedIdentifier READ canDetectedIdentifier NOTIFY stateChanged)
    Q_PROPERTY(int canDetectedBus READ canDetectedBus NOTIFY stateChanged)
    Q_PROPERTY(int sourceSpeedMask READ sourceSpeedMask NOTIFY stateChanged)
    Q_PROPERTY(bool sourceSpeedSearching READ sourceSpeedSearching NOTIFY stateChanged)
    Q_PROPERTY(int impulses READ impulses NOTIFY stateChanged)
    Q_PROPERTY(bool impulseCounting READ impulseCounting NOTIFY stateChanged)
    Q_PROPERTY(int localTimeHour READ localTimeHour WRITE setLocalTimeHour NOTIFY stateChanged)
    Q_PROPERTY(
        int localTimeMinute READ localTimeMinute WRITE setLocalTimeMinute NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap values READ values NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap validationErrors READ validationErrors NOTIFY stateChanged)
    Q_PROPERTY(QVariantList vehicleManufacturers READ vehicleManufacturers NOTIFY stateChanged)
    Q_PROPERTY(int vehicleConfigurationRevision READ vehicleConfigurationRevision NOTIFY
                   vehicleConfigurationsChanged)
    Q_PROPERTY(QAbstractItemModel* parameters READ parameterModel CONSTANT)

public:
    // The bound of stop()'s wait for a job other than a write.
    static constexpr int kStopWaitMs = 15000;
    // A write is never cut: stop() waits this long for it to end.
    static constexpr int kWriteStopWaitMs = 120000;

    QmlCalibrationController(QmlSettingsController* settings, QObject* parent);
    ~QmlCalibrationController() override;

    // The session's waits (tests shorten them); not reachable from QML.
    void setTimings(const calibration::CalibrationTimings& timings);
    // The vehicle catalogue and the profile store (empty: the profile's
    // files); not reachable from QML.
    void setVehicleDatabasePaths(const QString& catalogue, const QString& profiles);
    // Loads the catalogue's manufacturers once, on the worker thread.
    void initializeVehicleCatalog();
    bool vehicleCatalogLoading() const { return m_vehicleCatalogLoading; }

    bool busy() const { return m_busy; }
    bool readCompleted() const { return m_readCompleted; }
    bool connected() const { return m_connected; }
    QString statusText() const { return m_statusText; }
    QString lastError() const { return m_lastError; }
    QString canResult() const { return m_canResult; }
    bool canDetectionAvailable() const { return m_canDetectionAvailable; }
    int canDetectedSpeed() const { return m_canDetectedSpeed; }
    int canDetectedIdentifier() const { return m_canDetectedIdentifier; }
    int canDetectedBus() const { return m_canDetectedBus; }
    int sourceSpeedMask() const { return m_sourceSpeedMask; }
    bool sourceSpeedSearching() const { return m_sourceSpeedSearching; }
    int impulses() const { return m_impulses; }
    bool impulseCounting() const { return m_impulseCounting; }
    int localTimeHour() const { return m_localTimeHour; }
    int localTimeMinute() const { return m_localTimeMinute; }
    void setLocalTimeHour(int hour);
    void setLocalTimeMinute(int minute);
    QVariantMap values() const;
    QVariantMap validationErrors() const { return m_validationErrors; }
    // The catalogue's manufacturers, then those known only from profiles.
    QVariantList vehicleManufacturers() const;
    int vehicleConfigurationRevision() const { return m_vehicleConfigurationRevision; }
    QAbstractItemModel* parameterModel() { return &m_model; }
    const QList<calibration::CalibrationParameter>& workingParameters() const
    {
        return m_parameters;
    }

    // True from a write's start until its job has ended (also past a stop):
    // the program must not close meanwhile.
    bool writeInProgress() const { return m_writeRunning->load(); }
    // The settings record of a job, from the settings controller.
    calibration::CalibrationSettings settings() const;

    Q_INVOKABLE void read();
    Q_INVOKABLE void write(bool skipVehicleRegistration = false);
    Q_INVOKABLE void setParameter(int index, const QString& value);
    Q_INVOKABLE bool setParameterValue(const QString& name, const QString& value);
    Q_INVOKABLE QString parameterValue(const QString& name) const;
    Q_INVOKABLE bool parameterSupported(const QString& name) const;
    Q_INVOKABLE QString parameterNotReadReason(const QString& name) const;
    Q_INVOKABLE int parameterMaximumLength(const QString& name) const;
    Q_INVOKABLE QString parameterHint(const QString& name) const;
    Q_INVOKABLE void stop();

    // Workshop tests.
    Q_INVOKABLE void startAdjustment();
    Q_INVOKABLE void startImpulses();
    Q_INVOKABLE void stopImpulses();
    Q_INVOKABLE void resetImpulseMeasurement();
    Q_INVOKABLE bool saveMeasuredK(int value);
    Q_INVOKABLE void detectCan(int can);
    Q_INVOKABLE bool applyDetectedCan(int can);
    Q_INVOKABLE void findSourceSpeed();
    Q_INVOKABLE void cancelSourceSpeedSearch();
    Q_INVOKABLE bool applyDetectedSourceSpeed(int sourceIndex);
    Q_INVOKABLE QString calculateTireCircumference(const QString& marking);

    // The vehicle catalogue.
    Q_INVOKABLE QVariantList vehicleModels(int manufacturerId) const;
    Q_INVOKABLE QVariantList vehicleModelsForManufacturer(const QString& manufacturer) const;
    Q_INVOKABLE QVariantMap vehicleModelInfo(int manufacturerId, int modelId) const;
    Q_INVOKABLE void applyVehicleModel(int manufacturerId, int modelId);

    // Vehicle configuration profiles: the form's vehicle settings kept under
    // a manufacturer and a model name.
    Q_INVOKABLE QVariantList vehicleConfigurations() const;
    Q_INVOKABLE QVariantMap vehicleConfiguration(int id) const;
    Q_INVOKABLE bool vehicleConfigurationExists(const QString& manufacturer,
                                                const QString& model) const;
    Q_INVOKABLE QVariantList currentConfigurationParameters() const;
    Q_INVOKABLE QVariantList configurationFieldList(const QVariantMap& parameters) const;
    Q_INVOKABLE QVariantList configurationChangeList(const QVariantMap& parameters) const;
    Q_INVOKABLE bool saveVehicleConfiguration(const QString& manufacturer, const QString& model);
    Q_INVOKABLE bool applyVehicleConfiguration(int id);
    Q_INVOKABLE bool deleteVehicleConfiguration(int id);

signals:
    void stateChanged();
    void validationFailed(const QString& text);
    void writeSucceeded(const QString& text);
    void vehicleConfigurationsChanged();

private:
    // What a job sees besides the workflow: whether a stop has come since it
    // was posted, the search's cancel flag, and the way to deliver a live
    // update that a stop drops like the result.
    class JobContext;

    // Posts work (worker thread: Result work(CalibrationWorkflow&, const
    // JobContext&)) and applies done(Result) here unless a stop came in
    // between. running, when given, is cleared once the work has ended.
    template <class Work, class Done>
    void runJob(Work work, Done done, std::shared_ptr<std::atomic<bool>> running = {});

    void setBusy(bool busy);
    void setError(const QString& text);
    // Clears lastError and shows the operation's start text.
    void beginJob(const QString& statusText);
    void refreshParameters(const QList<calibration::CalibrationParameter>& parameters);
    // The success dialog's text: what the write left as it was, and why.
    static QString writeSuccessText(const QList<calibration::CalibrationParameter>& parameters,
                                    bool skipVehicleRegistration);
    QStringList validateParameters(bool skipVehicleRegistration);
    int indexOf(const QString& name) const;
    // The measurements of the last tachograph: gone with a stop or a new read.
    void resetMeasurements();
    void onProgress(const QString& message);
    void onTesterPresentFailed(const QString& message);
    void mergeSourceSpeedMask(int mask);
    // Replaces fields of a ';'-separated parameter text and writes it when
    // the parameter is supported.
    // The profile parameters of the form, unvalidated.
    QVariantMap currentProfileParameters() const;
    // Success of a profile change: the text, the revision, the signals.
    void profilesChanged(const QString& statusText);
    void writeFields(const QString& name, int count, const QString& startText,
                     const QHash<int, QString>& replacements);

    QmlSettingsController* m_settings;
    calibration::CalibrationWorker m_worker;
    // The stop counter that every job compares with the one it was posted
    // under; shared with the jobs.
    std::shared_ptr<std::atomic<int>> m_stops = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> m_sourceSpeedCancel =
        std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> m_writeRunning = std::make_shared<std::atomic<bool>>(false);
    jobs::JobLink m_link;
    CalibrationParameterModel m_model;
    QList<calibration::CalibrationParameter> m_parameters;
    bool m_busy = false;
    bool m_readCompleted = false;
    bool m_connected = false;
    QString m_statusText;
    QString m_lastError;
    QString m_canResult;
    bool m_canDetectionAvailable = false;
    int m_canDetectedSpeed = -1;
    int m_canDetectedIdentifier = -1;
    int m_canDetectedBus = -1;
    int m_sourceSpeedMask = -1;
    bool m_sourceSpeedSearching = false;
    int m_impulses = 0;
    bool m_impulseCounting = false;
    int m_localTimeHour = 3;
    int m_localTimeMinute = 0;
    QVariantMap m_validationErrors;
    QHash<QString, QString> m_pendingTexts;
    QVariantList m_vehicleManufacturers;
    int m_vehicleConfigurationRevision = 0;
    bool m_vehicleCatalogLoading = false;
    QString m_vehicleDatabasePath;
    QString m_profileDatabasePath;
    // The last identification's failure, kept for the log and the write.
    QString m_identifyError;
};

} // namespace ovrant::qml
