/*
 * Runs the vehicle catalogue repository against a real SQLite file and checks what it stores, what
 * its writes answer and what opening the file again restores. The file is removed before each
 * test, so the first repository a test opens on the usual path fills it, unless raw SQL prepared
 * it, and a later one in the same test finds what the earlier one left. Catalogues are compared as
 * text rows, put in Id order first where the repository sorts by name. Two tests plant a trigger
 * that refuses one model, to show that seeding and merging happen completely or not at all.
 */
#include "storage/app_paths.h"
#include "storage/vehicle_repository.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <memory>

using ovrant::storage::AppPaths;
using ovrant::storage::CanIdentifier;
using ovrant::storage::CanSpeed;
using ovrant::storage::Manufacturer;
using ovrant::storage::Tco1Period;
using ovrant::storage::VehicleModel;
using ovrant::storage::VehicleRepository;

namespace {

// The file a repository built without a path opens, as the first test checks. Cleanup and raw SQL
// must use the same one, or they would prepare a database that the repository never reads.
QString vehiclePath()
{
    return AppPaths::database("VehicleDB.db");
}

// Statements on the file through a connection of the test's own.
bool rawExec(const QStringList& statements)
{
    // Connection names are shared by the whole process, and adding one under a name in use
    // replaces the older connection, so each call makes a new name.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = true;
    {
        // The inner block ends the life of db and query before removeDatabase(). Qt warns that a
        // connection is still in use if either is alive at that point.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(vehiclePath());
        ok = db.open();
        QSqlQuery query(db);
        for (const QString& statement : statements) {
            // A failed open or statement leaves ok false, which skips the rest. Statements before
            // the failure have already taken effect, because no transaction is opened here.
            if (ok && !query.exec(statement)) {
                qWarning() << statement << query.lastError().text();
                ok = false;
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Lets a test create the tables before the repository does, since a trigger on Models needs the
// table to exist. The pair (ManufacturerId, Name) is unique, so two manufacturers may each have a
// model of the same name.
const QStringList schema = {
    "CREATE TABLE IF NOT EXISTS Manufacturers (Id INTEGER PRIMARY KEY, Name TEXT UNIQUE NOT NULL, "
    "CreatedAt DATETIME DEFAULT CURRENT_TIMESTAMP)",
    "CREATE TABLE IF NOT EXISTS Models (Id INTEGER PRIMARY KEY, Name TEXT NOT NULL, ManufacturerId "
    "INTEGER NOT NULL, TCO1priority INTEGER DEFAULT 3, TCO1variant INTEGER DEFAULT 3, TCO1period "
    "INTEGER DEFAULT 1, DiagVar INTEGER DEFAULT 0, CanSpeed INTEGER DEFAULT 1, Protocol INTEGER "
    "DEFAULT 0, SpeedRatioPrimaryShaft TEXT, CreatedAt DATETIME DEFAULT CURRENT_TIMESTAMP, FOREIGN "
    "KEY (ManufacturerId) REFERENCES Manufacturers(Id) ON DELETE CASCADE, UNIQUE(ManufacturerId, "
    "Name))",
};

// Everything but CreatedAt, so that two catalogues compare as values.
QString describe(const VehicleModel& m)
{
    // Each arg() call fills the lowest marker left, so the calls must stay in the order of the
    // fields. Model 2 becomes "2|Ducato, Boxer, Jumper|1|3|6|0|0|2|0|6000".
    return QString("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10")
        .arg(m.id)
        .arg(m.name)
        .arg(m.manufacturerId)
        .arg(m.tco1Priority)
        .arg(m.tco1Variant)
        .arg(static_cast<int>(m.tco1Period))
        .arg(m.diagVar)
        .arg(static_cast<int>(m.canSpeed))
        .arg(static_cast<int>(m.protocol))
        .arg(VehicleRepository::ratiosToText(m.speedRatioPrimaryShaft));
}

// Each manufacturer line is followed by the lines of its models, so the order of both lists counts
// in a comparison.
QStringList describe(const QList<Manufacturer>& catalog)
{
    QStringList lines;
    for (const Manufacturer& manufacturer : catalog) {
        lines << QString("M %1|%2").arg(manufacturer.id).arg(manufacturer.name);
        for (const VehicleModel& model : manufacturer.models)
            lines << describe(model);
    }
    return lines;
}

// Works on its own copy, so the caller's list keeps its order. It is needed because the repository
// answers in name order, while the built-in catalogue comes in Id order.
QList<Manufacturer> byId(QList<Manufacturer> catalog)
{
    std::sort(catalog.begin(), catalog.end(),
              [](const Manufacturer& a, const Manufacturer& b) { return a.id < b.id; });
    for (Manufacturer& m : catalog)
        std::sort(m.models.begin(), m.models.end(),
                  [](const VehicleModel& a, const VehicleModel& b) { return a.id < b.id; });
    return catalog;
}

// The result points into the given list and is valid while that list lives and is not changed.
// Callers therefore keep the list in a variable, or use the pointer within the same expression.
// Null means no exact match, case included.
const Manufacturer* named(const QList<Manufacturer>& catalog, const QString& name)
{
    for (const Manufacturer& m : catalog)
        if (m.name == name)
            return &m;
    return nullptr;
}

// Keeps the order of the list, which lets a test check the sorting itself.
QStringList modelNames(const QList<VehicleModel>& models)
{
    QStringList names;
    for (const VehicleModel& m : models)
        names << m.name;
    return names;
}

// Takes the first model of that name from any manufacturer, so it suits names that occur once in
// the catalogue. The name must match in full: "FM / FH" does not find "FM / FH (own)".
int modelIdNamed(const VehicleRepository& repo, const QString& name)
{
    for (const VehicleModel& m : repo.allModels())
        if (m.name == name)
            return m.id;
    return -1;
}

} // namespace

// Qt Test runs the private slots as tests and feeds a slot from the one named after it with
// "_data". The tests share nothing but the database file, which init() resets.
class TestVehicleRepository : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls a slot of this name before every test function and again before each data row,
    // so no row sees what another wrote.
    void init()
    {
        QFile::remove(vehiclePath());
        // SQLite creates a missing file but not a missing directory.
        QDir().mkpath(AppPaths::databaseDirectory());
    }

    void freshStoreHoldsTheBuiltInCatalogue()
    {
        // Constructing the object is enough to create the file, its tables and the built-in rows.
        VehicleRepository repo;
        QVERIFY2(repo.testConnection(), qPrintable(repo.lastError()));
        QVERIFY(repo.lastError().isEmpty());
        QCOMPARE(repo.databasePath(), vehiclePath());
        QVERIFY(QFile::exists(vehiclePath()));

        const QList<Manufacturer> plain = repo.allManufacturers(false);
        QCOMPARE(plain.size(), 15);
        for (const Manufacturer& m : plain)
            QVERIFY(m.models.isEmpty());
        // Manufacturer Ids start at 0, so 0 is a valid Id and cannot stand for "none".
        QCOMPARE(named(plain, "DAF")->id, 0);
        QCOMPARE(named(plain, "SITRAC")->id, 14);
        QCOMPARE(named(plain, "MERCEDES-BENZ")->id, 9);
        // Binary order of names.
        QCOMPARE(plain.first().name, QString("DAF"));
        // SITRAC has the highest Id but sorts before VOLVO and VW, so this also shows that the
        // list is not in Id order.
        QCOMPARE(plain.last().name, QString("VW"));

        const QList<VehicleModel> models = repo.allModels();
        QCOMPARE(models.size(), 39);
        QList<int> ids;
        for (const VehicleModel& m : models)
            ids << m.id;
        // Once sorted, the Ids must be exactly 1 to 39. A gap or a duplicate would shift a value
        // away from i + 1.
        std::sort(ids.begin(), ids.end());
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(ids[i], i + 1);

        // The index is the manufacturer Id: entry 5, IVECO, has 7 models. The counts add up to the
        // 39 models above.
        const QList<int> perManufacturer = {1, 1, 4, 1, 1, 7, 1, 1, 1, 6, 3, 2, 6, 3, 1};
        for (int id = 0; id < 15; ++id)
            QCOMPARE(repo.modelsByManufacturer(id).size(), perManufacturer[id]);

        // What is stored is exactly the built-in catalogue.
        QCOMPARE(describe(byId(repo.allManufacturers(true))),
                 describe(VehicleRepository::defaultManufacturers()));
        // getModel() hands over a pointer that the caller must delete, hence the unique_ptr here
        // and in the other tests.
        std::unique_ptr<VehicleModel> first(repo.getModel(1));
        QVERIFY(first);
        // SQLite's CURRENT_TIMESTAMP is in UTC. Read as local time, the value would be off by the
        // zone's offset and fail the check against the current time.
        QCOMPARE(first->createdAt.timeSpec(), Qt::UTC);
        QVERIFY(qAbs(first->createdAt.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    }

    void builtInRows_data()
    {
        QTest::addColumn<int>("id");
        // The ratios of model 1 run downwards and those of model 17 upwards, so the store has to
        // keep their order as given. Names contain commas too, which is why a row is compared
        // whole and not split.
        QTest::addColumn<QString>("row");
        // id|name|manufacturer|priority|variant|period|diag|speed|protocol|ratios
        QTest::newRow("1") << 1 << "1|LF, CF, XF|0|3|3|1|1|1|1|8138,8000,6000";
        QTest::newRow("2") << 2 << "2|Ducato, Boxer, Jumper|1|3|6|0|0|2|0|6000";
        QTest::newRow("3") << 3 << "3|Transit (V348/8, mid 2006)|2|3|3|0|0|0|0|6000";
        QTest::newRow("14") << 14 << "14|Daily MY 2012|5|3|10|0|1|2|1|6000,8000";
        QTest::newRow("17") << 17
                            << "17|TGX, TGX, Neoplan|7|3|3|1|1|1|1|6000,8000,8138,8140,8143,10126";
        QTest::newRow("18") << 18 << "18|-|8|3|6|1|1|1|1|4000,6000";
        QTest::newRow("23") << 23 << "23|Actros, Axor, Atego|9|3|5|0|1|1|1|1000";
        QTest::newRow("25") << 25 << "25|Magnim, Kerax, Premium,Midlum|10|3|6|0|1|1|1|6000";
        QTest::newRow("29") << 29 << "29|S, R (2016-*)|11|3|3|0|1|2|1|6000,8897,10000";
        // A negative diagnostic value has to survive storage with its sign.
        QTest::newRow("33") << 33 << "33|FH / FM4 (TEA2+)|12|3|8|0|-2|1|1|6000";
        QTest::newRow("38") << 38 << "38|Crafter 2 (2017-*)|13|3|6|0|0|2|0|10000";
        QTest::newRow("39") << 39 << "39|C7H|14|3|3|1|1|1|1|8000,10125,12214";
    }

    void builtInRows()
    {
        QFETCH(int, id);
        QFETCH(QString, row);
        VehicleRepository repo;
        std::unique_ptr<VehicleModel> model(repo.getModel(id));
        // QVERIFY leaves the function on failure, so the dereference below is not reached with a
        // null pointer.
        QVERIFY(model);
        QCOMPARE(describe(*model), row);
    }

    void defaultCatalogueIsTheSameOnEveryCall()
    {
        // Two separate calls are compared, so a call that changed shared data would show up in the
        // second list.
        const QList<Manufacturer> a = VehicleRepository::defaultManufacturers();
        const QList<Manufacturer> b = VehicleRepository::defaultManufacturers();
        QCOMPARE(describe(a), describe(b));
        QStringList names;
        for (const Manufacturer& m : a)
            names << m.name;
        // The built-in order is that of the Ids: SITRAC, 14, comes after VW, 13, although its name
        // sorts earlier. Comparisons with byId() rely on this.
        QCOMPARE(names, QStringList({"DAF", "FIAT/PSA", "FORD", "HINO", "ISUZU", "IVECO", "KAMAZ",
                                     "MAN", "MAZ", "MERCEDES-BENZ", "RENAULT", "SCANIA", "VOLVO",
                                     "VW", "SITRAC"}));
        QCOMPARE(a.first().models.first().speedRatioPrimaryShaft.first(), 8138);
        for (const Manufacturer& m : a) {
            // Built-in entries have no creation time until they are stored, which is why
            // describe() leaves it out.
            QVERIFY(!m.createdAt.isValid());
            for (const VehicleModel& model : m.models) {
                QCOMPARE(model.manufacturerId, m.id);
                QCOMPARE(model.tco1Priority, 3);
            }
        }
    }

    void modelsComeOrderedByName()
    {
        VehicleRepository repo;
        const QList<Manufacturer> all = repo.allManufacturers(true);
        // Names compare by character code: "Daili" precedes "Daily" because i comes before y, and
        // "Stralis (" precedes "Stralis N" because the bracket has the lower code.
        QCOMPARE(
            modelNames(named(all, "IVECO")->models),
            QStringList({"Daili mid 2006", "Daily MY 2012", "Daily MY 2014", "Eurocargo, Trakker",
                         "Irisbus", "Stralis (2013)", "Stralis NP (2017)"}));
        std::unique_ptr<Manufacturer> volvo(repo.getManufacturer(12, true));
        QVERIFY(volvo);
        QCOMPARE(volvo->name, QString("VOLVO"));
        QCOMPARE(volvo->models.size(), 6);
        QCOMPARE(volvo->models.first().name, QString("FE / FL (mid 2006)"));
        // Without the flag the manufacturer is still found, but its model list stays empty.
        std::unique_ptr<Manufacturer> bare(repo.getManufacturer(12, false));
        QVERIFY(bare->models.isEmpty());
    }

    void unknownIdsGiveNullOrFalse()
    {
        VehicleRepository repo;
        // A refused blank name sets an error text first. The calls below must leave it as it is,
        // which shows that an unknown Id neither counts as a database error nor clears an earlier
        // one.
        QCOMPARE(repo.addManufacturer("  "), -1); // leaves a known text
        const QString text = repo.lastError();
        QVERIFY(!std::unique_ptr<VehicleModel>(repo.getModel(4711)));
        QVERIFY(!std::unique_ptr<Manufacturer>(repo.getManufacturer(4711, true)));
        QVERIFY(!repo.updateManufacturer(4711, "X"));
        QVERIFY(!repo.deleteManufacturer(4711));
        // Manufacturer 0 exists and the name is free, so the unknown model Id is the one reason
        // for the update to fail.
        VehicleModel ghost;
        ghost.id = 4711;
        ghost.name = "Ghost";
        ghost.manufacturerId = 0;
        QVERIFY(!repo.updateModel(ghost));
        QVERIFY(!repo.deleteModel(4711));
        QCOMPARE(repo.lastError(), text);
        QVERIFY(repo.modelsByManufacturer(4711).isEmpty());
    }

    void ratiosText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("ratios");
        QTest::newRow("empty") << "" << QList<int>();
        QTest::newRow("one") << "6000" << QList<int>({6000});
        QTest::newRow("three") << "6000,8000,8140" << QList<int>({6000, 8000, 8140});
        // Empty pieces are skipped, while a piece that is not a number keeps its place as 0, as
        // the next row shows.
        QTest::newRow("empty pieces") << ",6000,,8000," << QList<int>({6000, 8000});
        QTest::newRow("not a number") << "6000,x,8000" << QList<int>({6000, 0, 8000});
        QTest::newRow("only commas") << ",,," << QList<int>();
    }

    void ratiosText()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, ratios);
        QCOMPARE(VehicleRepository::ratiosFromText(text), ratios);
        // The round trip starts from the list and not from the text, since ",6000,,8000," would
        // come back as "6000,8000".
        QCOMPARE(VehicleRepository::ratiosFromText(VehicleRepository::ratiosToText(ratios)),
                 ratios);
    }

    void ratiosToTextHasNoBlanks()
    {
        QCOMPARE(VehicleRepository::ratiosToText({6000, 8000, 8140}), QString("6000,8000,8140"));
        QCOMPARE(VehicleRepository::ratiosToText({}), QString(""));
    }

    void manufacturerWrites()
    {
        VehicleRepository repo;
        QCOMPARE(repo.addManufacturer(" \t"), -1);
        QCOMPARE(repo.lastError(), QString("Имя производителя не может быть пустым"));
        // Blanks around the name are cut off before storing, so the row reads back as "GAZ".
        const int id = repo.addManufacturer("  GAZ  ");
        QCOMPARE(id, 15); // one above the highest Id
        std::unique_ptr<Manufacturer> gaz(repo.getManufacturer(id, false));
        QCOMPARE(gaz->name, QString("GAZ"));
        // A duplicate gets a text of its own, different from the general refusal that
        // modelWrites() checks for a missing manufacturer.
        QCOMPARE(repo.addManufacturer("GAZ"), -1);
        QCOMPARE(repo.lastError(), QStringLiteral("Такая запись уже есть в базе VehicleDB.db"));
        QVERIFY(repo.addManufacturer("gaz") > 0); // case counts
        // A rename keeps the Id, so the same Id finds the new name below.
        QVERIFY(repo.updateManufacturer(id, "GAZelle"));
        QCOMPARE(std::unique_ptr<Manufacturer>(repo.getManufacturer(id, false))->name,
                 QString("GAZelle"));
    }

    void deletingAManufacturerDeletesItsModels()
    {
        VehicleRepository repo;
        QVERIFY(repo.deleteManufacturer(5)); // IVECO
        // IVECO's 7 models go with it: 39 - 7 = 32.
        QCOMPARE(repo.allModels().size(), 32);
        QVERIFY(repo.modelsByManufacturer(5).isEmpty());
        // Model 10 is one of IVECO's, which hold Ids 9 to 15.
        QVERIFY(!std::unique_ptr<VehicleModel>(repo.getModel(10)));
    }

    void modelWrites()
    {
        VehicleRepository repo;
        VehicleModel model;
        model.name = "Next";
        model.manufacturerId = 6; // KAMAZ
        // Variant 4 and diagnostic value -1 differ from the column defaults 3 and 0, so a column
        // left out of the insert would be noticed.
        model.tco1Variant = 4;
        model.tco1Period = Tco1Period::Period20ms;
        model.diagVar = -1;
        model.canSpeed = CanSpeed::Speed1000k;
        model.protocol = CanIdentifier::Extended29Bit;
        model.speedRatioPrimaryShaft = {8000, 6000};
        const int id = repo.addModel(model);
        QCOMPARE(id, 40);
        std::unique_ptr<VehicleModel> stored(repo.getModel(id));
        // The new Id is known only after the insert, so it is copied in before the two are
        // compared.
        model.id = id;
        QCOMPARE(describe(*stored), describe(model));

        // The same manufacturer and name break the table's unique pair.
        QCOMPARE(repo.addModel(model), -1);
        QCOMPARE(repo.lastError(), QStringLiteral("Такая запись уже есть в базе VehicleDB.db"));

        // Refusal depends on foreign keys being enforced, which SQLite commonly leaves off until a
        // connection turns them on.
        VehicleModel orphan = model;
        orphan.name = "Orphan";
        orphan.manufacturerId = 999;
        QCOMPARE(repo.addModel(orphan), -1);
        QCOMPARE(repo.lastError(), QStringLiteral("База VehicleDB.db отклонила изменение"));

        model.name = "Renamed";
        // An empty list must overwrite the stored ratios and not be taken as "unchanged".
        model.speedRatioPrimaryShaft = {};
        QVERIFY(repo.updateModel(model));
        stored.reset(repo.getModel(id));
        QCOMPARE(stored->name, QString("Renamed"));
        QVERIFY(stored->speedRatioPrimaryShaft.isEmpty());

        // Model 40 exists, so here the database itself refuses the change and an error text is
        // set, unlike an update of an unknown Id.
        model.manufacturerId = 999;
        QVERIFY(!repo.updateModel(model));
        QCOMPARE(repo.lastError(), QStringLiteral("База VehicleDB.db отклонила изменение"));

        QVERIFY(repo.deleteModel(id));
        QVERIFY(!repo.deleteModel(id));
    }

    void deletedBuiltInManufacturerComesBack()
    {
        {
            VehicleRepository repo;
            QVERIFY(repo.deleteManufacturer(5));
            // GAZ takes 15, one above the highest Id left, which pushes the returning IVECO to 16.
            QVERIFY(repo.addManufacturer("GAZ") == 15);
        }
        // The merge runs in the constructor, so the catalogue has to be opened a second time to
        // see it.
        VehicleRepository repo;
        QVERIFY2(repo.lastError().isEmpty(), qPrintable(repo.lastError()));
        const QList<Manufacturer> all = repo.allManufacturers(true);
        QCOMPARE(all.size(), 16);
        const Manufacturer* iveco = named(all, "IVECO");
        QVERIFY(iveco);
        QCOMPARE(iveco->id, 16);
        QCOMPARE(iveco->models.size(), 7);
        QList<int> ids;
        for (const VehicleModel& m : iveco->models)
            ids << m.id;
        std::sort(ids.begin(), ids.end());
        // Model Ids are not reused either: 39 is still the highest after the deletion, so the
        // seven models get 40 to 46.
        QCOMPARE(ids, QList<int>({40, 41, 42, 43, 44, 45, 46}));
        QVERIFY(named(all, "GAZ"));
        QCOMPARE(repo.allModels().size(), 39);
    }

    void deletedOrRenamedBuiltInModelComesBack()
    {
        const int fl = 31;
        {
            VehicleRepository repo;
            std::unique_ptr<VehicleModel> model(repo.getModel(fl));
            model->canSpeed = CanSpeed::Speed500k;
            QVERIFY(repo.updateModel(*model));
            // The merge looks for built-in models by name. Under a new name this row counts as the
            // user's own, and "FM / FH" counts as missing.
            std::unique_ptr<VehicleModel> renamed(repo.getModel(30)); // "FM / FH"
            renamed->name = "FM / FH (own)";
            renamed->diagVar = 7;
            QVERIFY(repo.updateModel(*renamed));
            QVERIFY(repo.deleteModel(39)); // C7H, SITRAC's only model
        }
        VehicleRepository repo;
        // A changed value stays.
        QCOMPARE(std::unique_ptr<VehicleModel>(repo.getModel(fl))->canSpeed, CanSpeed::Speed500k);
        // The renamed one stays beside the built-in one that came back.
        QCOMPARE(std::unique_ptr<VehicleModel>(repo.getModel(30))->name, QString("FM / FH (own)"));
        // Fresh Ids: one above the highest Id left (38 after C7H went).
        const int back = modelIdNamed(repo, "FM / FH");
        // VOLVO, 12, is merged before SITRAC, 14, so this model gets 39 and C7H gets 40.
        QCOMPARE(back, 39);
        std::unique_ptr<VehicleModel> restored(repo.getModel(back));
        QCOMPARE(restored->manufacturerId, 12);
        // The returning model has the built-in value 1, not the 7 written to the renamed row.
        QCOMPARE(restored->diagVar, 1);
        QCOMPARE(restored->speedRatioPrimaryShaft, QList<int>({6000}));
        const int c7h = modelIdNamed(repo, "C7H");
        QCOMPARE(c7h, 40);
        QCOMPARE(std::unique_ptr<VehicleModel>(repo.getModel(c7h))->speedRatioPrimaryShaft,
                 QList<int>({8000, 10125, 12214}));
        // 39 models, less the deleted C7H, plus the two that came back.
        QCOMPARE(repo.allModels().size(), 40);
    }

    void withoutAnyBuiltInNameNothingIsMerged()
    {
        {
            VehicleRepository repo;
            // Names match with case, so lower-case names leave no built-in manufacturer to
            // recognise. The loop runs over a list already fetched, so the updates do not disturb
            // it.
            for (const Manufacturer& m : repo.allManufacturers(false))
                QVERIFY(repo.updateManufacturer(m.id, m.name.toLower()));
            QVERIFY(repo.deleteModel(1));
        }
        VehicleRepository repo;
        const QList<Manufacturer> all = repo.allManufacturers(false);
        QCOMPARE(all.size(), 15);
        for (const Manufacturer& m : all)
            QCOMPARE(m.name, m.name.toLower());
        // The deleted model 1 stays away: 39 - 1 = 38. A merge would have brought it back.
        QCOMPARE(repo.allModels().size(), 38);
    }

    void resetToEmptyAndToDefault()
    {
        VehicleRepository repo;
        QVERIFY(repo.addManufacturer("GAZ") > 0);
        QVERIFY(repo.deleteManufacturer(0));
        QVERIFY(repo.resetToDefault());
        // Unlike a merge, the reset removes added entries and gives the built-in ones their
        // original Ids, so DAF is 0 again.
        QCOMPARE(describe(byId(repo.allManufacturers(true))),
                 describe(VehicleRepository::defaultManufacturers()));

        QVERIFY(repo.resetToEmpty());
        QVERIFY(repo.allManufacturers(false).isEmpty());
        QVERIFY(repo.allModels().isEmpty());
    }

    void twoRepositoriesOnOneFile()
    {
        VehicleRepository a;
        VehicleRepository b;
        const int id = a.addManufacturer("GAZ");
        QVERIFY(id > 0);
        // The second object was open before the insert and still finds the row, so its answers
        // follow the file and not a copy made at opening. Deletion is seen the other way round: 39
        // less 6 models is 33.
        QCOMPARE(std::unique_ptr<Manufacturer>(b.getManufacturer(id, false))->name, QString("GAZ"));
        QVERIFY(b.deleteManufacturer(9));
        QCOMPARE(a.allModels().size(), 33);
    }

    void failedSeedingLeavesTheCatalogueEmpty()
    {
        QStringList statements = schema;
        // "Irisbus" lies in the middle of the built-in catalogue. ABORT undoes just the failing
        // insert, so the empty tables checked below need the whole seeding to be rolled back.
        statements << "CREATE TRIGGER refuse BEFORE INSERT ON Models WHEN NEW.Name = 'Irisbus' "
                      "BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END";
        QVERIFY(rawExec(statements));
        VehicleRepository repo;
        QVERIFY(repo.testConnection());
        QCOMPARE(repo.lastError(), QStringLiteral("База VehicleDB.db отклонила изменение"));
        QVERIFY(repo.allManufacturers(false).isEmpty());
        QVERIFY(repo.allModels().isEmpty());
        // The object stays usable.
        QVERIFY(repo.addManufacturer("GAZ") >= 0);
    }

    void failedMergeLeavesTheCatalogueAsItWas()
    {
        {
            // Opened and closed at once to fill the file, so that the raw statements find a
            // complete catalogue.
            VehicleRepository seed;
        }
        // The setting counts per connection, and the cascade to IVECO's models depends on it.
        QVERIFY(rawExec({"PRAGMA foreign_keys = ON", "DELETE FROM Manufacturers WHERE Id = 5",
                         "DELETE FROM Models WHERE Id = 39",
                         "CREATE TRIGGER refuse BEFORE INSERT ON Models WHEN NEW.Name = "
                         "'Irisbus' BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END"}));
        VehicleRepository repo;
        QCOMPARE(repo.lastError(), QStringLiteral("База VehicleDB.db отклонила изменение"));
        QCOMPARE(repo.allManufacturers(false).size(), 14);
        QVERIFY(!named(repo.allManufacturers(false), "IVECO"));
        // 39 less IVECO's 7 and C7H. C7H could have been inserted by itself, but the refused
        // "Irisbus" takes the whole merge back.
        QCOMPARE(repo.allModels().size(), 31);
        QCOMPARE(modelIdNamed(repo, "C7H"), -1);
    }

    void storeThatCannotOpenAnswersEmpty()
    {
        QTemporaryDir dir;
        // The parent directory does not exist and SQLite will not create it, so the open fails.
        VehicleRepository repo(dir.path() + "/missing/VehicleDB.db");
        QVERIFY(!repo.testConnection());
        QVERIFY(!repo.lastError().isEmpty());
        QVERIFY(repo.allManufacturers(true).isEmpty());
        QVERIFY(!std::unique_ptr<VehicleModel>(repo.getModel(1)));
        QCOMPARE(repo.addManufacturer("GAZ"), -1);
        // The calibration page falls back on the built-in catalogue then.
        QCOMPARE(VehicleRepository::defaultManufacturers().size(), 15);
    }

    void connectionIsRemovedWithTheObject()
    {
        const QStringList before = QSqlDatabase::connectionNames();
        {
            VehicleRepository repo;
            // Each repository holds one named connection of its own.
            QCOMPARE(QSqlDatabase::connectionNames().size(), before.size() + 1);
        }
        {
            // A failed open has registered its connection too, so this object must remove it as
            // well.
            QTemporaryDir dir;
            VehicleRepository closed(dir.path() + "/missing/VehicleDB.db");
        }
        QCOMPARE(QSqlDatabase::connectionNames(), before);
    }
};

// The moc file has to be included below because the Q_OBJECT class is defined in a source file and
// not in a header.
OVRANT_TEST_MAIN(TestVehicleRepository)
#include "tst_vehicle_repository.moc"
