#pragma once

#include "download/download_types.h"
#include "download/download_workflow.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>

namespace ovrant::jobs {
class Job;
}

namespace ovrant::qml {

class QmlSettingsController;
struct DownloadJobState;

// Behind the download page: holds the user's choice of what to fetch from the
// tachograph, turns it and the settings' link into the workflow's records,
// runs one download at a time on a job of the job host, relays its log lines
// and percentage, publishes the result, keeps the date of the last
// vehicle-unit download and lists the ".ddd" files of the download folder.
// Lives on the interface thread; the job sees only its own copies.
class QmlDownloadController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY stateChanged)
    Q_PROPERTY(int progress READ progress NOTIFY stateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(QString outputPath READ outputPath NOTIFY stateChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY stateChanged)
    Q_PROPERTY(QString port READ port WRITE setPort NOTIFY changed)
    Q_PROPERTY(bool needTacho READ needTacho WRITE setNeedTacho NOTIFY changed)
    Q_PROPERTY(bool needNkm READ needNkm WRITE setNeedNkm NOTIFY changed)
    Q_PROPERTY(bool needCard READ needCard WRITE setNeedCard NOTIFY changed)
    Q_PROPERTY(bool externalCard READ externalCard WRITE setExternalCard NOTIFY changed)
    Q_PROPERTY(bool onlyCard READ onlyCard WRITE setOnlyCard NOTIFY changed)
    Q_PROPERTY(bool newNkm READ newNkm WRITE setNewNkm NOTIFY changed)
    Q_PROPERTY(bool requestOverview READ requestOverview NOTIFY changed)
    Q_PROPERTY(bool needTachoEnabled READ needTachoEnabled NOTIFY changed)
    Q_PROPERTY(bool needNkmEnabled READ needNkmEnabled NOTIFY changed)
    Q_PROPERTY(bool needCardEnabled READ needCardEnabled NOTIFY changed)
    Q_PROPERTY(bool externalCardEnabled READ externalCardEnabled NOTIFY changed)
    Q_PROPERTY(bool onlyCardVisible READ onlyCardVisible NOTIFY changed)
    Q_PROPERTY(bool requestBlocksEnabled READ requestBlocksEnabled NOTIFY changed)
    Q_PROPERTY(QString cardPin READ cardPin WRITE setCardPin NOTIFY changed)
    Q_PROPERTY(QString fromDate READ fromDate WRITE setFromDate NOTIFY changed)
    Q_PROPERTY(QString toDate READ toDate WRITE setToDate NOTIFY changed)
    Q_PROPERTY(QString downloadMode READ downloadMode WRITE setDownloadMode NOTIFY changed)
    Q_PROPERTY(QString lastDownloadDate READ lastDownloadDate NOTIFY changed)
    Q_PROPERTY(
        bool requestActivities READ requestActivities WRITE setRequestActivities NOTIFY changed)
    Q_PROPERTY(bool requestEvents READ requestEvents WRITE setRequestEvents NOTIFY changed)
    Q_PROPERTY(bool requestDetailedSpeed READ requestDetailedSpeed WRITE setRequestDetailedSpeed
                   NOTIFY changed)
    Q_PROPERTY(bool requestTechnicalData READ requestTechnicalData WRITE setRequestTechnicalData
                   NOTIFY changed)

public:
    // The whole download session; by default DownloadWorkflow::run with the
    // program's own devices. Runs on the job's thread with the job's copies.
    using Runner = std::function<download::DownloadResult(
        const download::DownloadSettings&, const download::DownloadOptions&,
        const std::atomic<bool>& stop, download::DownloadWorkflow::LogCallback,
        download::DownloadWorkflow::ProgressCallback)>;
    // Opens a local folder with the desktop's handler.
    using FolderOpener = std::function<bool(const QUrl& folder)>;

    // How long stop() and the destructor wait for a job that has been told
    // to stop.
    static constexpr int kStopBoundMs = 15000;

    QmlDownloadController(QmlSettingsController* settings, QObject* parent);
    ~QmlDownloadController() override;

    void setRunner(Runner runner) { m_run = std::move(runner); }
    void setFolderOpener(FolderOpener opener) { m_openFolder = std::move(opener); }
    void setStopBoundMs(int ms) { m_stopBoundMs = ms; }
    // A job thread is alive (also one that stop() gave up waiting for).
    bool jobAlive() const;

    bool running() const { return m_running; }
    int progress() const { return m_progress; }
    QString statusText() const { return m_statusText; }
    QString outputPath() const { return m_outputPath; }
    QString lastError() const { return m_lastError; }
    QString port() const { return m_port; }
    bool needTacho() const { return m_needTacho; }
    bool needNkm() const { return m_needNkm; }
    bool needCard() const { return m_needCard; }
    bool externalCard() const { return m_externalCard; }
    bool onlyCard() const { return m_onlyCard; }
    bool newNkm() const { return m_newNkm; }
    bool requestOverview() const { return m_requestOverview; }
    bool needTachoEnabled() const { return !m_needNkm && !m_needCard; }
    bool needNkmEnabled() const { return !m_needTacho && !m_needCard; }
    bool needCardEnabled() const { return !m_needTacho && !m_needNkm; }
    bool externalCardEnabled() const { return !m_needTacho && !m_needNkm; }
    bool onlyCardVisible() const { return m_needCard; }
    bool requestBlocksEnabled() const { return !m_needCard && !m_needNkm; }
    QString cardPin() const { return m_cardPin; }
    QString fromDate() const { return m_fromDate; }
    QString toDate() const { return m_toDate; }
    QString downloadMode() const { return m_downloadMode; }
    QString lastDownloadDate() const { return m_lastDownloadDate; }
    bool requestActivities() const { return m_requestActivities; }
    bool requestEvents() const { return m_requestEvents; }
    bool requestDetailedSpeed() const { return m_requestDetailedSpeed; }
    bool requestTechnicalData() const { return m_requestTechnicalData; }

    void setPort(const QString& value);
    void setNeedTacho(bool value);
    void setNeedNkm(bool value);
    void setNeedCard(bool value);
    void setExternalCard(bool value);
    void setOnlyCard(bool value);
    void setNewNkm(bool value);
    void setCardPin(const QString& value);
    void setFromDate(const QString& value);
    void setToDate(const QString& value);
    void setDownloadMode(const QString& mode);
    void setRequestActivities(bool value);
    void setRequestEvents(bool value);
    void setRequestDetailedSpeed(bool value);
    void setRequestTechnicalData(bool value);

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void openDownloadFolder();
    Q_INVOKABLE QVariantList downloadedDddFiles() const;
    Q_INVOKABLE bool shareDddFile(const QString& filePath);

    // One row of downloadedDddFiles() for a file (also one that cannot be
    // read: then of unknown kind).
    static QVariantMap fileRow(const QString& path);

signals:
    void stateChanged();
    void changed();
    void logLine(const QString& text);

private:
    void chooseKind(bool tacho, bool nkm, bool card);
    void refuseStart(const QString& text);
    void applyLogLine(const QString& line);
    void applyProgress(int value);
    void applyResult(const download::DownloadResult& result, bool storesDate);
    // "Выгрузка завершена", with what the tachograph left out of the period.
    static QString successText(const download::DownloadResult& result);

    QmlSettingsController* m_settings;
    QString m_port;
    bool m_needTacho = false;
    bool m_needNkm = false;
    bool m_needCard = false;
    bool m_externalCard = false;
    bool m_onlyCard = false;
    bool m_newNkm = true;
    bool m_requestOverview = true;
    QString m_cardPin;
    QString m_fromDate;
    QString m_toDate;
    QString m_downloadMode;
    QString m_lastDownloadDate;
    bool m_requestActivities = true;
    bool m_requestEvents = true;
    bool m_requestDetailedSpeed = true;
    bool m_requestTechnicalData = true;
    bool m_running = false;
    int m_progress = 0;
    QString m_statusText;
    QString m_outputPath;
    QString m_lastError;

    Runner m_run;
    FolderOpener m_openFolder;
    int m_stopBoundMs = kStopBoundMs;
    // The running job and what it shares with us; the state stays until the
    // job's thread has ended, also when stop() could not wait that long.
    std::unique_ptr<jobs::Job> m_job;
    std::shared_ptr<DownloadJobState> m_jobState;
};

} // namespace ovrant::qml
