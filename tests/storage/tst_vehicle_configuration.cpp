/*
 * Tests VehicleConfigurationRepository, which keeps sets of parameters per manufacturer and model
 * in an SQLite file found through AppPaths. The tests go through its public calls and, where those
 * can't show enough, open the same file over a second raw connection to inspect or plant rows. The
 * file is deleted before each test, so ids and row counts start afresh. Failures are judged by the
 * return value together with lastError() and by out parameters staying as they were.
 */
#include "storage/app_paths.h"
#include "storage/vehicle_configuration_repository.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

using ovrant::storage::AppPaths;
using ovrant::storage::VehicleConfigurationRepository;

namespace {

QString profilesPath()
{
    return AppPaths::database("VehicleConfigurations.db");
}

// Runs one statement on a separate connection and returns its rows as a list of lists. A failed
// statement logs a warning and gives an empty list, the same result as an UPDATE or INSERT, so
// callers can't tell them apart by the return value.
QVariantList rawRows(const QString& sql)
{
    // A random name keeps this connection from replacing one that is already registered, such as
    // that of a repository still open in the test.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QVariantList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(profilesPath());
        db.open();
        QSqlQuery query(db);
        if (!query.exec(sql))
            qWarning() << sql << query.lastError().text();
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i);
            // The explicit QVariant keeps the row as one nested element; appending the list
            // directly would flatten its columns into rows.
            rows << QVariant(row);
        }
    }
    // The database handle and the query have to be destroyed first, hence the inner block: Qt
    // warns that a connection is still in use if it is removed while they exist.
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// First column of the first row, or an invalid QVariant when there is none.
QVariant rawScalar(const QString& sql)
{
    const QVariantList rows = rawRows(sql);
    return rows.isEmpty() ? QVariant() : rows.first().toList().value(0);
}

QVariantMap params(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap map;
    for (const auto& [key, value] : entries)
        map.insert(key, value);
    return map;
}

const QString refusal = "Укажите производителя, модель и хотя бы один параметр конфигурации.";

} // namespace

class TestVehicleConfiguration : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before each test function and before each data row. On a first run
    // there is no file and the failed remove is harmless; the repository creates the file and its
    // table when constructed.
    void init() { QFile::remove(profilesPath()); }

    void incompleteProfilesAreRefused_data()
    {
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QVariantMap>("parameters");
        const QVariantMap some = params({{"CAN1", "250"}});
        QTest::newRow("blank manufacturer") << "  "
                                            << "FH" << some;
        QTest::newRow("blank model") << "VOLVO"
                                     << "\t" << some;
        QTest::newRow("no parameters") << "VOLVO"
                                       << "FH" << QVariantMap();
    }

    void incompleteProfilesAreRefused()
    {
        QFETCH(QString, manufacturer);
        QFETCH(QString, model);
        QFETCH(QVariantMap, parameters);
        VehicleConfigurationRepository repo;
        // An arbitrary value that save() would not produce: finding it unchanged afterwards shows
        // that a refused save leaves the out parameter alone.
        int id = -7;
        QVERIFY(!repo.save(0, manufacturer, model, parameters, &id));
        QCOMPARE(repo.lastError(), refusal);
        QCOMPARE(id, -7);
        QVERIFY(repo.all().isEmpty());
    }

    void savingTheSamePairAgainUpdatesInPlace()
    {
        VehicleConfigurationRepository repo;
        int first = 0;
        QVERIFY(repo.save(0, " VOLVO ", " FH 16 ", params({{"CAN1", "250/29"}}), &first));
        QVERIFY(first > 0);
        QVERIFY(repo.lastError().isEmpty());
        // Dates the row back through the raw connection. Stamps have a resolution of one second,
        // so without this two quick saves could carry equal text and an update of the stamp would
        // go unnoticed.
        QVERIFY(rawRows("UPDATE VehicleConfigurations SET UpdatedAt = '2000-01-01 00:00:00'")
                    .isEmpty());

        int second = 0;
        // Id 0 means save by name. The pair matches the stored one apart from ASCII case, so the
        // row keeps its id and its first spelling, "VOLVO" and "FH 16", while the parameters are
        // replaced as a whole: CAN1 is gone and PTO alone remains.
        QVERIFY(repo.save(0, "volvo", "fh 16", params({{"PTO", "On"}}), &second));
        QCOMPARE(second, first);
        const QVariantList all = repo.all();
        QCOMPARE(all.size(), 1);
        const QVariantMap profile = all.first().toMap();
        QCOMPARE(profile.value("id").toInt(), first);
        QCOMPARE(profile.value("manufacturer").toString(), QString("VOLVO"));
        QCOMPARE(profile.value("model").toString(), QString("FH 16"));
        QCOMPARE(profile.value("parameters").toMap(), params({{"PTO", "On"}}));
        const QString stamp = profile.value("updatedAt").toString();
        QVERIFY2(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$")
                     .match(stamp)
                     .hasMatch(),
                 qPrintable(stamp));
        // Comparing as text works because the format has fixed width and runs from year down to
        // second.
        QVERIFY(stamp > QString("2000-01-01 00:00:00"));
    }

    // Names are matched without regard to case for ASCII letters only. Cyrillic spellings that
    // differ in case are therefore two profiles with two ids, and find() returns the one with the
    // exact spelling.
    void cyrillicNamesKeepTheirCase()
    {
        VehicleConfigurationRepository repo;
        int a = 0;
        int b = 0;
        QVERIFY(repo.save(0, "КАМАЗ", "Модель", params({{"k", "1"}}), &a));
        QVERIFY(repo.save(0, "камаз", "модель", params({{"k", "2"}}), &b));
        QVERIFY(a != b);
        QCOMPARE(repo.all().size(), 2);
        QCOMPARE(repo.find("камаз", "модель").value("id").toInt(), b);
    }

    void parametersRoundTripAsJson()
    {
        VehicleConfigurationRepository repo;
        QVariantMap parameters = params({{"CAN1", "250 кбит/с / 29 бит"},
                                         {"SpeedAuthorised", "90"},
                                         {"Count", 3},
                                         {"Ratio", 8.5},
                                         {"Enabled", true},
                                         {"List", QVariantList({"a", 2})},
                                         {"Nested", params({{"x", "y"}})}});
        int id = 0;
        QVERIFY(repo.save(0, "MAN", "TGX", parameters, &id));
        const QVariantMap back = repo.find(id).value("parameters").toMap();
        QCOMPARE(back.value("CAN1").toString(), QString("250 кбит/с / 29 бит"));
        QCOMPARE(back.value("SpeedAuthorised").toString(), QString("90"));
        QCOMPARE(back.value("Count").toInt(), 3);
        QCOMPARE(back.value("Ratio").toDouble(), 8.5);
        QCOMPARE(back.value("Enabled").toBool(), true);
        // toBool() would also turn a number or the text "true" into true, so the type is checked
        // to show that JSON kept a real boolean.
        QCOMPARE(back.value("Enabled").typeId(), QMetaType::Bool);
        QCOMPARE(back.value("List").toList().size(), 2);
        QCOMPARE(back.value("Nested").toMap().value("x").toString(), QString("y"));
        // Parameters are stored as a blob of JSON bytes, which is why the next query casts the
        // column to text before comparing. The text is compact and its keys are sorted, so "Count"
        // comes before "PTO" although it was given second.
        QCOMPARE(rawScalar("SELECT typeof(ParametersJson) FROM VehicleConfigurations").toString(),
                 QString("blob"));
        QVERIFY(repo.save(0, "MAN", "TGS", params({{"PTO", "On"}, {"Count", 2}}), nullptr));
        QCOMPARE(rawScalar("SELECT CAST(ParametersJson AS TEXT) FROM VehicleConfigurations "
                           "WHERE Model = 'TGS'")
                     .toString(),
                 QString("{\"Count\":2,\"PTO\":\"On\"}"));
    }

    void textAndBrokenJsonRowsAreRead()
    {
        {
            // Constructing the repository creates the table that the raw INSERT needs; the block
            // closes it again before the rows are planted.
            VehicleConfigurationRepository create;
        }
        rawRows("INSERT INTO VehicleConfigurations(Manufacturer, Model, ParametersJson) VALUES "
                "('A', 'text', '{\"PTO\":\"Off\"}'), ('A', 'broken', '{not json'), ('A', 'array', "
                "'[1,2]')");
        VehicleConfigurationRepository repo;
        const QVariantList all = repo.all();
        // Rows with unusable JSON are still listed, with empty parameters: '{not json' doesn't
        // parse, and '[1,2]' parses but is not an object. The order is by model, so array, broken,
        // text. The last also shows that JSON stored as text is read like a blob.
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[0].toMap().value("model").toString(), QString("array"));
        QVERIFY(all[0].toMap().value("parameters").toMap().isEmpty());
        QVERIFY(all[1].toMap().value("parameters").toMap().isEmpty());
        QCOMPARE(all[2].toMap().value("parameters").toMap(), params({{"PTO", "Off"}}));
        QCOMPARE(all[2].toMap().keys(),
                 QStringList({"id", "manufacturer", "model", "parameters", "updatedAt"}));
    }

    void findByNamesTrimsAndIgnoresAsciiCase()
    {
        VehicleConfigurationRepository repo;
        int id = 0;
        QVERIFY(repo.save(0, "Mercedes-Benz", "Actros", params({{"k", "v"}}), &id));
        QCOMPARE(repo.find("  MERCEDES-BENZ ", " actros ").value("id").toInt(), id);
        // A name must match in full, so a prefix finds nothing. An unknown name or id gives an
        // empty map and is not treated as an error, so lastError() stays empty.
        QVERIFY(repo.find("Mercedes", "Actros").isEmpty());
        QVERIFY(repo.find(id + 100).isEmpty());
        QVERIFY(repo.lastError().isEmpty());
    }

    void manufacturersAndModelChoices()
    {
        VehicleConfigurationRepository repo;
        int scania = 0;
        int daf = 0;
        QVERIFY(repo.save(0, "scania", "R", params({{"k", "1"}}), &scania));
        QVERIFY(repo.save(0, "DAF", "XF", params({{"k", "1"}}), &daf));
        int dafCf = 0;
        QVERIFY(repo.save(0, "DAF", "CF", params({{"k", "1"}}), &dafCf));
        QVERIFY(repo.save(0, "Volvo", "FH", params({{"k", "1"}}), nullptr));
        // DAF was saved with two models but is listed once. Sorting ignores case: by byte value,
        // "scania" would come after "Volvo".
        QCOMPARE(repo.manufacturers(), QVariantList({"DAF", "scania", "Volvo"}));

        const QVariantList choices = repo.models(" Daf ");
        QCOMPARE(choices.size(), 2);
        const QVariantMap cf = choices[0].toMap();
        QCOMPARE(cf.value("name").toString(), QString("CF"));
        // The choice carries its row id twice, as a number in profileId and as text behind
        // "profile:", so id 3 would read "profile:3".
        QCOMPARE(cf.value("id").toString(), QString("profile:%1").arg(dafCf));
        QCOMPARE(cf.value("profileId").toInt(), dafCf);
        QCOMPARE(cf.value("isConfiguration").toBool(), true);
        QCOMPARE(choices[1].toMap().value("name").toString(), QString("XF"));
        QCOMPARE(choices[1].toMap().value("profileId").toInt(), daf);
        QVERIFY(repo.models("MAN").isEmpty());
    }

    void saveByIdRewritesTheRow()
    {
        VehicleConfigurationRepository repo;
        int id = 0;
        QVERIFY(repo.save(0, "IVECO", "Daily", params({{"k", "1"}}), &id));
        int other = 0;
        QVERIFY(repo.save(0, "IVECO", "Stralis", params({{"k", "1"}}), &other));
        int reported = 0;
        // With an id given, the row is found by that id and its names are rewritten too, after
        // trimming. That differs from a save with id 0, which keeps the stored spelling.
        QVERIFY(repo.save(id, " Iveco ", " Daily 2014 ", params({{"k", "2"}}), &reported));
        QCOMPARE(reported, id);
        const QVariantMap row = repo.find(id);
        QCOMPARE(row.value("manufacturer").toString(), QString("Iveco"));
        QCOMPARE(row.value("model").toString(), QString("Daily 2014"));
        QCOMPARE(row.value("parameters").toMap(), params({{"k", "2"}}));

        // The new names belong to another row.
        QVERIFY(!repo.save(id, "iveco", "STRALIS", params({{"k", "3"}}), nullptr));
        QCOMPARE(repo.lastError(),
                 QStringLiteral("Такая запись уже есть в базе VehicleConfigurations.db"));
        // The refused save changed nothing: the row still has the names from the last successful
        // one.
        QCOMPARE(repo.find(id).value("model").toString(), QString("Daily 2014"));
        // A successful save clears the text again.
        QVERIFY(repo.save(id, "Iveco", "Daily", params({{"k", "4"}}), nullptr));
        QVERIFY(repo.lastError().isEmpty());
    }

    void saveByAnIdThatDoesNotExistFails()
    {
        VehicleConfigurationRepository repo;
        int id = 0;
        QVERIFY(repo.save(0, "FORD", "Transit", params({{"k", "1"}}), &id));
        QVERIFY(repo.remove(id));
        int reported = -3;
        // A save with an id whose row is gone fails and does not fall back to inserting, although
        // the names are free. The id reported stays at -3 and the table stays empty.
        QVERIFY(!repo.save(id, "FORD", "Transit", params({{"k", "2"}}), &reported));
        QCOMPARE(repo.lastError(), QString("Профиль конфигурации №%1 не найден.").arg(id));
        QCOMPARE(reported, -3);
        QVERIFY(repo.all().isEmpty());
    }

    void removeAndIdsNeverReused()
    {
        VehicleConfigurationRepository repo;
        int a = 0;
        QVERIFY(repo.save(0, "HINO", "FY", params({{"k", "1"}}), &a));
        QVERIFY(repo.save(0, "HINO", "Untouched", params({{"k", "1"}}), nullptr)); // clears text
        // Puts a refusal text into lastError(), so the next step can show that removing an unknown
        // id returns false without touching that text.
        QVERIFY(!repo.save(0, "", "", {}, nullptr));
        const QString text = repo.lastError();
        QVERIFY(!repo.remove(a + 100));
        QCOMPARE(repo.lastError(), text);
        QVERIFY(repo.remove(a + 1));
        QVERIFY(repo.remove(a));
        QVERIFY(!repo.remove(a));
        int b = 0;
        QVERIFY(repo.save(0, "HINO", "FY", params({{"k", "1"}}), &b));
        // The two saves above took a and a + 1, and both rows were removed. The next id is still a
        // + 2; a plain SQLite rowid would start again at 1 in an empty table. An id held elsewhere
        // thus can't come to mean a different profile.
        QCOMPARE(b, a + 2);
    }

    void profilesSurviveTheObject()
    {
        const QStringList before = QSqlDatabase::connectionNames();
        int id = 0;
        {
            VehicleConfigurationRepository repo;
            QVERIFY(repo.save(0, "VW", "Crafter", params({{"CAN1", "500"}}), &id));
            const QStringList during = QSqlDatabase::connectionNames();
            QCOMPARE(during.size(), before.size() + 1);
            // The name ends in a UUID without braces, 32 hex digits and 4 hyphens, which makes the
            // 36 characters of the pattern.
            QVERIFY(
                during.filter(QRegularExpression("^OvrantVehicleConfigs_[0-9a-f-]{36}$")).size() ==
                1);
        }
        QCOMPARE(QSqlDatabase::connectionNames(), before);
        QVERIFY(QFile::exists(profilesPath()));
        // A new object on the same file has to find the row under its old id, which shows that the
        // data came from disk and not from the first object.
        VehicleConfigurationRepository again;
        QCOMPARE(again.find(id).value("parameters").toMap(), params({{"CAN1", "500"}}));
    }

    void storeThatCannotOpen()
    {
        // A file where the database folder should be.
        const QString folder = AppPaths::databaseDirectory();
        QVERIFY(QDir(folder).removeRecursively());
        {
            // With a plain file at the folder's path, the folder can't be created and the database
            // inside it can't be opened. The block closes the file before the repository is built.
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        {
            VehicleConfigurationRepository repo;
            const QString openError = repo.lastError();
            QVERIFY(!openError.isEmpty());
            QVERIFY(repo.all().isEmpty());
            QVERIFY(repo.manufacturers().isEmpty());
            QVERIFY(repo.models("A").isEmpty());
            QVERIFY(repo.find(1).isEmpty());
            QVERIFY(repo.find("A", "B").isEmpty());
            QVERIFY(!repo.save(0, "A", "B", params({{"k", "v"}}), nullptr));
            QVERIFY(!repo.remove(1));
            // The calls above return empty or false and leave the text from opening in place. Even
            // the save with complete data doesn't replace it, so the real cause stays readable.
            QCOMPARE(repo.lastError(), openError);
        }
        // Removes the blocking file and makes the folder again, so that the database directory
        // exists as it did before the test.
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().mkpath(folder));
    }
};

OVRANT_TEST_MAIN(TestVehicleConfiguration)
#include "tst_vehicle_configuration.moc"
