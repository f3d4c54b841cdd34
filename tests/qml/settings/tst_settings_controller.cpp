/*
 * Drives QmlSettingsController through its setters, save() and reload(), then checks what reached
 * the SQLite file and the INI by reading them apart from the controller. A typical case prepares
 * the store through SettingsRepository or RawDb, builds a controller that loads it, edits, saves
 * and compares rows. FakeMachine stands in for the device lists, so no case depends on the
 * hardware present. The cases share two paths on disk, which is why init() clears both before each
 * one. One table of stored settings feeds the round-trip test and is itself compared with the
 * controller's own list of keys.
 */
#include "gui_test_main.h"
#include "qml/settings/settings_controller.h"
#include "storage/app_paths.h"
#include "storage/settings_repository.h"
#include "user_text_checks.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <memory>
#include <unistd.h>

using ovrant::qml::DeviceSources;
using ovrant::qml::QmlSettingsController;
using ovrant::storage::AppPaths;
using ovrant::storage::SettingsRepository;

namespace {

// The cases delete this file, change its modes and put a folder in its place, so the path must be
// the one the controller's store opens.
QString settingsPath()
{
    return AppPaths::database("SettingsDB.db");
}

// A connection of the test's own, so that checks do not go through the store.
class RawDb {
public:
    // QSqlDatabase keeps connections in a registry by name, and adding a name already in use
    // replaces the earlier connection. A fresh UUID keeps each RawDb apart from the others and
    // from the store's connection.
    RawDb() : m_name(QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        auto db = QSqlDatabase::addDatabase("QSQLITE", m_name);
        db.setDatabaseName(settingsPath());
        db.open();
    }
    // Closes the connection and drops it from the registry. The blocks around RawDb objects in the
    // cases rely on this to let go of the file before the next step.
    ~RawDb() { QSqlDatabase::removeDatabase(m_name); }

    // Prints the statement and SQLite's message on failure, since the QVERIFY around the call
    // would report no more than a false result.
    bool exec(const QString& sql)
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        const bool ok = query.exec(sql);
        if (!ok)
            qWarning() << sql << query.lastError().text();
        return ok;
    }

    // One column of one row. A missing row, a failed query and an SQL NULL all come back as a null
    // QVariant, so isNull() tells "nothing stored" from a stored empty text, while toString()
    // gives an empty string for both.
    QVariant value(const QString& section, const QString& key, const QString& column = "Value")
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        // A column name cannot be bound as a parameter, so it is joined into the text; section and
        // key are bound.
        query.prepare("SELECT " + column + " FROM Settings WHERE Section = ? AND Key = ?");
        query.addBindValue(section);
        query.addBindValue(key);
        if (!query.exec() || !query.next())
            return QVariant();
        return query.value(0);
    }

    // Rows as "Section/Key" whose stamp is later than the given one. The comparison is of text,
    // which follows time because stamps like "2000-01-01 00:00:00" run from year down to second.
    // It is strict: a row stamped exactly with the given value is left out.
    QStringList keysStampedAfter(const QString& stamp)
    {
        QStringList keys;
        QSqlQuery query(QSqlDatabase::database(m_name));
        query.prepare("SELECT Section || '/' || Key FROM Settings WHERE LastModified > ? "
                      "ORDER BY Id");
        query.addBindValue(stamp);
        query.exec();
        while (query.next())
            keys << query.value(0).toString();
        return keys;
    }

private:
    // The name alone is held, not a QSqlDatabase: a member handle would still be alive when the
    // destructor calls removeDatabase(), which expects no copy of the connection in use.
    QString m_name;
};

// The machine as the tests describe it.
struct FakeMachine {
    QStringList portNames;
    QStringList readerNames;
    QStringList printerNames;

    // The functions capture this, so the machine must outlive the controller built from them; the
    // cases declare it first. They read the lists at the time of the call, so a change to a list
    // shows at the next query.
    DeviceSources sources()
    {
        DeviceSources s;
        s.ports = [this] {
            QList<ovrant::protocol::SerialPortInfo> list;
            // Only the first field of the port description is filled; the other three stay empty.
            for (const QString& name : portNames)
                list.append({name, {}, {}, {}});
            return list;
        };
        s.readers = [this] { return readerNames; };
        s.printers = [this] { return printerNames; };
        // No port answers as a Pelrin, whichever is asked.
        s.probePelrin = [](const QString&) { return false; };
        return s;
    }
};

// save() refuses while a required workshop field is empty, so a case about anything else calls
// this first. The workshop number is not among them: it is left unset here and the save still
// passes.
void fillValidWorkshop(QmlSettingsController& c)
{
    c.setWorkshopName("ООО «Тахограф-Сервис» & К");
    c.setWorkshopPost("420111");
    c.setWorkshopCity("Казань");
    c.setWorkshopStreet("ул. Баумана, д. 15/2");
    c.setWorkshopPhone("+7 (495) 123-45-67");
    c.setWorkshopMark("00012");
}

// One stored setting as the round-trip test drives it: the text put into the
// store, the value the page then holds, a new held value and its stored text.
struct StoredCase {
    // Section and key together name the row in the Settings table and must match an entry of
    // storedKeys().
    const char* section;
    const char* key;
    // Qt property name on the controller; the test reads and sets the value through it, as QML
    // would.
    const char* property;
    const char* type;
    const char* stored;
    // Has the property's own type, not the stored text's: "57600" loads as the int 57600, "1" as
    // true.
    QVariant loaded;
    // Differs from the loaded value in each row, so that the save has a change to write.
    QVariant held;
    const char* saved;
};

// Must cover exactly the settings in storedKeys(); everyStoredSettingHasACase() compares the two
// sets.
const QList<StoredCase>& storedCases()
{
    // Several rows pick texts whose forms differ. The port "\\.\COM7" loads as "COM7" and
    // "/dev/ttyS3" as "ttyS3"; font size "40" loads as 30, the upper limit. The printer " Zebra
    // GK420 " is saved trimmed, and "Send To OneNote 2016" is saved as empty text, the stored form
    // of the default printer.
    static const QList<StoredCase> cases = {
        {"Ports", "DownloadPortName", "downloadPort", "String", "\\\\.\\COM7", "COM7", "ttyUSB1",
         "ttyUSB1"},
        {"Ports", "DownloadPortMaxBitrate", "downloadMaxBaud", "Int", "57600", 57600, 38400,
         "38400"},
        {"Ports", "DownloadPortStartBitrate", "downloadStartBaud", "Int", "19200", 19200, 4800,
         "4800"},
        {"Ports", "CalibrationPortName", "calibrationPort", "String", "/dev/ttyS3", "ttyS3", "COM9",
         "COM9"},
        {"Ports", "CalibrationPortBitrate", "calibrationBaud", "Int", "9600", 9600, 57600, "57600"},
        {"Ports", "PelrinPortName", "pelrinPort", "String", "\\\\.\\COM15", "COM15", "COM4",
         "COM4"},
        {"Main", "UsePelrin", "usePelrin", "Bool", "1", true, false, "0"},
        {"Main", "CardReader", "cardReader", "String", "ACS ACR38U 00 00", "ACS ACR38U 00 00",
         "Gemalto USB", "Gemalto USB"},
        {"Main", "PrinterAct", "printerAct", "String", "  HP LaserJet ", "HP LaserJet",
         "Send To OneNote 2016", ""},
        {"Main", "PrinterLabel", "printerLabel", "String", "", "По умолчанию", " Zebra GK420 ",
         "Zebra GK420"},
        {"Main", "LogEnable", "logEnabled", "Bool", "0", false, true, "1"},
        {"Program", "ScanPorts", "scanPorts", "Bool", "0", false, true, "1"},
        {"Program", "FullScreenMode", "fullScreen", "Bool", "1", true, false, "0"},
        {"Program", "FontSize", "fontSize", "Int", "40", 30, 16, "16"},
        {"WORKSHOP", "name", "workshopName", "String", "ООО «Ромашка»", "ООО «Ромашка»",
         "ИП Иванов", "ИП Иванов"},
        {"WORKSHOP", "post", "workshopPost", "String", "101000", "101000", "630099", "630099"},
        {"WORKSHOP", "city", "workshopCity", "String", "Тверь", "Тверь", "Москва", "Москва"},
        {"WORKSHOP", "street", "workshopStreet", "String", "ул. Ленина, 1", "ул. Ленина, 1",
         "пр. Мира, д. 5", "пр. Мира, д. 5"},
        {"WORKSHOP", "phone", "workshopPhone", "String", "8 843 000-00-00", "8 843 000-00-00",
         "+7 (843) 210-20-30", "+7 (843) 210-20-30"},
        {"WORKSHOP", "mark", "workshopMark", "String", "00012", "00012", "123", "123"},
        {"WORKSHOP", "NumberInList", "workshopNumber", "String", "7", "7", "42", "42"},
    };
    return cases;
}

// %1 takes the field's label as the page shows it; the rows of save_data() fill it in.
const QString requiredText =
    QStringLiteral("Заполните обязательное поле «%1». Обязательны все данные мастерской.");
const QString nameText = QStringLiteral("Наименование мастерской: используйте буквы и допустимые "
                                        "знаки препинания, без цифр; не более 100 символов.");
const QString postText = QStringLiteral("Индекс должен состоять ровно из 6 цифр.");
const QString cityText = QStringLiteral(
    "Город: используйте название буквами и допустимые знаки адреса; не более 100 символов.");
// The refused rows of save_data() mark the edges of this rule: a plus goes with 7 but not with 8,
// and ten digits are taken without a plus.
const QString phoneText =
    QStringLiteral("Российский телефон должен содержать 10 цифр без кода страны или 11 цифр с "
                   "кодом 7/8. Допустимы только +, пробелы, скобки, точка и дефис.");
const QString markText = QStringLiteral("Номер допуска / клеймо должен состоять из 1–5 цифр.");

} // namespace

// Qt Test runs the private slots as cases, in the order declared; a slot ending in _data supplies
// the rows for the slot named without it. Each case builds its own controller, because the stored
// values are read when it is made.
class TestSettingsController : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each case and before each data row, so a row starts with no
    // database and no INI, whatever the one before left.
    void init()
    {
        QFile::remove(settingsPath());
        const QString ini = QmlSettingsController::iniPath();
        // unwritableIniIsReported() leaves a folder at the INI path. QFile::remove() does not
        // delete folders, so it is removed as a tree first.
        if (QFileInfo(ini).isDir())
            QDir(ini).removeRecursively();
        QFile::remove(ini);
    }

    // Both files are absent here, so the values come from the store's defaults and the
    // controller's fallbacks. The port names stay empty because the machine has no port to offer
    // in their place.
    void freshStoreLoadsDefaults()
    {
        FakeMachine machine; // no serial port at all
        QmlSettingsController c(machine.sources());
        QCOMPARE(c.calibrationPort(), QString());
        QCOMPARE(c.downloadPort(), QString());
        QCOMPARE(c.pelrinPort(), QString());
        QCOMPARE(c.calibrationBaud(), 115200);
        QCOMPARE(c.downloadStartBaud(), 9600);
        QCOMPARE(c.downloadMaxBaud(), 115200);
        QCOMPARE(c.printerAct(), QString("По умолчанию"));
        QCOMPARE(c.printerLabel(), QString("По умолчанию"));
        QCOMPARE(c.fontSize(), 12);
        QCOMPARE(c.theme(), QString("Light"));
        // Loading must not create the INI: a missing file reads as the Light theme, and other
        // cases take its absence as proof that a save stopped before it.
        QVERIFY(!QFile::exists(QmlSettingsController::iniPath()));
        QCOMPARE(c.usePelrin(), false);
        QCOMPARE(c.logEnabled(), true);
        QCOMPARE(c.scanPorts(), true);
        QCOMPARE(c.fullScreen(), false);
        QVERIFY(c.lastError().isEmpty());
        // The lists wait for the start-up catalogues or reload().
        QVERIFY(c.ports().isEmpty());
        QVERIFY(c.readers().isEmpty());
        QVERIFY(c.printers().isEmpty());
    }

    // A port not set, absent, or holding the other platform's default names
    // reads as the first port found, and "Сохранить" stores that port, as the
    // page's box shows it; a port of this machine stays as stored.
    void portNotSetReadsAsTheFirstPortFound_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("stored"); // null: no row at all
        QTest::addColumn<QString>("read");
        const QList<QPair<QString, QString>> ports = {{"CalibrationPortName", "calibrationPort"},
                                                      {"DownloadPortName", "downloadPort"},
                                                      {"PelrinPortName", "pelrinPort"}};
        // Seven rows for each of the three ports, 21 in all: an empty value, no row, four Windows
        // names and one port that the machine has.
        for (const auto& [key, property] : ports) {
            const QByteArray name = property.toLatin1();
            // In Qt 6 a variant holding an empty string is not null, so this row keeps the stored
            // row and sets its Value to empty text. A plain QVariant() is null and makes the test
            // delete the row instead.
            QTest::newRow(name + ", fresh store")
                << key << property << QVariant(QString()) << "ttyS0";
            QTest::newRow(name + ", no row") << key << property << QVariant() << "ttyS0";
            // The device-path form "\\.\COM2" must count as the same default name as the bare
            // "COM2".
            for (const char* windows : {"COM1", "COM2", "COM3", "\\\\.\\COM2"}) {
                QTest::newRow(name + ", " + windows)
                    << key << property << QVariant(QString::fromLatin1(windows)) << "ttyS0";
            }
            QTest::newRow(name + ", a port of this machine")
                << key << property << QVariant(QStringLiteral("/dev/ttyUSB0")) << "ttyUSB0";
        }
    }

    void portNotSetReadsAsTheFirstPortFound()
    {
        QFETCH(QString, key);
        QFETCH(QString, property);
        QFETCH(QVariant, stored);
        QFETCH(QString, read);
        {
            // Opening the store creates the database with its default rows. Without them the
            // UPDATE below would change no row and still succeed. The block closes the store
            // before RawDb writes.
            SettingsRepository store;
            QVERIFY(store.isOpen());
        }
        {
            // Raw SQL gives states that setValue() would not, such as a missing row. SQLite gives
            // a backslash in a literal no special meaning, so "\\.\COM2" arrives as it is.
            RawDb raw;
            if (stored.isNull())
                QVERIFY(raw.exec("DELETE FROM Settings WHERE Key = '" + key + "'"));
            else
                QVERIFY(raw.exec("UPDATE Settings SET Value = '" + stored.toString() +
                                 "' WHERE Key = '" + key + "'"));
        }
        FakeMachine machine;
        // ttyUSB0 is listed ahead of ttyS0 on purpose: the port expected below is ttyS0, so
        // "first" means first in the controller's own order, not the order of detection.
        machine.portNames = {"ttyUSB0", "ttyS0"};
        QmlSettingsController c(machine.sources());
        // The value must be right before reload(), while ports() may still be empty, and must stay
        // the same after it.
        QCOMPARE(c.property(qPrintable(property)).toString(), read);
        c.reload();
        QCOMPARE(c.ports().value(0), QStringLiteral("ttyS0"));
        QCOMPARE(c.property(qPrintable(property)).toString(), read);
        fillValidWorkshop(c);
        QVERIFY2(c.save(), qPrintable(c.lastError()));
        // The stored text is the bare name that was read, so the row that held "/dev/ttyUSB0" now
        // holds "ttyUSB0". A deleted row has to be created again by the save.
        QCOMPARE(RawDb().value("Ports", key).toString(), read);
    }

    void storedValuesLoadInDisplayForm()
    {
        {
            SettingsRepository store;
            // The prefix is dropped and the letter case kept: "\\.\com4" reads as "com4". COM12 is
            // not one of the default names, so it stays although this machine has no port at all.
            QVERIFY(store.setValue("Ports", "CalibrationPortName", "\\\\.\\COM12", "String"));
            QVERIFY(store.setValue("Ports", "DownloadPortName", "\\\\.\\com4", "String"));
            QVERIFY(store.setValue("Main", "PrinterAct", "  Send To OneNote 2016 ", "String"));
            QVERIFY(store.setValue("Main", "PrinterLabel", "  Zebra GK420 ", "String"));
            // Not a number, so the load falls back to 115200.
            QVERIFY(store.setValue("Ports", "CalibrationPortBitrate", "fast", "Int"));
        }
        {
            // QSettings writes pending changes when it is destroyed, so the block puts the theme
            // on disk before the controller reads it.
            QSettings ini(QmlSettingsController::iniPath(), QSettings::IniFormat);
            ini.setValue("Appearance/Theme", "dARK");
        }
        FakeMachine machine;
        QmlSettingsController c(machine.sources());
        QCOMPARE(c.calibrationPort(), QString("COM12"));
        QCOMPARE(c.downloadPort(), QString("com4"));
        // The OneNote printer reads as the default printer even with blanks around its name;
        // another printer is just trimmed.
        QCOMPARE(c.printerAct(), QString("По умолчанию"));
        QCOMPARE(c.printerLabel(), QString("Zebra GK420"));
        QCOMPARE(c.calibrationBaud(), 115200);
        QCOMPARE(c.theme(), QString("Dark"));
    }

    // The range is 8 to 30, and a text that is no number gives the default 12 rather than a limit.
    void storedFontSizeIsClamped_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("loaded");
        QTest::newRow("40") << "40" << 30;
        QTest::newRow("3") << "3" << 8;
        QTest::newRow("17") << "17" << 17;
        QTest::newRow("not a number") << "big" << 12;
    }

    void storedFontSizeIsClamped()
    {
        QFETCH(QString, stored);
        QFETCH(int, loaded);
        {
            SettingsRepository store;
            QVERIFY(store.setValue("Program", "FontSize", stored, "Int"));
        }
        FakeMachine machine;
        QmlSettingsController c(machine.sources());
        QCOMPARE(c.fontSize(), loaded);
        // Loading sets the application's font too, with the clamped size and not the stored one.
        QCOMPARE(QGuiApplication::font().pointSize(), loaded);
    }

    void setFontSizeClampsAndEmitsOnlyOnChange()
    {
        FakeMachine machine;
        QmlSettingsController c(machine.sources());
        QSignalSpy changed(&c, &QmlSettingsController::changed);
        // From the default 12, 7 is raised to 8, which is a change and emits once. The comparison
        // is made after clamping, so the later 3 becomes 8 again and emits nothing.
        c.setFontSize(7);
        QCOMPARE(c.fontSize(), 8);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(QGuiApplication::font().pointSize(), 8);
        c.setFontSize(3); // clamps to the current 8
        QCOMPARE(changed.count(), 1);
        c.setFontSize(99);
        QCOMPARE(c.fontSize(), 30);
        QCOMPARE(changed.count(), 2);
    }

    // Each setter is first given the value a fresh store loads, so a signal here would mean that
    // setting an equal value counts as an edit.
    void equalValueEmitsNothing()
    {
        FakeMachine machine;
        QmlSettingsController c(machine.sources());
        QSignalSpy changed(&c, &QmlSettingsController::changed);
        QSignalSpy pelrin(&c, &QmlSettingsController::pelrinPortChanged);
        c.setCalibrationPort(QString());
        c.setCalibrationBaud(115200);
        c.setPelrinPort(QString());
        c.setUsePelrin(false);
        c.setPrinterAct("По умолчанию");
        c.setTheme("Light");
        c.setWorkshopName("");
        c.setScanPorts(true);
        c.setFontSize(12);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(pelrin.count(), 0);

        // Compared exactly: a change of case is a change, and nothing is trimmed.
        c.setCalibrationPort("com2");
        QCOMPARE(changed.count(), 1);
        c.setWorkshopCity(" Казань ");
        QCOMPARE(c.workshopCity(), QString(" Казань "));
        QCOMPARE(changed.count(), 2);
        // Two spies could count the signals but not tell which came first; one shared list records
        // that pelrinPortChanged precedes changed.
        QList<QString> order;
        connect(&c, &QmlSettingsController::pelrinPortChanged, [&] { order << "pelrin"; });
        connect(&c, &QmlSettingsController::changed, [&] { order << "changed"; });
        c.setPelrinPort("COM9");
        QCOMPARE(order, (QList<QString>{"pelrin", "changed"}));
    }

    // The field names are matched by the if chain in save(); a row with an empty field leaves the
    // valid workshop data as filled in.
    void save_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error"); // empty: the save succeeds

        QTest::newRow("valid data") << ""
                                    << ""
                                    << "";
        // A value of blanks alone counts as empty, so it gets the required-field text and not the
        // one about characters.
        QTest::newRow("empty name") << "name"
                                    << "  " << requiredText.arg("Наименование мастерской");
        QTest::newRow("empty index") << "post"
                                     << "" << requiredText.arg("Индекс");
        QTest::newRow("empty city") << "city"
                                    << "" << requiredText.arg("Город");
        // An empty street is reported even though the name is invalid too.
        QTest::newRow("empty street beats bad name") << "street+badname"
                                                     << "" << requiredText.arg("Улица");
        QTest::newRow("empty phone") << "phone"
                                     << "" << requiredText.arg("Телефон");
        QTest::newRow("empty mark") << "mark"
                                    << " " << requiredText.arg("Допуск РФ №");
        QTest::newRow("name with a digit") << "name"
                                           << "Мастерская 1" << nameText;
        // All of these signs are allowed in a name, but at least one letter is needed.
        QTest::newRow("name of signs only") << "name"
                                            << "«&»" << nameText;
        // One character over the limit of 100.
        QTest::newRow("name too long") << "name" << QString(101, QChar(u'Ж')) << nameText;
        QTest::newRow("name letters, guillemets, blanks, ampersand") << "name"
                                                                     << "«Ромашка» & Co"
                                                                     << "";
        // The same characters the fields take while typing: no backslash.
        QTest::newRow("name with a backslash") << "name"
                                               << "Тахо\\Сервис" << nameText;
        QTest::newRow("city with a backslash") << "city"
                                               << "Казань\\1" << cityText;
        QTest::newRow("name with slash and quotes") << "name"
                                                    << "O'Neil ’\"x\" (Тверь)+ / -"
                                                    << "";
        QTest::newRow("city with number sign and slash") << "city"
                                                         << "ул. Мира № 5/2"
                                                         << "";
        QTest::newRow("city with an underscore") << "city"
                                                 << "a_b" << cityText;
        // Digits are allowed in a city, as in "ул. Мира № 5/2" above, but not on their own.
        QTest::newRow("city of digits") << "city"
                                        << "123" << cityText;
        QTest::newRow("phone of the page") << "phone"
                                           << "+7 (495) 123-45-67"
                                           << "";
        QTest::newRow("phone ten bare digits") << "phone"
                                               << "4951234567"
                                               << "";
        QTest::newRow("phone 8 with blanks") << "phone"
                                             << "8 495 123 45 67"
                                             << "";
        QTest::newRow("phone with dots") << "phone"
                                         << "495.123.45.67"
                                         << "";
        // Eleven digits starting with 8 are valid without the plus; it is the plus before 8 that
        // is refused.
        QTest::newRow("phone plus 8") << "phone"
                                      << "+84951234567" << phoneText;
        // A plus announces a country code, so ten digits after it are refused although the same
        // ten pass bare.
        QTest::newRow("phone plus ten digits") << "phone"
                                               << "+4951234567" << phoneText;
        QTest::newRow("phone unclosed bracket") << "phone"
                                                << "8 (495 123-45-67" << phoneText;
        QTest::newRow("phone nested bracket") << "phone"
                                              << "8 ((495)) 123-45-67" << phoneText;
        QTest::newRow("phone ending in hyphen") << "phone"
                                                << "8 495 123-45-67-" << phoneText;
        QTest::newRow("phone nine digits") << "phone"
                                           << "495123456" << phoneText;
        QTest::newRow("phone with a letter") << "phone"
                                             << "8 495 123-45-6x" << phoneText;
        // Eleven digits starting with 8, so the count is right and only the place of the plus is
        // wrong.
        QTest::newRow("phone plus inside") << "phone"
                                           << "8+4951234567" << phoneText;
        QTest::newRow("index of five digits") << "post"
                                              << "42011" << postText;
        QTest::newRow("index with a letter") << "post"
                                             << "42011a" << postText;
        QTest::newRow("mark of six digits") << "mark"
                                            << "123456" << markText;
        // The mark is text, not a number: its leading zeros have to survive.
        QTest::newRow("mark with leading zeros") << "mark"
                                                 << "00012"
                                                 << "";
        QTest::newRow("mark with a letter") << "mark"
                                            << "RUS12" << markText;
    }

    void save()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, error);

        FakeMachine machine;
        QmlSettingsController c(machine.sources());
        fillValidWorkshop(c);
        if (field == "name")
            c.setWorkshopName(value);
        else if (field == "post")
            c.setWorkshopPost(value);
        else if (field == "city")
            c.setWorkshopCity(value);
        else if (field == "street+badname") {
            // The digit makes the name invalid while the street is empty. Getting the street's
            // message shows that all required fields are checked before the format of any.
            c.setWorkshopName("Мастерская №1");
            c.setWorkshopStreet(value);
        } else if (field == "phone")
            c.setWorkshopPhone(value);
        else if (field == "mark")
            c.setWorkshopMark(value);
        // Differs from the default 115200, so the stored rate shows whether a save of workshop
        // data also wrote the port settings, or a refused one left them alone.
        c.setCalibrationBaud(10400);

        // Made after the setters, so it counts what save() emits: one signal whether the save
        // succeeds or is refused, since lastError changes in both cases.
        QSignalSpy changed(&c, &QmlSettingsController::changed);
        const bool saved = c.save();
        QCOMPARE(c.lastError(), error);
        QCOMPARE(saved, error.isEmpty());
        QCOMPARE(changed.count(), 1);

        RawDb raw;
        if (error.isEmpty()) {
            QCOMPARE(raw.value("WORKSHOP", "name").toString(), c.workshopName());
            QCOMPARE(raw.value("WORKSHOP", "phone").toString(), c.workshopPhone());
            QCOMPARE(raw.value("Ports", "CalibrationPortBitrate").toString(), QString("10400"));
            QCOMPARE(raw.value("Ports", "CalibrationPortBitrate", "ValueType").toString(),
                     QString("Int"));
            QCOMPARE(QSettings(QmlSettingsController::iniPath(), QSettings::IniFormat)
                         .value("Appearance/Theme")
                         .toString(),
                     QString("Light"));
        } else {
            // A refused validation leaves the store and the INI untouched.
            QVERIFY(raw.value("WORKSHOP", "name").isNull());
            // The default is still stored although the rate held is 10400: validation comes before
            // the first write.
            QCOMPARE(raw.value("Ports", "CalibrationPortBitrate").toString(), QString("115200"));
            QVERIFY(!QFile::exists(QmlSettingsController::iniPath()));
        }
    }

    void savedValuesRoundTrip()
    {
        FakeMachine machine;
        {
            // The block destroys the first controller, so the one made further down can get its
            // values from disk alone.
            QmlSettingsController c(machine.sources());
            fillValidWorkshop(c);
            c.setWorkshopStreet("  ул. Баумана, д. 15/2 "); // stored as held, untrimmed
            c.setDownloadPort("ttyUSB0");
            c.setUsePelrin(true);
            // Printer names are trimmed when saved, unlike the street above, which keeps its
            // blanks.
            c.setPrinterAct(" Zebra ");
            c.setPrinterLabel("По умолчанию");
            c.setLogEnabled(false);
            c.setFontSize(20);
            c.setTheme("Dark");
            QVERIFY2(c.save(), qPrintable(c.lastError()));
        }
        // The widget theme follows the saved one.
        QCOMPARE(QGuiApplication::palette().color(QPalette::Window), QColor("#20252b"));
        QCOMPARE(QSettings(QmlSettingsController::iniPath(), QSettings::IniFormat)
                     .value("Appearance/Theme")
                     .toString(),
                 QString("Dark"));
        RawDb raw;
        QCOMPARE(raw.value("Main", "UsePelrin").toString(), QString("1"));
        QCOMPARE(raw.value("Main", "UsePelrin", "ValueType").toString(), QString("Bool"));
        QCOMPARE(raw.value("Main", "LogEnable").toString(), QString("0"));
        QCOMPARE(raw.value("Main", "PrinterAct").toString(), QString("Zebra"));
        // The default printer's label is display text and must not be stored; the row holds empty
        // text, which loads as the label again.
        QVERIFY(raw.value("Main", "PrinterLabel").toString().isEmpty());
        QCOMPARE(raw.value("WORKSHOP", "street").toString(), QString("  ул. Баумана, д. 15/2 "));

        QmlSettingsController c(machine.sources());
        // A stored port is kept even though this machine reports none.
        QCOMPARE(c.downloadPort(), QString("ttyUSB0"));
        QCOMPARE(c.usePelrin(), true);
        QCOMPARE(c.printerAct(), QString("Zebra"));
        QCOMPARE(c.printerLabel(), QString("По умолчанию"));
        QCOMPARE(c.logEnabled(), false);
        QCOMPARE(c.fontSize(), 20);
        QCOMPARE(c.theme(), QString("Dark"));
        QCOMPARE(c.workshopStreet(), QString("  ул. Баумана, д. 15/2 "));
    }

    void writeRefusedWhileLockedLeavesNothing()
    {
        FakeMachine machine;
        QmlSettingsController c(machine.sources());
        fillValidWorkshop(c);
        c.setCalibrationPort("ttyS4");
        {
            RawDb locker;
            // An exclusive transaction on a second connection keeps the controller's connection
            // from writing, as another program using the file would.
            QVERIFY(locker.exec("BEGIN EXCLUSIVE"));
            QVERIFY(!c.save());
            QCOMPARE(
                c.lastError(),
                QStringLiteral("База SettingsDB.db занята другой программой; повторите позже"));
            // Frees the lock, so that the checks below can read and the second save can write.
            QVERIFY(locker.exec("ROLLBACK"));
        }
        {
            RawDb raw;
            QVERIFY(raw.value("WORKSHOP", "name").isNull());
            QCOMPARE(raw.value("Ports", "CalibrationPortName").toString(), QString());
        }
        // The INI is written after the database, so a refused database write must leave it absent.
        QVERIFY(!QFile::exists(QmlSettingsController::iniPath()));
        // No transaction is left open: the next save goes through.
        QVERIFY2(c.save(), qPrintable(c.lastError()));
        RawDb raw;
        QCOMPARE(raw.value("Ports", "CalibrationPortName").toString(), QString("ttyS4"));
    }

    void failedWriteRollsBackTheWholeSave()
    {
        FakeMachine machine;
        QmlSettingsController c(machine.sources());
        fillValidWorkshop(c);
        {
            RawDb raw;
            // RAISE(ABORT) undoes the one statement and leaves the transaction open. The rows
            // written before it are therefore undone only if the store itself rolls back. The
            // trigger lives in the database file and goes when init() removes it.
            QVERIFY(raw.exec("CREATE TRIGGER refuse BEFORE UPDATE ON Settings WHEN NEW.Key = "
                             "'mark' BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END"));
        }
        QVERIFY(!c.save());
        QCOMPARE(c.lastError(), QStringLiteral("База SettingsDB.db отклонила изменение"));
        RawDb raw;
        // Null, not empty: the other workshop fields must leave no value behind when the mark is
        // refused.
        QVERIFY(raw.value("WORKSHOP", "name").isNull());
        QVERIFY(raw.value("WORKSHOP", "street").isNull());
    }

    void changingOneFieldStampsOnlyItsRow()
    {
        FakeMachine machine;
        QmlSettingsController c(machine.sources());
        fillValidWorkshop(c);
        QVERIFY2(c.save(), qPrintable(c.lastError()));
        const QString old = "2000-01-01 00:00:00";
        {
            RawDb raw;
            // Dates all rows far back, so a row stamped by a later save stands out without waiting
            // for the clock to move on.
            QVERIFY(raw.exec("UPDATE Settings SET LastModified = '" + old + "'"));
        }
        QVERIFY2(c.save(), qPrintable(c.lastError()));
        // A save with nothing changed must stamp no row at all.
        QCOMPARE(RawDb().keysStampedAfter(old), QStringList());

        c.setWorkshopCity("Казань-2");
        QVERIFY2(c.save(), qPrintable(c.lastError()));
        // One edited field stamps one row, though save() goes through all the settings.
        QCOMPARE(RawDb().keysStampedAfter(old), QStringList{"WORKSHOP/city"});
        QCOMPARE(RawDb().value("WORKSHOP", "city").toString(), QString("Казань-2"));
    }

    // A settings store the user may not write (plain file modes: the tests
    // run as an ordinary user) refuses the save as a whole: the stored values
    // stay, the edits stay on the page, the file keeps its bytes.
    void readOnlyStoreKeepsWhatIsStored()
    {
        // Root may write a file whatever its modes, so the save would succeed and the case would
        // prove nothing.
        if (::geteuid() == 0)
            QSKIP("file modes do not stop root: run through ./scripts/test");
        QByteArray before;
        {
            // Makes a complete stored state and closes the store before the file's bytes are read
            // for the comparison at the end.
            FakeMachine machine;
            QmlSettingsController c(machine.sources());
            fillValidWorkshop(c);
            QVERIFY2(c.save(), qPrintable(c.lastError()));
        }
        {
            QFile file(settingsPath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            before = file.readAll();
        }
        // Set before the next controller is made, so its store opens a file that is already
        // read-only; loading must still work.
        QVERIFY(QFile::setPermissions(settingsPath(), QFileDevice::ReadOwner));
        FakeMachine machine;
        QmlSettingsController c(machine.sources());
        QCOMPARE(c.workshopCity(), QString("Казань"));
        c.setWorkshopCity("Самара");
        // Held in a variable so that the modes are restored first: a failing QVERIFY returns from
        // the function at once.
        const bool saved = c.save();
        QVERIFY(QFile::setPermissions(settingsPath(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(!saved);
        // What the page shows: Russian, naming the store (SQLite's own
        // English text goes to the log only).
        QCOMPARE(c.lastError(), QString("Нет прав на запись: SettingsDB.db"));
        // The file name is the one Latin text allowed in the message shown to the user.
        QCOMPARE(ovrant::test::latinWords(c.lastError(), {"SettingsDB.db"}), QStringList());
        QCOMPARE(c.workshopCity(), QString("Самара"));
        QCOMPARE(RawDb().value("WORKSHOP", "city").toString(), QString("Казань"));
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compares the bytes as well as the values, so a change that leaves the rows alike would
        // still be noticed.
        QCOMPARE(file.readAll(), before);
    }

    void unwritableIniIsReported()
    {
        FakeMachine machine;
        QmlSettingsController c(machine.sources());
        // A folder at the INI path makes writing the file fail for any user. It is made after the
        // controller has loaded, so only the save meets it.
        QVERIFY(QDir().mkpath(QmlSettingsController::iniPath()));
        fillValidWorkshop(c);
        QVERIFY(!c.save());
        // Only the opening is compared; on failure the whole message is printed.
        QVERIFY2(c.lastError().startsWith("Не удалось записать Settings.ini: "),
                 qPrintable(c.lastError()));
        // The database part stays committed.
        QCOMPARE(RawDb().value("WORKSHOP", "city").toString(), QString("Казань"));
    }

    void storeUnavailable()
    {
        // A folder in place of the database file: the store cannot open.
        QVERIFY(QDir().mkpath(settingsPath()));
        FakeMachine machine;
        QmlSettingsController c(machine.sources());
        QCOMPARE(c.calibrationPort(), QString()); // the defaults of the store's reads
        fillValidWorkshop(c);
        QVERIFY(!c.save());
        QCOMPARE(c.lastError(), QString("База настроек недоступна"));
        // Writing a single value reports failure as well, while reading one returns the fallback
        // passed in.
        QVERIFY(!c.persistValue("Main", "LastDownloadDate", "01.01.2027", "String"));
        QCOMPARE(c.persistedValue("Main", "LastDownloadDate", "none"), QString("none"));
        // init() deletes this path with QFile::remove(), which leaves folders alone, so the folder
        // has to go here.
        QDir(settingsPath()).removeRecursively();
    }

    // Values outside the settings page bypass save(): the write needs no valid workshop data,
    // which is empty here, and emits no changed signal.
    void persistValueWritesAtOnce()
    {
        FakeMachine machine;
        QmlSettingsController c(machine.sources());
        QSignalSpy changed(&c, &QmlSettingsController::changed);
        QCOMPARE(c.persistedValue("Main", "LastDownloadDate", "none"), QString("none"));
        QVERIFY(c.persistValue("Main", "LastDownloadDate", "21.12.2026", "String"));
        QCOMPARE(RawDb().value("Main", "LastDownloadDate").toString(), QString("21.12.2026"));
        QCOMPARE(c.persistedValue("Main", "LastDownloadDate", "none"), QString("21.12.2026"));
        QCOMPARE(changed.count(), 0);
    }

    // The scale is the font size over the default 12, so 30 gives 2.5. The pixel sizes fit points
    // times 4/3, rounded: 8 gives 10.67 and so 11, 10 gives 13.33 and so 13.
    void uiScaleAndPixelSize_data()
    {
        QTest::addColumn<int>("font");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("pixels");
        QTest::newRow("8") << 8 << 0.75 << 11;
        QTest::newRow("12") << 12 << 1.0 << 16;
        QTest::newRow("30") << 30 << 2.5 << 40;
        QTest::newRow("10") << 10 << 10 / 12.0 << 13;
    }

    void uiScaleAndPixelSize()
    {
        QFETCH(int, font);
        QFETCH(double, scale);
        QFETCH(int, pixels);
        FakeMachine machine;
        QmlSettingsController c(machine.sources());
        c.setFontSize(font);
        QCOMPARE(c.uiScale(), scale);
        QCOMPARE(c.uiPixelSize(), pixels);
        // Read again by property name, the way QML bindings reach them.
        QCOMPARE(c.property("uiScale").toDouble(), scale);
        QCOMPARE(c.property("uiPixelSize").toInt(), pixels);
    }

    void reloadDiscardsEditsAndRefreshesDevices()
    {
        FakeMachine machine;
        machine.portNames = {"COM5"};
        machine.readerNames = {"Reader A"};
        QmlSettingsController c(machine.sources());
        // None of these edits is saved, so reload() has to bring back what the store and the INI
        // hold.
        c.setCalibrationPort("COM9");
        c.setFontSize(20);
        c.setTheme("Dark");
        QSignalSpy ports(&c, &QmlSettingsController::portsChanged);
        c.reload();
        // The stored default names no port: the first one found is read.
        QCOMPARE(c.calibrationPort(), QString("COM5"));
        // The font size and the theme return to their defaults because nothing was ever written
        // for them in this case.
        QCOMPARE(c.fontSize(), 12);
        QCOMPARE(c.theme(), QString("Light"));
        QCOMPARE(c.ports(), QStringList{"COM5"});
        QCOMPARE(c.readers(), QStringList{"Reader A"});
        QCOMPARE(ports.count(), 1);
    }

    // Every stored setting through the one table: a stored text loads in its
    // display form, and the held value is saved in its stored form and type.
    void everyStoredSettingRoundTrips_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("valueType");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QVariant>("loaded");
        QTest::addColumn<QVariant>("held");
        QTest::addColumn<QString>("saved");
        for (const StoredCase& c : storedCases()) {
            // The tag is built from section and key, as in "Ports/DownloadPortName", so a failure
            // names the setting.
            QTest::addRow("%s/%s", c.section, c.key)
                << QString(c.section) << QString(c.key) << QString(c.property) << QString(c.type)
                << QString::fromUtf8(c.stored) << c.loaded << c.held << QString::fromUtf8(c.saved);
        }
    }

    void everyStoredSettingRoundTrips()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, property);
        QFETCH(QString, valueType);
        QFETCH(QString, stored);
        QFETCH(QVariant, loaded);
        QFETCH(QVariant, held);
        QFETCH(QString, saved);

        // Finds the controller's own entry for this row and checks its property and type; the flag
        // catches a row whose section and key the controller does not know.
        bool listed = false;
        for (const QmlSettingsController::StoredKey& entry : QmlSettingsController::storedKeys()) {
            if (entry.section == section && entry.key == key) {
                QCOMPARE(entry.property, property);
                QCOMPARE(entry.valueType, valueType);
                listed = true;
            }
        }
        QVERIFY(listed);

        {
            SettingsRepository store;
            // Stored before the controller is made, because the values are read on construction.
            QVERIFY(store.setValue(section, key, stored, valueType));
        }
        FakeMachine machine;
        QmlSettingsController c(machine.sources());
        QCOMPARE(c.property(property.toUtf8()), loaded);

        // Must come before the held value is set: for a WORKSHOP row, filling afterwards would
        // overwrite the value under test.
        fillValidWorkshop(c);
        // setProperty() returns false for a name that is not a declared property, so a misspelt
        // one fails here.
        QVERIFY(c.setProperty(property.toUtf8(), held));
        QVERIFY2(c.save(), qPrintable(c.lastError()));
        RawDb raw;
        QCOMPARE(raw.value(section, key).toString(), saved);
        // The type is kept beside the text in the row and has to survive the save.
        QCOMPARE(raw.value(section, key, "ValueType").toString(), valueType);
    }

    // A setting added to the table without a case in storedCases() fails here.
    void everyStoredSettingHasACase()
    {
        QSet<QString> cases;
        for (const StoredCase& c : storedCases())
            cases.insert(QString(c.section) + '/' + c.key);
        QSet<QString> table;
        for (const QmlSettingsController::StoredKey& entry : QmlSettingsController::storedKeys()) {
            table.insert(entry.section + '/' + entry.key);
            // A table entry naming no declared property would otherwise go unnoticed: QObject
            // quietly makes a dynamic property when such a name is set.
            QVERIFY2(QmlSettingsController::staticMetaObject.indexOfProperty(
                         entry.property.toUtf8()) >= 0,
                     qPrintable(entry.property));
        }
        // A set swallows repeats, so the sizes are compared to catch a section and key listed
        // twice.
        QCOMPARE(QmlSettingsController::storedKeys().size(), table.size());
        // Works both ways: a setting without a case fails, and so does a case for a setting no
        // longer in the table.
        QCOMPARE(table, cases);
    }
};

// The class carries Q_OBJECT in a .cpp file, so its moc output is included below, after the full
// definition.
OVRANT_GUI_TEST_MAIN(TestSettingsController)
#include "tst_settings_controller.moc"
