// The application controller's self-update: a newer installer found on the
// maker's page, downloaded with its detached signature into "Updates",
// checked against the update keyring and started with the silent-install
// switches, after which the program quits.
#include "jobs/job.h"
#include "logging/application_logger.h"
#include "qml/settings/settings_controller.h"
#include "qml/shell/app_controller.h"
#include "storage/app_paths.h"
#include "storage/safe_save.h"
#include "updates/signature_check.h"
#include "updates/update_page.h"
#include "updates/update_versions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace ovrant::qml {

namespace {

// Carries an update from the product page to a started installer in asynchronous steps.
// startOvrantVersionCheck() records the version found; startOvrantUpdate() sets off the installer
// download, the signature download, the save, the check and the launch, each begun when the one
// before has succeeded. m_installerLocation holds in turn the file name, the link and the saved
// path. m_ovrantUpdateState is both the text shown and a lock: while it is not empty,
// startOvrantUpdate() does nothing, and a failed step leaves it set.
constexpr int kPageTimeoutMs = 15000;
constexpr int kInstallerTimeoutMs = 120000;
// The installer is held in memory until it is saved whole.
constexpr qint64 kInstallerMaxBytes = 512LL * 1024 * 1024;
constexpr qint64 kInstallerMinBytes = 1048576;
constexpr int kLaunchDelayMs = 500;
constexpr int kQuitDelayMs = 300;
constexpr int kWriteWaitMs = 300;
// The wait on shutdown for a save or a signature check still running.
constexpr int kInstallerJobBoundMs = 30000;

const QString kWaitForWrite = QStringLiteral("Установка начнётся после завершения записи");
const QString kWaitForImport =
    QStringLiteral("Установка начнётся после завершения импорта пакета синхронизации");
const QString kWaitForUsbMerge =
    QStringLiteral("Установка начнётся после завершения объединения данных USB-синхронизации");

// The installer's jobs end by themselves; their owner waits for them within
// the bound, so that no half-written file is left.
jobs::JobStop installerJobStop(const QString& name)
{
    jobs::JobStop stop;
    stop.name = name;
    stop.boundMs = kInstallerJobBoundMs;
    return stop;
}

QString mebibytes(qint64 bytes)
{
    // 1572864 bytes give "1.5".
    return QString::number(double(bytes) / 1048576.0, 'f', 1);
}

} // namespace

void QmlAppController::setOvrantState(const QString& state)
{
    // The signal stands for all the update fields, so callers set the others, such as the
    // progress, before calling this.
    m_ovrantUpdateState = state;
    emit ovrantUpdateChanged();
}

void QmlAppController::startOvrantVersionCheck()
{
    // The network object doubles as the mark that the check has been made. It is kept for the
    // downloads, so a second call returns here even if the first check failed.
    if (m_ovrantNetwork) {
        return;
    }
    m_ovrantNetwork = makeUpdateNetwork();
    const QUrl base = updateSite().baseUrl;
    m_ovrantCheck = fetchProductPage(m_ovrantNetwork);
    connect(m_ovrantCheck.get(), &updates::UpdateFetch::finished, this,
            [this, base](const updates::FetchResult& result) {
                // The fetch is still emitting this signal, so it must not be destroyed here:
                // release() empties the pointer and deleteLater() puts the deletion off until
                // control is back in the event loop.
                m_ovrantCheck.release()->deleteLater();
                if (result.failure != updates::FetchFailure::None) {
                    logging::ApplicationLogger::write(
                        logging::Level::Warning, QStringLiteral("update"),
                        QStringLiteral("Проверка версии программы: %1").arg(result.error));
                    return;
                }
                const QUrl link =
                    updates::findInstallerLink(QString::fromUtf8(result.body), result.url, base);
                if (!link.isValid()) {
                    return;
                }
                // The order matters: inspectOvrantInstaller() puts the bare file name into
                // m_installerLocation, and the full link then replaces it. If no version can be
                // made out, m_availableOvrantVersion stays empty and no link is stored.
                inspectOvrantInstaller(link.fileName(QUrl::FullyDecoded));
                if (!m_availableOvrantVersion.isEmpty()) {
                    m_installerLocation = link.toString();
                }
            });
}

void QmlAppController::inspectOvrantInstaller(const QString& nameOrPath)
{
    const QString found = updates::installerVersion(nameOrPath);
    const QString running = applicationVersion();
    // The running version is the first operand, so a negative result, as for 1.4.0 running and
    // 1.5.0 found, means an update. A missing or incomparable version returns before any field has
    // changed.
    const auto comparison = updates::compareProgramVersions(running, found);
    if (found.isEmpty() || !comparison) {
        return;
    }
    m_availableOvrantVersion = found;
    m_ovrantUpdateAvailable = *comparison < 0;
    m_ovrantUpdateStatus = updates::programStatusWord(running, found);
    m_installerLocation = nameOrPath;
    // An empty state is what lets startOvrantUpdate() go ahead.
    m_ovrantUpdateState.clear();
    m_ovrantUpdateProgress = 0.0;
    emit ovrantUpdateChanged();
    logging::ApplicationLogger::write(
        logging::Level::Info, QStringLiteral("update"),
        QStringLiteral("Обнаружена версия Ovrant %1 (установлена %2)").arg(found, running),
        QFileInfo(nameOrPath).fileName());
}

void QmlAppController::startOvrantUpdate()
{
    // A failed attempt leaves its text in the state: no second one this run.
    if (!m_ovrantUpdateAvailable || !m_ovrantUpdateState.isEmpty()) {
        return;
    }
    const QUrl url(m_installerLocation, QUrl::TolerantMode);
    // A location off the update site ends here without a message, and the state stays empty.
    if (url.isValid() && updates::isOnSite(url, updateSite().baseUrl)) {
        downloadOvrantInstaller(url);
    }
}

void QmlAppController::downloadOvrantInstaller(const QUrl& url)
{
    const QString folder = QDir(storage::AppPaths::data()).filePath(QStringLiteral("Updates"));
    if (!QDir().mkpath(folder)) {
        setOvrantState(QStringLiteral("Не удалось создать папку для загрузки обновления"));
        return;
    }
    // The saved name is built from the version and not taken from the link: 1.5.0 gives
    // Ovrant-Setup-1.5.0.run.
    m_installerTarget =
        QDir(folder).filePath(QStringLiteral("Ovrant-Setup-%1.run").arg(m_availableOvrantVersion));
    m_ovrantUpdateProgress = 0.0;
    setOvrantState(QStringLiteral("Загрузка обновления..."));
    m_ovrantReply = fetchFromSite(m_ovrantNetwork, url, kInstallerTimeoutMs, kInstallerMaxBytes);
    connect(m_ovrantReply.get(), &updates::UpdateFetch::progress, this,
            [this](qint64 received, qint64 total) {
                // Without a known total the progress stays at 0 and only the amount is shown. With
                // one, 50 MiB of 200 MiB gives 0.25 and the figures 50.0 and 200.0.
                if (total < 1) {
                    m_ovrantUpdateState =
                        QStringLiteral("Загружено %1 МБ").arg(mebibytes(received));
                } else {
                    m_ovrantUpdateProgress = std::clamp(double(received) / double(total), 0.0, 1.0);
                    m_ovrantUpdateState = QStringLiteral("Загружено %1 МБ из %2 МБ")
                                              .arg(mebibytes(received), mebibytes(total));
                }
                emit ovrantUpdateChanged();
            });
    connect(m_ovrantReply.get(), &updates::UpdateFetch::finished, this,
            &QmlAppController::onOvrantDownloaded);
}

void QmlAppController::onOvrantDownloaded(const updates::FetchResult& result)
{
    if (!m_ovrantReply) {
        return;
    }
    // Read before the fetch is given up, because the signature's address is derived from the
    // installer's.
    const QUrl url = m_ovrantReply->url();
    m_ovrantReply.release()->deleteLater();
    if (result.failure != updates::FetchFailure::None) {
        setOvrantState(
            QStringLiteral("Ошибка загрузки обновления: %1")
                .arg(result.error.isEmpty() ? QStringLiteral("неизвестная ошибка") : result.error));
        return;
    }
    m_ovrantSignatureReply = fetchFromSite(m_ovrantNetwork, updates::signatureUrl(url),
                                           kPageTimeoutMs, updates::kSignatureMaxBytes);
    // The installer's bytes wait in the capture while the signature is fetched. QByteArray shares
    // its data, so this does not double the memory they take.
    connect(m_ovrantSignatureReply.get(), &updates::UpdateFetch::finished, this,
            [this, installer = result.body](const updates::FetchResult& signature) {
                m_ovrantSignatureReply.release()->deleteLater();
                saveOvrantInstaller(installer, signature);
            });
}

void QmlAppController::saveOvrantInstaller(const QByteArray& installer,
                                           const updates::FetchResult& signature)
{
    // When the signature could not be fetched, the installer is dropped without being written to
    // disk.
    if (signature.failure != updates::FetchFailure::None) {
        setOvrantState(QStringLiteral("Подпись установщика не подтверждена. Установка отменена."));
        return;
    }
    if (m_installerSave) {
        return;
    }
    // A file of hundreds of megabytes is written on the job host, never on
    // the interface thread; the bytes are shared with the job, not copied.
    m_installerSave = jobs::startJob(
        this,
        [target = m_installerTarget, installer,
         signature = signature.body](const std::atomic<bool>&) {
            // This runs off the interface thread, hence the captured target in place of the
            // member. An empty return value means success, so a failure that brought no text of
            // its own gets a generic one.
            QString error;
            // The signature first: an installer is never put in place
            // without the signature it came with.
            if (storage::saveFileContents(target + QStringLiteral(".sig"), signature, &error) &&
                storage::saveFileContents(target, installer, &error)) {
                error.clear();
            } else if (error.isEmpty()) {
                error = QStringLiteral("неизвестная ошибка");
            }
            return error;
        },
        [this](const QString& error) {
            if (!error.isEmpty()) {
                logging::ApplicationLogger::write(
                    logging::Level::Error, QStringLiteral("update"),
                    QStringLiteral("Установщик не сохранён: %1").arg(error), m_installerTarget);
                setOvrantState(QStringLiteral("Не удалось сохранить загруженный установщик"));
                return;
            }
            // From here the location is a local file, which is what launchOvrantInstaller()
            // expects to find in it.
            m_installerLocation = m_installerTarget;
            m_ovrantUpdateProgress = 1.0;
            setOvrantState(QStringLiteral("Загрузка завершена. Подготовка установки..."));
            QTimer::singleShot(kLaunchDelayMs, this, [this] { launchOvrantInstaller(); });
        },
        installerJobStop(QStringLiteral("update.installer.save")));
}

void QmlAppController::launchOvrantInstaller()
{
    const QFileInfo file(m_installerLocation);
    if (!file.isFile()) {
        setOvrantState(QStringLiteral("Файл установщика не найден"));
        return;
    }
    // 1048575 bytes are refused and 1048576 pass, so a file far too short is turned away before
    // the longer signature check.
    if (file.size() < kInstallerMinBytes) {
        setOvrantState(QStringLiteral("Файл не похож на установщик Ovrant или повреждён"));
        return;
    }
    if (m_installerCheck) {
        return;
    }
    // gpgv reads the whole file: on the job host as well.
    m_installerCheck = jobs::startJob(
        this,
        [keyring = updateSite().keyringPath,
         path = file.absoluteFilePath()](const std::atomic<bool>&) {
            // The check reads the installer and its .sig back from disk, and the same absolute
            // path is then passed to startVerifiedInstaller(). An empty reason means that the
            // signature matched, so a refusal without text is given one.
            QString reason;
            if (updates::verifyFileSignature(keyring, path, path + QStringLiteral(".sig"),
                                             &reason)) {
                return QString();
            }
            return reason.isEmpty() ? QStringLiteral("подпись не подошла") : reason;
        },
        [this, path = file.absoluteFilePath()](const QString& reason) {
            if (!reason.isEmpty()) {
                logging::ApplicationLogger::write(
                    logging::Level::Error, QStringLiteral("update"),
                    QStringLiteral("Подпись установщика не подтверждена: %1").arg(reason),
                    QFileInfo(path).fileName());
                setOvrantState(
                    QStringLiteral("Подпись установщика не подтверждена. Установка отменена."));
                return;
            }
            startVerifiedInstaller(path);
        },
        installerJobStop(QStringLiteral("update.installer.signature")));
}

void QmlAppController::startVerifiedInstaller(const QString& path)
{
    // An installer that quits the program must wait for a write, a package
    // import or the merge of a USB session in progress.
    if (!closeBlockedReason().isEmpty()) {
        const QString wait = installerWaitText();
        // The wait is repeated every 300 ms for as long as something blocks the closing; the
        // comparison keeps it from emitting the same text each time.
        if (m_ovrantUpdateState != wait) {
            setOvrantState(wait);
        }
        QTimer::singleShot(kWriteWaitMs, this, [this, path] { startVerifiedInstaller(path); });
        return;
    }
    setOvrantState(QStringLiteral("Установка обновления..."));
    // The path comes first, so sh runs the file as its script and hands it the switches as
    // parameters. The file needs no execute permission for this.
    const QStringList arguments{path,
                                QStringLiteral("/SILENT"),
                                QStringLiteral("/SUPPRESSMSGBOXES"),
                                QStringLiteral("/NORESTART"),
                                QStringLiteral("/CLOSEAPPLICATIONS"),
                                QStringLiteral("/OVRANTUPDATE=1")};
    const QString shell = QStringLiteral("/bin/sh");
    // A detached process outlives the program, which begins to quit 300 ms later. A starter that
    // has been set replaces this call, and its result is read the same way.
    const bool started = m_installerStarter ? m_installerStarter(shell, arguments)
                                            : QProcess::startDetached(shell, arguments);
    if (!started) {
        setOvrantState(QStringLiteral("Не удалось запустить установщик"));
        return;
    }
    QTimer::singleShot(kQuitDelayMs, this, [this] { quitForInstaller(); });
}

QString QmlAppController::installerWaitText() const
{
    // A write in progress is named ahead of a synchronisation. Where neither is found, or there is
    // no settings controller, the text about a write serves for whatever else blocks the closing.
    for (const WriteInProgress& writing : m_writeSources) {
        if (writing && writing())
            return kWaitForWrite;
    }
    if (m_settings) {
        switch (m_settings->syncInProgress()) {
        case QmlSettingsController::SyncInProgress::PackageImport:
            return kWaitForImport;
        case QmlSettingsController::SyncInProgress::UsbMerge:
            return kWaitForUsbMerge;
        case QmlSettingsController::SyncInProgress::None:
            break;
        }
    }
    return kWaitForWrite;
}

void QmlAppController::quitForInstaller()
{
    // Asked again because a write may have begun in the 300 ms since the launch; the program then
    // stays open and looks again every 300 ms.
    if (!closeBlockedReason().isEmpty()) {
        QTimer::singleShot(kWriteWaitMs, this, [this] { quitForInstaller(); });
        return;
    }
    // A handler that has been set takes over the quitting entirely; QCoreApplication::quit() is
    // then not called here.
    if (m_quitHandler) {
        m_quitHandler();
    } else {
        QCoreApplication::quit();
    }
}

} // namespace ovrant::qml
