// Qt's own texts follow the Russian interface: the standard dialogs, data
// sizes and dates.
#include "gui_test_main.h"
#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QDate>
#include <QRegularExpression>

using ovrant::ui::installQtTranslations;

// Installs Qt's translations for a locale through installQtTranslations, then asks Qt itself for
// strings, sizes and dates to see whether they took effect. Translators and the default locale
// belong to the whole process, so each test installs what it needs instead of relying on the one
// before.
class TestQtTranslations : public QObject {
    Q_OBJECT

private slots:
    void standardTextsAreRussian_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        // Context and source together form the lookup key and must match Qt's text exactly,
        // ampersand included.
        QTest::newRow("file name field") << "QFileDialog"
                                         << "File &name:";
        QTest::newRow("file not found") << "QFileDialog"
                                        << "%1\nFile not found.\nPlease verify the correct file "
                                           "name was given.";
        QTest::newRow("cancel button") << "QPlatformTheme"
                                       << "Cancel";
        // Qt Quick's save dialog, which Qt's catalogues leave in English.
        QTest::newRow("quick dialog file name") << "FileDialog"
                                                << "File name";
        QTest::newRow("quick dialog filter") << "FileDialog"
                                             << "Filter";
    }

    void standardTextsAreRussian()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QString error;
        QVERIFY2(installQtTranslations(QLocale(QLocale::Russian, QLocale::Russia), &error),
                 qPrintable(error));
        // translate() hands back the source text when no translator knows the pair, so an
        // unchanged string means a missing translation.
        const QString shown = QCoreApplication::translate(qPrintable(context), qPrintable(source));
        QVERIFY2(shown != source, qPrintable(shown));
        QVERIFY2(shown.contains(QRegularExpression(QStringLiteral("[А-Яа-я]"))), qPrintable(shown));
    }

    void sizesAndDatesFollowTheLocale()
    {
        QVERIFY(installQtTranslations(QLocale(QLocale::Russian, QLocale::Russia)));
        // A default-constructed QLocale takes the process default, so installing must set that as
        // well. 4096 / 1024 gives 4 with two decimals, hence "4,00"; the unit after it is not
        // compared.
        const QString size = QLocale().formattedDataSize(4096);
        QVERIFY2(size.startsWith(QStringLiteral("4,00")), qPrintable(size));
        const QString date = QLocale().toString(QDate(2026, 12, 27), QLocale::ShortFormat);
        QCOMPARE(date, QStringLiteral("27.12.2026"));
        // English goes back to Qt's own texts.
        QVERIFY(installQtTranslations(QLocale(QLocale::English, QLocale::UnitedKingdom)));
        QVERIFY(QLocale().formattedDataSize(4096).startsWith(QStringLiteral("4.00")));
    }

    void missingTranslationsSaySo()
    {
        QString error;
        // Failure has to show twice: a false return and a filled error text.
        QVERIFY(!installQtTranslations(QLocale(QLocale::Sanskrit, QLocale::India), &error));
        QVERIFY2(error.startsWith(QStringLiteral("Не найдены переводы Qt")), qPrintable(error));
    }
};

OVRANT_GUI_TEST_MAIN(TestQtTranslations)
#include "tst_qt_translations.moc"
