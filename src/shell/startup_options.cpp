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
    return options;
}

} // namespace ovrant::shell
