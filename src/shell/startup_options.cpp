#include "shell/startup_options.h"

#include <QFileInfo>

#include <algorithm>

namespace ovrant::shell {
namespace {

// The value after the first occurrence of the option, or a null text when the
// option is absent or last.
QString optionValue(const QStringList& arguments, const QString& option)
{
    const qsizetype at = arguments.indexOf(option);
    if (at < 0 || at + 1 >= arguments.size())
        return QString();
    return arguments.at(at + 1);
}

int numberValue(const QStringList& arguments, const QString& option, int fallback)
{
    const QString value = optionValue(arguments, option);
    if (value.isNull())
        return fallback;
    bool ok = false;
    const int number = value.toInt(&ok, 10);
    return ok ? number : 0;
}

// The first slip of the options that take a value, or an empty text.
QString optionError(const QStringList& arguments)
{
    static const char* const valued[] = {"--probe-calibration",
                                         "--probe-can",
                                         "--probe-download",
                                         "--probe-port",
                                         "--baud",
                                         "--can",
                                         "--parity",
                                         "--ddd-test-file"};
    for (const char* name : valued) {
        const QString option = QLatin1String(name);
        const qsizetype at = arguments.indexOf(option);
        if (at < 0)
            continue;
        if (at + 1 >= arguments.size() || arguments.at(at + 1).startsWith(QLatin1String("--")))
            return QStringLiteral("Не задано значение параметра %1").arg(option);
    }
    bool ok = false;
    const QString baud = optionValue(arguments, QStringLiteral("--baud"));
    if (!baud.isNull() && (baud.toInt(&ok, 10) <= 0 || !ok))
        return QStringLiteral("Параметр --baud ожидает положительное число: %1").arg(baud);
    const QString can = optionValue(arguments, QStringLiteral("--can"));
    if (!can.isNull() && (can.toInt(&ok, 10), !ok))
        return QStringLiteral("Параметр --can ожидает номер шины 0 или 1: %1").arg(can);
    return {};
}

} // namespace

bool isPreviewProgramName(const QString& programPath)
{
    const QString name = QFileInfo(programPath).fileName().toLower();
    return name == QLatin1String("ovrantuipreview") || name == QLatin1String("ovrantuipreview.exe");
}

StartupOptions chooseStartup(const QStringList& arguments)
{
    StartupOptions options;
    using Mode = StartupOptions::Mode;
    const std::pair<const char*, Mode> probes[] = {
        {"--probe-calibration", Mode::ProbeCalibration},
        {"--probe-can", Mode::ProbeCan},
        {"--probe-download", Mode::ProbeDownload},
        {"--probe-port", Mode::ProbePort},
    };
    for (const auto& [option, mode] : probes) {
        const QString port = optionValue(arguments, QLatin1String(option));
        if (!port.isNull()) {
            options.mode = mode;
            options.probePort = port;
            break;
        }
    }
    options.baud = numberValue(arguments, QStringLiteral("--baud"), 115200);
    options.canChannel = std::clamp(numberValue(arguments, QStringLiteral("--can"), 0), 0, 1);
    const QString parity = optionValue(arguments, QStringLiteral("--parity")).toLower();
    if (parity == QLatin1String("none") || parity == QLatin1String("even") ||
        parity == QLatin1String("odd"))
        options.parity = parity;
    options.all = arguments.contains(QStringLiteral("--all"));

    options.updateCompleted = arguments.contains(QStringLiteral("--update-completed"));
    options.parseTest = arguments.contains(QStringLiteral("--qml-parse-test"));
    options.pagesTest = arguments.contains(QStringLiteral("--qml-pages-test"));
    options.navigationTest = arguments.contains(QStringLiteral("--qml-navigation-test"));
    options.smokeTest = arguments.contains(QStringLiteral("--qml-smoke-test"));
    options.dddTestFile = optionValue(arguments, QStringLiteral("--ddd-test-file"));
    options.preview = options.navigationTest ||
                      arguments.contains(QStringLiteral("--ui-preview")) ||
                      (!arguments.isEmpty() && isPreviewProgramName(arguments.first()));
    options.error = optionError(arguments);
    return options;
}

} // namespace ovrant::shell
