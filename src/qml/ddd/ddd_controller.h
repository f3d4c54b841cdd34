/*
 * Gives QML one current report to read and the calls that replace, store or export it. The getters
 * read either m_report or values that setReport() copied from it, and they share the signal
 * stateChanged; the list of saved reports has its own. Opening a file is asynchronous, so its
 * result is announced by signal, while saving, loading and exporting finish before their call
 * returns. The dialog, the folder opener and the PDF writer are replaceable functions, and the
 * store is created on first use, so its path has to be set before that.
 */
#pragma once

#include "ddd/ddd_report.h"

#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace ovrant::jobs {
// Only declared, like the store below: a std::unique_ptr member can hold an incomplete type, but
// the place that destroys it needs the full one.
class Job;
}

namespace ovrant::reports {
class DddRepository;
}

namespace ovrant::qml {

// Pointers are all this header needs of the models, so their own headers stay out of it.
class DddChartModel;
class DddDatasetModel;

// Behind the data-file page: opens a ".ddd" file, has it decoded on a job
// thread, publishes the decoded report to the page, saves, lists, reopens and
// deletes stored reports, and exports the report as PDF. It holds no
// decoding, storage or drawing of its own.
class QmlDddController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY stateChanged)
    Q_PROPERTY(QString filePath READ filePath NOTIFY stateChanged)
    Q_PROPERTY(QString fileType READ fileType NOTIFY stateChanged)
    Q_PROPERTY(int fileSize READ fileSize NOTIFY stateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap summary READ summary NOTIFY stateChanged)
    Q_PROPERTY(QVariantList blocks READ blocks NOTIFY stateChanged)
    Q_PROPERTY(QVariantList events READ events NOTIFY stateChanged)
    Q_PROPERTY(QVariantList faults READ faults NOTIFY stateChanged)
    Q_PROPERTY(QVariantList activities READ activities NOTIFY stateChanged)
    Q_PROPERTY(QVariantList activityChanges READ activityChanges NOTIFY stateChanged)
    Q_PROPERTY(QVariantList vehicles READ vehicles NOTIFY stateChanged)
    Q_PROPERTY(QVariantList places READ places NOTIFY stateChanged)
    Q_PROPERTY(QVariantList charts READ charts NOTIFY stateChanged)
    Q_PROPERTY(QVariantList asn1Fields READ asn1Fields NOTIFY stateChanged)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY stateChanged)
    Q_PROPERTY(QVariantList tachoChildSections READ tachoChildSections NOTIFY stateChanged)
    Q_PROPERTY(QVariantList dayInformation READ dayInformation NOTIFY stateChanged)
    Q_PROPERTY(QVariantList cardIwData READ cardIwData NOTIFY stateChanged)
    Q_PROPERTY(QVariantList tachoEvents READ tachoEvents NOTIFY stateChanged)
    Q_PROPERTY(QVariantList tachoFaults READ tachoFaults NOTIFY stateChanged)
    Q_PROPERTY(QVariantList overSpeedingEvents READ overSpeedingEvents NOTIFY stateChanged)
    Q_PROPERTY(QVariantList detailedSpeed READ detailedSpeed NOTIFY stateChanged)
    Q_PROPERTY(QVariantList calibrationData READ calibrationData NOTIFY stateChanged)
    Q_PROPERTY(QVariantList vehicleIdentification READ vehicleIdentification NOTIFY stateChanged)
    Q_PROPERTY(QVariantList vuIdentification READ vuIdentification NOTIFY stateChanged)
    Q_PROPERTY(QVariantList sensorPaired READ sensorPaired NOTIFY stateChanged)
    Q_PROPERTY(QVariantList activityDaily READ activityDaily NOTIFY stateChanged)
    Q_PROPERTY(QVariantList placeDailyWorkPeriod READ placeDailyWorkPeriod NOTIFY stateChanged)
    Q_PROPERTY(QVariantList specificConditions READ specificConditions NOTIFY stateChanged)
    Q_PROPERTY(QVariantList downloadActivity READ downloadActivity NOTIFY stateChanged)
    Q_PROPERTY(QVariantList currentDateTime READ currentDateTime NOTIFY stateChanged)
    Q_PROPERTY(QVariantList downloadablePeriod READ downloadablePeriod NOTIFY stateChanged)
    Q_PROPERTY(QVariantList insertedCardType READ insertedCardType NOTIFY stateChanged)
    Q_PROPERTY(QVariantList companyLocks READ companyLocks NOTIFY stateChanged)
    Q_PROPERTY(QVariantList controlActivity READ controlActivity NOTIFY stateChanged)
    Q_PROPERTY(QVariantList overSpeedingControl READ overSpeedingControl NOTIFY stateChanged)
    Q_PROPERTY(QVariantList currentUsage READ currentUsage NOTIFY stateChanged)
    Q_PROPERTY(QVariantList timeAdjustments READ timeAdjustments NOTIFY stateChanged)
    Q_PROPERTY(QVariantList cardIcc READ cardIcc NOTIFY stateChanged)
    Q_PROPERTY(QVariantList cardIc READ cardIc NOTIFY stateChanged)
    Q_PROPERTY(
        QVariantList applicationIdentification READ applicationIdentification NOTIFY stateChanged)
    Q_PROPERTY(QVariantList cardIdentification READ cardIdentification NOTIFY stateChanged)
    Q_PROPERTY(QVariantList cardDownload READ cardDownload NOTIFY stateChanged)
    Q_PROPERTY(QVariantList drivingLicence READ drivingLicence NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap analysis READ analysis NOTIFY stateChanged)
    Q_PROPERTY(QVariantList savedReports READ savedReports NOTIFY savedReportsChanged)
    Q_PROPERTY(QString structureText READ structureText NOTIFY stateChanged)
    // The page's one dataset table over the current report (rows never copied
    // into the page).
    Q_PROPERTY(QObject* datasetModel READ datasetModel CONSTANT)
    // The charts' series, prepared on the job host for the chart shown.
    Q_PROPERTY(QObject* chartModel READ chartModel CONSTANT)
    // What of the current file could not be read (empty for a whole file).
    Q_PROPERTY(QString incompleteReason READ incompleteReason NOTIFY stateChanged)

public:
    // The system's open-file dialog: (title, start folder, filter) → the chosen
    // path, empty when cancelled. Tests hand in their own.
    using FileChooser =
        std::function<QString(const QString& title, const QString& folder, const QString& filter)>;
    // Opens a local folder with the desktop's handler.
    using FolderOpener = std::function<bool(const QUrl& folder)>;
    // Writes the PDF report of a decoded file.
    using PdfWriter = std::function<bool(const QString& path, const ddd::DddReport& report,
                                         const QVariantMap& options, QString* error)>;

    explicit QmlDddController(QObject* parent = nullptr);
    // Must stay defined in the .cpp file, where the job and store types are complete; an inline or
    // defaulted one here would not compile for files that lack them.
    ~QmlDddController() override;

    // An empty function makes chooseAndOpenFile() behave as if the dialog were cancelled.
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    // With an empty function, openDataFolder() still creates the folder but opens nothing.
    void setFolderOpener(FolderOpener opener) { m_openFolder = std::move(opener); }
    // A writer handed in must really leave a non-empty file at the path: exportReportPdf() checks
    // for it and fails otherwise, even when the writer returned true.
    void setPdfWriter(PdfWriter writer) { m_writePdf = std::move(writer); }
    // The report store's file; empty (the default) is the program's reports
    // database.
    void setRepositoryPath(const QString& path) { m_repositoryPath = path; }

    // True from the start of openFile() until the decode is finished or the path is refused.
    // Saving and exporting do not set it.
    bool busy() const { return m_busy; }
    QString fileName() const { return m_fileName; }
    QString filePath() const { return m_filePath; }
    QString fileType() const { return m_fileType; }
    int fileSize() const { return m_fileSize; }
    QString statusText() const { return m_statusText; }
    // Goes with statusText but is set and cleared separately: a reported duplicate, for example,
    // leaves it empty although saveReport() returns false.
    QString lastError() const { return m_lastError; }
    // Read straight from the report, so it empties together with it in clear().
    QString incompleteReason() const { return m_report.incompleteReason; }
    QVariantMap summary() const { return m_summary; }
    QVariantList blocks() const { return m_blocks; }
    // The lists are returned by value, but Qt containers share their data until one side changes
    // it, so no rows are copied by the call itself.
    QVariantList events() const { return m_report.events; }
    QVariantList faults() const { return m_report.faults; }
    QVariantList activities() const { return m_report.activities; }
    QVariantList activityChanges() const { return m_report.activityChanges; }
    QVariantList vehicles() const { return m_report.vehicles; }
    QVariantList places() const { return m_report.places; }
    QVariantList charts() const { return m_report.charts; }
    QVariantList asn1Fields() const { return m_report.asn1Fields; }
    QVariantList sections() const { return m_report.sections; }
    QVariantList tachoChildSections() const { return m_report.tachoChildSections; }
    QVariantList dayInformation() const { return m_report.dayInformation; }
    QVariantList cardIwData() const { return m_report.cardIwData; }
    // Unlike the charts, which use events() when this list is empty, the getter makes no such
    // choice and may return nothing while events() has rows.
    QVariantList tachoEvents() const { return m_report.tachoEvents; }
    QVariantList tachoFaults() const { return m_report.tachoFaults; }
    QVariantList overSpeedingEvents() const { return m_report.overSpeedingEvents; }
    QVariantList detailedSpeed() const { return m_report.detailedSpeed; }
    QVariantList calibrationData() const { return m_report.calibrationData; }
    QVariantList vehicleIdentification() const { return m_report.vehicleIdentification; }
    QVariantList vuIdentification() const { return m_report.vuIdentification; }
    QVariantList sensorPaired() const { return m_report.sensorPaired; }
    QVariantList activityDaily() const { return m_report.activityDaily; }
    QVariantList placeDailyWorkPeriod() const { return m_report.placeDailyWorkPeriod; }
    QVariantList specificConditions() const { return m_report.specificConditions; }
    QVariantList downloadActivity() const { return m_report.downloadActivity; }
    QVariantList currentDateTime() const { return m_report.currentDateTime; }
    QVariantList downloadablePeriod() const { return m_report.downloadablePeriod; }
    QVariantList insertedCardType() const { return m_report.insertedCardType; }
    QVariantList companyLocks() const { return m_report.companyLocks; }
    QVariantList controlActivity() const { return m_report.controlActivity; }
    QVariantList overSpeedingControl() const { return m_report.overSpeedingControl; }
    QVariantList currentUsage() const { return m_report.currentUsage; }
    QVariantList timeAdjustments() const { return m_report.timeAdjustments; }
    QVariantList cardIcc() const { return m_report.cardIcc; }
    QVariantList cardIc() const { return m_report.cardIc; }
    QVariantList applicationIdentification() const { return m_report.applicationIdentification; }
    QVariantList cardIdentification() const { return m_report.cardIdentification; }
    QVariantList cardDownload() const { return m_report.cardDownload; }
    QVariantList drivingLicence() const { return m_report.drivingLicence; }
    // The charts take two entries from this map, "workingHours" and "lastDayEndMinute", so
    // renaming either key would leave them without those data.
    QVariantMap analysis() const { return m_report.analysis; }
    // Empty until refreshSavedReports() first runs, as the constructor does not load the list.
    // Saving and deleting refresh it.
    QVariantList savedReports() const { return m_savedReports; }
    QString structureText() const { return m_report.structureText; }
    // The model belongs to the controller and the pointer stays the same for its whole life, as
    // the CONSTANT property promises; only its contents change.
    QObject* datasetModel() const;
    QObject* chartModel() const;

    // The report as decoded or loaded (kind Unknown when there is none).
    const ddd::DddReport& report() const { return m_report; }

    // False when the dialog is cancelled, which changes nothing, and also when openFile() refuses
    // the path.
    Q_INVOKABLE bool chooseAndOpenFile();
    // Accepts a plain path or a "file:" URL. True means the decode has started, not that it
    // succeeded, so the caller has to wait for stateChanged.
    Q_INVOKABLE bool openFile(const QString& filePath);
    Q_INVOKABLE bool openDocument(const QUrl& url);
    // Ignored while a decode is running.
    Q_INVOKABLE void clear();
    Q_INVOKABLE void openDataFolder();
    // False covers three cases: no report, a store error, and a report that is already stored. The
    // last one is told apart by duplicateReportDetected and an empty lastError.
    Q_INVOKABLE bool saveReport();
    // Adds ".pdf" when it is missing and requires an existing, writable folder; it does not create
    // one. The options go to the writer unchanged.
    Q_INVOKABLE bool exportReportPdf(const QString& filePath,
                                     const QVariantMap& exportOptions = QVariantMap());
    Q_INVOKABLE bool exportReportPdfDocument(const QUrl& documentUrl,
                                             const QVariantMap& exportOptions = QVariantMap());
    // The file a save dialog's choice names: `chosen` as the dialog gives it
    // (a URL or a path) and the dialog's folder. A name typed as an absolute
    // path ("/home/user/r.pdf") that the dialog put below its folder is
    // taken as typed when only that reading names an existing folder.
    Q_INVOKABLE QString saveTargetPath(const QString& chosen, const QString& folder) const;
    // Where the save dialog starts: the folder of the last report written,
    // else the user's documents folder.
    Q_INVOKABLE QUrl saveFolder() const;
    Q_INVOKABLE void refreshSavedReports();
    // The id is looked up together with the kind that the flag selects. On failure the current
    // report stays as it was.
    Q_INVOKABLE bool openSavedReport(qint64 reportId, bool tachograph);
    Q_INVOKABLE bool deleteSavedReport(qint64 reportId, bool tachograph);

signals:
    // One signal serves nearly all properties, so it should be emitted only after the related
    // fields have been set; otherwise the page would read a mix of old and new values.
    void stateChanged();
    void savedReportsChanged();
    // Comes before the stateChanged of the same call, but the status text is already set by then.
    void duplicateReportDetected(qint64 existingReportId);

private:
    // Has to be called before m_repository is used, since nothing else creates it.
    void ensureRepository();
    // Leaves the status, the error and the signal to its callers.
    void setReport(const ddd::DddReport& report);
    void finishDecode(const QString& path, const ddd::DddReport& report, const QString& error);
    bool failExport(const QString& text, const QString& status);

    bool m_busy = false;
    QString m_fileName;
    QString m_filePath;
    QString m_fileType;
    int m_fileSize = 0;
    QString m_statusText;
    QString m_lastError;
    // Kept after the job has finished and replaced by the next openFile(), so a non-null pointer
    // does not mean that a decode is running.
    std::unique_ptr<jobs::Job> m_decode;
    QVariantMap m_summary;
    QVariantList m_blocks;
    QVariantList m_savedReports;
    // The dataset model is given this member's address, so a new report is assigned into it and
    // the object itself is not replaced.
    ddd::DddReport m_report;
    std::unique_ptr<reports::DddRepository> m_repository;
    QString m_repositoryPath;
    // Set only after a PDF was written and found on disk, so a failed export does not change where
    // the next save dialog starts.
    QString m_lastSaveFolder;
    FileChooser m_chooseFile;
    FolderOpener m_openFolder;
    PdfWriter m_writePdf;
    // Both models are deleted by QObject as children of the controller; an explicit delete in the
    // destructor is not needed.
    DddDatasetModel* m_datasetModel = nullptr;
    DddChartModel* m_chartModel = nullptr;
};

} // namespace ovrant::qml
