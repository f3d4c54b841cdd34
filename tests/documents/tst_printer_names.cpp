/*
 * Runs printer names through three functions and compares the results with tables: printerChoices
 * builds the list to choose from, printerForDisplay and printerForStorage convert between a held
 * name and a shown one, and isOneNoteName recognises OneNote. The tests come in pairs: the method
 * ending in _data fills a table, and Qt Test calls its partner once per row. The rule they share
 * is that the default printer is shown under a Russian label but stored as an empty string.
 */
#include "documents/printer_names.h"
#include "test_main.h"

using namespace ovrant::documents;

class TestPrinterNames : public QObject {
    Q_OBJECT

private slots:
    void choicesPutTheDefaultFirstAndLeaveOutOneNote_data()
    {
        // QFETCH finds a column by its name and type, so both must match the variables in the test
        // method.
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QStringList>("choices");
        QTest::newRow("no printers") << QStringList{} << QStringList{"По умолчанию"};
        QTest::newRow("system order kept")
            << QStringList{"Zebra GK420", "HP LaserJet", "Brother"}
            << QStringList{"По умолчанию", "Zebra GK420", "HP LaserJet", "Brother"};
        // Three of the four names hold the letters of OneNote in differing case and drop out,
        // which leaves only HP LaserJet after the default.
        QTest::newRow("OneNote in any case") << QStringList{"OneNote for Windows 10", "HP LaserJet",
                                                            "Send To ONENOTE 2016", "onenote"}
                                             << QStringList{"По умолчанию", "HP LaserJet"};
        QTest::newRow("only OneNote")
            << QStringList{"Microsoft OneNote"} << QStringList{"По умолчанию"};
        // The match needs the letters in one run: a blank inside or the halves swapped makes it
        // another printer.
        QTest::newRow("a name like OneNote is kept")
            << QStringList{"One Note Printer", "NoteOne"}
            << QStringList{"По умолчанию", "One Note Printer", "NoteOne"};
    }

    void choicesPutTheDefaultFirstAndLeaveOutOneNote()
    {
        QFETCH(QStringList, system);
        QFETCH(QStringList, choices);
        QCOMPARE(printerChoices(system), choices);
    }

    void storedAndShownForms_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("storedAgain");
        QTest::newRow("empty is the default") << ""
                                              << "По умолчанию"
                                              << "";
        QTest::newRow("blank is the default") << "   "
                                              << "По умолчанию"
                                              << "";
        // The label must not reach storage as if it were a printer's name; it turns back into the
        // empty string.
        QTest::newRow("the default's own name") << "По умолчанию"
                                                << "По умолчанию"
                                                << "";
        QTest::newRow("OneNote becomes the default") << " Send To OneNote 2016 "
                                                     << "По умолчанию"
                                                     << "";
        QTest::newRow("a printer is trimmed") << "  Zebra GK420 "
                                              << "Zebra GK420"
                                              << "Zebra GK420";
    }

    void storedAndShownForms()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QString, storedAgain);
        QCOMPARE(printerForDisplay(stored), shown);
        // Storing what was shown closes the round trip: "  Zebra GK420 " is shown trimmed and then
        // stored in that form.
        QCOMPARE(printerForStorage(shown), storedAgain);
        // A held name that was never loaded is stored by the same rule.
        QCOMPARE(printerForStorage(stored), storedAgain);
    }

    void oneNoteIsFoundInAnyCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("oneNote");
        QTest::newRow("mixed case") << "Send To OneNote 2016" << true;
        QTest::newRow("upper case") << "ONENOTE" << true;
        QTest::newRow("inside a word") << "MyOneNoteWriter" << true;
        QTest::newRow("split word") << "One Note" << false;
        QTest::newRow("empty") << "" << false;
    }

    void oneNoteIsFoundInAnyCase()
    {
        QFETCH(QString, name);
        QFETCH(bool, oneNote);
        QCOMPARE(isOneNoteName(name), oneNote);
    }
};

OVRANT_TEST_MAIN(TestPrinterNames)
#include "tst_printer_names.moc"
