/*
 * Keeps the program's settings in memory between loading and saving. Construction and reload()
 * both go through loadSettings(), which fills the fields from the settings repository and takes
 * the theme from Settings.ini. Setters then change the fields and emit changed() only on a real
 * difference. save() checks the workshop data, writes the rows in one transaction and only after
 * the commit writes the theme to the INI. Failures in save() end in setError(), which makes the
 * reason readable through lastError.
 */
#include "qml/settings/settings_controller.h"

#include "qml/settings/settings_sync.h"
#include "qml/settings/workshop_validation.h"
#include "storage/app_paths.h"
#include "storage/customer_master_repositories.h"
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

// The theme's place in Settings.ini; loadSettings() and save() must use the same key.
const QString kThemeKey = QStringLiteral("Appearance/Theme");

// Brings a size into the permitted 8 to 30 points: 4 becomes 8 and 40 becomes 30.
int clampFontSize(int size)
{
    return std::clamp(size, QmlSettingsController::kMinFontSize,
                      QmlSettingsController::kMaxFontSize);
}

void applyApplicationFont(int pointSize)
{
    // Starts from the current application font, so the family and weight stay and only the size
    // changes.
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
      m_settingsRepository(std::make_unique<storage::SettingsRepository>()),
      m_sync(std::make_unique<SyncActions>(*this))
{
    // With false, construction reads the settings but leaves the device, master and customer lists
    // empty until they are refreshed or handed in.
    loadSettings(false);
}

QmlSettingsController::~QmlSettingsController()
{
    // Runs in the destructor body, while the members that sync jobs may use still exist.
    m_sync->shutdown();
}

QString QmlSettingsController::iniPath()
{
    return QDir(storage::AppPaths::programDirectory()).filePath(QStringLiteral("Settings.ini"));
}

double QmlSettingsController::uiScale() const
{
    // 12 points is scale 1.0. At 8 points the ratio of 0.67 is raised to 0.75, and 30 points gives
    // exactly the upper limit of 2.5.
    return std::clamp(m_fontSize / 12.0, 0.75, 2.5);
}

int QmlSettingsController::uiPixelSize() const
{
    // Converts points to pixels at 96 per inch, and adding 0.5 before the cast rounds to nearest:
    // 12 gives 16, and 8 gives 11 from 10.67. The floor of 10 takes effect only below 8 points.
    return std::max(10, static_cast<int>(m_fontSize * 4.0 / 3.0 + 0.5));
}

// Emits changed() even when the text is the same; an empty text clears the message.
void QmlSettingsController::setError(const QString& text)
{
    m_lastError = text;
    emit changed();
}

template <typename T> void QmlSettingsController::assign(T& field, const T& value)
{
    // Stopping on an equal value keeps a QML binding that writes back what it has just read from
    // looping through changed().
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
    // Compares with the raw field, not with pelrinPort(), which falls back to the first port
    // found. Choosing that first port explicitly is therefore still stored while the field is
    // empty.
    if (m_pelrinPort == value)
        return;
    m_pelrinPort = value;
    // The pelrinPort property notifies through its own signal, so assign(), which emits only
    // changed(), would leave its bindings stale.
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
    // Clamped before the comparison, so asking for 35 when the size is already 30 changes nothing
    // and emits nothing.
    const int clamped = clampFontSize(size);
    if (clamped == m_fontSize)
        return;
    m_fontSize = clamped;
    // The new size shows at once; storing it still waits for save().
    applyApplicationFont(m_fontSize);
    emit changed();
}

void QmlSettingsController::reload()
{
    loadSettings(true);
}

void QmlSettingsController::loadSettings(bool refreshLists)
{
    if (!m_settingsRepository)
        return;
    loadStoredSettings(*m_settingsRepository);
    // Follows the load, because the font size has to come from the store first.
    applyApplicationFont(m_fontSize);

    const QSettings ini(iniPath(), QSettings::IniFormat);
    const QString storedTheme = ini.value(kThemeKey, QStringLiteral("Light")).toString();
    // Anything but "dark" in some letter case counts as Light, so m_theme holds one of two exact
    // spellings after loading: "DARK" becomes "Dark" and an unknown name becomes "Light".
    m_theme = storedTheme.compare(QLatin1String("Dark"), Qt::CaseInsensitive) == 0
                  ? QStringLiteral("Dark")
                  : QStringLiteral("Light");

    if (refreshLists) {
        refreshDevices();
        refreshMasters();
        refreshCustomers();
    }

    // A load drops the message of an earlier action.
    m_lastError.clear();
    emit changed();
}

bool QmlSettingsController::save()
{
    if (!m_settingsRepository || !m_settingsRepository->isOpen()) {
        setError(QStringLiteral("База настроек недоступна"));
        return false;
    }
    // Checked before the transaction opens, so invalid workshop data leaves both the store and the
    // INI untouched.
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
    // One failed row undoes the whole batch. The reason comes from writeRows() if it gave one,
    // otherwise from the store.
    if (!writeRows(&writeError)) {
        store.rollbackTransaction();
        setError(writeError.isEmpty() ? store.lastError() : writeError);
        return false;
    }
    if (!store.commitTransaction()) {
        // Copied before the rollback, which is another store operation and could replace the error
        // text.
        const QString commitError = store.lastError();
        store.rollbackTransaction();
        setError(commitError);
        return false;
    }

    // The database part stays committed when the INI cannot be written; the
    // failure is reported instead of a success that did not happen.
    QSettings ini(iniPath(), QSettings::IniFormat);
    ini.setValue(kThemeKey, m_theme);
    // QSettings normally writes later; sync() forces the write now so that status() reports its
    // outcome.
    ini.sync();
    const QSettings::Status iniStatus = ini.status();
    // Applied before the status check, so the colours follow the chosen theme for this session
    // even when the INI could not be written.
    ui::ThemeManager::applyColours(m_theme);
    if (iniStatus != QSettings::NoError) {
        const QString reason = iniStatus == QSettings::AccessError
                                   ? QStringLiteral("нет доступа к файлу %1").arg(iniPath())
                                   : QStringLiteral("ошибка формата файла %1").arg(iniPath());
        setError(QStringLiteral("Не удалось записать Settings.ini: %1").arg(reason));
        return false;
    }
    setError(QString());
    return true;
}

bool QmlSettingsController::persistValue(const QString& section, const QString& key,
                                         const QVariant& value, const QString& valueType)
{
    if (!m_settingsRepository)
        return false;
    // Writes only the store's row; the field held in this object stays as it was.
    return m_settingsRepository->setValue(section, key, value, valueType);
}

QString QmlSettingsController::persistedValue(const QString& section, const QString& key,
                                              const QString& defaultValue) const
{
    if (!m_settingsRepository)
        return defaultValue;
    return m_settingsRepository->value(section, key, defaultValue);
}

} // namespace ovrant::qml
