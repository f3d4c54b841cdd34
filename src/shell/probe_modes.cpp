/*
 * Runs the calibration, CAN, download and port checks from the command line. runProbe() makes the
 * core application, opens the log, hands the options to the probe that the mode names, and closes
 * the log before returning its code. A probe copies the options into a settings object, waits for
 * the operation and prints through writeLine(). The calibration and CAN probes start with the same
 * settings and the same read; CAN goes on to a session and a measurement.
 */
#include "shell/probe_modes.h"

#include "calibration/calibration_parameter_codec.h"
#include "calibration/calibration_workflow.h"
#include "download/download_workflow.h"
#include "logging/application_logger.h"
#include "logging/clock.h"
#include "protocol/download_detector.h"
#include "protocol/link_failure_text.h"
#include "protocol/serial_port_catalog.h"
#include "storage/app_paths.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace ovrant::shell {
namespace {

const char* flag(bool on)
{
    return on ? "true" : "false";
}

// Flushed after each line, so that a program reading through a pipe sees status and progress at
// once and not when the buffer fills.
void writeLine(std::FILE* out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
    std::fputc('\n', out);
    std::fflush(out);
}

// The common set-up: folders and the log, written whatever the settings say.
void startLog()
{
    // The folders come first, as the log is opened inside one of them.
    storage::AppPaths::ensureDirectories();
    logging::ApplicationLogger::initialize(storage::AppPaths::logDirectory(), true);
}

calibration::CalibrationSettings probeSettings(const StartupOptions& options)
{
    calibration::CalibrationSettings settings;
    settings.port = options.probePort;
    settings.baud = options.baud;
    settings.pelrinBaud = 10400;
    settings.usePelrin = false;
    return settings;
}

int calibrationProbe(const StartupOptions& options, QCoreApplication& app, std::FILE* out)
{
    // The application object is the parent and deletes it.
    auto* workflow = new calibration::CalibrationWorkflow(&app);
    workflow->configure(probeSettings(options));
    QString error;
    // Cleared first, so that a failure reported below belongs to this read.
    workflow->clearFailure();
    const bool read = workflow->readCalibration(&error);
    // The cause as the page shows it; the transport's detail is in the log.
    if (!read)
        error = protocol::linkFailureText(workflow->lastLinkFailure(), error);
    // arg() with two strings fills %1 and %2 together; the next calls take %3 and %4, so the order
    // of the calls must follow the numbering.
    writeLine(out, QStringLiteral("calibration_read=%1 port=%2 baud=%3 error=%4")
                       .arg(QLatin1String(flag(read)), options.probePort)
                       .arg(options.baud)
                       .arg(error));
    if (read) {
        for (const calibration::CalibrationParameter& parameter : workflow->parameters())
            writeLine(out,
                      parameter.name + QLatin1Char('=') +
                          (parameter.valid
                               ? calibration::CalibrationParameterCodec::displayValue(parameter)
                               : QStringLiteral("Не поддерживается")));
    }
    // Reached after a failed read too, so communication is stopped on both paths.
    workflow->stopCommunication();
    return read ? 0 : 3;
}

// Three gates in a row: read, session, measurement. When one fails, the later flags stay false and
// `error` keeps the text of the failed step, so "can_probe_read=true session=false" means the
// measurement was not tried. A failure at any gate returns 5, the read included.
int canProbe(const StartupOptions& options, QCoreApplication& app, std::FILE* out)
{
    auto* workflow = new calibration::CalibrationWorkflow(&app);
    workflow->configure(probeSettings(options));
    QString error;
    QByteArray result;
    workflow->clearFailure();
    const bool read = workflow->readCalibration(&error);
    if (!read)
        error = protocol::linkFailureText(workflow->lastLinkFailure(), error);
    const bool session = read && workflow->startAdjustmentSession(&error);
    bool detected = false;
    if (session) {
        QThread::msleep(1000);
        // chooseStartup() has clamped the channel to 0 or 1, so the narrowing loses nothing.
        detected = workflow->detectCanSpeed(quint8(options.canChannel), result, &error);
    }
    writeLine(out, QStringLiteral("can_probe_read=%1 session=%2 detect=%3 can=%4 result=%5 "
                                  "error=%6")
                       .arg(QLatin1String(flag(read)), QLatin1String(flag(session)),
                            QLatin1String(flag(detected)))
                       .arg(options.canChannel)
                       .arg(QString::fromLatin1(result.toHex()), error));
    workflow->stopCommunication();
    return detected ? 0 : 5;
}

int downloadProbe(const StartupOptions& options, std::FILE* out)
{
    download::DownloadSettings settings;
    settings.port = options.probePort;
    settings.startBaud = options.baud;
    settings.maxBaud = options.baud;
    settings.usePelrin = false;
    settings.fileBaseName = logging::Clock::now().toString(QStringLiteral("dd_MM_yy_HH_mm_ss-"));
    download::DownloadOptions what;
    what.needTacho = true;
    what.needNkm = false;
    what.needCard = false;
    what.requestOverview = true;
    // Without --all only the overview is requested.
    what.requestActivities = options.all;
    what.requestEvents = options.all;
    what.requestDetailedSpeed = options.all;
    what.requestTechnicalData = options.all;
    const QDate today = logging::Clock::today();
    // Run on the 15th, this asks for the 8th to the 15th.
    what.fromDate = today.addDays(-7);
    what.toDate = today;
    // The flag stays false for the whole run, so this probe offers no way to cancel the transfer.
    const std::atomic<bool> stop{false};
    download::DownloadWorkflow workflow;
    const download::DownloadResult result = workflow.run(
        settings, what, stop,
        [out](const QString& text) { writeLine(out, QStringLiteral("status=") + text); },
        [out](int percent) { writeLine(out, QStringLiteral("progress=%1").arg(percent)); });
    // The cause as the page says it.
    const QString error = result.success ? QString() : download::userFailureText(result);
    writeLine(out, QStringLiteral("download_success=%1 output=%2 vehicle=%3 nkm=%4 card=%5 "
                                  "error=%6")
                       .arg(QLatin1String(flag(result.success)), result.output, result.vehicle,
                            result.nkm, result.card, error));
    return result.success ? 0 : 4;
}

int portProbe(const StartupOptions& options, std::FILE* out)
{
    using Parity = protocol::LinkSettings::Parity;
    protocol::LinkSettings link =
        protocol::LinkSettings::tachograph(options.probePort, options.baud);
    // The default for this speed is set first and a word from --parity replaces it; any other text
    // leaves the default in force.
    link.parity = protocol::DownloadDeviceDetector::defaultParity(options.baud);
    if (options.parity == QLatin1String("none"))
        link.parity = Parity::None;
    else if (options.parity == QLatin1String("even"))
        link.parity = Parity::Even;
    else if (options.parity == QLatin1String("odd"))
        link.parity = Parity::Odd;
    const protocol::DownloadDeviceInfo info = protocol::DownloadDeviceDetector::probe(link);
    writeLine(out, QStringLiteral("matched=%1 port=%2 baud=%3 diagnostic=%4 serial=%5 skzi=%6")
                       .arg(QLatin1String(flag(info.matched)), protocol::displayPortName(info.port))
                       .arg(info.baud)
                       .arg(info.diagnostic, info.serial, info.skziStatus));
    return info.matched ? 0 : 2;
}

} // namespace

int runProbe(const StartupOptions& options, int argc, char** argv, std::FILE* out)
{
    QCoreApplication app(argc, argv);
    // Qt derives standard data and settings paths from this name, so setting it for the other
    // probes could move what they read.
    if (options.mode == StartupOptions::Mode::ProbeDownload)
        QCoreApplication::setOrganizationName(QStringLiteral("Quorvent"));
    QCoreApplication::setApplicationName(QStringLiteral("Ovrant"));
    startLog();
    int code = 0;
    switch (options.mode) {
    case StartupOptions::Mode::ProbeCalibration:
        code = calibrationProbe(options, app, out);
        break;
    case StartupOptions::Mode::ProbeCan:
        code = canProbe(options, app, out);
        break;
    case StartupOptions::Mode::ProbeDownload:
        code = downloadProbe(options, out);
        break;
    case StartupOptions::Mode::ProbePort:
        code = portProbe(options, out);
        break;
    // qMain() does not send this mode here; the case completes the switch.
    case StartupOptions::Mode::Window:
        break;
    }
    // The cases end in a break and not a return, so the log is closed whatever the probe's result.
    logging::ApplicationLogger::shutdown();
    return code;
}

} // namespace ovrant::shell
