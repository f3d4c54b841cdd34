/*
 * Runs QmlSettingsController against real database files of masters and customers, with empty
 * DeviceSources because no device takes part. init() deletes both stores before each test, and the
 * controller creates them again on first use. For each directory the controller keeps two lists:
 * the active entries for the documents page, and the result of the dialog's last search, which may
 * include removed entries. A change lists both again, and the tests check that neither leaks into
 * the other. Small helpers turn rows into names, with " (x)" behind removed ones, and look up ids
 * by name.
 */
#include "gui_test_main.h"
#include "qml/settings/settings_controller.h"
#include "storage/app_paths.h"
#include "storage/customer_master_repositories.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using ovrant::qml::DeviceSources;
using ovrant::qml::QmlSettingsController;
using ovrant::storage::AppPaths;

namespace {

// The text for an id that is in no row. A store that cannot be opened must give a different one.
const QString kNotFound = QStringLiteral("Запись справочника не найдена.");

// Has to be the path the controller itself uses, or init() would clear the wrong file;
// firstCallCreatesBothStores() would then fail.
QString mastersPath()
{
    return AppPaths::database(QStringLiteral("MasterDB.db"));
}

QString customersPath()
{
    return AppPaths::database(QStringLiteral("CustomersDB.db"));
}

// The path may be a folder, because storeThatCannotOpenGivesItsOwnText() leaves one there, and
// QFile::remove() does not delete folders. A path that does not exist is fine: the result is
// ignored.
void removeStore(const QString& path)
{
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    QFile::remove(path);
}

// Keeps the order of the rows, so comparing the result also checks the sorting. A removed Волков
// becomes "Волков (x)"; a row without "isActive" would be marked the same way.
QStringList namesOf(const QVariantList& rows, const char* key)
{
    QStringList names;
    for (const QVariant& row : rows)
        names << row.toMap().value(key).toString() +
                     (row.toMap().value("isActive").toBool() ? "" : " (x)");
    return names;
}

// The lists the documents page offers.
QStringList masterNames(const QmlSettingsController& c)
{
    return namesOf(c.masters(), "fullName");
}

QStringList customerNames(const QmlSettingsController& c)
{
    return namesOf(c.customers(), "name");
}

// The directory dialogs' lists.
QStringList masterDirectoryNames(const QmlSettingsController& c)
{
    return namesOf(c.masterDirectory(), "fullName");
}

QStringList customerDirectoryNames(const QmlSettingsController& c)
{
    return namesOf(c.customerDirectory(), "name");
}

// Looks in the dialog's list first and then in the page's list, and compares the bare name without
// " (x)". A removed master is in neither unless the dialog's last search included removed ones.
// With no match the result is -1, and the first of several equal names wins.
int masterId(const QmlSettingsController& c, const QString& name)
{
    for (const QVariant& row : c.masterDirectory() + c.masters()) {
        if (row.toMap().value("fullName").toString() == name)
            return row.toMap().value("id").toInt();
    }
    return -1;
}

// Works as masterId() does, with the same need to list removed customers before asking for one of
// them.
int customerId(const QmlSettingsController& c, const QString& name)
{
    for (const QVariant& row : c.customerDirectory() + c.customers()) {
        if (row.toMap().value("name").toString() == name)
            return row.toMap().value("id").toInt();
    }
    return -1;
}

} // namespace

class TestSettingsDirectories : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test and each data row. The controllers are locals of the
    // tests, so they are gone by the time the files are deleted.
    void init()
    {
        // The folder must exist before a database can be created in it.
        QDir().mkpath(AppPaths::databaseDirectory());
        removeStore(mastersPath());
        removeStore(customersPath());
    }

    void firstCallCreatesBothStores()
    {
        // Creating the controller opens no store, as the next two checks show.
        QmlSettingsController c{DeviceSources{}};
        QVERIFY(!QFile::exists(mastersPath()));
        QVERIFY(!QFile::exists(customersPath()));
        QSignalSpy spy(&c, &QmlSettingsController::mastersChanged);
        // Asking for the masters alone creates the customers' store as well.
        c.refreshMasters();
        QVERIFY(QFile::exists(mastersPath()));
        QVERIFY(QFile::exists(customersPath()));
        QCOMPARE(spy.count(), 1);
        // Later calls reuse the stores and signal after every refresh.
        QVERIFY(c.addMaster("Иванов Иван Иванович"));
        c.refreshMasters();
        QCOMPARE(masterNames(c), QStringList{"Иванов Иван Иванович"});
        // One signal from the first refresh, one from addMaster() and one from the second refresh
        // make three.
        QCOMPARE(spy.count(), 3);
    }

    void blankMasterNameIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
        // White space of any kind counts as blank, not just the space character.
        QTest::newRow("tab and newline") << "\t\n";
    }

    void blankMasterNameIsRefused()
    {
        QFETCH(QString, name);
        QmlSettingsController c{DeviceSources{}};
        QVERIFY(c.addMaster("Петров Пётр"));
        // A full copy of the rows, so any change to a field of the existing master would show, not
        // just a change in the count.
        const QVariantList before = c.masters();
        QVERIFY(!c.addMaster(name));
        QCOMPARE(c.lastError(), QString("ФИО мастера не может быть пустым"));
        QCOMPARE(c.masters(), before);
        // The id is valid here, so the refusal can come from the name alone.
        QVERIFY(!c.updateMaster(masterId(c, "Петров Пётр"), name));
        QCOMPARE(c.lastError(), QString("ФИО мастера не может быть пустым"));
        QCOMPARE(c.masters(), before);
        // A filled address and phone do not make up for a missing name.
        QVERIFY(!c.addCustomer(name, "Казань", "123"));
        QCOMPARE(c.lastError(), QString("Имя заказчика не может быть пустым"));
        // The next success clears the text.
        QVERIFY(c.addMaster("Сидоров"));
        QCOMPARE(c.lastError(), QString());
    }

    void removeThenRestoreListsAllMastersActiveFirst()
    {
        QmlSettingsController c{DeviceSources{}};
        QVERIFY(c.addMaster("Борисов"));
        QVERIFY(c.addMaster("Андреев"));
        QVERIFY(c.addMaster("Волков"));
        // The masters were added in another order; the list is sorted by name.
        QCOMPARE(masterNames(c), (QStringList{"Андреев", "Борисов", "Волков"}));
        // Both ids are fetched while the masters are active, since a removed one drops out of the
        // page's list.
        const int andreev = masterId(c, "Андреев");
        const int volkov = masterId(c, "Волков");
        QVERIFY(c.removeMaster(andreev));
        QVERIFY(c.removeMaster(volkov));
        QCOMPARE(masterNames(c), QStringList{"Борисов"});
        // The dialog with "Показывать удалённых" ticked.
        c.refreshMastersFiltered("", true);
        // Active entries come first and each group is sorted by name, so Борисов stands before the
        // removed Андреев.
        QCOMPARE(masterDirectoryNames(c), (QStringList{"Борисов", "Андреев (x)", "Волков (x)"}));
        // The restore repeats the dialog's last search, empty text with removed ones included.
        // Волков moves up into the active group, and Андреев stays listed.
        QVERIFY(c.restoreMaster(volkov));
        QCOMPARE(masterDirectoryNames(c), (QStringList{"Борисов", "Волков", "Андреев (x)"}));
        // A change lists the dialog's search again; the page's list stays active.
        QVERIFY(c.updateMaster(volkov, "Волков В."));
        QCOMPARE(masterDirectoryNames(c), (QStringList{"Борисов", "Волков В.", "Андреев (x)"}));
        QCOMPARE(masterNames(c), (QStringList{"Борисов", "Волков В."}));
    }

    // The dialogs' search and removed entries never reach the lists the
    // documents page offers, whatever the dialog did last.
    void dialogListsLeaveThePagesListsActive_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("includeInactive");
        QTest::newRow("search") << "Бор" << false;
        QTest::newRow("removed shown") << "" << true;
        // Typed in lower case, the text must find Волков В., who has been removed. That makes it
        // the row where a removed entry could most easily reach the page's list.
        QTest::newRow("search with removed") << "волк" << true;
        // Leaves the dialog's lists empty; the page's lists must still hold their entries.
        QTest::newRow("search finding nothing") << "Яковлев" << false;
    }

    void dialogListsLeaveThePagesListsActive()
    {
        QFETCH(QString, filter);
        QFETCH(bool, includeInactive);
        QmlSettingsController c{DeviceSources{}};
        QVERIFY(c.addMaster("Борисов Б."));
        QVERIFY(c.addMaster("Андреев А."));
        QVERIFY(c.addMaster("Волков В."));
        // The removed entry must exist before the dialog searches, so that a mix-up of the lists
        // could be seen.
        QVERIFY(c.removeMaster(masterId(c, "Волков В.")));
        QVERIFY(c.addCustomer("Борей", "", ""));
        QVERIFY(c.addCustomer("Альфа", "", ""));
        QVERIFY(c.addCustomer("Волна", "", ""));
        QVERIFY(c.removeCustomer(customerId(c, "Волна")));
        const QStringList activeMasters{"Андреев А.", "Борисов Б."};
        const QStringList activeCustomers{"Альфа", "Борей"};
        QCOMPARE(masterNames(c), activeMasters);
        QCOMPARE(customerNames(c), activeCustomers);

        QSignalSpy masters(&c, &QmlSettingsController::mastersChanged);
        c.refreshMastersFiltered(filter, includeInactive);
        c.refreshCustomers(filter, includeInactive);
        // A search in the dialog does not touch the page's list, so it must not announce a change
        // of it.
        QCOMPARE(masters.count(), 0);
        QCOMPARE(masterNames(c), activeMasters);
        QCOMPARE(customerNames(c), activeCustomers);
        // A change made in the dialog keeps both apart as well.
        QVERIFY(c.addMaster("Борисов В."));
        // Each add repeats the dialog's last search. With "Бор" the dialog then shows Борисов В.
        // and Борисова too, while the page also lists Андреев А. and Альфа.
        QVERIFY(c.addCustomer("Борисова", "", ""));
        QCOMPARE(masterNames(c), (QStringList{"Андреев А.", "Борисов Б.", "Борисов В."}));
        QCOMPARE(customerNames(c), (QStringList{"Альфа", "Борей", "Борисова"}));
        // Checks that the repeated search still used the row's filter and its choice about removed
        // entries, whatever had just been added.
        for (const QString& name : masterDirectoryNames(c) + customerDirectoryNames(c)) {
            const QString folded = name.toCaseFolded();
            // Both sides are folded, so "волк" is found in "Волков В. (x)". An empty filter
            // accepts each name.
            QVERIFY2(filter.isEmpty() || folded.contains(filter.toCaseFolded()), qPrintable(name));
            QVERIFY(includeInactive || !name.endsWith(" (x)"));
        }
    }

    void filterOfBlanksListsAll_data()
    {
        QTest::addColumn<bool>("includeInactive");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("active") << false << QStringList{"Андреев"};
        QTest::newRow("with removed") << true << QStringList{"Андреев", "Борисов (x)"};
    }

    void filterOfBlanksListsAll()
    {
        QFETCH(bool, includeInactive);
        QFETCH(QStringList, expected);
        QmlSettingsController c{DeviceSources{}};
        QVERIFY(c.addMaster("Андреев"));
        QVERIFY(c.addMaster("Борисов"));
        QVERIFY(c.removeMaster(masterId(c, "Борисов")));
        // Three blanks count as no filter; taken literally they would find neither name.
        c.refreshMastersFiltered("   ", includeInactive);
        QCOMPARE(masterDirectoryNames(c), expected);
        // A real filter searches, the removed ones only when asked.
        c.refreshMastersFiltered(" борис ", includeInactive);
        // Blanks around the text are cut and case is ignored, so " борис " finds Борисов. He is
        // removed, which gives 1 with removed entries and 0 without.
        QCOMPARE(masterDirectoryNames(c).size(), includeInactive ? 1 : 0);
        QCOMPARE(masterNames(c), QStringList{"Андреев"});
    }

    void customersListActiveByDefault()
    {
        QmlSettingsController c{DeviceSources{}};
        QVERIFY(c.addCustomer("Альфа", "Казань, ул. Баумана", "+7 843 000"));
        QVERIFY(c.addCustomer("Бета", "", "+7 495 111"));
        QVERIFY(c.removeCustomer(customerId(c, "Бета")));
        QCOMPARE(customerNames(c), QStringList{"Альфа"});
        // Called without arguments it must do the same as with an empty text and no removed
        // entries.
        c.refreshCustomers();
        QCOMPARE(customerDirectoryNames(c), QStringList{"Альфа"});
        c.refreshCustomers("");
        QCOMPARE(customerDirectoryNames(c), QStringList{"Альфа"});
        c.refreshCustomers("", true);
        QCOMPARE(customerDirectoryNames(c), (QStringList{"Альфа", "Бета (x)"}));
        // The digits occur in the phone number of Бета alone, so the search covers phones. Бета is
        // removed, hence the second argument.
        c.refreshCustomers("495", true);
        QCOMPARE(customerDirectoryNames(c), QStringList{"Бета (x)"});
        c.refreshCustomers("Баумана");
        QCOMPARE(customerDirectoryNames(c), QStringList{"Альфа"});
        // first() needs a row to be there, which the comparison above has just made sure of.
        const QVariantMap row = c.customerDirectory().first().toMap();
        QCOMPARE(row.value("address").toString(), QString("Казань, ул. Баумана"));
        QCOMPARE(row.value("phone").toString(), QString("+7 843 000"));
        // The 'T' is what separates date and time in the ISO 8601 form.
        QVERIFY(row.value("createdAt").toString().contains('T'));
        // A restore lists the dialog's search again, the removed ones too.
        QVERIFY(c.restoreCustomer(customerId(c, "Альфа")));
        QVERIFY(c.removeCustomer(customerId(c, "Альфа")));
        // Needed for the next line: the last search was for "Баумана", so the removed Бета is in
        // neither list and customerId() would return -1.
        c.refreshCustomers("", true);
        QVERIFY(c.restoreCustomer(customerId(c, "Бета")));
        // The roles have changed: Бета is active and comes first, Альфа is removed and follows.
        QCOMPARE(customerDirectoryNames(c), (QStringList{"Бета", "Альфа (x)"}));
        QCOMPARE(customerNames(c), QStringList{"Бета"});
        // The argument is evaluated before the update, so the id is still looked up under the old
        // name.
        QVERIFY(c.updateCustomer(customerId(c, "Бета"), "Бета-2", "Самара", "1"));
        QCOMPARE(customerDirectoryNames(c), (QStringList{"Бета-2", "Альфа (x)"}));
        QCOMPARE(customerNames(c), QStringList{"Бета-2"});
    }

    // Case folds for Cyrillic and Latin letters and ё is е, in the name, the
    // address and the phone.
    void customerSearchFoldsCase_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        const QStringList ivanov{"Иванов Автосервис"};
        const QStringList petrov{"Auto Petrov"};
        const QStringList fedorov{"СТО Фёдоров"};
        QTest::newRow("lower Cyrillic") << "иванов" << ivanov;
        QTest::newRow("upper Cyrillic") << "ИВАНОВ" << ivanov;
        // The text runs across the blank between two words and ends inside the second one.
        QTest::newRow("mixed case") << "иВаНоВ аВТО" << ivanov;
        QTest::newRow("address") << "казань" << ivanov;
        QTest::newRow("address upper") << "КАЗАНЬ" << ivanov;
        QTest::newRow("Latin lower") << "petrov" << petrov;
        QTest::newRow("Latin upper") << "PETROV" << petrov;
        // The name is stored with ё and typed with е; the next row types Ё in capitals.
        QTest::newRow("yo typed as e") << "федоров" << fedorov;
        QTest::newRow("yo upper") << "ФЁДОРОВ" << fedorov;
        // A piece from the middle of "+7 843 200", blank included; the other phone numbers do not
        // contain it.
        QTest::newRow("phone") << "843 2" << ivanov;
        QTest::newRow("address of the Latin name") << "самара" << petrov;
        QTest::newRow("percent is literal") << "100%" << QStringList{};
        // In an SQL LIKE pattern an underscore stands for any one character and would find all
        // three customers. The empty result shows that it is searched for as it is.
        QTest::newRow("underscore is literal") << "_" << QStringList{};
        QTest::newRow("nothing") << "Уфа" << QStringList{};
    }

    void customerSearchFoldsCase()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        QmlSettingsController c{DeviceSources{}};
        QVERIFY(c.addCustomer("Иванов Автосервис", "Казань, ул. Садовая, 5", "+7 843 200"));
        QVERIFY(c.addCustomer("СТО Фёдоров", "Тверь", "+7 4822 11"));
        QVERIFY(c.addCustomer("Auto Petrov", "Самара", ""));
        c.refreshCustomers(text);
        // The whole list is compared, so a customer found by mistake fails the row just as a
        // missing one does.
        QCOMPARE(customerDirectoryNames(c), found);
    }

    void unknownIdChangesNothing_data()
    {
        QTest::addColumn<QString>("operation");
        // Each text serves as the row's name and selects the call in the test below.
        for (const char* operation : {"updateMaster", "removeMaster", "restoreMaster",
                                      "updateCustomer", "removeCustomer", "restoreCustomer"})
            QTest::newRow(operation) << QString::fromLatin1(operation);
    }

    void unknownIdChangesNothing()
    {
        QFETCH(QString, operation);
        QmlSettingsController c{DeviceSources{}};
        QVERIFY(c.addMaster("Андреев"));
        QVERIFY(c.addCustomer("Альфа", "", ""));
        const QVariantList masters = c.masters();
        const QVariantList customers = c.customers();
        // An older, unrelated text must not stand for this failure.
        QVERIFY(!c.addMaster(" "));
        // Far above any id that a new store with a single row has given out.
        const int id = 9999;
        bool result = true;
        // The last branch has no test of its own: a text that matches none of the others ends up
        // in restoreCustomer(), so a new operation needs its own branch.
        if (operation == "updateMaster")
            result = c.updateMaster(id, "Новое имя");
        else if (operation == "removeMaster")
            result = c.removeMaster(id);
        else if (operation == "restoreMaster")
            result = c.restoreMaster(id);
        else if (operation == "updateCustomer")
            result = c.updateCustomer(id, "Новое имя", "", "");
        else if (operation == "removeCustomer")
            result = c.removeCustomer(id);
        else
            result = c.restoreCustomer(id);
        QVERIFY(!result);
        QCOMPARE(c.lastError(), kNotFound);
        // Compares complete rows, so neither a new entry nor a changed field can go unnoticed.
        QCOMPARE(c.masters(), masters);
        QCOMPARE(c.customers(), customers);
    }

    void storeThatCannotOpenGivesItsOwnText()
    {
        QVERIFY(QDir().mkpath(mastersPath())); // a folder where the file should be
        QmlSettingsController c{DeviceSources{}};
        QVERIFY(!c.addMaster("Андреев"));
        QVERIFY(!c.lastError().isEmpty());
        // Neither the text for a missing row nor the general one may hide the reason the store
        // gives. The exact wording is left open.
        QVERIFY(c.lastError() != kNotFound);
        QVERIFY(c.lastError() != QString("База мастеров недоступна"));
        // Refreshing a store that cannot be opened leaves an empty list.
        c.refreshMasters();
        QVERIFY(c.masters().isEmpty());
        // The customers are a store of their own.
        QVERIFY(c.addCustomer("Альфа", "", ""));
        // The success with the customers also clears the text left by the masters' failure.
        QCOMPARE(c.lastError(), QString());
    }

    void reloadRefreshesTheDirectories()
    {
        QmlSettingsController c{DeviceSources{}};
        // Read before anything was refreshed, so the list is empty whatever the store holds.
        QVERIFY(c.masters().isEmpty());
        {
            // Writes past the controller with repositories of its own. The block ends their life
            // before the reload, and the controller learns of the rows only by reading the stores
            // again.
            ovrant::storage::MasterRepository masters;
            // A successful add returns the new row's id, which is greater than 0.
            QVERIFY(masters.addMaster("Григорьев") > 0);
            ovrant::storage::CustomerRepository customers;
            QVERIFY(customers.addCustomer("Гамма", "", "") > 0);
        }
        QSignalSpy masterSpy(&c, &QmlSettingsController::mastersChanged);
        QSignalSpy customerSpy(&c, &QmlSettingsController::customersChanged);
        c.reload();
        QCOMPARE(masterNames(c), QStringList{"Григорьев"});
        QCOMPARE(customerNames(c), QStringList{"Гамма"});
        // One reload reads both directories, and each of them signals once.
        QCOMPARE(masterSpy.count(), 1);
        QCOMPARE(customerSpy.count(), 1);
    }
};

OVRANT_GUI_TEST_MAIN(TestSettingsDirectories)
#include "tst_settings_directories.moc"
