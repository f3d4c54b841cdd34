// The calibration controller's vehicle catalogue: the manufacturer list
// loaded once on the worker thread, the lists merged with the saved
// profiles, a model's summary and the model's settings written into the
// form.

#include "calibration_controller_rig.h"
#include "gui_test_main.h"
#include "storage/vehicle_configuration_repository.h"
#include "storage/vehicle_repository.h"

#include <QDir>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace ovrant::qml;
using namespace ovrant::qml::test;
using ovrant::storage::CanIdentifier;
using ovrant::storage::CanSpeed;
using ovrant::storage::Tco1Period;
using ovrant::storage::VehicleConfigurationRepository;
using ovrant::storage::VehicleModel;
using ovrant::storage::VehicleRepository;

namespace {

// Keeps row order and adds an empty string for a row without a name, so comparing the result
// checks the content, the order and the number of rows at once.
QStringList names(const QVariantList& rows)
{
    QStringList out;
    for (const QVariant& row : rows)
        out.append(row.toMap().value(QStringLiteral("name")).toString());
    return out;
}

} // namespace

// The log and the temporary directory serve the whole run, while the rig and both database paths
// are renewed by init() for each test and each data row. The id members keep their values between
// tests, so a test that uses them has to call makeCatalogue() first.
class TestCalibrationVehicles : public QObject, protected CalibrationControllerRig {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_log.start()); }
    void cleanupTestCase() { m_log.stop(); }
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The counter is raised here and only read on the next line, so the two files of a test
        // share a number: the first test gets vehicles-1.db and profiles-1.db. Swapping the lines
        // would pair vehicles-2.db with profiles-1.db.
        m_catalogue = m_dir.filePath(QStringLiteral("vehicles-%1.db").arg(++m_run));
        m_profiles = m_dir.filePath(QStringLiteral("profiles-%1.db").arg(m_run));
        QVERIFY(startRig());
        // Set before the test body runs, so that the first catalogue call of a test already goes
        // to its own files.
        m_controller->setVehicleDatabasePaths(m_catalogue, m_profiles);
    }
    void cleanup() { stopRig(); }

    void unopenableCatalogueListsTheBuiltInOne();
    void failedSeedingListsThePlaceholderAlone();
    void catalogueIsLoadedOnce();
    void stopDuringTheLoadStillDeliversTheList();
    void profileManufacturersJoinTheList();
    void placeholderNamesListTheModelPlaceholder_data();
    void placeholderNamesListTheModelPlaceholder();
    void profileShadowsTheCatalogueModel();
    void modelInfoOfAMatchingPair();
    void mismatchedIdsGiveNothing();
    void fieldRuleFillsTheCanSettings_data();
    void fieldRuleFillsTheCanSettings();
    void firstRatioIsWritten();
    void tco1PeriodIsWritten();
    void nothingChangesBeforeARead();
    void unopenableCatalogueAppliesTheBuiltInModel();

private:
    // A catalogue of two own manufacturers in place of the built-in one.
    void makeCatalogue()
    {
        VehicleRepository repository(m_catalogue);
        // Starting from an empty catalogue lets the tests compare whole lists instead of searching
        // for their rows among the built-in manufacturers.
        QVERIFY(repository.resetToEmpty());
        m_acme = repository.addManufacturer(QStringLiteral("ACME"));
        m_other = repository.addManufacturer(QStringLiteral("Бета"));
        // A failing check returns from this helper only; the calling test is marked as failed but
        // goes on with whatever ids were set.
        QVERIFY(m_acme >= 0 && m_other >= 0);
        // One object serves three inserts, and each insert sees the changes made so far. "Road
        // 200" differs from "Road 100" only in its name and missing ratios, and "Лес" has no
        // ratios either. Priority 6, 20 ms, 250k and 11 bit hold for all three.
        VehicleModel model;
        model.manufacturerId = m_acme;
        model.name = QStringLiteral("Road 100");
        model.tco1Priority = 6;
        model.tco1Period = Tco1Period::Period20ms;
        model.canSpeed = CanSpeed::Speed250k;
        model.protocol = CanIdentifier::Standard11Bit;
        // The two ratios differ so that firstRatioIsWritten() can tell which of them reached the
        // form.
        model.speedRatioPrimaryShaft = {8, 6};
        m_withRatios = repository.addModel(model);
        model.name = QStringLiteral("Road 200");
        model.speedRatioPrimaryShaft.clear();
        m_withoutRatios = repository.addModel(model);
        model.manufacturerId = m_other;
        model.name = QStringLiteral("Лес");
        m_otherModel = repository.addModel(model);
        QVERIFY(m_withRatios > 0 && m_withoutRatios > 0 && m_otherModel > 0);
    }
    void saveProfile(const QString& manufacturer, const QString& model)
    {
        // The repository lives for one call only. Each save passes 0 as its first argument, and
        // saves under different names end up as separate profiles.
        VehicleConfigurationRepository profiles(m_profiles);
        QVERIFY2(profiles.save(0, manufacturer, model, {{"B6", "1"}}, nullptr),
                 qPrintable(profiles.lastError()));
    }
    bool loadCatalogue()
    {
        // The call only starts the load. qWaitFor() handles events while it polls, which lets the
        // worker's result arrive; false means that the load was still running after ten seconds.
        m_controller->initializeVehicleCatalog();
        return QTest::qWaitFor([this] { return !m_controller->vehicleCatalogLoading(); }, 10000);
    }

    // Removes its directory, with the databases of all tests, when the test object is destroyed.
    QTemporaryDir m_dir;
    int m_run = 0;
    QString m_catalogue;
    QString m_profiles;
    int m_acme = -1;
    int m_other = -1;
    int m_withRatios = -1;
    int m_withoutRatios = -1;
    int m_otherModel = -1;
};

void TestCalibrationVehicles::unopenableCatalogueListsTheBuiltInOne()
{
    // A directory takes the place of the database file. SQLite cannot open a directory as a
    // database, so the catalogue fails at opening, before any table is touched.
    QVERIFY(QDir().mkpath(m_catalogue));
    QVERIFY(loadCatalogue());
    // The expected list is built from the repository's own defaults, so a change to the built-in
    // manufacturers needs no change here. Their order counts too.
    QStringList expected{QStringLiteral("-- Выберите производителя --")};
    for (const auto& manufacturer : VehicleRepository::defaultManufacturers())
        expected.append(manufacturer.name);
    QCOMPARE(names(m_controller->vehicleManufacturers()), expected);
    // The placeholder row has the id -1, which sets it apart from the manufacturers below it.
    QCOMPARE(m_controller->vehicleManufacturers().first().toMap().value("id").toInt(), -1);
    // The model lists fall back in the same way.
    const auto daf = VehicleRepository::defaultManufacturers().first();
    // One row more than the manufacturer has models, for the placeholder. The lookups by id and by
    // name have to agree.
    QCOMPARE(names(m_controller->vehicleModels(daf.id)).size(), daf.models.size() + 1);
    QCOMPARE(names(m_controller->vehicleModelsForManufacturer(daf.name)).size(),
             daf.models.size() + 1);
}

void TestCalibrationVehicles::failedSeedingListsThePlaceholderAlone()
{
    {
        // The inner block destroys both the query and the database handle before removeDatabase()
        // is called. Qt expects no handle of a connection to be in use when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "seed");
        db.setDatabaseName(m_catalogue);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec("CREATE TABLE Manufacturers (Id INTEGER PRIMARY KEY, Name TEXT UNIQUE "
                           "NOT NULL, CreatedAt DATETIME DEFAULT CURRENT_TIMESTAMP)"));
        // The table exists but aborts each insert, so this catalogue can be opened and yet not
        // filled. The outcome differs from that of an unopenable file: the placeholder stands
        // alone, without the built-in manufacturers.
        QVERIFY(query.exec("CREATE TRIGGER refuse BEFORE INSERT ON Manufacturers BEGIN SELECT "
                           "RAISE(ABORT, 'refused'); END"));
        db.close();
    }
    QSqlDatabase::removeDatabase("seed");
    QVERIFY(loadCatalogue());
    QCOMPARE(names(m_controller->vehicleManufacturers()),
             QStringList{QStringLiteral("-- Выберите производителя --")});
}

void TestCalibrationVehicles::catalogueIsLoadedOnce()
{
    makeCatalogue();
    // Attached before the first call, so the count below covers both calls and the delivery of the
    // list.
    QSignalSpy changed(m_controller.get(), &QmlCalibrationController::stateChanged);
    m_controller->initializeVehicleCatalog();
    // The flag is up as soon as the call returns, before any event is handled. The second call
    // therefore meets a load in progress and must not start another.
    QVERIFY(m_controller->vehicleCatalogLoading());
    m_controller->initializeVehicleCatalog();
    QVERIFY(QTest::qWaitFor([this] { return !m_controller->vehicleCatalogLoading(); }, 10000));
    QCOMPARE(names(m_controller->vehicleManufacturers()),
             (QStringList{"-- Выберите производителя --", "ACME", "Бета"}));
    // Both calls together give a single signal; a second load that delivered its own list would
    // raise the count.
    QCOMPARE(changed.count(), 1);
    // Loaded: later changes of the database show after a restart.
    {
        // The block closes this repository before the controller is asked again.
        VehicleRepository repository(m_catalogue);
        QVERIFY(repository.addManufacturer(QStringLiteral("Гамма")) >= 0);
    }
    m_controller->initializeVehicleCatalog();
    QVERIFY(!m_controller->vehicleCatalogLoading());
    // Gives a wrongly started second load time to deliver. Without the wait the size check could
    // pass before the list changed.
    QTest::qWait(50);
    // The placeholder, "ACME" and "Бета"; the manufacturer added meanwhile is not listed.
    QCOMPARE(m_controller->vehicleManufacturers().size(), 3);
}

void TestCalibrationVehicles::stopDuringTheLoadStillDeliversTheList()
{
    makeCatalogue();
    m_controller->initializeVehicleCatalog();
    // No events are handled between the two calls, so the controller has not yet received the list
    // when it is stopped. The stop must neither lose the list nor leave the loading flag up.
    m_controller->stop();
    QVERIFY(QTest::qWaitFor([this] { return !m_controller->vehicleCatalogLoading(); }, 10000));
    QCOMPARE(m_controller->vehicleManufacturers().size(), 3);
}

void TestCalibrationVehicles::profileManufacturersJoinTheList()
{
    makeCatalogue();
    // The catalogue is loaded before any profile exists. The rows found below show that profiles
    // are merged in when a list is asked for, not when the catalogue is loaded.
    QVERIFY(loadCatalogue());
    // Matches "ACME" once ASCII case is folded, so it adds no manufacturer row of its own; its
    // model joins the list of "ACME" instead.
    saveProfile(QStringLiteral("acme"), QStringLiteral("Особая"));
    saveProfile(QStringLiteral("Альфа"), QStringLiteral("Один"));
    saveProfile(QStringLiteral("альфа"), QStringLiteral("Два"));
    saveProfile(QStringLiteral("бета"), QStringLiteral("Три"));
    const QVariantList rows = m_controller->vehicleManufacturers();
    // Only ASCII letters fold: "бета" is not "Бета", "альфа" not "Альфа".
    QCOMPARE(names(rows), (QStringList{"-- Выберите производителя --", "ACME", "Бета", "Альфа",
                                       "альфа", "бета"}));
    // Rows 0 to 2 are the placeholder and the two catalogue manufacturers. From row 3 on the names
    // come from profiles alone: they share the id -2, so they can be told apart only by name.
    for (int i = 3; i < rows.size(); ++i) {
        QCOMPARE(rows.at(i).toMap().value("id").toInt(), -2);
        QVERIFY(rows.at(i).toMap().value("custom").toBool());
    }
    // The key is absent from a catalogue row, not merely false.
    QVERIFY(!rows.at(1).toMap().contains("custom"));
    // Each of the two stays reachable with its own profile.
    QCOMPARE(names(m_controller->vehicleModelsForManufacturer(QStringLiteral("Альфа"))),
             (QStringList{"-- Выберите модель --", "Один"}));
    QCOMPARE(names(m_controller->vehicleModelsForManufacturer(QStringLiteral("альфа"))),
             (QStringList{"-- Выберите модель --", "Два"}));
    // The catalogue's manufacturer by a profile's spelling.
    QCOMPARE(names(m_controller->vehicleModelsForManufacturer(QStringLiteral(" acme "))),
             (QStringList{"-- Выберите модель --", "Road 100", "Road 200", "Особая"}));
}

void TestCalibrationVehicles::placeholderNamesListTheModelPlaceholder_data()
{
    QTest::addColumn<QString>("name");
    // None of the three names belongs to a manufacturer: blanks, the placeholder's own text and a
    // name found in neither database. Each must give the placeholder row and no error row.
    QTest::newRow("blank") << "  ";
    QTest::newRow("placeholder") << "-- Выберите производителя --";
    QTest::newRow("unknown") << "Нет такого";
}

void TestCalibrationVehicles::placeholderNamesListTheModelPlaceholder()
{
    QFETCH(QString, name);
    makeCatalogue();
    QVERIFY(loadCatalogue());
    const QVariantList rows = m_controller->vehicleModelsForManufacturer(name);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().toMap().value("id").toInt(), -1);
    QCOMPARE(names(rows), QStringList{"-- Выберите модель --"});
}

void TestCalibrationVehicles::profileShadowsTheCatalogueModel()
{
    makeCatalogue();
    QVERIFY(loadCatalogue());
    // Differs from the catalogue's "Road 100" in case only. The profile takes that model's place,
    // but is listed after the remaining catalogue models and in its own spelling.
    saveProfile(QStringLiteral("ACME"), QStringLiteral("ROAD 100"));
    const QVariantList rows = m_controller->vehicleModelsForManufacturer(QStringLiteral("ACME"));
    QCOMPARE(names(rows), (QStringList{"-- Выберите модель --", "Road 200", "ROAD 100"}));
    const QVariantMap catalogue = rows.at(1).toMap();
    QCOMPARE(catalogue.value("id").toInt(), m_withoutRatios);
    // This comparison also holds when the key is missing, since an absent value converts to false.
    QCOMPARE(catalogue.value("isConfiguration").toBool(), false);
    const QVariantMap profile = rows.at(2).toMap();
    QVERIFY(profile.value("isConfiguration").toBool());
    // A profile row has a text id such as "profile:7" for the profile 7, while a catalogue row has
    // a plain number. The two kinds of id therefore cannot be confused.
    QCOMPARE(profile.value("id").toString(),
             QStringLiteral("profile:%1").arg(profile.value("profileId").toInt()));
    // The list by id shows the catalogue alone.
    QCOMPARE(names(m_controller->vehicleModels(m_acme)),
             (QStringList{"-- Выберите модель --", "Road 100", "Road 200"}));
    QCOMPARE(names(m_controller->vehicleModels(-1)), QStringList{"-- Выберите модель --"});
}

void TestCalibrationVehicles::modelInfoOfAMatchingPair()
{
    makeCatalogue();
    // Neither the catalogue load nor a read from the tachograph comes first: the summary needs
    // only the database.
    const QVariantMap info = m_controller->vehicleModelInfo(m_acme, m_withRatios);
    QCOMPARE(info.value("manufacturer").toString(), QStringLiteral("ACME"));
    QCOMPARE(info.value("model").toString(), QStringLiteral("Road 100"));
    // The settings arrive as the numbers the form uses: 250k is 1, the 11-bit identifier 0 and the
    // 20 ms period 0.
    QCOMPARE(info.value("canSpeed").toInt(), 1);
    QCOMPARE(info.value("protocol").toInt(), 0);
    QCOMPARE(info.value("tco1Period").toInt(), 0);
    QCOMPARE(info.value("tco1Priority").toInt(), 6);
    // The summary holds both ratios, although applying the model writes only the first.
    QCOMPARE(info.value("ratios").toList(), (QVariantList{8, 6}));
}

void TestCalibrationVehicles::mismatchedIdsGiveNothing()
{
    makeCatalogue();
    // Without this read the two apply calls below would change nothing in any case, and the
    // comparison would prove nothing.
    QVERIFY(readAndWait());
    // Both ids exist, but the model belongs to "ACME". A model is found only together with its own
    // manufacturer.
    QVERIFY(m_controller->vehicleModelInfo(m_other, m_withRatios).isEmpty());
    QVERIFY(m_controller->vehicleModelInfo(-1, m_withRatios).isEmpty());
    QVERIFY(m_controller->vehicleModelInfo(m_acme, -1).isEmpty());
    const QVariantMap before = m_controller->values();
    m_controller->applyVehicleModel(m_other, m_withRatios);
    m_controller->applyVehicleModel(m_acme, 9999);
    QCOMPARE(m_controller->values(), before);
}

void TestCalibrationVehicles::fieldRuleFillsTheCanSettings_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    // The first field stays as typed, while the second and third take the model's speed 1 and
    // protocol 0: "1;3;1" becomes "1;1;0".
    QTest::newRow("CAN1") << "CAN1"
                          << "1;3;1"
                          << "1;1;0";
    // An empty field reads as "0", which the CAN rule accepts.
    QTest::newRow("CAN1 empty") << "CAN1"
                                << ""
                                << "0;1;0";
    // The first three fields are cleared and the last one is kept.
    QTest::newRow("CAN1_DK") << "CAN1_DK"
                             << "1;1;1;1"
                             << "0;0;0;1";
    // For CAN2 it is the first field that is cleared; speed and protocol stay as typed, unlike
    // those of CAN1.
    QTest::newRow("CAN2") << "CAN2"
                          << "1;2;1"
                          << "0;2;1";
    // A value with too few fields still comes out with all four.
    QTest::newRow("CAN2_DK") << "CAN2_DK"
                             << "1"
                             << "0;0;0;0";
}

void TestCalibrationVehicles::fieldRuleFillsTheCanSettings()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    makeCatalogue();
    QVERIFY(readAndWait());
    QVERIFY(m_controller->parameterSupported(name));
    m_controller->setParameterValue(name, typed);
    // Proves that the typed text was taken unchanged, so a difference found below comes from
    // applying the model.
    QCOMPARE(m_controller->parameterValue(name), typed);
    m_controller->applyVehicleModel(m_acme, m_withRatios);
    QCOMPARE(m_controller->parameterValue(name), written);
    // The priority and the period are written in each row, whichever CAN parameter the row looks
    // at.
    QCOMPARE(m_controller->parameterValue("Can1Tco1Priority"), QStringLiteral("6"));
    QCOMPARE(m_controller->parameterValue("CAN1_Interval_TCO1"), QStringLiteral("0"));
}

void TestCalibrationVehicles::firstRatioIsWritten()
{
    makeCatalogue();
    QVERIFY(readAndWait());
    const QString shaft = QStringLiteral("PulsesPerRevolutionOfOutputShaft");
    QVERIFY(m_controller->parameterSupported(shaft));
    // The 5 is neither of the model's ratios 8 and 6. The model without ratios is applied first
    // and must leave it alone; the other one then replaces it with 8.
    QVERIFY(m_controller->setParameterValue(shaft, QStringLiteral("5")));
    m_controller->applyVehicleModel(m_acme, m_withoutRatios);
    QCOMPARE(m_controller->parameterValue(shaft), QStringLiteral("5"));
    m_controller->applyVehicleModel(m_acme, m_withRatios);
    QCOMPARE(m_controller->parameterValue(shaft), QStringLiteral("8"));
}

// The model's TCO1 period reaches the form both ways, whatever it held.
void TestCalibrationVehicles::tco1PeriodIsWritten()
{
    // makeCatalogue() offers only 20 ms models, so this test builds a catalogue with both periods.
    VehicleRepository repository(m_catalogue);
    QVERIFY(repository.resetToEmpty());
    const int acme = repository.addManufacturer(QStringLiteral("ACME"));
    VehicleModel model;
    model.manufacturerId = acme;
    model.name = QStringLiteral("Slow");
    model.tco1Priority = 3;
    model.tco1Period = Tco1Period::Period50ms;
    const int slow = repository.addModel(model);
    model.name = QStringLiteral("Fast");
    model.tco1Period = Tco1Period::Period20ms;
    const int fast = repository.addModel(model);
    QVERIFY(acme >= 0 && slow > 0 && fast > 0);
    QVERIFY(readAndWait());
    const QString period = QStringLiteral("CAN1_Interval_TCO1");
    // The form already holds "0", the value for 20 ms. The 50 ms model therefore goes first: 0
    // becomes 1, then 0 again, and both writes are visible.
    QCOMPARE(m_controller->parameterValue(period), QStringLiteral("0"));
    m_controller->applyVehicleModel(acme, slow);
    QCOMPARE(m_controller->parameterValue(period), QStringLiteral("1"));
    m_controller->applyVehicleModel(acme, fast);
    QCOMPARE(m_controller->parameterValue(period), QStringLiteral("0"));
}

void TestCalibrationVehicles::nothingChangesBeforeARead()
{
    makeCatalogue();
    // No read has taken place, so there is no form to fill. Applying a valid model has to leave
    // the values untouched.
    const QVariantMap before = m_controller->values();
    m_controller->applyVehicleModel(m_acme, m_withRatios);
    QCOMPARE(m_controller->values(), before);
    QVERIFY(!m_controller->parameterSupported(QStringLiteral("CAN1")));
}

void TestCalibrationVehicles::unopenableCatalogueAppliesTheBuiltInModel()
{
    QVERIFY(QDir().mkpath(m_catalogue));
    // The read is needed because a model is applied only to parameters that were read.
    QVERIFY(readAndWait());
    const auto daf = VehicleRepository::defaultManufacturers().first();
    const VehicleModel model = daf.models.first();
    // The ids of the built-in list work here just as those of a database would.
    QVERIFY(!m_controller->vehicleModelInfo(daf.id, model.id).isEmpty());
    m_controller->applyVehicleModel(daf.id, model.id);
    QCOMPARE(m_controller->parameterValue("Can1Tco1Priority"), QString::number(model.tco1Priority));
}

// The test class is declared in this source file, so its moc output has to be included here as
// well.
OVRANT_GUI_TEST_MAIN(TestCalibrationVehicles)
#include "tst_calibration_vehicles.moc"
