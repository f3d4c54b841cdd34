/*
 * Turns the command line into a StartupOptions value without acting on it. chooseStartup() looks
 * options up by name wherever they stand and is lenient about bad values; optionError() makes a
 * separate, stricter check that values are present, names are known and numbers are readable. A
 * bad command line therefore still gives a filled result, and the caller must look at `help`,
 * `version` and `error` before it follows `mode`. The option tables feed the check, so a new
 * option needs an entry there besides its line in chooseStartup().
 */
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

// An absent option gives the fallback, an unreadable number gives 0: no --baud means 115200,
// "--baud abc" means 0. Base 10 is fixed, so "0x10" is unreadable too.
int numberValue(const QStringList& arguments, const QString& option, int fallback)
{
    const QString value = optionValue(arguments, option);
    if (value.isNull())
        return fallback;
    bool ok = false;
    const int number = value.toInt(&ok, 10);
    return ok ? number : 0;
}

// Used twice: optionError() demands a value after each of these, and unknownOption() steps over
// that value.
const char* const kValuedOptions[] = {"--probe-calibration",
                                      "--probe-can",
                                      "--probe-download",
                                      "--probe-port",
                                      "--baud",
                                      "--can",
                                      "--parity",
                                      "--ddd-test-file"};

const char* const kSwitches[] = {"--all",
                                 "--ui-preview",
                                 "--update-completed",
                                 "--qml-parse-test",
                                 "--qml-pages-test",
                                 "--qml-navigation-test",
                                 "--qml-smoke-test",
                                 "--help",
                                 "-h",
                                 "--version"};

// The toolkit's own options (QGuiApplication reads them from the same
// command line): those with a value, then the switches.
const char* const kToolkitValuedOptions[] = {
    "-platform",        "-platformpluginpath", "-platformtheme", "-plugin",
    "-qwindowgeometry", "-qwindowicon",        "-qwindowtitle",  "-session",
    "-style",           "-stylesheet",         "-display",       "-geometry"};
const char* const kToolkitSwitches[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};

// The comparison is exact, so "--Baud" and "--baud=9600" match nothing and end up reported as
// unknown.
bool isOneOf(const QString& argument, const auto& names)
{
    for (const char* name : names) {
        if (argument == QLatin1String(name))
            return true;
    }
    return false;
}

// The first argument that looks like an option and is none of ours or the
// toolkit's; the values of options that take one are skipped.
QString unknownOption(const QStringList& arguments)
{
    // Index 0 is the program's own path.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (isOneOf(argument, kValuedOptions) || isOneOf(argument, kToolkitValuedOptions)) {
            // Stepping over the value is what brings "--baud -5" to the number check; otherwise
            // "-5" would be reported as an unknown option. When the option is last, the index
            // passes the end and the loop stops.
            ++i;
            continue;
        }
        if (argument.size() < 2 || !argument.startsWith(QLatin1Char('-')))
            continue; // a path or a lone "-"
        // The debugger option carries its value after "=", so it is matched by its beginning.
        if (isOneOf(argument, kSwitches) || isOneOf(argument, kToolkitSwitches) ||
            argument.startsWith(QLatin1String("-qmljsdebugger=")))
            continue;
        return argument;
    }
    return {};
}

// The first slip of the options, or an empty text.
QString optionError(const QStringList& arguments)
{
    // When several values are missing, the table's order decides which is named, not the command
    // line's.
    for (const char* name : kValuedOptions) {
        const QString option = QLatin1String(name);
        const qsizetype at = arguments.indexOf(option);
        if (at < 0)
            continue;
        // In "--probe-port --baud 9600" the port counts as missing, because the next argument
        // starts with "--". A single dash is let through, so that a negative number reaches its
        // own check below.
        if (at + 1 >= arguments.size() || arguments.at(at + 1).startsWith(QLatin1String("--")) ||
            arguments.at(at + 1).trimmed().isEmpty())
            return QStringLiteral("Не задано значение параметра %1").arg(option);
    }
    const QString unknown = unknownOption(arguments);
    if (!unknown.isEmpty())
        return QStringLiteral("Неизвестный параметр %1 (список параметров: Ovrant --help)")
            .arg(unknown);
    bool ok = false;
    const QString baud = optionValue(arguments, QStringLiteral("--baud"));
    // `ok` catches text that is no number or overflows an int, such as "99999999999"; the
    // comparison catches 0 and negatives. toInt() runs first, so `ok` is already set when it is
    // read.
    if (!baud.isNull() && (baud.toInt(&ok, 10) <= 0 || !ok))
        return QStringLiteral("Параметр --baud ожидает положительное число: %1").arg(baud);
    const QString can = optionValue(arguments, QStringLiteral("--can"));
    // The comma runs toInt() just to set `ok`; the value itself is not compared here.
    if (!can.isNull() && (can.toInt(&ok, 10), !ok))
        return QStringLiteral("Параметр --can ожидает номер шины 0 или 1: %1").arg(can);
    return {};
}

} // namespace

// qMain() prints this before any application object exists. The exit codes in the text repeat
// those returned by the probes and by qMain(), so they must change together.
QString usageText()
{
    return QStringLiteral(
        "Ovrant — калибровка, выгрузка и расшифровка данных цифровых тахографов.\n"
        "\n"
        "Запуск:\n"
        "  Ovrant                      окно программы\n"
        "  Ovrant --ui-preview         окно с демонстрационными данными (профиль PreviewProfile)\n"
        "  Ovrant --help, -h           эта справка\n"
        "  Ovrant --version            версия программы\n"
        "\n"
        "Проверка связи с тахографом (одна строка результата, затем выход):\n"
        "  --probe-port <порт> [--baud N] [--parity none|even|odd]\n"
        "                              опознание тахографа на порту (код ошибки 2)\n"
        "  --probe-calibration <порт> [--baud N]\n"
        "                              чтение калибровочных параметров (код ошибки 3)\n"
        "  --probe-can <порт> [--can 0|1]\n"
        "                              скорость шины CAN (код ошибки 5)\n"
        "  --probe-download <порт> [--baud N] [--all]\n"
        "                              выгрузка данных бортового устройства (код ошибки 4)\n"
        "  Порт: имя (ttyUSB0) или путь (/dev/ttyUSB0).\n"
        "\n"
        "Проверки интерфейса: --qml-parse-test, --qml-pages-test, --qml-smoke-test,\n"
        "  --qml-navigation-test [--ddd-test-file <файл>]\n"
        "\n"
        "Переменные окружения:\n"
        "  LOCALAPPDATA         папка профиля данных (по умолчанию "
        "~/.local/share/Quorvent/Ovrant)\n"
        "  OVRANT_PROGRAM_DIR   папка программы: журнал, Settings.ini, выгрузки DATA\n"
        "                       (по умолчанию ~/.local/share/Quorvent/Ovrant/Program)\n"
        "  OVRANT_INSTANCE_DIR  папка, через которую встречаются запущенные экземпляры\n"
        "\n"
        "Неизвестный параметр или параметр без значения: сообщение и код выхода 2.\n");
}

QString versionText()
{
    return QStringLiteral("Ovrant %1\n").arg(QLatin1String(kProgramVersion));
}

// Only the file name counts, in any letter case: "/opt/OvrantUiPreview" asks for the preview
// whatever its folder.
bool isPreviewProgramName(const QString& programPath)
{
    const QString name = QFileInfo(programPath).fileName().toLower();
    return name == QLatin1String("ovrantuipreview") || name == QLatin1String("ovrantuipreview.exe");
}

StartupOptions chooseStartup(const QStringList& arguments)
{
    StartupOptions options;
    using Mode = StartupOptions::Mode;
    // The order is a priority: "--probe-port A --probe-can B" chooses ProbeCan on port B, although
    // --probe-port was typed first.
    const std::pair<const char*, Mode> probes[] = {
        {"--probe-calibration", Mode::ProbeCalibration},
        {"--probe-can", Mode::ProbeCan},
        {"--probe-download", Mode::ProbeDownload},
        {"--probe-port", Mode::ProbePort},
    };
    for (const auto& [option, mode] : probes) {
        const QString port = optionValue(arguments, QLatin1String(option));
        // A probe option that ends the command line has no value, so the search goes on;
        // optionError() reports it.
        if (!port.isNull()) {
            options.mode = mode;
            options.probePort = port;
            break;
        }
    }
    options.baud = numberValue(arguments, QStringLiteral("--baud"), 115200);
    // 5 becomes 1 and -3 becomes 0, so the probe gets one of two channels.
    options.canChannel = std::clamp(numberValue(arguments, QStringLiteral("--can"), 0), 0, 1);
    const QString parity = optionValue(arguments, QStringLiteral("--parity")).toLower();
    // Only these three words are stored, in the lower case that portProbe() compares with.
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
    // Found even where another option expects its value, so "--probe-port --help" still prints the
    // help, which qMain() tests before the error.
    options.help =
        arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"));
    options.version = arguments.contains(QStringLiteral("--version"));
    // The navigation test implies the preview, so it runs on the demonstration profile and asks no
    // other instance to close. A program started under the preview name needs no option.
    options.preview = options.navigationTest ||
                      arguments.contains(QStringLiteral("--ui-preview")) ||
                      (!arguments.isEmpty() && isPreviewProgramName(arguments.first()));
    options.error = optionError(arguments);
    return options;
}

} // namespace ovrant::shell
