/*
 * Takes a data file from a chosen path to a shown, stored or exported report. openFile() checks
 * the path and starts a decode job, whose result comes back through finishDecode(); a stored
 * report arrives through openSavedReport() instead, and both hand it to setReport(). That method
 * refreshes the held report, the values copied from it, the dataset table and the chart rows
 * together. An empty report of kind Unknown stands for "nothing open", and saving and exporting
 * test for it. Status and error texts are set before stateChanged is emitted, because the page
 * reads them again on that signal.
 */
#include "qml/ddd/ddd_controller.h"

#include "ddd/ddd_decoder.h"
#include "documents/ddd_report_renderer.h"
#include "jobs/job.h"
#include "logging/application_logger.h"
#include "logging/clock.h"
#include "qml/ddd/ddd_chart_model.h"
#include "qml/ddd/ddd_dataset_model.h"
#include "reports/ddd_repository.h"
#include "storage/app_paths.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace ovrant::qml {
namespace {

const QString kChooseFile = QStringLiteral("Выберите файл .ddd");
const QString kParseFailed = QStringLiteral("Ошибка разбора");
const QString kNeedReport = QStringLiteral("Сначала откройте корректный файл .ddd");
const QString kNotWritten = QStringLiteral("Отчёт не сформирован");
const QString kNotSaved = QStringLiteral("Отчёт не сохранён");
const QString kRenderFailed = QStringLiteral("Ошибка формирования отчёта");
// The longest wait for a decode when the page goes.
constexpr int kDecodeShutdownMs = 15000;

// Carries both results of the job in one value. They do not exclude each other: a report of a
// known kind can come with an error text, and finishDecode() handles that pair.
struct Decoded {
    ddd::DddReport report;
    QString error;
};

// Loading and deleting both turn the page's flag into a kind here, so an id is paired with the
// same kind in both.
ddd::DddFileType storedKind(bool tachograph)
{
    return tachograph ? ddd::DddFileType::Tachograph : ddd::DddFileType::DriverCard;
}

// A "file:" URL names its local file; anything else is taken as a path.
QString localPathOf(const QString& text)
{
    const QUrl url(text, QUrl::TolerantMode);
    if (url.isValid() && url.isLocalFile())
        return url.toLocalFile();
    return text;
}

// A file that could not be opened or read whole goes into the log with its
// path and the reason.
void logOpenProblem(logging::Level level, const QString& path, const QString& reason)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the path is not
    // mistaken for a placeholder.
    logging::ApplicationLogger::write(level, QStringLiteral("ddd.open"),
                                      QStringLiteral("%1: %2").arg(path, reason));
}

QString incompleteText(const QString& reason)
{
    return QStringLiteral("Файл неполный: %1").arg(reason);
}

// The rows of each chart: where two datasets can feed one, the first that
// holds rows.
chart::ChartRows chartRowsOf(const ddd::DddReport& report)
{
    // The choice is all or nothing, the two lists are never merged: one row in the first hides
    // fifty in the second.
    const auto either = [](const QVariantList& first, const QVariantList& second) {
        return first.isEmpty() ? second : first;
    };
    chart::ChartRows rows;
    rows.activity = either(report.activityDaily, report.activityChanges);
    rows.speed = report.detailedSpeed;
    rows.vehicles = report.vehicles;
    rows.events = either(report.tachoEvents, report.events);
    rows.faults = either(report.tachoFaults, report.faults);
    rows.days = report.dayInformation;
    rows.places = either(report.places, report.placeDailyWorkPeriod);
    rows.calibrations = report.calibrationData;
    rows.working = report.analysis.value(QStringLiteral("workingHours")).toList();
    // A missing or null value would become 0 through toInt(), which is a real minute (midnight),
    // so it is turned into -1 for unknown.
    const QVariant end = report.analysis.value(QStringLiteral("lastDayEndMinute"));
    rows.lastDayEndMinute = end.isValid() && !end.isNull() ? end.toInt() : -1;
    return rows;
}

// The dialog is modal and returns an empty string when cancelled, which chooseAndOpenFile() takes
// as no choice.
QString systemChooseFile(const QString& title, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileName(nullptr, title, folder, filter);
}

} // namespace

// The dialog, the folder opener and the PDF writer start with working defaults that the setters
// can replace. Both models get this object as parent, so QObject deletes them.
QmlDddController::QmlDddController(QObject* parent)
    : QObject(parent), m_statusText(kChooseFile), m_chooseFile(systemChooseFile),
      m_openFolder([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      m_writePdf([](const QString& path, const ddd::DddReport& report, const QVariantMap& options,
                    QString* error) {
          return documents::DddReportRenderer::writePdf(path, report, options, error);
      }),
      m_datasetModel(new DddDatasetModel(this)), m_chartModel(new DddChartModel(this))
{
    // The model is given the address of the member, which stays the same while the controller
    // lives. The contents change, so setReport() and clear() call this again after each
    // assignment.
    m_datasetModel->setReport(&m_report);
}

// Defined here and not in the header, because turning the pointer into a QObject* needs the
// model's full type.
QObject* QmlDddController::datasetModel() const
{
    return m_datasetModel;
}

QObject* QmlDddController::chartModel() const
{
    return m_chartModel;
}

// The job is let go in the body, while the report, the store and the other members still exist.
// Left to the member order it would go after them, as it is declared before them.
QmlDddController::~QmlDddController()
{
    // A decode cannot be interrupted; it is waited for within its bound and
    // its result is dropped with us.
    m_decode.reset();
}

// True means only that the decode was started; its outcome comes later with stateChanged. A call
// during a decode returns false and changes nothing, while a bad path first clears the old report
// and then sets the error.
bool QmlDddController::openFile(const QString& filePath)
{
    // Both are asked: m_busy is dropped by finishDecode(), while isRunning() speaks for the job
    // itself, whose handle is replaced below.
    if (m_busy || (m_decode && m_decode->isRunning()))
        return false;
    // Must come before m_busy is set, since clear() returns at once while busy and the old report
    // would stay on the page.
    clear();
    m_busy = true;
    m_statusText = QStringLiteral("Разбор файла .ddd...");
    emit stateChanged();

    const QString path = localPathOf(filePath.trimmed());
    QString problem;
    const QFileInfo info(path);
    // The empty path is tested first; otherwise it would be reported as a file not found, with no
    // name in the message.
    if (path.isEmpty())
        problem = QStringLiteral("Файл не выбран");
    else if (!info.exists())
        problem = QStringLiteral("Файл не найден: %1").arg(path);
    else if (!info.isFile())
        problem = QStringLiteral("Выбранный путь не является файлом: %1").arg(path);
    if (!problem.isEmpty()) {
        logOpenProblem(logging::Level::Error, path, problem);
        m_busy = false;
        m_lastError = problem;
        m_statusText = kParseFailed;
        emit stateChanged();
        return false;
    }

    // The time is read before the job starts, so the worker gets a fixed value and does not ask
    // the clock itself.
    const QDateTime now = logging::Clock::now();
    jobs::JobStop stop;
    stop.name = QStringLiteral("ddd.decode");
    stop.boundMs = kDecodeShutdownMs;
    // The work function captures only copies, the path and the time, and touches no member.
    // Members change in the second function, through finishDecode().
    m_decode = jobs::startJob(
        this,
        [path, now](const std::atomic<bool>&) {
            Decoded decoded;
            decoded.report = ddd::Decoder::decodeFile(path, now, &decoded.error);
            return decoded;
        },
        [this, path](Decoded decoded) { finishDecode(path, decoded.report, decoded.error); },
        std::move(stop));
    return true;
}

// The kind decides whether there is a report to show, not the error text. With a known kind the
// report is shown even beside an error; with Unknown, setReport() is skipped and only the error is
// set.
void QmlDddController::finishDecode(const QString& path, const ddd::DddReport& report,
                                    const QString& error)
{
    m_busy = false;
    if (report.fileType != ddd::DddFileType::Unknown) {
        setReport(report);
        // What the decoder could not read is said, never dropped: an error
        // (a file whose records are not decoded) in red, a cut or damaged
        // file in amber beside what it held.
        if (!error.isEmpty()) {
            m_lastError = error;
            m_statusText = kParseFailed;
            logOpenProblem(logging::Level::Error, path, error);
        } else if (!report.incompleteReason.isEmpty()) {
            // m_lastError is not set here: a cut file is a warning in the status line, not a
            // failure.
            m_statusText = incompleteText(report.incompleteReason);
            logOpenProblem(logging::Level::Warning, path, m_statusText);
        } else {
            m_statusText = QStringLiteral("Разбор завершён");
        }
    } else {
        m_lastError = error.isEmpty() ? QStringLiteral("Не удалось определить формат DDD") : error;
        m_statusText = kParseFailed;
        logOpenProblem(logging::Level::Error, path, m_lastError);
    }
    emit stateChanged();
}

// Emits nothing itself, so that the caller can set its status first and the page sees one
// consistent change. The caller must emit stateChanged afterwards.
void QmlDddController::setReport(const ddd::DddReport& report)
{
    m_fileName = report.fileName;
    m_filePath = report.filePath;
    m_fileType = ddd::Decoder::typeName(report.fileType);
    m_fileSize = report.size;
    m_summary = report.summary();
    m_blocks = report.blockRows();
    // Assigned before the two calls below, which both work from the member and not from the
    // argument.
    m_report = report;
    m_datasetModel->setReport(&m_report);
    m_chartModel->setRows(chartRowsOf(m_report));
}

// Does nothing during a decode. The list of saved reports and the last export folder are kept.
void QmlDddController::clear()
{
    if (m_busy)
        return;
    m_fileName.clear();
    m_filePath.clear();
    m_fileType.clear();
    m_lastError.clear();
    m_fileSize = 0;
    m_summary.clear();
    m_blocks.clear();
    // A default report has the kind Unknown, which makes saving and exporting refuse until another
    // one is set.
    m_report = ddd::DddReport();
    m_datasetModel->setReport(&m_report);
    m_chartModel->setRows(chart::ChartRows());
    m_statusText = kChooseFile;
    emit stateChanged();
}

bool QmlDddController::chooseAndOpenFile()
{
    // With "/home/u/cards/a.ddd" open the dialog starts in "/home/u/cards"; with nothing open it
    // starts in the documents folder.
    const QString folder = m_filePath.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                               : QFileInfo(m_filePath).absolutePath();
    // Calling an empty std::function would throw, so a missing chooser counts as a cancelled
    // dialog.
    const QString chosen =
        m_chooseFile ? m_chooseFile(QStringLiteral("Выберите файл DDD"), folder,
                                    QStringLiteral("Файлы DDD (*.ddd *.DDD);;Все файлы (*)"))
                     : QString();
    if (chosen.isEmpty())
        return false;
    return openFile(chosen);
}

// A URL that is not local is passed on as text and goes through the path checks of openFile().
bool QmlDddController::openDocument(const QUrl& url)
{
    return openFile(url.isLocalFile() ? url.toLocalFile() : url.toString());
}

void QmlDddController::openDataFolder()
{
    const QString folder = storage::AppPaths::downloadDirectory();
    // Creates missing parent folders too, and changes nothing when the folder is already there.
    QDir().mkpath(folder);
    if (m_openFolder)
        m_openFolder(QUrl::fromLocalFile(folder));
}

// The store is made at its first use and then kept, so a path set after that has no effect.
void QmlDddController::ensureRepository()
{
    if (!m_repository)
        m_repository = std::make_unique<reports::DddRepository>(m_repositoryPath);
}

bool QmlDddController::saveReport()
{
    ensureRepository();
    if (m_report.fileType == ddd::DddFileType::Unknown || !m_repository) {
        m_lastError = kNeedReport;
        emit stateChanged();
        return false;
    }
    // The answer has three cases: negative is a failed lookup, 0 means no such report, and a
    // positive number is the id of the stored one. With 7, the status names №7, the signal carries
    // 7 and nothing is written.
    const qint64 existing = m_repository->findDuplicateReport(m_report);
    if (existing < 0) {
        m_lastError = m_repository->lastError();
        m_statusText = kNotSaved;
        emit stateChanged();
        return false;
    }
    if (existing > 0) {
        m_lastError.clear();
        m_statusText = QStringLiteral("Этот отчёт уже сохранён (№%1)").arg(existing);
        emit duplicateReportDetected(existing);
        emit stateChanged();
        return false;
    }
    const qint64 id = m_repository->save(m_report);
    if (id < 0) {
        m_lastError = m_repository->lastError();
        m_statusText = kNotSaved;
        emit stateChanged();
        return false;
    }
    m_lastError.clear();
    m_statusText = QStringLiteral("Отчёт сохранён (№%1)").arg(id);
    // Fetches the list again so that it holds the new report before the page hears of the save.
    refreshSavedReports();
    emit stateChanged();
    return true;
}

// The result is always false, so an export step can set both texts and leave in one return
// statement.
bool QmlDddController::failExport(const QString& text, const QString& status)
{
    m_lastError = text;
    m_statusText = status;
    emit stateChanged();
    return false;
}

bool QmlDddController::exportReportPdf(const QString& filePath, const QVariantMap& exportOptions)
{
    if (m_report.fileType == ddd::DddFileType::Unknown)
        return failExport(kNeedReport, kNotWritten);
    QString path = filePath.trimmed();
    // If the URL names no local file, the text is kept as it was and judged as a path.
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QString local = QUrl(path, QUrl::TolerantMode).toLocalFile();
        if (!local.isEmpty())
            path = local;
    }
    if (path.isEmpty())
        return failExport(QStringLiteral("Не задан путь для сохранения отчёта"), kNotWritten);
    // "report" becomes "report.pdf" and "r.v2" becomes "r.v2.pdf", while "R.PDF" stays, as case is
    // ignored.
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    path = QFileInfo(path).absoluteFilePath();
    // The folder is checked first, so that a failure names its reason.
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir())
        return failExport(
            QStringLiteral("Папка для отчёта не найдена: %1").arg(folder.absoluteFilePath()),
            kNotWritten);
    if (!folder.isWritable())
        return failExport(
            QStringLiteral("Нет прав на запись в папку: %1").arg(folder.absoluteFilePath()),
            kNotWritten);
    QString error;
    if (!m_writePdf || !m_writePdf(path, m_report, exportOptions, &error))
        return failExport(error, kRenderFailed);
    // The writer's true is not enough: the file must exist with at least one byte. QFileInfo
    // caches what it reads, so it is made only after the write.
    const QFileInfo written(path);
    if (!written.exists() || written.size() < 1)
        return failExport(QStringLiteral("PDF не создан: %1").arg(path), kRenderFailed);
    m_lastError.clear();
    m_lastSaveFolder = written.absolutePath();
    m_statusText = QStringLiteral("Отчёт сохранён: %1").arg(path);
    emit stateChanged();
    return true;
}

// With the folder "/home/u/docs" and the choice "/home/u/docs/home/u/r.pdf", the folder
// "/home/u/docs/home/u" is looked for first. If it is missing, the prefix is cut and
// "/home/u/r.pdf" is returned, provided "/home/u" exists. If neither fits, the path comes back
// unchanged.
QString QmlDddController::saveTargetPath(const QString& chosen, const QString& folder) const
{
    const QString path = localPathOf(chosen.trimmed());
    if (path.isEmpty())
        return path;
    if (QFileInfo(QFileInfo(path).absolutePath()).isDir())
        return path;
    const QString base = QDir::cleanPath(localPathOf(folder.trimmed()));
    // The added slash keeps "/home/u/docs2" from matching "/home/u/docs". cleanPath() has removed
    // a trailing slash, so the cut text still begins with its own.
    if (!base.isEmpty() && path.startsWith(base + QLatin1Char('/'))) {
        const QString typed = path.mid(base.size());
        if (QFileInfo(QFileInfo(typed).absolutePath()).isDir())
            return typed;
    }
    return path;
}

QUrl QmlDddController::saveFolder() const
{
    // The folder may have been removed since the last export, so it is checked again each time.
    if (!m_lastSaveFolder.isEmpty() && QFileInfo(m_lastSaveFolder).isDir())
        return QUrl::fromLocalFile(m_lastSaveFolder);
    // A documents folder that was never made is no place to start in.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QUrl::fromLocalFile(QFileInfo(documents).isDir() ? documents : QDir::homePath());
}

// Fails in either case and uses neither argument; without a report, the need for one is what gets
// named.
bool QmlDddController::exportReportPdfDocument(const QUrl&, const QVariantMap&)
{
    return failExport(m_report.fileType != ddd::DddFileType::Unknown
                          ? QStringLiteral("Сохранение через Android-документы доступно только на "
                                           "Android")
                          : kNeedReport,
                      kNotWritten);
}

void QmlDddController::refreshSavedReports()
{
    ensureRepository();
    // A store that did not open is reported, but the list is still replaced and announced.
    if (m_repository && !m_repository->isOpen()) {
        m_lastError = m_repository->lastError();
        emit stateChanged();
    }
    m_savedReports = m_repository ? m_repository->listReports() : QVariantList();
    emit savedReportsChanged();
}

bool QmlDddController::openSavedReport(qint64 reportId, bool tachograph)
{
    ensureRepository();
    if (!m_repository)
        return false;
    const ddd::DddReport report = m_repository->loadReport(reportId, storedKind(tachograph));
    // A known kind with neither a file name nor a summary also counts as not found. The test comes
    // before setReport(), so the report on the page survives a failed load.
    if (report.fileType == ddd::DddFileType::Unknown ||
        (report.fileName.isEmpty() && report.summary().isEmpty())) {
        m_lastError = QStringLiteral("Сохранённый отчёт не найден");
        emit stateChanged();
        return false;
    }
    setReport(report);
    m_lastError.clear();
    m_statusText = QStringLiteral("Сохранённый отчёт №%1 открыт").arg(reportId);
    if (!report.incompleteReason.isEmpty())
        m_statusText += QStringLiteral(". ") + incompleteText(report.incompleteReason);
    emit stateChanged();
    return true;
}

// Only the stored copy goes: the report shown on the page stays, even if it is the same one.
bool QmlDddController::deleteSavedReport(qint64 reportId, bool tachograph)
{
    ensureRepository();
    if (!m_repository)
        return false;
    if (!m_repository->remove(reportId, storedKind(tachograph))) {
        m_lastError = m_repository->lastError();
        emit stateChanged();
        return false;
    }
    refreshSavedReports();
    m_statusText = QStringLiteral("Сохранённый отчёт удалён");
    emit stateChanged();
    return true;
}

} // namespace ovrant::qml
