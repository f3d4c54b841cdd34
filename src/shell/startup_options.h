#pragma once

#include <QString>
#include <QStringList>

namespace ovrant::shell {

// The version the main menu shows and the self-update compares.
inline constexpr char kProgramVersion[] = "2.5.0.189";

// What the command line asks the program to do. Options are compared with
// regard to case. An option with a value counts only when another argument
// follows its first occurrence (the value); a number that does not read as a
// decimal integer reads as 0. A switch counts anywhere in the list.
struct StartupOptions {
    enum class Mode {
        ProbeCalibration,
        ProbeCan,
        ProbeDownload,
        ProbePort,
        Window,
    };

    Mode mode = Mode::Window;
    QString probePort;  // the value of the probe option that runs
    int baud = 115200;  // --baud
    int canChannel = 0; // --can, limited to 0..1
    QString parity;     // --parity, lower-cased; empty or unknown: automatic
    bool all = false;   // --all

    bool preview = false; // --ui-preview, --qml-navigation-test or the preview program name
    bool updateCompleted = false;
    bool parseTest = false;
    bool pagesTest = false;
    bool navigationTest = false;
    bool smokeTest = false;
    QString dddTestFile;  // --ddd-test-file
    bool help = false;    // --help or -h: the usage on the standard output
    bool version = false; // --version
    // Set when an option's value is missing (the option is last, followed by
    // another option or empty), --baud is not a positive number, --can not a
    // number, or an option is not one of ours or Qt's: the program then says
    // so in one line and exits with code 2. Arguments that are no option (a
    // data file's path) are left alone.
    QString error;
};

// The first entry is the program path.
StartupOptions chooseStartup(const QStringList& arguments);

// The text --help prints: the modes, the probe options and the environment.
QString usageText();

// The text --version prints.
QString versionText();

// "OvrantUiPreview" with or without ".exe", in any letter case.
bool isPreviewProgramName(const QString& programPath);

} // namespace ovrant::shell
