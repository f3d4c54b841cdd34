/*
 * Holds the program's settings in memory while the pages edit them, and moves them between the
 * settings database, Settings.ini and the running interface. Loading fills the fields with stored
 * values or defaults and announces them with a single signal. The setters change memory only, so
 * an edit lasts beyond the session only after save(), which checks the workshop data, writes the
 * rows in one transaction and then stores the theme in the INI file. The outcome of a save is left
 * in the last-error text, which is empty on success.
 */
#include "qml/qml_settings_controller.h"

#include "qml/port_names.h"
#include "qml/workshop_validation.h"
#include "storage/app_paths.h"
#include "storage/settings_repository.h"
#include "ui/theme_manager.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace ovrant::qml {
namespace {

// Exists only on the page side: an empty stored name is shown as this text, and this text is
// stored as an empty name.
const QString kDefaultPrinter = QStringLiteral("По умолчанию");
const QString kThemeKey = QStringLiteral("Appearance/Theme");
const QString kString = QStringLiteral("String");
const QString kInt = QStringLiteral("Int");
const QString kBool = QStringLiteral("Bool");

// Boolean settings are stored as the texts "1" and "0".
QString boolText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Matches anywhere in the name and in any case, so "Send To OneNote 16" is caught.
bool isOneNote(const QString& name)
{
    return name.contains(QLatin1String("onenote"), Qt::CaseInsensitive);
}

// A stored printer name as the page shows it.
QString printerForDisplay(const QString& stored)
{
    const QString name = stored.trimmed();
    // Three cases collapse into the default entry: nothing stored, the default's own text, and a
    // OneNote printer, which is not offered as a choice.
    if (name.isEmpty() || name == kDefaultPrinter || isOneNote(name))
        return kDefaultPrinter;
    return name;
}

// A printer name as it is stored: the default printer is an empty text.
QString printerForStorage(const QString& held)
{
    const QString name = held.trimmed();
    // Mirrors printerForDisplay(): the default entry and OneNote become empty, and a real printer
    // name is kept without its outer spaces.
    if (name == kDefaultPrinter || isOneNote(held))
        return QString();
    return name;
}

// Both limits are themselves allowed sizes. Loading and setFontSize() share this, so a stored size
// outside the range is corrected as well.
int clampFontSize(int size)
{
    return std::clamp(size, QmlSettingsController::kMinFontSize,
                      QmlSettingsController::kMaxFontSize);
}

void applyApplicationFont(int pointSize)
{
    // Starts from the current application font so that only the size changes and the family and
    // style stay.
    QFont font = QGuiApplication::font();
    font.setPointSize(pointSize);
    QGuiApplication::setFont(font);
}

} // namespace

QmlSettingsController::QmlSettingsController(QObject* parent)
    : QmlSettingsController(DeviceSources::system(), parent)
{
}

QmlSettingsController::QmlSettingsController(DeviceSources sources, QObject* parent)
    : QObject(parent), m_sources(std::move(sources)),
      m_settingsRepository(std::make_unique<storage::SettingsRepository>())
{
    // Loads the values without enumerating devices, which keeps construction quick; the lists can
    // arrive later through applyStartupCatalogs().
    loadSettings(false);
}

QmlSettingsController::~QmlSettingsController()
{
    // Raised while the members still exist, so that work watching the flag can stop.
    m_usbSyncCancel.store(true);
}

// Loading and saving both take the path from here, so they always meet in the same file.
QString QmlSettingsController::iniPath()
{
    return QDir(storage::AppPaths::programDirectory()).filePath(QStringLiteral("Settings.ini"));
}

QString QmlSettingsController::syncDirectory() const
{
    return QDir(storage::AppPaths::data()).filePath(QStringLiteral("Sync"));
}

double QmlSettingsController::uiScale() const
{
    // Twelve points is scale 1.0 and 18 points is 1.5. The floor of 0.75 is reached at 9 points
    // and the ceiling of 2.5 at 30.
    return std::clamp(m_fontSize / 12.0, 0.75, 2.5);
}

int QmlSettingsController::uiPixelSize() const
{
    // Converts points to pixels at 96 dpi, where one point is 4/3 pixel, and rounds by adding 0.5
    // before the cast. Size 11 gives 14.67 and so 15, size 12 gives 16, and size 7 would give 9
    // but is raised to 10.
    return std::max(10, static_cast<int>(m_fontSize * 4.0 / 3.0 + 0.5));
}

// Signals even when the text is the same as before; an empty text clears the error.
void QmlSettingsController::setError(const QString& text)
{
    m_lastError = text;
    emit changed();
}

// The signal is sent only for a real change, so a QML binding that writes back the value it just
// read does not start a loop.
template <typename T> void QmlSettingsController::assign(T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    emit changed();
}

void QmlSettingsController::setCalibrationPort(const QString& value)
{
    assign(m_calibrationPort, value);
}
void QmlSettingsController::setCalibrationBaud(int value)
{
    assign(m_calibrationBaud, value);
}
void QmlSettingsController::setDownloadPort(const QString& value)
{
    assign(m_downloadPort, value);
}
void QmlSettingsController::setDownloadStartBaud(int value)
{
    assign(m_downloadStartBaud, value);
}
void QmlSettingsController::setDownloadMaxBaud(int value)
{
    assign(m_downloadMaxBaud, value);
}
void QmlSettingsController::setPelrinPort(const QString& value)
{
    // Does the same comparison as assign() by hand, because this port has a signal of its own that
    // goes out before the general one.
    if (m_pelrinPort == value)
        return;
    m_pelrinPort = value;
    emit pelrinPortChanged();
    emit changed();
}
void QmlSettingsController::setUsePelrin(bool value)
{
    assign(m_usePelrin, value);
}
void QmlSettingsController::setCardReader(const QString& value)
{
    assign(m_cardReader, value);
}
void QmlSettingsController::setPrinterAct(const QString& value)
{
    assign(m_printerAct, value);
}
void QmlSettingsController::setPrinterLabel(const QString& value)
{
    assign(m_printerLabel, value);
}
// Choosing a theme only records it; save() is where it is handed to the theme manager.
void QmlSettingsController::setTheme(const QString& value)
{
    assign(m_theme, value);
}
void QmlSettingsController::setWorkshopName(const QString& value)
{
    assign(m_workshopName, value);
}
void QmlSettingsController::setWorkshopPost(const QString& value)
{
    assign(m_workshopPost, value);
}
void QmlSettingsController::setWorkshopCity(const QString& value)
{
    assign(m_workshopCity, value);
}
void QmlSettingsController::setWorkshopStreet(const QString& value)
{
    assign(m_workshopStreet, value);
}
void QmlSettingsController::setWorkshopPhone(const QString& value)
{
    assign(m_workshopPhone, value);
}
void QmlSettingsController::setWorkshopMark(const QString& value)
{
    assign(m_workshopMark, value);
}
void QmlSettingsController::setWorkshopNumber(const QString& value)
{
    assign(m_workshopNumber, value);
}
void QmlSettingsController::setLogEnabled(bool value)
{
    assign(m_logEnabled, value);
}
void QmlSettingsController::setScanPorts(bool value)
{
    assign(m_scanPorts, value);
}
void QmlSettingsController::setFullScreen(bool value)
{
    assign(m_fullScreen, value);
}

void QmlSettingsController::setFontSize(int size)
{
    // The comparison uses the clamped size, so asking for more at the upper limit changes nothing
    // and sends no signal.
    const int clamped = clampFontSize(size);
    if (clamped == m_fontSize)
        return;
    m_fontSize = clamped;
    // Applied before the signal, so that bindings reacting to it already measure text with the new
    // font.
    applyApplicationFont(m_fontSize);
    emit changed();
}

void QmlSettingsController::reload()
{
    loadSettings(true);
}

// Writes the fields directly instead of through the setters, so listeners get one signal after
// everything is consistent rather than one per field. Unsaved edits are overwritten. reload()
// passes true to refresh the device lists too; the constructor passes false.
void QmlSettingsController::loadSettings(bool refreshLists)
{
    if (!m_settingsRepository)
        return;
    const storage::SettingsRepository& store = *m_settingsRepository;
    const QString ports = QStringLiteral("Ports");
    const QString main = QStringLiteral("Main");
    const QString program = QStringLiteral("Program");
    const QString workshop = QStringLiteral("WORKSHOP");

    // The fallback passes through the same display conversion as a stored name, so the page sees
    // one form of port name.
    m_calibrationPort = displayPort(
        store.value(ports, QStringLiteral("CalibrationPortName"), QStringLiteral("COM2")));
    m_calibrationBaud = store.intValue(ports, QStringLiteral("CalibrationPortBitrate"), 115200);
    m_downloadPort =
        displayPort(store.value(ports, QStringLiteral("DownloadPortName"), QStringLiteral("COM1")));
    m_downloadStartBaud = store.intValue(ports, QStringLiteral("DownloadPortStartBitrate"), 9600);
    m_downloadMaxBaud = store.intValue(ports, QStringLiteral("DownloadPortMaxBitrate"), 115200);
    m_pelrinPort =
        displayPort(store.value(ports, QStringLiteral("PelrinPortName"), QStringLiteral("COM3")));
    m_usePelrin = store.boolValue(main, QStringLiteral("UsePelrin"), false);
    m_cardReader = store.value(main, QStringLiteral("CardReader"), QString());
    m_printerAct =
        printerForDisplay(store.value(main, QStringLiteral("PrinterAct"), kDefaultPrinter));
    m_printerLabel =
        printerForDisplay(store.value(main, QStringLiteral("PrinterLabel"), kDefaultPrinter));
    m_logEnabled = store.boolValue(main, QStringLiteral("LogEnable"), true);
    m_scanPorts = store.boolValue(program, QStringLiteral("ScanPorts"), true);
    m_fullScreen = store.boolValue(program, QStringLiteral("FullScreenMode"), false);
    m_fontSize = clampFontSize(store.intValue(program, QStringLiteral("FontSize"), 12));
    applyApplicationFont(m_fontSize);
    m_workshopName = store.value(workshop, QStringLiteral("name"), QString());
    m_workshopPost = store.value(workshop, QStringLiteral("post"), QString());
    m_workshopCity = store.value(workshop, QStringLiteral("city"), QString());
    m_workshopStreet = store.value(workshop, QStringLiteral("street"), QString());
    m_workshopPhone = store.value(workshop, QStringLiteral("phone"), QString());
    m_workshopMark = store.value(workshop, QStringLiteral("mark"), QString());
    m_workshopNumber = store.value(workshop, QStringLiteral("NumberInList"), QString());

    // The theme is the one setting here kept in the INI file instead of the database.
    const QSettings ini(iniPath(), QSettings::IniFormat);
    const QString storedTheme = ini.value(kThemeKey, QStringLiteral("Light")).toString();
    // Normalizes to exactly two values: "dark" in any case becomes "Dark", and anything else, such
    // as "Blue", becomes "Light".
    m_theme = storedTheme.compare(QLatin1String("Dark"), Qt::CaseInsensitive) == 0
                  ? QStringLiteral("Dark")
                  : QStringLiteral("Light");

    if (refreshLists)
        refreshDevices();

    m_lastError.clear();
    emit changed();
}

// Expects the transaction opened by save() and a non-null error pointer. On false some rows may
// already have been written, so the caller has to roll back.
bool QmlSettingsController::writeRows(QString* error)
{
    storage::SettingsRepository& store = *m_settingsRepository;
    // One stored setting. The type is held by reference, which works because the type names are
    // constants that outlive the table.
    struct Row {
        const char* section;
        const char* key;
        QVariant value;
        const QString& type;
    };
    const Row rows[] = {
        {"Ports", "DownloadPortName", m_downloadPort, kString},
        {"Ports", "DownloadPortMaxBitrate", m_downloadMaxBaud, kInt},
        {"Ports", "DownloadPortStartBitrate", m_downloadStartBaud, kInt},
        {"Ports", "CalibrationPortName", m_calibrationPort, kString},
        {"Ports", "CalibrationPortBitrate", m_calibrationBaud, kInt},
        {"Ports", "PelrinPortName", m_pelrinPort, kString},
        {"Main", "UsePelrin", boolText(m_usePelrin), kBool},
        {"Main", "CardReader", m_cardReader, kString},
        {"Main", "PrinterAct", printerForStorage(m_printerAct), kString},
        {"Main", "PrinterLabel", printerForStorage(m_printerLabel), kString},
        {"Main", "LogEnable", boolText(m_logEnabled), kBool},
        {"Program", "ScanPorts", boolText(m_scanPorts), kBool},
        {"Program", "FullScreenMode", boolText(m_fullScreen), kBool},
        {"Program", "FontSize", m_fontSize, kInt},
        {"WORKSHOP", "name", m_workshopName, kString},
        {"WORKSHOP", "post", m_workshopPost, kString},
        {"WORKSHOP", "city", m_workshopCity, kString},
        {"WORKSHOP", "street", m_workshopStreet, kString},
        {"WORKSHOP", "phone", m_workshopPhone, kString},
        {"WORKSHOP", "mark", m_workshopMark, kString},
        {"WORKSHOP", "NumberInList", m_workshopNumber, kString},
    };
    // Every row is attempted even after a failure; only rows whose stored
    // text differs are written, so LastModified keeps meaning "last changed"
    // for the synchronisation merge.
    bool ok = true;
    for (const Row& row : rows) {
        const bool written = store.setValueIfChanged(
            QString::fromLatin1(row.section), QString::fromLatin1(row.key), row.value, row.type);
        // Only the first failure supplies the error text; later ones often just follow from it and
        // would hide the cause.
        if (!written && ok) {
            ok = false;
            *error = store.lastError();
        }
    }
    return ok;
}

// Writes in the order validation, database, INI file. Each way out goes through setError(), so
// listeners are told of success and failure alike.
bool QmlSettingsController::save()
{
    if (!m_settingsRepository || !m_settingsRepository->isOpen()) {
        setError(QStringLiteral("База настроек недоступна"));
        return false;
    }
    // Checked before the transaction begins, so invalid workshop data leaves the stored settings
    // untouched. The workshop number is not part of this check.
    const QString invalid = workshopDataError({m_workshopName, m_workshopPost, m_workshopCity,
                                               m_workshopStreet, m_workshopPhone, m_workshopMark});
    if (!invalid.isEmpty()) {
        setError(invalid);
        return false;
    }
    storage::SettingsRepository& store = *m_settingsRepository;
    if (!store.beginTransaction()) {
        setError(store.lastError());
        return false;
    }
    QString writeError;
    if (!writeRows(&writeError)) {
        store.rollbackTransaction();
        // The row's own message was saved before the rollback and is preferred; the store's text
        // is only the fallback when the row gave none.
        setError(writeError.isEmpty() ? store.lastError() : writeError);
        return false;
    }
    if (!store.commitTransaction()) {
        // Copied first, because the rollback may replace the store's last error.
        const QString commitError = store.lastError();
        store.rollbackTransaction();
        setError(commitError);
        return false;
    }

    // The database part stays committed when the INI cannot be written; the
    // failure is reported instead of a success that did not happen.
    QSettings ini(iniPath(), QSettings::IniFormat);
    ini.setValue(kThemeKey, m_theme);
    // QSettings normally delays its writes; syncing now makes the status below reflect this very
    // write.
    ini.sync();
    const QSettings::Status iniStatus = ini.status();
    // Applied before the status is examined, so the chosen theme takes effect in this session even
    // if the file could not be written.
    ui::ThemeManager::apply(m_theme);
    if (iniStatus != QSettings::NoError) {
        const QString reason = iniStatus == QSettings::AccessError
                                   ? QStringLiteral("нет доступа к файлу %1").arg(iniPath())
                                   : QStringLiteral("ошибка формата файла %1").arg(iniPath());
        setError(QStringLiteral("Не удалось записать Settings.ini: %1").arg(reason));
        return false;
    }
    // Clears the message of an earlier failed save and signals the change.
    setError(QString());
    return true;
}

// Stores a single value directly, outside the transaction of save(). The fields in memory are not
// updated and no signal is sent, so a setting that also has a field here shows the new value only
// after reload().
bool QmlSettingsController::persistValue(const QString& section, const QString& key,
                                         const QVariant& value, const QString& valueType)
{
    if (!m_settingsRepository)
        return false;
    return m_settingsRepository->setValue(section, key, value, valueType);
}

QString QmlSettingsController::persistedValue(const QString& section, const QString& key,
                                              const QString& defaultValue) const
{
    // Without a repository the caller gets its own default, just as for a value that was not
    // stored.
    if (!m_settingsRepository)
        return defaultValue;
    return m_settingsRepository->value(section, key, defaultValue);
}

} // namespace ovrant::qml
