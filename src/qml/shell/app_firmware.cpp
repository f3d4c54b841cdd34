// The application controller's tachograph firmware update: the published
// version from the maker's page, the signed image download, the write on the
// firmware worker with monitoring paused, and the verification that the
// restarted tachograph names the new version.
#include "calibration/firmware_update_worker.h"
#include "jobs/job.h"
#include "logging/application_logger.h"
#include "protocol/download_detector.h"
#include "qml/settings/settings_controller.h"
#include "qml/shell/app_controller.h"
#include "storage/app_paths.h"
#include "updates/signature_check.h"
#include "updates/update_page.h"
#include "updates/update_versions.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QNetworkInformation>
#include <QThread>
#include <QTimer>

namespace ovrant::qml {

using logging::ApplicationLogger;
using logging::Level;

namespace {

// The exact size an image must have, in bytes. It caps the download, decides whether the signature
// is fetched at all, is checked again before the write, and is the divisor for the progress bar.
constexpr int kImageBytes = 671744;
// Used for the product page and for the detached signature; the image has its own, longer limit
// below.
constexpr int kPageTimeoutMs = 15000;
constexpr int kImageTimeoutMs = 120000;
// How long startFirmwareWorker waits before asking again whether the scan job has let go of the
// port.
constexpr int kScanWaitMs = 100;
const QString kCategory = QStringLiteral("firmware.update");

const QString kSignatureRefused =
    QStringLiteral("Подпись прошивки не подтверждена. Тахограф не затронут.");

void log(Level level, const QString& message, const QString& operation = {})
{
    ApplicationLogger::write(level, kCategory, message, operation);
}

// The user's text for a failed write, by the kind of the failure.
QString firmwareUpdateStatusForUser(protocol::LinkFailure failure)
{
    // The caller logs the technical error text separately, so this choice rests on the failure
    // kind alone.
    switch (failure) {
    // The tachograph did answer, with a refusal, so the text points to the firmware and model
    // rather than to the cable.
    case protocol::LinkFailure::Negative:
        return QStringLiteral("Тахограф отклонил команду обновления. Обновление не завершено. "
                              "Проверьте, что прошивка предназначена для этой модели, и "
                              "обратитесь в сервис.");
    // Without an answer the real state of the device is unknown: it may still be writing. That is
    // why this text warns against cutting the power.
    case protocol::LinkFailure::Timeout:
    case protocol::LinkFailure::Io:
        return QStringLiteral(
            "Не удалось получить ответ от тахографа — связь прервалась или устройство не "
            "ответило. Проверьте кабель, разъём и питание. Ovrant не получил подтверждение "
            "завершения обновления; если тахограф показывает запись, не отключайте питание и "
            "дождитесь её окончания. При сомнении обратитесь в сервис.");
    default:
        return QStringLiteral("Не удалось завершить обновление. Тахограф не подтвердил успешное "
                              "завершение. Проверьте подключение и обратитесь в сервис перед "
                              "повторной попыткой.");
    }
}

// Two decimals in the default locale's notation: 671744 bytes are passed as 0.671744 and shown as
// 0.67, or 0,67 where the locale uses a comma.
QString megabytes(double value)
{
    return QLocale().toString(value, 'f', 2);
}

// Whether the site can be reached: empty when no backend can say.
std::optional<bool> systemReachability()
{
    // The backend is loaded only when no instance exists yet, so repeated calls reuse the first
    // one.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) {
        return std::nullopt;
    }
    QNetworkInformation* info = QNetworkInformation::instance();
    // A backend that lacks the feature or reports Unknown counts as no answer, not as offline; the
    // caller then goes ahead with the request.
    if (!info || !info->supports(QNetworkInformation::Feature::Reachability) ||
        info->reachability() == QNetworkInformation::Reachability::Unknown) {
        return std::nullopt;
    }
    const auto reach = info->reachability();
    // Disconnected and Local both give false: a local network alone does not reach the update
    // site.
    return reach == QNetworkInformation::Reachability::Site ||
           reach == QNetworkInformation::Reachability::Online;
}

} // namespace

// What the verification job hands back to the interface thread. It is filled on the job's thread
// and read in onFirmwareVerified after the job has ended, so it needs no lock.
struct QmlAppController::VerificationOutcome {
    // Set by the first valid reply and kept even if later probes fail, which separates a silent
    // device from one with the wrong version.
    bool answered = false;
    // Stays false when no version was expected, even though the device answered.
    bool matched = false;
    bool cancelled = false;
    int attempts = 0;
    // The reason the latest probe did not settle the matter; cleared when a reply ends the loop.
    QString lastMessage;
    // The most recent valid reply, meaningful only when answered is true.
    protocol::DownloadDeviceInfo last;
    QString port;
    QString expected;
};

// Loads the site settings on first use and keeps them, so later calls return the same object
// without reading Settings.ini again. The reference points into the member and lives as long as it
// does.
const updates::UpdateSite& QmlAppController::updateSite()
{
    if (!m_updateSite) {
        // A relative keyring path names a file beside the executable: the
        // program only reads it.
        m_updateSite = updates::loadUpdateSite(
            QDir(storage::AppPaths::programDirectory()).filePath(QStringLiteral("Settings.ini")),
            storage::AppPaths::installDirectory());
    }
    return *m_updateSite;
}

// Must be set before the first request: the manager is created once, on demand, and then kept in
// m_firmwareNetwork.
void QmlAppController::setUpdateNetworkFactory(updates::NetworkFactory factory)
{
    m_networkFactory = std::move(factory);
}

// An injected factory takes precedence over the default network. Callers store the result, so the
// page check, the image and the signature share one manager.
QNetworkAccessManager* QmlAppController::makeUpdateNetwork()
{
    return m_networkFactory ? m_networkFactory(this) : updates::defaultNetwork(this);
}

// Builds the request for the page that names the published version, with its own size limit and
// its own text for a page that exceeds it. The caller owns the fetch and connects to its finished
// signal.
std::unique_ptr<updates::UpdateFetch>
QmlAppController::fetchProductPage(QNetworkAccessManager* network)
{
    updates::FetchLimits limits;
    limits.timeoutMs = kPageTimeoutMs;
    limits.maxBytes = updates::kProductPageMaxBytes;
    limits.tooLargeText = QString::fromUtf8(updates::kProductPageTooLarge);
    limits.userAgent =
        QStringLiteral("Ovrant/%1").arg(QCoreApplication::applicationVersion()).toUtf8();
    return std::make_unique<updates::UpdateFetch>(
        network,
        updates::siteUrl(updateSite().baseUrl, QString::fromLatin1(updates::kProductPagePath)),
        updateSite().baseUrl, limits);
}

// Shared by the image and signature downloads, which differ only in address, timeout and size
// limit. The site's base address goes along with the target address, as it does for the product
// page.
std::unique_ptr<updates::UpdateFetch>
QmlAppController::fetchFromSite(QNetworkAccessManager* network, const QUrl& url, int timeoutMs,
                                qint64 maxBytes)
{
    updates::FetchLimits limits;
    limits.timeoutMs = timeoutMs;
    limits.maxBytes = maxBytes;
    limits.userAgent =
        QStringLiteral("Ovrant/%1").arg(QCoreApplication::applicationVersion()).toUtf8();
    return std::make_unique<updates::UpdateFetch>(network, url, updateSite().baseUrl, limits);
}

void QmlAppController::setConnectedDeviceForTest(const QString& port,
                                                 const QString& softwareVersion)
{
    // An empty port stands for no device. Only the three fields the firmware code reads are set;
    // permissions, card and SKZI data keep their values.
    m_deviceFound = !port.isEmpty();
    m_devicePort = port;
    m_tachographSoftwareVersion = softwareVersion;
    emit deviceChanged();
}

int QmlAppController::calibrationBaud() const
{
    // Without a settings controller the speed falls back to 115200. After a detection the stored
    // value is the speed at which the tachograph was found, because applyDeviceInfo writes it
    // there.
    return m_settings ? m_settings->calibrationBaud() : 115200;
}

// Requires a found device with a port, settings that do not select Pelrin, and a port the workflow
// accepts as direct. It is asked when the user starts the update and again just before the write,
// because the device can disappear during the download. The null test on m_settings has to precede
// usePelrin.
bool QmlAppController::firmwareTransportAvailable() const
{
    return m_deviceFound && !m_devicePort.isEmpty() && m_settings && !m_settings->usePelrin() &&
           calibration::TachographFirmwareWorkflow::isDirectTransport(m_devicePort);
}

QString QmlAppController::tachographFirmwareStatus() const
{
    return updates::firmwareStatusWord(m_tachographSoftwareVersion, m_availableFirmwareNumber);
}

// Compares the version last read from the device with the number found on the product page. Both
// sources emit deviceChanged when they change, so the interface can ask again.
bool QmlAppController::firmwareUpdateAvailable() const
{
    return updates::firmwareUpdateNeeded(m_tachographSoftwareVersion, m_availableFirmwareNumber);
}

// Stores the text without a signal. Callers emit firmwareUpdateChanged once they have also set the
// flags and progress, so the interface sees one consistent state.
void QmlAppController::setFirmwareStatus(const QString& text)
{
    m_firmwareUpdateStatus = text;
}

void QmlAppController::startFirmwareVersionCheck()
{
    // The first flag covers a check already sent, the second a check waiting for the network.
    // Together they keep repeated calls from sending a second request or adding a second
    // connection.
    if (m_firmwareCheckStarted || m_firmwareCheckWaiting) {
        return;
    }
    const std::optional<bool> reachable = m_reachability ? m_reachability() : systemReachability();
    // Without a backend that can say, the network counts as reachable.
    if (!reachable || *reachable) {
        runFirmwareVersionCheck();
        return;
    }
    // The wait below needs a signal source. With an injected reachability answer there may be no
    // instance, and then no check is scheduled.
    QNetworkInformation* info = QNetworkInformation::instance();
    if (!info) {
        return;
    }
    m_firmwareCheckWaiting = true;
    // The connection stays after the first success, so later network changes call
    // runFirmwareVersionCheck again; its own guard turns those calls into no-ops.
    connect(info, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reach) {
                if (reach == QNetworkInformation::Reachability::Site ||
                    reach == QNetworkInformation::Reachability::Online) {
                    runFirmwareVersionCheck();
                }
            });
}

void QmlAppController::runFirmwareVersionCheck()
{
    if (m_firmwareCheckStarted) {
        return;
    }
    // Set before the request goes out, so a reachability change that arrives while the page is
    // loading cannot start another.
    m_firmwareCheckStarted = true;
    if (!m_firmwareNetwork) {
        m_firmwareNetwork = makeUpdateNetwork();
    }
    m_firmwareCheck = fetchProductPage(m_firmwareNetwork);
    connect(m_firmwareCheck.get(), &updates::UpdateFetch::finished, this,
            [this](const updates::FetchResult& result) {
                // The handler runs inside the fetch's own signal, so the object must not be
                // destroyed here. Releasing it empties the member at once, while deleteLater keeps
                // the sender and its result valid until control returns to the event loop.
                m_firmwareCheck.release()->deleteLater();
                // A failed check goes to the log only; the user did not ask for it, and the update
                // simply stays unavailable.
                if (result.failure != updates::FetchFailure::None) {
                    log(Level::Warning,
                        QStringLiteral("Проверка версии прошивки: %1").arg(result.error));
                    return;
                }
                const QString version =
                    updates::findFirmwareVersion(QString::fromUtf8(result.body));
                // A page without a recognisable version leaves the available version as it was.
                if (version.isEmpty()) {
                    return;
                }
                // Number and text are set together: the number serves comparisons with the device,
                // the text builds the image's file name and becomes the version expected after the
                // restart.
                m_availableFirmwareNumber = *updates::parseFirmwareVersion(version);
                m_availableFirmwareVersion = version;
                emit deviceChanged();
            });
}

void QmlAppController::startTachographFirmwareUpdate()
{
    // This flag spans the whole chain: download, signature check, wait for the port, write and
    // verification. It therefore also keeps a second start from replacing the fetch or the
    // worker's data midway.
    if (m_firmwareUpdateRunning) {
        return;
    }
    log(Level::Info,
        QStringLiteral("Пользователь запустил обновление; endpoint=%1; localDebug=false")
            .arg(m_devicePort),
        m_devicePort);
    // Tested before the running flag is raised, so a refused start leaves the progress and the
    // finished flag of an earlier update alone.
    if (!firmwareTransportAvailable()) {
        setFirmwareStatus(QStringLiteral("Подключите тахограф напрямую по COM или USB VCOM; "
                                         "Bluetooth и Пелрина не поддерживаются"));
        log(Level::Warning,
            QStringLiteral(
                "Обновление остановлено: нет доступного прямого COM/USB VCOM-подключения"),
            m_devicePort);
        emit firmwareUpdateChanged();
        return;
    }
    m_firmwareUpdateFinished = false;
    m_firmwareUpdateRunning = true;
    m_firmwareUpdateProgress = 0.0;
    emit firmwareUpdateChanged();
    // The number decides whether an update is needed, but the file name needs the version text
    // too, so both must be present.
    if (!firmwareUpdateAvailable() || m_availableFirmwareVersion.isEmpty()) {
        m_firmwareUpdateRunning = false;
        setFirmwareStatus(QStringLiteral("Не найдена более новая версия прошивки"));
        log(Level::Warning,
            QStringLiteral("Скачивание не начато: новая версия прошивки не определена"));
        emit firmwareUpdateChanged();
        return;
    }
    if (!m_firmwareNetwork) {
        m_firmwareNetwork = makeUpdateNetwork();
    }
    const QUrl base = updateSite().baseUrl;
    const QUrl url =
        updates::siteUrl(base, QString::fromLatin1(updates::kFirmwareFolderPath) +
                                   updates::firmwareFileName(m_availableFirmwareVersion));
    log(Level::Info,
        QStringLiteral("Начато скачивание прошивки: version=%1; url=%2; expectedBytes=%3")
            .arg(m_availableFirmwareVersion, url.toString())
            .arg(kImageBytes));
    setFirmwareStatus(QStringLiteral("Скачивание прошивки: %1 / %2 МБ")
                          .arg(megabytes(0.0), megabytes(kImageBytes / 1000000.0)));
    // Ten below zero lets the first report through the ten-point logging step even at 0 percent: 0
    // - (-10) = 10.
    m_lastLoggedDownloadPercent = -10;
    emit firmwareUpdateChanged();
    // The expected image size doubles as the download limit. Its signals lead on to
    // onFirmwareDownloaded, which continues the chain.
    m_firmwareReply = fetchFromSite(m_firmwareNetwork, url, kImageTimeoutMs, kImageBytes);
    connect(m_firmwareReply.get(), &updates::UpdateFetch::progress, this,
            &QmlAppController::onFirmwareDownloadProgress);
    connect(m_firmwareReply.get(), &updates::UpdateFetch::finished, this,
            &QmlAppController::onFirmwareDownloaded);
}

void QmlAppController::onFirmwareDownloadProgress(qint64 received, qint64 total)
{
    const double receivedMb = double(std::max<qint64>(0, received)) / 1000000.0;
    // A total below 1 means the size is not known, so the text shows the expected image size
    // instead.
    const double totalMb = total < 1 ? kImageBytes / 1000000.0 : double(total) / 1000000.0;
    // The bar is measured against the fixed image size, not the reported total, and clamped to
    // stay within 0 and 1. For example, 335872 bytes give 0.5 and are logged as 50 percent.
    m_firmwareUpdateProgress = std::clamp(double(received) / kImageBytes, 0.0, 1.0);
    setFirmwareStatus(QStringLiteral("Скачивание прошивки: %1 / %2 МБ")
                          .arg(megabytes(receivedMb), megabytes(totalMb)));
    const int percent = int(m_firmwareUpdateProgress * 100.0);
    // Keeps the log to about one line per ten points; the last report is logged even if the step
    // since the previous line is smaller.
    if (percent - m_lastLoggedDownloadPercent >= 10 || received == total) {
        log(Level::Debug, QStringLiteral("Скачивание: received=%1; total=%2; progress=%3%")
                              .arg(received)
                              .arg(total)
                              .arg(percent));
        m_lastLoggedDownloadPercent = percent;
    }
    emit firmwareUpdateChanged();
}

void QmlAppController::onFirmwareDownloaded(const updates::FetchResult& result)
{
    // The member is emptied below as soon as a result is taken, so a further call has nothing to
    // handle.
    if (!m_firmwareReply) {
        return;
    }
    // The address is read before the fetch is given up, since the log lines and the signature's
    // address still need it.
    const QUrl url = m_firmwareReply->url();
    m_firmwareReply.release()->deleteLater();
    if (result.failure != updates::FetchFailure::None) {
        m_firmwareUpdateRunning = false;
        setFirmwareStatus(QStringLiteral("Не удалось скачать прошивку: %1").arg(result.error));
        log(Level::Error, QStringLiteral("Ошибка скачивания прошивки: %1").arg(result.error),
            url.toString());
        emit firmwareUpdateChanged();
        return;
    }
    log(Level::Info,
        QStringLiteral("Скачивание завершено: receivedBytes=%1").arg(result.body.size()),
        url.toString());
    // An image of the wrong size skips the signature request. The transfer function repeats the
    // size test and refuses it there, so the message and clean-up exist in one place.
    if (result.body.size() != kImageBytes) {
        beginTachographFirmwareTransfer(result.body);
        return;
    }
    // The detached signature lies beside the image.
    m_firmwareSignatureReply = fetchFromSite(m_firmwareNetwork, updates::signatureUrl(url),
                                             kPageTimeoutMs, updates::kSignatureMaxBytes);
    // The image travels inside the handler because the fetch that delivered it is about to be
    // deleted. QByteArray shares its data, so this holds a reference rather than a second copy.
    connect(m_firmwareSignatureReply.get(), &updates::UpdateFetch::finished, this,
            [this, image = result.body](const updates::FetchResult& signature) {
                m_firmwareSignatureReply.release()->deleteLater();
                onFirmwareSignature(image, signature);
            });
}

void QmlAppController::onFirmwareSignature(const QByteArray& image,
                                           const updates::FetchResult& result)
{
    // A signature that cannot be fetched counts as a refusal, just like one that does not match:
    // without a confirmed signature the write does not begin.
    if (result.failure != updates::FetchFailure::None) {
        refuseFirmwareSignature(result.error, result.url);
        return;
    }
    if (m_firmwareSignatureCheck && m_firmwareSignatureCheck->isRunning()) {
        return;
    }
    // gpgv runs as a process of its own: the interface thread does not wait for it.
    jobs::JobStop stop;
    stop.name = QStringLiteral("firmware.signature");
    // Five seconds more than the check's own timeout, so that timeout can expire first and report
    // its reason.
    stop.boundMs = updates::kSignatureCheckTimeoutMs + 5000;
    // The job returns a reason, and an empty string means the signature was confirmed. The keyring
    // path is read here, on the interface thread, and passed by value together with the image and
    // signature, so the job touches no controller members.
    m_firmwareSignatureCheck = jobs::startJob(
        this,
        [keyring = updateSite().keyringPath, image,
         signature = result.body](const std::atomic<bool>&) {
            QString reason;
            if (updates::verifyDetachedSignature(keyring, image, signature, &reason)) {
                return QString();
            }
            // The fallback text is essential: a failed check that gave no reason would otherwise
            // return an empty string, which the completion handler reads as success.
            return reason.isEmpty() ? QStringLiteral("подпись не подошла") : reason;
        },
        [this, image, url = result.url](const QString& reason) {
            if (!reason.isEmpty()) {
                refuseFirmwareSignature(reason, url);
                return;
            }
            log(Level::Info, QStringLiteral("Подпись прошивки подтверждена"), url.toString());
            beginTachographFirmwareTransfer(image);
        },
        std::move(stop));
}

// The common end for a signature that was not delivered and one that did not verify. Monitoring
// has not been paused at this stage, so there is nothing to resume.
void QmlAppController::refuseFirmwareSignature(const QString& reason, const QUrl& url)
{
    m_firmwareUpdateRunning = false;
    setFirmwareStatus(kSignatureRefused);
    log(Level::Error,
        QStringLiteral("Подпись прошивки не подтверждена: %1; запись не начиналась").arg(reason),
        url.toString());
    emit firmwareUpdateChanged();
}

void QmlAppController::beginTachographFirmwareTransfer(const QByteArray& image)
{
    // Reached with a wrong size straight from the download; an image that passed the signature
    // check has already met this size. Both exits below come before monitoring is paused and only
    // need to clear the running flag.
    if (image.size() != kImageBytes) {
        m_firmwareUpdateRunning = false;
        setFirmwareStatus(QStringLiteral("Размер прошивки — %1 байт; ожидается ровно 671744 "
                                         "байта. Тахограф не затронут.")
                              .arg(image.size()));
        log(Level::Error,
            QStringLiteral("Проверка размера не пройдена; imageBytes=%1; expectedBytes=%2; запись "
                           "не начиналась")
                .arg(image.size())
                .arg(kImageBytes));
        emit firmwareUpdateChanged();
        return;
    }
    // The download and signature check take time and monitoring was active meanwhile, so the
    // connection found at the start may be gone.
    if (!firmwareTransportAvailable()) {
        m_firmwareUpdateRunning = false;
        setFirmwareStatus(
            QStringLiteral("Прямое COM/USB VCOM-подключение потеряно. Передача не начата."));
        log(Level::Error,
            QStringLiteral("Прямое COM/USB VCOM-подключение потеряно до начала передачи"),
            m_devicePort);
        emit firmwareUpdateChanged();
        return;
    }
    // Port and speed are fixed as local values here. The wait for the scan and the write then use
    // this pair even if the device fields or settings change.
    const QString port = m_devicePort;
    const int baud = calibrationBaud();
    log(Level::Info,
        QStringLiteral("Файл проверен; подготовка к записи: endpoint=%1; baud=%2; imageBytes=%3")
            .arg(port)
            .arg(baud)
            .arg(image.size()),
        port);
    setFirmwareStatus(QStringLiteral("Ожидание подтверждения очистки SPI Flash..."));
    m_firmwareUpdateProgress = 0.0;
    // Paused before the worker is asked to start, so startFirmwareWorker has only a scan already
    // under way to wait for. The matching resume comes after a failed write or once verification
    // has finished.
    pauseDeviceMonitoring();
    emit firmwareUpdateChanged();
    startFirmwareWorker(port, baud, image);
}

void QmlAppController::startFirmwareWorker(const QString& port, int baud, const QByteArray& image)
{
    // The port is free only once the monitoring's scan job has ended.
    if (m_scanInFlight ? m_scanInFlight() : m_scanRunning) {
        // The status text also serves as a marker that the wait has been logged: the first pass
        // writes the line, and the retries every 100 ms find the text already set.
        if (!m_firmwareUpdateStatus.startsWith(
                QStringLiteral("Ожидание освобождения COM/USB VCOM-порта"))) {
            log(Level::Info,
                QStringLiteral("Ожидание завершения проверки порта перед началом записи"), port);
        }
        setFirmwareStatus(QStringLiteral("Ожидание освобождения COM/USB VCOM-порта..."));
        emit firmwareUpdateChanged();
        // Retries through a timer, so the interface keeps running and the scan job can deliver its
        // end. Each retry carries its own port, speed and image.
        QTimer::singleShot(kScanWaitMs, this,
                           [this, port, baud, image] { startFirmwareWorker(port, baud, image); });
        return;
    }
    // Worker and connections are made once and reused by later updates; connecting on every start
    // would deliver each signal several times.
    if (!m_firmwareWorker) {
        m_firmwareWorker = std::make_unique<calibration::FirmwareUpdateWorker>();
        connect(
            m_firmwareWorker.get(), &calibration::FirmwareUpdateWorker::progress, this,
            [this](int stage, int current, int total) {
                // A total below 1 gives zero progress and avoids a division by zero.
                const double fraction = total < 1 ? 0.0 : double(current) / total;
                if (stage ==
                    int(calibration::TachographFirmwareWorkflow::ProgressStage::SpiErase)) {
                    // Erasing fills the first half of the bar and writing the second. Sector 5 of
                    // 10 gives 0.25; block 5 of 10 gives 0.5 + 0.25 = 0.75.
                    m_firmwareUpdateProgress = 0.5 * fraction;
                    setFirmwareStatus(QStringLiteral("Очистка SPI Flash: сектор %1 из %2")
                                          .arg(current)
                                          .arg(total));
                } else {
                    m_firmwareUpdateProgress = 0.5 + 0.5 * fraction;
                    setFirmwareStatus(
                        QStringLiteral("Запись прошивки: блок %1 из %2").arg(current).arg(total));
                }
                emit firmwareUpdateChanged();
            });
        connect(m_firmwareWorker.get(), &calibration::FirmwareUpdateWorker::finished, this,
                [this](bool ok, const QString& error, protocol::LinkFailure failure) {
                    // The port is read from the member when the signal arrives. This connection
                    // outlives a single update, so a captured port would remain that of the first
                    // one.
                    onFirmwareWorkerFinished(ok, error, failure, m_firmwareWorkerPort);
                });
    }
    m_firmwareWriting = true;
    // Set before the start, so the finished handler finds the right port however soon it runs.
    m_firmwareWorkerPort = port;
    m_firmwareWorker->start(port, baud, image, m_firmwareTimings.policy);
}

void QmlAppController::onFirmwareWorkerFinished(bool ok, const QString& error,
                                                protocol::LinkFailure failure, const QString& port)
{
    m_firmwareWriting = false;
    // A failed write ends the update here and monitoring resumes at once. After a successful write
    // the running flag stays up and monitoring stays paused, because verification needs the port.
    if (!ok) {
        m_firmwareUpdateRunning = false;
        m_firmwareUpdateFinished = true;
        setFirmwareStatus(firmwareUpdateStatusForUser(failure));
        log(Level::Error,
            QStringLiteral("Рабочий поток обновления завершился ошибкой: %1").arg(error), port);
        emit firmwareUpdateChanged();
        resumeDeviceMonitoring();
        return;
    }
    m_firmwareUpdateProgress = 1.0;
    setFirmwareStatus(QStringLiteral("Перезагрузка подтверждена. Ожидаю ответ 0x16 и появления "
                                     "установленной версии ПО..."));
    // Brought to the same form as the version each probe reports, trimmed and in upper case,
    // before the two are compared.
    m_expectedFirmwareVersion = m_availableFirmwareVersion.trimmed().toUpper();
    log(Level::Info,
        QStringLiteral("Передача и команда перезагрузки подтверждены. Ожидается ответ 0x16; "
                       "expectedSiteVersion=%1")
            .arg(m_expectedFirmwareVersion.isEmpty() ? QStringLiteral("unavailable")
                                                     : m_expectedFirmwareVersion),
        port);
    emit firmwareUpdateChanged();
    startFirmwareVersionVerification(port, calibrationBaud(), m_expectedFirmwareVersion);
}

void QmlAppController::startFirmwareVersionVerification(const QString& port, int baud,
                                                        const QString& expectedVersion)
{
    // One verification at a time; onFirmwareVerified clears the handle so that a later update can
    // start its own.
    if (m_firmwareVerification) {
        return;
    }
    // The flag is shared by the stop request and the job, so it stays valid for whichever of them
    // lasts longer. A new one is made for each run, which keeps an old cancellation from ending a
    // new verification.
    m_verificationCancel = std::make_shared<std::atomic<bool>>(false);
    jobs::JobStop stop;
    stop.name = QStringLiteral("firmware.verification");
    // Leaves room for one pause between probes plus 30 seconds for a probe that is still in
    // progress.
    stop.boundMs = m_firmwareTimings.probeIntervalMs + 30000;
    stop.request = [cancel = m_verificationCancel] { cancel->store(true); };
    // A copy for the job's thread, which thus does not read the controller's members.
    const FirmwareTimings timings = m_firmwareTimings;
    m_firmwareVerification = jobs::startJob(
        this,
        [cancel = m_verificationCancel, port, baud, expected = expectedVersion,
         timings](const std::atomic<bool>&) {
            VerificationOutcome outcome;
            outcome.port = port;
            outcome.expected = expected;
            QElapsedTimer clock;
            clock.start();
            // The window is tested only between attempts, so a probe begun just before the end is
            // still allowed to finish.
            while (!cancel->load() && clock.elapsed() < timings.verificationWindowMs) {
                ++outcome.attempts;
                // The cancel flag goes into the probe as well, so a stop request need not wait for
                // the next turn of the loop to be seen.
                const protocol::DownloadDeviceInfo probe =
                    protocol::DownloadDeviceDetector::probe(port, baud, cancel.get(), -1, 0x56);
                bool done = false;
                if (!probe.matched) {
                    outcome.lastMessage = probe.diagnostic;
                } else {
                    outcome.answered = true;
                    outcome.last = probe;
                    const QString version = probe.softwareVersion.trimmed().toUpper();
                    // With no expected version any valid reply ends the wait, but matched stays
                    // false and the result is reported as unconfirmed. A different version does
                    // not end it: probing continues until the window closes.
                    if (expected.isEmpty() || updates::firmwareVersionsMatch(version, expected)) {
                        outcome.matched = !expected.isEmpty();
                        outcome.lastMessage.clear();
                        done = true;
                    } else {
                        outcome.lastMessage =
                            QStringLiteral("ответ получен; версия тахографа %1, ожидается %2")
                                .arg(version.isEmpty() ? QStringLiteral("не определена") : version,
                                     expected);
                    }
                }
                // Logs attempts 1, 10, 20 and so on, so a long wait does not fill the log.
                if (outcome.attempts == 1 || outcome.attempts % 10 == 0) {
                    log(Level::Info,
                        QStringLiteral("Ожидание ответа 0x16 после перезагрузки: попытка %1; %2")
                            .arg(outcome.attempts)
                            .arg(outcome.lastMessage.isEmpty()
                                     ? QStringLiteral("ответ ещё не получен")
                                     : outcome.lastMessage),
                        port);
                }
                if (done) {
                    break;
                }
                // The pause is slept in slices of at most 25 ms, so a cancellation is noticed
                // quickly. The lower bound of 1 ms keeps the loop from spinning when almost no
                // time remains.
                const QDeadlineTimer pause(timings.probeIntervalMs);
                while (!pause.hasExpired() && !cancel->load()) {
                    QThread::msleep(
                        std::min<qint64>(25, std::max<qint64>(1, pause.remainingTime())));
                }
            }
            // Read once more after the loop, so a stop request that arrived during the last probe
            // also counts as a cancellation.
            outcome.cancelled = cancel->load();
            return outcome;
        },
        [this](const VerificationOutcome& outcome) { onFirmwareVerified(outcome); },
        std::move(stop));
}

void QmlAppController::onFirmwareVerified(const VerificationOutcome& outcome)
{
    m_firmwareVerification.reset();
    // A cancelled run says nothing about the device, so it changes neither the status text nor the
    // device fields.
    if (outcome.cancelled) {
        return;
    }
    const QString port = outcome.port;
    // Three results are told apart from here: no valid reply at all, a reply with nothing to
    // compare it to, and a reply whose version matched or differed.
    if (!outcome.answered) {
        setFirmwareStatus(QStringLiteral(
            "Не удалось получить корректный ответ на 0x16 за 200 секунд. Ovrant не может "
            "подтвердить обновление. Проверьте питание и подключение тахографа."));
        log(Level::Error,
            QStringLiteral("Не получен корректный ответ на 0x16 за 200 секунд; attempts=%1; "
                           "последнее сообщение: %2")
                .arg(outcome.attempts)
                .arg(outcome.lastMessage),
            port);
    } else {
        // The answer is the device status now.
        applyDeviceInfo(outcome.last);
        const QString version = outcome.last.softwareVersion.trimmed().toUpper();
        const QString shown = version.isEmpty() ? QStringLiteral("не определена") : version;
        // Tested before matched, which is false in this case too; otherwise a missing site version
        // would be reported as a mismatch.
        if (outcome.expected.isEmpty()) {
            setFirmwareStatus(
                QStringLiteral("Тахограф ответил на 0x16; его версия ПО %1. Не удалось сверить её "
                               "с версией на сайте, поэтому обновление не подтверждено.")
                    .arg(shown));
            log(Level::Warning,
                QStringLiteral("Ответ 0x16 получен, но актуальная версия с сайта недоступна; "
                               "tachographVersion=%1")
                    .arg(shown),
                port);
        } else if (outcome.matched) {
            setFirmwareStatus(QStringLiteral("Обновление прошло успешно. Версия ПО тахографа %1 "
                                             "совпадает с актуальной версией на сайте.")
                                  .arg(shown));
            log(Level::Info,
                QStringLiteral("Обновление подтверждено: ответ 0x16 с совпавшей версией; "
                               "attempts=%1; tachographVersion=%2; siteVersion=%3")
                    .arg(outcome.attempts)
                    .arg(shown, outcome.expected),
                port);
        } else {
            setFirmwareStatus(
                QStringLiteral("За 200 секунд тахограф отвечал на 0x16, но версия ПО не совпала: "
                               "установлена %1, на сайте %2. Ovrant не может подтвердить успешное "
                               "обновление.")
                    .arg(shown, outcome.expected));
            log(Level::Error,
                QStringLiteral(
                    "Версия не совпала за 200 секунд: attempts=%1; tachographVersion=%2; "
                    "siteVersion=%3")
                    .arg(outcome.attempts)
                    .arg(shown, outcome.expected),
                port);
        }
    }
    // Every outcome except a cancellation ends here, successful or not: finished means the
    // procedure is over, while the status text carries the verdict. Monitoring resumes last, when
    // the verification no longer uses the port.
    m_firmwareUpdateRunning = false;
    m_firmwareUpdateFinished = true;
    emit firmwareUpdateChanged();
    resumeDeviceMonitoring();
}

} // namespace ovrant::qml
