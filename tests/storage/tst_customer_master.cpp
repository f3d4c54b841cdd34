/*
 * Exercises the customer and master repositories against real SQLite files, from adding and
 * trimming names through soft deletion, searching and ordering to connection cleanup. The init
 * slot removes both database files before a test function or data row runs, so a repository built
 * on the default path starts from an empty store. Lists come back as records and are reduced to
 * names for comparison, while single lookups return raw pointers that the tests take over with
 * unique_ptr. The two search tests are table driven: a _data slot supplies text and expected
 * names, and its namesake fills the store, searches and compares.
 */
#include "storage/app_paths.h"
#include "storage/customer_master_repositories.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <memory>

using ovrant::storage::AppPaths;
using ovrant::storage::Customer;
using ovrant::storage::CustomerRepository;
using ovrant::storage::Master;
using ovrant::storage::MasterRepository;

namespace {

// Keeps the order and any duplicates of the list, so comparing the result checks sorting as well
// as contents.
QStringList namesOf(const QList<Customer>& customers)
{
    QStringList names;
    for (const Customer& c : customers)
        names << c.name;
    return names;
}

// Same as the customer overload, but reads fullName, the field in which a master keeps the name.
QStringList namesOf(const QList<Master>& masters)
{
    QStringList names;
    for (const Master& m : masters)
        names << m.fullName;
    return names;
}

} // namespace

// Qt Test runs the private slots as tests in declaration order. They share no members, so state
// passes between them only through the files that init removes.
class TestCustomerMaster : public QObject {
    Q_OBJECT

private slots:
    // The results of remove are ignored because the files need not exist yet. Windows refuses to
    // remove a file that is still open, so repositories have to be locals that close at the end of
    // their test.
    void init()
    {
        QFile::remove(AppPaths::database("CustomersDB.db"));
        QFile::remove(AppPaths::database("MasterDB.db"));
    }

    // --- customers -------------------------------------------------------

    void addTrimsTheNameOnly()
    {
        CustomerRepository repo;
        // Checked first so that a database that will not open is reported with its own error text.
        // The file must then exist on disk before any row has been added.
        QVERIFY2(repo.testConnection(), qPrintable(repo.lastError()));
        QCOMPARE(repo.databasePath(), AppPaths::database("CustomersDB.db"));
        QVERIFY(QFile::exists(AppPaths::database("CustomersDB.db")));
        // Two seconds of slack, widened by one more below: a call at 10:00:05.7 accepts stamps
        // from 10:00:02.7 on. A stamp kept in whole seconds would read 10:00:05, earlier than the
        // call itself.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
        // Blanks surround all three values, so the comparisons below show that the name loses them
        // while address and phone are stored as typed.
        const int id = repo.addCustomer("  ООО Ромашка  ", " ул. Ленина, 1 ", " +7 900 ");
        QVERIFY(id > 0);
        // The caller owns the returned record, and a null pointer means that no row has this id.
        std::unique_ptr<Customer> stored(repo.getCustomer(id));
        QVERIFY(stored);
        QCOMPARE(stored->id, id);
        QCOMPARE(stored->name, QString("ООО Ромашка"));
        QCOMPARE(stored->address, QString(" ул. Ленина, 1 "));
        QCOMPARE(stored->phone, QString(" +7 900 "));
        QVERIFY(stored->isActive);
        QVERIFY(stored->createdAt.isValid());
        // CreatedAt is SQLite's UTC text, read as the UTC instant it is.
        QCOMPARE(stored->createdAt.timeSpec(), Qt::UTC);
        QVERIFY(stored->createdAt >= before.addSecs(-1));
        QVERIFY(stored->createdAt <= QDateTime::currentDateTimeUtc().addSecs(2));

        // Equal to the first name once that is trimmed. Names are not unique: the second row gets
        // a larger id of its own and both are listed.
        const int second = repo.addCustomer("ООО Ромашка", "", "");
        QVERIFY(second > id);
        QCOMPARE(repo.allCustomers().size(), 2);
    }

    void blankNamesAreRefused()
    {
        CustomerRepository repo;
        QCOMPARE(repo.addCustomer("   ", "a", "b"), -1);
        QCOMPARE(repo.lastError(), QString("Имя заказчика не может быть пустым"));
        const int id = repo.addCustomer("Name", "a", "b");
        // A lone tab counts as blank too, so the check is not limited to spaces.
        QVERIFY(!repo.updateCustomer(id, "\t", "x", "y"));
        QCOMPARE(repo.lastError(), QString("Имя заказчика не может быть пустым"));
        // The refused update must not write the other columns either: the address is still "a",
        // not "x".
        std::unique_ptr<Customer> stored(repo.getCustomer(id));
        QCOMPARE(stored->address, QString("a"));
        // Counting inactive rows as well proves that the refused add left no row behind, not even
        // a hidden one.
        QCOMPARE(repo.allCustomersIncludingInactive().size(), 1);
    }

    void updateRewritesTheRow()
    {
        CustomerRepository repo;
        const int id = repo.addCustomer("Old", "a", "b");
        // An update trims the name by the same rule as an add.
        QVERIFY(repo.updateCustomer(id, " New ", "addr", "123"));
        std::unique_ptr<Customer> stored(repo.getCustomer(id));
        QCOMPARE(stored->name, QString("New"));
        QCOMPARE(stored->address, QString("addr"));
        QCOMPARE(stored->phone, QString("123"));
    }

    // Follows one customer through hiding, restoring and final removal, and checks after each
    // change which queries still see the row.
    void softDeleteAndRestore()
    {
        CustomerRepository repo;
        const int a = repo.addCustomer("Alpha", "", "111");
        const int b = repo.addCustomer("Beta", "", "222");
        const int z = repo.addCustomer("Zeta", "", "333");
        QVERIFY(repo.deleteCustomer(a));
        QCOMPARE(namesOf(repo.allCustomers()), QStringList({"Beta", "Zeta"}));
        // Active rows come first and inactive ones after them, so Alpha stands last although its
        // name sorts before the others.
        QCOMPARE(namesOf(repo.allCustomersIncludingInactive()),
                 QStringList({"Beta", "Zeta", "Alpha"}));
        // The letter "a" occurs in all three names, so only the flag decides whether Alpha is
        // found.
        QCOMPARE(namesOf(repo.searchCustomers("a", false)), QStringList({"Beta", "Zeta"}));
        QCOMPARE(namesOf(repo.searchCustomers("a", true)), QStringList({"Beta", "Zeta", "Alpha"}));
        QVERIFY(repo.searchByPhone("111").isEmpty());
        // Lookup by id still returns a hidden row, with isActive false, whereas lookup by name and
        // the phone search pass over it.
        std::unique_ptr<Customer> inactive(repo.getCustomer(a));
        QVERIFY(inactive);
        QVERIFY(!inactive->isActive);
        QVERIFY(!std::unique_ptr<Customer>(repo.customerByName("Alpha")));

        // With true the dictionary includes inactive customers and marks them with a suffix, which
        // lets a list tell them apart.
        const QMap<int, QString> all = repo.customersDictionary(true);
        QCOMPARE(all.value(a), QString("Alpha (неактивный)"));
        QCOMPARE(all.value(b), QString("Beta"));
        // QMap sorts by key, so the order is that of the ids, which grew from a to z as the rows
        // were added, and not that of the names or the active state.
        QCOMPARE(all.keys(), QList<int>({a, b, z}));
        QVERIFY(!repo.customersDictionary(false).contains(a));

        QVERIFY(repo.restoreCustomer(a));
        QCOMPARE(namesOf(repo.allCustomers()), QStringList({"Alpha", "Beta", "Zeta"}));

        // Returns the number of rows removed: 0 while all customers are active, then 2 once Alpha
        // and Zeta have been deleted again.
        QCOMPARE(repo.cleanupInactiveCustomers(), 0);
        QVERIFY(repo.deleteCustomer(a));
        QVERIFY(repo.deleteCustomer(z));
        QCOMPARE(repo.cleanupInactiveCustomers(), 2);
        QCOMPARE(namesOf(repo.allCustomersIncludingInactive()), QStringList({"Beta"}));
        // Permanent deletion needs no soft delete first, since Beta is still active here.
        QVERIFY(repo.deleteCustomerPermanently(b));
        QVERIFY(repo.allCustomersIncludingInactive().isEmpty());
    }

    // An id without a row makes the writes return false but is no error: lastError keeps its old
    // text, so a caller cannot learn the reason from it.
    void writesToAnUnknownIdFailQuietly()
    {
        CustomerRepository repo;
        repo.addCustomer("   ", "", ""); // leaves a known text behind
        const QString before = repo.lastError();
        QVERIFY(!repo.deleteCustomer(4711));
        QVERIFY(!repo.restoreCustomer(4711));
        QVERIFY(!repo.updateCustomer(4711, "x", "", ""));
        QVERIFY(!repo.deleteCustomerPermanently(4711));
        QCOMPARE(repo.lastError(), before);
        QVERIFY(!std::unique_ptr<Customer>(repo.getCustomer(4711)));
    }

    void searchRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("latin letters ignore case") << "acme" << QStringList({"ACME Ltd"});
        // SQLite's own LIKE ignores case for ASCII letters only, so a plain LIKE on the stored
        // name would miss this one.
        QTest::newRow("cyrillic letters ignore case") << "ромашка" << QStringList({"Ромашка"});
        QTest::newRow("cyrillic same case") << "Ромашка" << QStringList({"Ромашка"});
        QTest::newRow("address") << "Тверская" << QStringList({"ACME Ltd"});
        // Both phones contain 495, one bare and one in brackets, and the two names come back in
        // sorted order.
        QTest::newRow("phone") << "495" << QStringList({"ACME Ltd", "Ромашка"});
        QTest::newRow("percent is literal") << "12%" << QStringList({"Скидка 12%"});
        QTest::newRow("underscore is literal") << "a_b" << QStringList({"a_b GmbH"});
        QTest::newRow("backslash is literal") << "x\\y" << QStringList({"x\\y"});
        // As a wildcard this would match all rows; taken literally it finds just the one name that
        // contains the sign.
        QTest::newRow("lone percent") << "%" << QStringList({"Скидка 12%"});
        // The name ends in "Ltd" with no blank after it, so the text matches nothing. Trimming it
        // first would find ACME Ltd.
        QTest::newRow("not trimmed") << " Ltd " << QStringList();
        // The order is by code point: capital A, then small a and x, then the Cyrillic names.
        QTest::newRow("empty text lists all")
            << "" << QStringList({"ACME Ltd", "a_b GmbH", "x\\y", "Ромашка", "Скидка 12%"});
    }

    void searchRules()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        CustomerRepository repo;
        repo.addCustomer("ACME Ltd", "Москва, Тверская 1", "+7 495 1234567");
        repo.addCustomer("Ромашка", "", "+7 (495) 111");
        repo.addCustomer("Скидка 12%", "", "");
        repo.addCustomer("a_b GmbH", "", "");
        repo.addCustomer("x\\y", "", "");
        repo.addCustomer("120 and more", "", "axb"); // would match "12%", "a_b" as wildcards
        repo.addCustomer("xay", "", "");
        QStringList result = namesOf(repo.searchCustomers(text, false));
        // Empty text lists the two decoy rows as well, so they are taken out here. For any other
        // text they stay in the result, where a wrong match would make the comparison fail.
        if (text.isEmpty()) {
            result.removeAll("120 and more");
            result.removeAll("xay");
        }
        QCOMPARE(result, found);
    }

    void searchByPhoneMatchesLiterally()
    {
        CustomerRepository repo;
        repo.addCustomer("One", "", "+7 (900) 12-34");
        repo.addCustomer("Two", "", "+7 900 1234");
        // Phones are compared as typed, not by digits: "12-34" finds the first number but not the
        // 1234 of the second.
        QCOMPARE(namesOf(repo.searchByPhone("12-34")), QStringList({"One"}));
        // As a wildcard the underscore would stand for the bracket or the blank before 900 and
        // match both rows.
        QCOMPARE(namesOf(repo.searchByPhone("_900")), QStringList());
        QCOMPARE(namesOf(repo.searchByPhone("900")), QStringList({"One", "Two"}));
    }

    void lookupsByName()
    {
        CustomerRepository repo;
        repo.addCustomer("Сидоров", "Казань", "7");
        // Lookup by name is exact: it neither trims the argument nor ignores case. The existence
        // check further down does trim, but is just as strict about case.
        QVERIFY(!std::unique_ptr<Customer>(repo.customerByName("Сидоров ")));
        QVERIFY(!std::unique_ptr<Customer>(repo.customerByName("сидоров")));
        std::unique_ptr<Customer> found(repo.customerByName("Сидоров"));
        QVERIFY(found);
        QCOMPARE(found->address, QString("Казань"));
        QVERIFY(repo.customerExists("  Сидоров "));
        QVERIFY(!repo.customerExists("сидоров"));
    }

    void listsOrderByCodePoint()
    {
        CustomerRepository repo;
        repo.addCustomer("alpha", "", "");
        repo.addCustomer("Zeta", "", "");
        repo.addCustomer("Борис", "", "");
        // Capital Z (U+005A) comes before small a (U+0061), and Cyrillic after both. An order that
        // ignored case would put alpha first.
        QCOMPARE(namesOf(repo.allCustomers()), QStringList({"Zeta", "alpha", "Борис"}));
    }

    void closedDirectoryAnswersEmpty()
    {
        QTemporaryDir dir;
        // SQLite creates a missing file but not missing folders, so opening fails. The calls below
        // must then answer with -1, false or an empty list.
        CustomerRepository repo(dir.path() + "/no/such/folder/CustomersDB.db");
        QVERIFY(!repo.testConnection());
        const QString openError = repo.lastError();
        QVERIFY(!openError.isEmpty());
        QCOMPARE(repo.addCustomer("A", "", ""), -1);
        QVERIFY(repo.allCustomers().isEmpty());
        QVERIFY(!repo.lastError().isEmpty());
        QVERIFY(repo.customersDictionary(true).isEmpty());
        QVERIFY(!repo.customerExists("A"));
    }

    // --- masters ---------------------------------------------------------

    void masterSearch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        // Case and the difference between е and ё are both ignored, so "елкин" meets the stored
        // "Ёлкин".
        QTest::newRow("lower case, е for ё") << "елкин" << QStringList({"Ёлкин Пётр Сергеевич"});
        QTest::newRow("ё typed finds ё") << "пётр" << QStringList({"Ёлкин Пётр Сергеевич"});
        // Commas and blanks separate words, and the words may match in any order.
        QTest::newRow("reversed words with comma")
            << "сергеевич ,   петр" << QStringList({"Ёлкин Пётр Сергеевич"});
        QTest::newRow("inside a word") << "ван" << QStringList({"Иванов Иван Иванович"});
        // Each word occurs in some active master but no active one has both. The deleted "Иванова
        // Петра" does contain both and would show up if inactive rows leaked in.
        QTest::newRow("every word required") << "иванов петр" << QStringList();
        QTest::newRow("upper case typed") << "ИВАНОВИЧ" << QStringList({"Иванов Иван Иванович"});
        QTest::newRow("latin, punctuation in the name")
            << "john smith" << QStringList({"O'Neil-Smith, John"});
        QTest::newRow("punctuation splits stored words")
            << "neil" << QStringList({"O'Neil-Smith, John"});
        // The stored letters are the full-width forms from U+FF21 on, so they match plain Latin
        // text only if both are brought to one form.
        QTest::newRow("full-width letters") << "petrov" << QStringList({"Ｐｅｔｒｏｖ"});
        // Nothing is left to search for once dots and blanks are dropped, so all active masters
        // are listed. Ё is U+0401 and therefore sorts before И, U+0418.
        QTest::newRow("only dots and blanks")
            << " . .. "
            << QStringList({"O'Neil-Smith, John", "Ёлкин Пётр Сергеевич", "Иванов Иван Иванович",
                            "Ｐｅｔｒｏｖ"});
        QTest::newRow("nothing") << "Смирнов" << QStringList();
    }

    void masterSearch()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        MasterRepository repo;
        QVERIFY2(repo.testConnection(), qPrintable(repo.lastError()));
        QVERIFY(repo.addMaster("Ёлкин Пётр Сергеевич") > 0);
        QVERIFY(repo.addMaster("Иванов Иван Иванович") > 0);
        QVERIFY(repo.addMaster("O'Neil-Smith, John") > 0);
        QVERIFY(repo.addMaster("Ｐｅｔｒｏｖ") > 0);
        const int gone = repo.addMaster("Иванова Петра");
        QVERIFY(repo.deleteMaster(gone));
        QCOMPARE(namesOf(repo.searchMasters(text, false)), found);
    }

    void masterSearchWithInactive()
    {
        MasterRepository repo;
        const int a = repo.addMaster("Петров Антон");
        repo.addMaster("Петрова Яна");
        const int c = repo.addMaster("Антонов Пётр");
        QVERIFY(repo.deleteMaster(a));
        QCOMPARE(namesOf(repo.searchMasters("петр", false)),
                 QStringList({"Антонов Пётр", "Петрова Яна"}));
        // The inactive match is placed after the active ones, though by name it would stand
        // between them.
        QCOMPARE(namesOf(repo.searchMasters("петр", true)),
                 QStringList({"Антонов Пётр", "Петрова Яна", "Петров Антон"}));
        // Text without any word gives the same rows in the same order as the full list.
        QCOMPARE(namesOf(repo.searchMasters("...", true)),
                 namesOf(repo.allMastersIncludingInactive()));
        QCOMPARE(namesOf(repo.searchMasters(" , ", false)), namesOf(repo.allMasters()));
        QVERIFY(repo.deleteMaster(c));
        QCOMPARE(namesOf(repo.allMasters()), QStringList({"Петрова Яна"}));
        QVERIFY(repo.restoreMaster(a));
        // "Петров Антон" comes first because its seventh character is a blank, which sorts before
        // the а of "Петрова".
        QCOMPARE(namesOf(repo.allMasters()), QStringList({"Петров Антон", "Петрова Яна"}));
    }

    void masterNamesAndExistence()
    {
        MasterRepository repo;
        QCOMPARE(repo.addMaster(" \t "), -1);
        QCOMPARE(repo.lastError(), QString("ФИО мастера не может быть пустым"));
        const int id = repo.addMaster("   Кузнецов К. К.");
        std::unique_ptr<Master> stored(repo.getMaster(id));
        QVERIFY(stored);
        QCOMPARE(stored->fullName, QString("Кузнецов К. К."));
        QVERIFY(stored->createdAt.isValid());
        QVERIFY(!repo.updateMaster(id, "  "));
        QCOMPARE(repo.lastError(), QString("ФИО мастера не может быть пустым"));
        QVERIFY(repo.updateMaster(id, " Кузнецов Кирилл "));

        // Both existence checks trim the argument, but this one ignores inactive masters while
        // masterExists counts them.
        QVERIFY(repo.activeMasterExists(" Кузнецов Кирилл"));
        QVERIFY(repo.deleteMaster(id));
        QVERIFY(!repo.activeMasterExists("Кузнецов Кирилл"));
        QVERIFY(repo.masterExists("Кузнецов Кирилл "));
        QVERIFY(!repo.masterExists("кузнецов кирилл"));
        QCOMPARE(repo.mastersDictionary(true).value(id), QString("Кузнецов Кирилл (неактивный)"));
        QVERIFY(repo.mastersDictionary(false).isEmpty());

        // The text left by the refused update must survive the writes to an unknown id below, as
        // it does for customers.
        const QString text = repo.lastError();
        QVERIFY(!repo.deleteMaster(999));
        QVERIFY(!repo.restoreMaster(999));
        QVERIFY(!repo.updateMaster(999, "x"));
        QVERIFY(!repo.deleteMasterPermanently(999));
        QCOMPARE(repo.lastError(), text);
        QVERIFY(!std::unique_ptr<Master>(repo.getMaster(999)));

        QCOMPARE(repo.cleanupInactiveMasters(), 1);
        QVERIFY(repo.allMastersIncludingInactive().isEmpty());
    }

    void eachObjectHasItsOwnConnection()
    {
        // Connections open before the test are noted so that they can be left out of the count and
        // compared again at the end.
        const QStringList before = QSqlDatabase::connectionNames();
        {
            MasterRepository writer;
            MasterRepository reader;
            CustomerRepository customers;
            writer.addMaster("Общий");
            // A row written through one object is visible at once through another one open on the
            // same file.
            QCOMPARE(namesOf(reader.allMasters()), QStringList({"Общий"}));
            QStringList names = QSqlDatabase::connectionNames();
            for (const QString& b : before)
                names.removeOne(b);
            QCOMPARE(names.size(), 3);
            // A connection name is a fixed prefix and a UUID without braces, 36 characters long,
            // which keeps two repositories of the same type apart.
            QCOMPARE(names.filter(QRegularExpression("^OvrantMasters_[0-9a-f-]{36}$")).size(), 2);
            QCOMPARE(names.filter(QRegularExpression("^OvrantCustomers_[0-9a-f-]{36}$")).size(), 1);
        }
        // The inner block has ended, so the three repositories are gone and must have taken their
        // connections out of Qt's registry.
        QCOMPARE(QSqlDatabase::connectionNames(), before);
    }
};

// A class with Q_OBJECT declared in a .cpp needs its moc code included in that same file, or its
// meta-object would be undefined at link time.
OVRANT_TEST_MAIN(TestCustomerMaster)
#include "tst_customer_master.moc"
