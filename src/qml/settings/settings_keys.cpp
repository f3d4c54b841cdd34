// The settings kept in the settings store, declared once: the table below
// drives both loading and saving. A new stored setting is one row here.

#include "documents/printer_names.h"
#include "qml/settings/settings_controller.h"
#include "qml/shell/port_names.h"
#include "storage/settings_repository.h"

#include <algorithm>
#include <variant>

namespace ovrant::qml {
namespace {

// How a stored text becomes the held value, and back.
enum class Form {
    Plain,    // as stored
    // The two directions differ: loading goes through portOnThisMachine(), saving through
    // portOrFirstFound().
    Port,     // shown without the device prefix, stored as held
    Printer,  // documents::printerForDisplay() / printerForStorage()
    // Applied on loading only; storedForm() writes the held number as it is.
    FontSize, // clamped to the allowed sizes when loaded
};

// The text form storedForm() gives to flags; loading reads them back through the store's
// boolValue().
QString boolText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// One row of the table. The pointer to member lets a single loop reach controller fields of three
// types. The order of the alternatives in Member matters, because valueType() switches on their
// index; a fourth type would also need a branch in loadStoredSettings() and storedForm().
struct QmlSettingsController::StoredSetting {
    using Member = std::variant<QString QmlSettingsController::*, int QmlSettingsController::*,
                                bool QmlSettingsController::*>;

    // Section and key together address the row in the store. They are converted with fromLatin1(),
    // so the literals must stay within Latin-1.
    const char* section;
    const char* key;
    // Only storedKeys() passes this on; loading and saving reach the field through member.
    const char* property;
    Member member;
    // Handed to the store as the fallback when loading, converted to the member's type first. It
    // should therefore hold a value that converts cleanly, such as 115200 for an int member.
    QVariant defaultValue;
    // Port and Printer take effect on text members and FontSize on int members; with any other
    // pairing the value passes through unchanged.
    Form form = Form::Plain;

    // The store's label follows the member's type.
    QString valueType() const
    {
        // Example: m_downloadMaxBaud is an int, the second alternative, so index() is 1 and the
        // label is "Int". Text members have index 0 and fall to the default.
        switch (member.index()) {
        case 1:
            return QStringLiteral("Int");
        case 2:
            return QStringLiteral("Bool");
        default:
            return QStringLiteral("String");
        }
    }
};

// The list is built on the first call and lives until the program ends, so the returned reference
// and the rows in it stay valid.
const QList<QmlSettingsController::StoredSetting>& QmlSettingsController::storedSettings()
{
    using C = QmlSettingsController;
    const QString none;
    // In the order of the rows in a fresh store.
    static const QList<StoredSetting> settings = {
        {"Ports", "DownloadPortName", "downloadPort", &C::m_downloadPort, none, Form::Port},
        {"Ports", "DownloadPortMaxBitrate", "downloadMaxBaud", &C::m_downloadMaxBaud, 115200},
        {"Ports", "DownloadPortStartBitrate", "downloadStartBaud", &C::m_downloadStartBaud, 9600},
        {"Ports", "CalibrationPortName", "calibrationPort", &C::m_calibrationPort, none,
         Form::Port},
        {"Ports", "CalibrationPortBitrate", "calibrationBaud", &C::m_calibrationBaud, 115200},
        {"Ports", "PelrinPortName", "pelrinPort", &C::m_pelrinPort, none, Form::Port},
        {"Main", "UsePelrin", "usePelrin", &C::m_usePelrin, false},
        {"Main", "CardReader", "cardReader", &C::m_cardReader, none},
        {"Main", "PrinterAct", "printerAct", &C::m_printerAct, documents::kDefaultPrinterName,
         Form::Printer},
        {"Main", "PrinterLabel", "printerLabel", &C::m_printerLabel, documents::kDefaultPrinterName,
         Form::Printer},
        {"Main", "LogEnable", "logEnabled", &C::m_logEnabled, true},
        {"Program", "ScanPorts", "scanPorts", &C::m_scanPorts, true},
        {"Program", "FullScreenMode", "fullScreen", &C::m_fullScreen, false},
        {"Program", "FontSize", "fontSize", &C::m_fontSize, 12, Form::FontSize},
        {"WORKSHOP", "name", "workshopName", &C::m_workshopName, none},
        {"WORKSHOP", "post", "workshopPost", &C::m_workshopPost, none},
        {"WORKSHOP", "city", "workshopCity", &C::m_workshopCity, none},
        {"WORKSHOP", "street", "workshopStreet", &C::m_workshopStreet, none},
        {"WORKSHOP", "phone", "workshopPhone", &C::m_workshopPhone, none},
        {"WORKSHOP", "mark", "workshopMark", &C::m_workshopMark, none},
        {"WORKSHOP", "NumberInList", "workshopNumber", &C::m_workshopNumber, none},
    };
    return settings;
}

// Gives the table's addresses, property names and type labels as plain strings, in table order,
// without the member pointers or defaults.
QList<QmlSettingsController::StoredKey> QmlSettingsController::storedKeys()
{
    QList<StoredKey> keys;
    for (const StoredSetting& setting : storedSettings()) {
        keys.append({QString::fromLatin1(setting.section), QString::fromLatin1(setting.key),
                     QString::fromLatin1(setting.property), setting.valueType()});
    }
    return keys;
}

// Assigns the fields directly and emits no change signal in this loop, so announcing the new
// values is left to the caller.
void QmlSettingsController::loadStoredSettings(const storage::SettingsRepository& store)
{
    for (const StoredSetting& setting : storedSettings()) {
        const QString section = QString::fromLatin1(setting.section);
        const QString key = QString::fromLatin1(setting.key);
        // get_if() returns a pointer to the stored member pointer, or null if the row holds
        // another type. Hence the double star below: one reaches the member pointer, the other
        // applies it to this.
        if (const auto* text = std::get_if<QString QmlSettingsController::*>(&setting.member)) {
            // The default takes the same route as a stored text, so a missing printer row still
            // passes kDefaultPrinterName through printerForDisplay().
            const QString stored = store.value(section, key, setting.defaultValue.toString());
            this->** text = setting.form == Form::Port      ? portOnThisMachine(stored)
                            : setting.form == Form::Printer ? documents::printerForDisplay(stored)
                                                            : stored;
        } else if (const auto* number =
                       std::get_if<int QmlSettingsController::*>(&setting.member)) {
            const int stored = store.intValue(section, key, setting.defaultValue.toInt());
            // A stored size outside kMinFontSize to kMaxFontSize is moved to the nearer limit. The
            // baud rates are taken as stored.
            this->** number = setting.form == Form::FontSize
                                  ? std::clamp(stored, kMinFontSize, kMaxFontSize)
                                  : stored;
        } else if (const auto* flag = std::get_if<bool QmlSettingsController::*>(&setting.member)) {
            this->** flag = store.boolValue(section, key, setting.defaultValue.toBool());
        }
    }
}

// The saving side of loadStoredSettings(). Text and numbers keep their type in the QVariant, while
// a flag becomes the text "1" or "0".
QVariant QmlSettingsController::storedForm(const StoredSetting& setting) const
{
    if (const auto* text = std::get_if<QString QmlSettingsController::*>(&setting.member)) {
        // A port not set is stored as the page shows it: the first port found.
        return setting.form == Form::Printer ? documents::printerForStorage(this->**text)
               : setting.form == Form::Port  ? portOrFirstFound(this->**text)
                                             : this->**text;
    }
    if (const auto* number = std::get_if<int QmlSettingsController::*>(&setting.member))
        return this->**number;
    // Text and int were ruled out above, so the variant must hold the bool alternative and
    // std::get() cannot throw.
    return boolText(this->*std::get<bool QmlSettingsController::*>(setting.member));
}

// Needs m_settingsRepository to be set and error to be non-null, since both are dereferenced
// without a check. On success *error is left as it was. Rows written before or after a failing one
// are not undone here.
bool QmlSettingsController::writeRows(QString* error)
{
    storage::SettingsRepository& store = *m_settingsRepository;
    // Every row is attempted even after a failure; only rows whose stored
    // text differs are written, so LastModified keeps meaning "last changed"
    // for the synchronisation merge.
    bool ok = true;
    for (const StoredSetting& setting : storedSettings()) {
        const bool written = store.setValueIfChanged(QString::fromLatin1(setting.section),
                                                     QString::fromLatin1(setting.key),
                                                     storedForm(setting), setting.valueType());
        // Only the first failure is reported. If the second and fifth rows fail, *error keeps the
        // text of the second, the remaining rows are still tried, and the result is false.
        if (!written && ok) {
            ok = false;
            *error = store.lastError();
        }
    }
    return ok;
}

} // namespace ovrant::qml
