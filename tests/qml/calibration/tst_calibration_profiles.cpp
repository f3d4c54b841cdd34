// The calibration controller's vehicle configuration profiles over a
// simulated tachograph: what a save stores and refuses, applying a profile
// to the form, the comparison with the form, removal and the value texts.

#include "calibration_controller_rig.h"
#include "gui_test_main.h"
#include "qml/calibration/calibration_parameter_model.h"
#include "qml/calibration/vehicle_profile_texts.h"
#include "storage/vehicle_configuration_repository.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace ovrant::qml;
using namespace ovrant::qml::test;
using ovrant::calibration::test::didBytes;
using ovrant::storage::VehicleConfigurationRepository;
using Codec = ovrant::calibration::CalibrationParameterCodec;

namespace {

// These names serve both as keys of the form and as keys of a stored profile, so one constant can
// be used to set a value and to look it up in the saved map.
const QString kK = QStringLiteral("kConstantOfRecordingEquipment");
const QString kW = QStringLiteral("wVehicleCharacteristicConstant");

// Returns the first row with that name, or an empty map. Reading a missing field of an empty map
// gives false or an empty text, so the tests also check the row count or a text the row must
// contain.
QVariantMap rowNamed(const QVariantList& rows, const QString& name)
{
    for (const QVariant& row : rows) {
        if (row.toMap().value(QStringLiteral("name")).toString() == name)
            return row.toMap();
    }
    return {};
}

} // namespace

// Each test runs the same path: init() starts the rig with an empty profile store, readAndWait()
// fills the form from the simulated tachograph, and the test then saves, applies, compares or
// deletes through m_controller. The log, the tachograph and the controller come from the rig base
// class. QObject has to stay the first base, as moc requires. Profiles that must exist beforehand
// are written by storeProfile(), behind the controller's back.
class TestCalibrationProfiles : public QObject, protected CalibrationControllerRig {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_log.start()); }
    void cleanupTestCase() { m_log.stop(); }
    // Qt Test calls this before each test function and, for the data-driven ones, before each row,
    // so every row starts with a fresh controller and an empty store.
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The counter gives each run its own file, profiles-1.db, profiles-2.db and so on, so no
        // test sees the profiles of an earlier one. The files go away with the temporary
        // directory.
        m_profiles = m_dir.filePath(QStringLiteral("profiles-%1.db").arg(++m_run));
        QVERIFY(startRig());
        // This needs the controller, so it follows startRig(), and it comes before any test
        // touches a profile.
        m_controller->setVehicleDatabasePaths(m_dir.filePath("vehicles.db"), m_profiles);
    }
    // Qt Test also calls this when a check in the test has failed and returned early, so the rig
    // does not stay up for the next run.
    void cleanup() { stopRig(); }

    void valueTexts_data();
    void valueTexts();
    void saveBeforeAReadFails();
    void saveStoresTheReadVehicleSettings();
    void saveUnderOtherCaseUpdatesInPlace();
    void refusedValueStopsTheSave();
    void readOnlyProfileStoreKeepsItsProfiles();
    void nameOfAPlaceholderFormIsRefused_data();
    void nameOfAPlaceholderFormIsRefused();
    void saveIsRefusedWhileBusy();
    void applySkipsUnsupportedKeysAndCountsTheRest();
    void substituteVinStaysOnlyWhenTheProfileSaysOne_data();
    void substituteVinStaysOnlyWhenTheProfileSaysOne();
    void changeListMarksWhatChanges();
    void paddedValueIsStoredAsTheFormShowsIt();
    void removingAMissingProfileFails();

private:
    // Writes straight into the store through a repository of its own. The controller is not told:
    // its revision stays 0 and it emits no signal, which later checks rely on. Failure is reported
    // by a warning and by the id, which stays -1 unless the save sets it. QVERIFY cannot be used
    // here, because it returns without a value, so callers check the id themselves.
    int storeProfile(const QString& manufacturer, const QString& model,
                     const QVariantMap& parameters)
    {
        VehicleConfigurationRepository profiles(m_profiles);
        int id = -1;
        if (!profiles.save(0, manufacturer, model, parameters, &id))
            qWarning("%s", qPrintable(profiles.lastError()));
        return id;
    }

    QTemporaryDir m_dir;
    int m_run = 0;
    QString m_profiles;
};

// Values are fields joined by semicolons. For the CAN buses these are on/off, speed code and
// identifier length. The rows use the speed codes 0 to 3 for 125, 250, 500 and 1000 kbit/s, and an
// unknown code such as 7 is shown as the bare number.
void TestCalibrationProfiles::valueTexts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("CAN1 on") << "CAN1"
                             << "1;2;1"
                             << "включён; 500 кбит/с; 29 бит";
    QTest::newRow("CAN1 odd speed") << "CAN1"
                                    << "0;7;0"
                                    << "выключен; 7; 11 бит";
    // Missing fields count as 0, so a lone 1 reads as on, 125 kbit/s and 11 bit.
    QTest::newRow("CAN2 short") << "CAN2"
                                << "1"
                                << "включён; 125 кбит/с; 11 бит";
    // Three fields are given for four outputs; the missing fourth one, the resistor, reads as off.
    QTest::newRow("CAN1_DK") << "CAN1_DK"
                             << "1;0;1"
                             << "TCO2 вкл.; TCO3 выкл.; TCO4 вкл.; резистор выкл.";
    // The value is a bit mask: 1 is CAN1 and 16 is CAN2, so 17 is both and 16 is CAN2 alone.
    QTest::newRow("DM1 both") << "EnableDM1"
                              << "17"
                              << "CAN1 вкл.; CAN2 вкл.";
    QTest::newRow("DM1 CAN2") << "EnableDM1"
                              << "16"
                              << "CAN1 выкл.; CAN2 вкл.";
    QTest::newRow("interval 20") << "CAN2_Interval_TCO1"
                                 << "0"
                                 << "20 мс";
    QTest::newRow("interval 50") << "CAN1_Interval_TCO1"
                                 << "1"
                                 << "50 мс";
    QTest::newRow("B6 short") << "B6"
                              << "1"
                              << "включён; уровень 0; K 0 имп/км";
    // The text uses the second, fourth and fifth fields (15, 45 and 5). The first and third do not
    // appear in it.
    QTest::newRow("PTO") << "PTO"
                         << "1;15;0;45;5"
                         << "перерыв от 15 мин; отдых от 45 мин; минимальный перерыв 5 мин";
    QTest::newRow("source one bit") << "SourceSpeed"
                                    << "4"
                                    << "CAN CCVS";
    // A source has a name only when exactly one bit is set. 3 is 1 + 2, two bits, so the number
    // itself is shown, while 4 and 16 each name one source.
    QTest::newRow("source two bits") << "SourceSpeed"
                                     << "3"
                                     << "3";
    QTest::newRow("source OBD2") << "SourceSpeed"
                                 << "16"
                                 << "OBD2";
    QTest::newRow("brightness") << "SourceBacklightBrightnessAdjustment"
                                << "2"
                                << "A2";
    QTest::newRow("brightness other") << "SourceBacklightBrightnessAdjustment"
                                      << "5"
                                      << "5";
    QTest::newRow("colour") << "IlluminationColor"
                            << "11"
                            << "Лайм";
    // 11 still has a colour name and 12 does not, so these two rows pin the end of the list. A
    // code without a name is shown as it is.
    QTest::newRow("colour out of range") << "IlluminationColor"
                                         << "12"
                                         << "12";
    QTest::newRow("VIN on") << "CANvehicleIdentificationNumberEnabled"
                            << "1"
                            << "включён; VIN вводится отдельно для конкретного ТС";
    QTest::newRow("VIN off") << "CANvehicleIdentificationNumberEnabled"
                             << "0"
                             << "выключен";
    // Only "1" is on; any other text is off.
    for (const char* other : {"2", "", "true", " 1", "01"}) {
        // The value is compared as text and not converted to a number, so " 1" and "01" are off
        // although both would parse as 1.
        QTest::newRow(qPrintable(QStringLiteral("VIN \"%1\"").arg(QLatin1String(other))))
            << "CANvehicleIdentificationNumberEnabled" << other << "выключен";
    }
    // Only "1" is the 29-bit identifier; any other value is 11-bit.
    QTest::newRow("CAN identifier 2") << "CAN1"
                                      << "1;1;2"
                                      << "включён; 250 кбит/с; 11 бит";
    QTest::newRow("CAN identifier missing") << "CAN2"
                                            << "1;3"
                                            << "включён; 1000 кбит/с; 11 бит";
    // The permitted range is appended to the value, so the reader can judge the number.
    QTest::newRow("priority") << "Can1Tco1Priority"
                              << "3"
                              << "3 (0–7)";
    QTest::newRow("other") << "tyreSize"
                           << "315/70 R22.5"
                           << "315/70 R22.5";
}

void TestCalibrationProfiles::valueTexts()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(vehicleProfileValueText(key, text), shown);
    // Every key used in the rows must also be one that profiles can store, so a text is not tested
    // for a key that no profile holds.
    QVERIFY(vehicleProfileKeys().contains(key));
}

void TestCalibrationProfiles::saveBeforeAReadFails()
{
    // Pins the size of the key list. A key added to or removed from the profiles has to change
    // this number as well.
    QCOMPARE(vehicleProfileKeys().size(), 23);
    QVERIFY(!m_controller->saveVehicleConfiguration("ACME", "Road"));
    QCOMPARE(
        m_controller->lastError(),
        QStringLiteral("Нет параметров для сохранения. Сначала прочитайте настройки тахографа."));
    // The refusal goes to both texts. The revision stays at 0, so views that follow it do not
    // reload the list.
    QCOMPARE(m_controller->statusText(), m_controller->lastError());
    QCOMPARE(m_controller->vehicleConfigurationRevision(), 0);
    QVERIFY(m_controller->vehicleConfigurations().isEmpty());
}

void TestCalibrationProfiles::saveStoresTheReadVehicleSettings()
{
    // CAN2 refused: the profile has no CAN2 key.
    m_tacho->setAnswer(0x22, didBytes(Codec::CAN2), ovrant::test::TachoReply::negative(0x22, 0x31));
    // The negative answer has to be in place before the read, because support for a parameter is
    // decided by what the read gets back.
    QVERIFY(readAndWait());
    QVERIFY(!m_controller->parameterSupported("CAN2"));
    QVERIFY(m_controller->parameterSupported(kSubstituteVinKey));
    m_controller->setParameterValue(kSubstituteVinKey, QString());
    // This edit is never written to the tachograph. The save must take the value from the form, so
    // 5000 is expected in the profile.
    QVERIFY(m_controller->setParameterValue(kK, "5000"));

    QStringList order;
    // Connected only after the read and the edits, so that the list holds nothing but the signals
    // of the save. The revision is recorded inside the handler, which shows that it is already
    // raised when the signal arrives.
    connect(m_controller.get(), &QmlCalibrationController::vehicleConfigurationsChanged, this, [&] {
        order.append(
            QStringLiteral("configurations %1").arg(m_controller->vehicleConfigurationRevision()));
    });
    connect(m_controller.get(), &QmlCalibrationController::stateChanged, this,
            [&] { order.append(QStringLiteral("state")); });
    QVERIFY(m_controller->saveVehicleConfiguration("  ACME ", " Road 100 "));
    // The profile signal comes first and the state signal follows exactly once, so a view that
    // reacts to the state already finds the new list.
    QCOMPARE(order, (QStringList{"configurations 1", "state"}));
    QCOMPARE(m_controller->statusText(), QStringLiteral("Конфигурация ACME — Road 100 сохранена."));
    QVERIFY(m_controller->lastError().isEmpty());
    // The lookup ignores case, and the blanks around both names were trimmed before storing.
    QVERIFY(m_controller->vehicleConfigurationExists("acme", "road 100"));

    const QVariantList all = m_controller->vehicleConfigurations();
    QCOMPARE(all.size(), 1);
    const QVariantMap stored = all.first().toMap().value("parameters").toMap();
    QCOMPARE(stored.value(kK).toString(), QStringLiteral("5000"));
    // The substitute VIN belongs to one vehicle and never enters a profile. Only the flag does,
    // and it is 0 because the VIN was cleared above.
    QCOMPARE(stored.value(kSubstituteVinEnabledKey).toString(), QStringLiteral("0"));
    QVERIFY(!stored.contains("CAN2"));
    QVERIFY(!stored.contains(kSubstituteVinKey));
    for (const QString& key : stored.keys())
        QVERIFY2(vehicleProfileKeys().contains(key), qPrintable(key));
    // What a save would store is what it stored.
    const QVariantList current = m_controller->currentConfigurationParameters();
    // The preview and the stored map must agree in size, so the user is shown neither more nor
    // fewer parameters than the save writes.
    QCOMPARE(current.size(), stored.size());
    QCOMPARE(rowNamed(current, kK).value("label").toString(), parameterLabel(kK));
}

// Names match without regard to case or outer blanks, so the save overwrites the existing record.
// Its id and its stored spelling stay (iveco, daily), only the parameters are new, and the status
// quotes the name as it was typed now.
void TestCalibrationProfiles::saveUnderOtherCaseUpdatesInPlace()
{
    const int id = storeProfile("iveco", "daily", {{"B6", "1"}});
    QVERIFY(id > 0);
    QVERIFY(readAndWait());
    QVERIFY(m_controller->setParameterValue(kK, "5200"));
    QVERIFY(m_controller->saveVehicleConfiguration("IVECO", " Daily "));
    QCOMPARE(m_controller->statusText(), QStringLiteral("Конфигурация IVECO — Daily сохранена."));
    const QVariantList all = m_controller->vehicleConfigurations();
    QCOMPARE(all.size(), 1);
    const QVariantMap record = all.first().toMap();
    QCOMPARE(record.value("id").toInt(), id);
    QCOMPARE(record.value("manufacturer").toString(), QStringLiteral("iveco"));
    QCOMPARE(record.value("model").toString(), QStringLiteral("daily"));
    QCOMPARE(record.value("parameters").toMap().value(kK).toString(), QStringLiteral("5200"));
}

void TestCalibrationProfiles::refusedValueStopsTheSave()
{
    QVERIFY(readAndWait());
    // The form takes note of the bad text although it is no number. That makes the following save
    // fail, instead of storing the last good value unnoticed.
    m_controller->setParameterValue(kK, "abc");
    QVERIFY(!m_controller->saveVehicleConfiguration("ACME", "Road"));
    // Only the beginning is compared. The reason after the dash comes from the check of the value
    // and is left open here.
    QVERIFY2(m_controller->lastError().startsWith(
                 QStringLiteral("Нельзя сохранить конфигурацию: «%1» — ").arg(parameterLabel(kK))),
             qPrintable(m_controller->lastError()));
    QVERIFY(m_controller->vehicleConfigurations().isEmpty());
    QCOMPARE(m_controller->vehicleConfigurationRevision(), 0);
}

// A profile store the user may not write (plain file modes: the tests run as
// an ordinary user) refuses the save with a Russian text naming the store; the
// profiles in it stay.
void TestCalibrationProfiles::readOnlyProfileStoreKeepsItsProfiles()
{
    if (::geteuid() == 0)
        QSKIP("file modes do not stop root: run through ./scripts/test");
    // The profile has to be written while the file is still writable; it is the one that must
    // survive the refused save.
    const int id = storeProfile("iveco", "daily", {{"B6", "1"}});
    QVERIFY(id > 0);
    QVERIFY(QFile::setPermissions(m_profiles, QFileDevice::ReadOwner));
    QVERIFY(readAndWait());
    QVERIFY(m_controller->setParameterValue(kK, "5200"));
    // The result is kept in a variable and the permissions are restored before it is checked. A
    // failing QVERIFY returns at once and would leave the file read-only.
    const bool saved = m_controller->saveVehicleConfiguration("MAN", "TGX");
    QVERIFY(QFile::setPermissions(m_profiles, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(!saved);
    QCOMPARE(m_controller->lastError(), QStringLiteral("Не удалось сохранить конфигурацию в %1.")
                                            .arg(QDir::toNativeSeparators(m_profiles)));
    const QVariantList all = m_controller->vehicleConfigurations();
    QCOMPARE(all.size(), 1);
    // The same id and the old B6 value show that the refused save neither replaced nor altered the
    // existing profile.
    QCOMPARE(all.first().toMap().value("id").toInt(), id);
    QCOMPARE(all.first().toMap().value("parameters").toMap().value("B6").toString(),
             QStringLiteral("1"));
}

void TestCalibrationProfiles::nameOfAPlaceholderFormIsRefused_data()
{
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("model");
    QTest::newRow("maker") << "--ACME"
                           << "Road";
    // The blanks in front do not hide the dashes: the name is judged as it would be stored, after
    // trimming.
    QTest::newRow("maker after blanks") << "  -- Выберите производителя --"
                                        << "Road";
    QTest::newRow("model") << "ACME"
                           << "--Road";
}

// A name that the lists would show as a placeholder is never stored: its
// manufacturer row would offer no model.
void TestCalibrationProfiles::nameOfAPlaceholderFormIsRefused()
{
    QFETCH(QString, manufacturer);
    QFETCH(QString, model);
    // Without this read the save would fail for lack of parameters, and the refusal of the name
    // would not be tested.
    QVERIFY(readAndWait());
    QVERIFY(!m_controller->saveVehicleConfiguration(manufacturer, model));
    QCOMPARE(m_controller->lastError(),
             QStringLiteral("Название производителя или модели не может начинаться с «--»."));
    QVERIFY(m_controller->vehicleConfigurations().isEmpty());
    QCOMPARE(m_controller->vehicleConfigurationRevision(), 0);
    // One dash is a name like any other.
    QVERIFY(
        m_controller->saveVehicleConfiguration(QStringLiteral("-ACME"), QStringLiteral("Road")));
}

// A save while a job runs on the tachograph is refused and stores nothing.
void TestCalibrationProfiles::saveIsRefusedWhileBusy()
{
    QVERIFY(readAndWait());
    // The delay is set after the first read so that only the second one is slow. It keeps the job
    // running while the save is tried.
    m_tacho->setResponseDelay(30);
    m_controller->read();
    QVERIFY(m_controller->busy());
    QVERIFY(!m_controller->saveVehicleConfiguration("ACME", "Road"));
    QCOMPARE(m_controller->lastError(),
             QStringLiteral("Дождитесь завершения текущей операции с тахографом."));
    QVERIFY(m_controller->vehicleConfigurations().isEmpty());
    QVERIFY(waitIdle());
    // The same save succeeds once the job has ended, so the refusal leaves nothing behind that
    // blocks later ones.
    QVERIFY(m_controller->saveVehicleConfiguration("ACME", "Road"));
}

// Of the five stored keys three are counted: K, W and CAN1. CAN2 is left out because this
// tachograph refuses it, and the substitute VIN flag is not counted since it fills no field of its
// own.
void TestCalibrationProfiles::applySkipsUnsupportedKeysAndCountsTheRest()
{
    m_tacho->setAnswer(0x22, didBytes(Codec::CAN2), ovrant::test::TachoReply::negative(0x22, 0x31));
    QVERIFY(readAndWait());
    QVERIFY(m_controller->parameterSupported(kSubstituteVinKey));
    // A VIN is entered first so that the flag 0 in the profile has something to clear.
    QVERIFY(m_controller->setParameterValue(kSubstituteVinKey, "ABC123"));
    const QString can2Before = m_controller->parameterValue("CAN2");
    const int id = storeProfile("ACME", "Road",
                                {{kK, "5100"},
                                 {kW, "4900"},
                                 {"CAN1", "1;2;1"},
                                 {"CAN2", "1;3;1"},
                                 {kSubstituteVinEnabledKey, "0"}});
    QVERIFY(id > 0);
    QSignalSpy changed(m_controller.get(), &QmlCalibrationController::vehicleConfigurationsChanged);
    QVERIFY(m_controller->applyVehicleConfiguration(id));
    QCOMPARE(m_controller->statusText(),
             QStringLiteral("Параметры профиля применены к форме (3). Проверьте их и нажмите "
                            "«Записать» для передачи тахографу."));
    QCOMPARE(m_controller->parameterValue(kK), QStringLiteral("5100"));
    // K's copy into W comes first; the profile's W stands.
    QCOMPARE(m_controller->parameterValue(kW), QStringLiteral("4900"));
    QCOMPARE(m_controller->parameterValue("CAN1"), QStringLiteral("1;2;1"));
    QCOMPARE(m_controller->parameterValue("CAN2"), can2Before);
    QVERIFY(m_controller->parameterValue(kSubstituteVinKey).isEmpty());
    // Applying changes the form and not the store, so there is no profile signal and the revision
    // stays 0. The profile added by storeProfile() did not raise it either.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_controller->vehicleConfigurationRevision(), 0);

    // The store is new for this test and holds a single record, so an id 100 higher cannot exist.
    QVERIFY(!m_controller->applyVehicleConfiguration(id + 100));
    QCOMPARE(m_controller->lastError(), QStringLiteral("Конфигурация не найдена."));
    // A successful apply after that failure leaves no old error behind.
    QVERIFY(m_controller->applyVehicleConfiguration(id));
    QVERIFY(m_controller->lastError().isEmpty());
    QVERIFY(m_controller->statusText().startsWith(
        QStringLiteral("Параметры профиля применены к форме (")));
    // So does one that changes no field: its keys are all unsupported.
    const int nothing = storeProfile("ACME", "Bus", {{"CAN2", "1;3;1"}});
    QVERIFY(nothing > 0);
    // Provokes an error again, so that the empty error text after the next apply proves that it
    // was cleared and not merely absent.
    QVERIFY(!m_controller->applyVehicleConfiguration(id + 100));
    QVERIFY(!m_controller->lastError().isEmpty());
    QVERIFY(m_controller->applyVehicleConfiguration(nothing));
    QVERIFY2(m_controller->lastError().isEmpty(), qPrintable(m_controller->lastError()));
    QVERIFY(m_controller->statusText().contains(QStringLiteral("(0)")));
}

void TestCalibrationProfiles::substituteVinStaysOnlyWhenTheProfileSaysOne_data()
{
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("left");
    QTest::newRow("in use") << "1"
                            << "ABC123";
    QTest::newRow("not in use") << "0" << QString();
    // Only "1" keeps it; any other text is a substitute VIN not in use.
    for (const char* other : {"", "2", "true", " 1"})
        QTest::newRow(qPrintable(QStringLiteral("\"%1\"").arg(QLatin1String(other))))
            << other << QString();
}

void TestCalibrationProfiles::substituteVinStaysOnlyWhenTheProfileSaysOne()
{
    QFETCH(QString, enabled);
    QFETCH(QString, left);
    QVERIFY(readAndWait());
    QVERIFY(m_controller->setParameterValue(kSubstituteVinKey, "ABC123"));
    const int id = storeProfile("ACME", "Road", {{kSubstituteVinEnabledKey, enabled}});
    QVERIFY(m_controller->applyVehicleConfiguration(id));
    QCOMPARE(m_controller->parameterValue(kSubstituteVinKey), left);
    // The flag alone counts as no applied parameter, so the status names 0 even in the rows where
    // the VIN was cleared.
    QVERIFY(m_controller->statusText().contains("(0)"));
}

// Four keys go in and three rows come out: Unknown is not a profile key and is dropped, while CAN2
// is kept although unsupported, so that the user sees it will not change.
void TestCalibrationProfiles::changeListMarksWhatChanges()
{
    m_tacho->setAnswer(0x22, didBytes(Codec::CAN2), ovrant::test::TachoReply::negative(0x22, 0x31));
    QVERIFY(readAndWait());
    m_controller->setParameterValue("tyreSize", QString());
    // Set to exactly what the profile holds, so that this row must come out as unchanged.
    QVERIFY(m_controller->setParameterValue("CAN1", "1;1;0"));
    const QVariantList rows = m_controller->configurationChangeList(
        {{"CAN2", "1;3;1"}, {"tyreSize", "315/70 R22.5"}, {"CAN1", "1;1;0"}, {"Unknown", "1"}});
    QCOMPARE(rows.size(), 3);
    // In the profile key order.
    QCOMPARE(rows.at(0).toMap().value("name").toString(), QStringLiteral("CAN1"));
    const QVariantMap can1 = rowNamed(rows, "CAN1");
    QVERIFY(!can1.value("changed").toBool());
    QCOMPARE(can1.value("currentValue").toString(), QStringLiteral("включён; 250 кбит/с; 11 бит"));
    const QVariantMap can2 = rowNamed(rows, "CAN2");
    QVERIFY(!can2.value("supported").toBool());
    QVERIFY(!can2.value("changed").toBool());
    // For an unsupported parameter both columns carry a message in place of a value, and the row
    // never counts as changed.
    QCOMPARE(can2.value("currentValue").toString(), QStringLiteral("не поддерживается"));
    QCOMPARE(can2.value("targetValue").toString(), QStringLiteral("не будет изменён"));
    const QVariantMap tyre = rowNamed(rows, "tyreSize");
    // An empty current value is shown as a dash, and a profile value against it is a change.
    QCOMPARE(tyre.value("currentValue").toString(), QStringLiteral("—"));
    QVERIFY(tyre.value("changed").toBool());
    QCOMPARE(tyre.value("label").toString(), parameterLabel("tyreSize"));

    // The field list describes the profile alone. CAN2 is therefore spelled out here, although
    // this tachograph does not support it. The raw text is kept beside the shown one.
    const QVariantList fields = m_controller->configurationFieldList({{"CAN2", "1;3;1"}});
    QCOMPARE(fields.size(), 1);
    QCOMPARE(fields.first().toMap().value("value").toString(),
             QStringLiteral("включён; 1000 кбит/с; 29 бит"));
    QCOMPARE(fields.first().toMap().value("rawValue").toString(), QStringLiteral("1;3;1"));
}

// The tachograph pads its texts with blanks: the profile holds the text the
// form shows, and the next comparison finds it unchanged.
void TestCalibrationProfiles::paddedValueIsStoredAsTheFormShowsIt()
{
    QVERIFY(readAndWait());
    // Ten characters of marking and five blanks fill the 15 places of a tyre marking.
    QVERIFY(m_controller->setParameterValue("tyreSize", "230/65 R15     "));
    QVERIFY(m_controller->saveVehicleConfiguration("ACME", "Road"));
    const QVariantList all = m_controller->vehicleConfigurations();
    QCOMPARE(all.size(), 1);
    const QVariantMap stored = all.first().toMap().value("parameters").toMap();
    QCOMPARE(stored.value("tyreSize").toString(), QStringLiteral("230/65 R15"));
    QCOMPARE(rowNamed(m_controller->currentConfigurationParameters(), "tyreSize")
                 .value("rawValue")
                 .toString(),
             QStringLiteral("230/65 R15"));
    const QVariantMap tyre = rowNamed(m_controller->configurationChangeList(stored), "tyreSize");
    QVERIFY(!tyre.value("changed").toBool());
    // A profile stored before with the padding compares equal as well.
    const QVariantMap padded = rowNamed(
        m_controller->configurationChangeList({{"tyreSize", "230/65 R15   "}}), "tyreSize");
    // Trailing blanks are ignored on the profile side too: three blanks here against five in the
    // form still give no change.
    QVERIFY(!padded.value("changed").toBool());
}

// Removal works on the store alone, so no read is needed. The first call deletes, raises the
// revision to 1 and signals once. The second finds nothing, returns false and leaves both the
// revision and the signal count as they were.
void TestCalibrationProfiles::removingAMissingProfileFails()
{
    const int id = storeProfile("ACME", "Road", {{"B6", "1"}});
    QSignalSpy changed(m_controller.get(), &QmlCalibrationController::vehicleConfigurationsChanged);
    QVERIFY(m_controller->deleteVehicleConfiguration(id));
    QCOMPARE(m_controller->statusText(), QStringLiteral("Конфигурация удалена."));
    QCOMPARE(m_controller->vehicleConfigurationRevision(), 1);
    QCOMPARE(changed.count(), 1);
    // A lookup of a deleted id gives an empty map and not an error.
    QVERIFY(m_controller->vehicleConfiguration(id).isEmpty());
    QVERIFY(!m_controller->deleteVehicleConfiguration(id));
    QCOMPARE(m_controller->lastError(), QStringLiteral("Конфигурация не найдена или не удалена."));
    QCOMPARE(m_controller->vehicleConfigurationRevision(), 1);
    QCOMPARE(changed.count(), 1);
}

// Supplies main for this test program, separate from the model test's. As there, the .moc include
// must follow the class because it is defined in this source file.
OVRANT_GUI_TEST_MAIN(TestCalibrationProfiles)
#include "tst_calibration_profiles.moc"
