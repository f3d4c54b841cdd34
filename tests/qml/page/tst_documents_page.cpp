// The documents page over the real documents controller and settings object,
// on journal, directory and certificate databases of a temporary profile: the
// list and its search, the default parties, the removal's question, the
// documents tab, the preview and the print form.
#include "gui_test_main.h"
#include "journal_rows.h"
#include "page_view.h"
#include "qml/documents/documents_controller.h"
#include "qml/settings/settings_controller.h"
#include "storage/app_paths.h"
#include "storage/calibration_repository.h"
#include "storage/customer_master_repositories.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(OvrantPlugin)

using ovrant::qml::DocumentServices;
using ovrant::qml::QmlDocumentsController;
using ovrant::qml::QmlSettingsController;
using ovrant::test::addJournalRow;
using ovrant::test::JournalRow;
using ovrant::test::PageView;

namespace {

// What the page reaches of the application controller.
class AppStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* documents READ documents CONSTANT)
    Q_PROPERTY(QObject* settings READ settings CONSTANT)

public:
    // Both pointers are borrowed. The test keeps the controllers in unique_ptr members and
    // destroys this object before them, so they stay valid for as long as the page can read them.
    AppStandIn(QmlDocumentsController* documents, QmlSettingsController* settings)
        : m_documents(documents), m_settings(settings)
    {
    }
    QObject* documents() const { return m_documents; }
    QObject* settings() const { return m_settings; }
    // Does nothing here; it exists so that a call from the page finds an invokable method.
    Q_INVOKABLE void resumeDeviceMonitoring() {}

private:
    QmlDocumentsController* m_documents;
    QmlSettingsController* m_settings;
};

// Order matters: the page proposes the first master for a record, so the tests expect "Иванов Иван
// Иванович" and not "Петров Пётр".
const QVariantList kMasters{QVariantMap{{"id", 1}, {"fullName", "Иванов Иван Иванович"}},
                            QVariantMap{{"id", 2}, {"fullName", "Петров Пётр"}}};
// The first entry differs from the first journal row's "ооо ромашка" only in letter case, which is
// what the lookup test needs. Its address and phone are compared literally, so changing them here
// breaks selectingFillsTheDefaultParties.
const QVariantList kCustomers{
    QVariantMap{{"id", 1},
                {"name", "ООО Ромашка"},
                {"address", "Тверь, ул. Мира, 1"},
                {"phone", "+7 4822 000000"}},
    QVariantMap{{"id", 2}, {"name", "ИП Сидоров"}, {"address", "Клин"}, {"phone", "+7 900"}}};

} // namespace

// QtTest runs init() before and cleanup() after each test function, so no test sees rows, edits or
// dialogs left by another.
class TestDocumentsPage : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counts the profiles handed out. It keeps growing over the whole run, so the first test gets
    // folder "1", the next one "2", and no two share a database.
    int m_profiles = 0;
    // Journal ids of the two seeded rows, as returned by addJournalRow; a value of zero or less
    // means that the insert failed.
    int m_first = 0;
    int m_second = 0;
    std::unique_ptr<QmlSettingsController> m_settings;
    std::unique_ptr<QmlDocumentsController> m_controller;
    std::unique_ptr<AppStandIn> m_app;
    std::unique_ptr<PageView> m_view;
    // Owned by the view; valid only between init() and the reset of m_view.
    QObject* m_page = nullptr;

    QObject* child(const char* name) { return m_view->child(name); }

    // Calls a function of the page by name. Functions written in QML with untyped parameters take
    // and return QVariant, so argument and result are passed as such. An invalid QVariant stands
    // for "no argument"; false and 0 are valid variants and are passed on, which is why
    // makeDocument can be called with false.
    QVariant call(const char* method, const QVariant& argument = QVariant())
    {
        QVariant result;
        if (argument.isValid())
            QMetaObject::invokeMethod(m_page, method, Q_RETURN_ARG(QVariant, result),
                                      Q_ARG(QVariant, argument));
        else
            QMetaObject::invokeMethod(m_page, method, Q_RETURN_ARG(QVariant, result));
        return result;
    }

    // A click on the journal row of id (a double click with openTab).
    void clickRecord(int id, bool openTab = false)
    {
        // Both arguments go in as QVariant, since invokeMethod looks the function up by its exact
        // parameter types.
        QVariant result;
        QMetaObject::invokeMethod(m_page, "clickRecord", Q_RETURN_ARG(QVariant, result),
                                  Q_ARG(QVariant, id), Q_ARG(QVariant, openTab));
    }

    // A dialog that cannot be found counts as closed. A popup's "opened" turns true only once its
    // opening transition is over, so callers wait for it with QTRY_VERIFY instead of testing it
    // once.
    bool dialogOpen(const char* name)
    {
        QObject* dialog = child(name);
        return dialog && dialog->property("opened").toBool();
    }

private slots:
    void init()
    {
        // Must come before anything touches storage: the rows below and the controllers later have
        // to work on the same new profile.
        qputenv("LOCALAPPDATA", QFile::encodeName(m_dir.filePath(QString::number(++m_profiles))));
        JournalRow first;
        // Lower case on purpose, so that the directory's spelling can be told apart from the
        // journal's.
        first.customer = "ооо ромашка";
        first.order = 15;
        m_first = addJournalRow(first);
        JournalRow second;
        // Serial and registration tell this row from the first: the search test types the start of
        // the registration and recognises the hit by the serial.
        second.serial = "00999999";
        second.registration = "В456ОР99";
        second.recordDateTime = "2024-04-01 09:30:00";
        m_second = addJournalRow(second);
        QVERIFY(m_first > 0 && m_second > 0);

        ovrant::qml::DeviceSources sources;
        // Fixed names replace the printers installed on the machine, so the print form offers the
        // same choice everywhere.
        sources.printers = [] { return QStringList{"HP LaserJet", "Brother QL-800"}; };
        m_settings = std::make_unique<QmlSettingsController>(sources);
        // Two different printers for the two kinds of document: the certificate test expects the
        // print form to start on the first, the sticker test on the second.
        m_settings->setPrinterAct("HP LaserJet");
        m_settings->setPrinterLabel("Brother QL-800");
        // Hands over printers, masters and customers before the page exists, so that it already
        // has a directory to take the default parties from.
        m_settings->applyStartupCatalogs({}, {}, {"По умолчанию", "HP LaserJet", "Brother QL-800"},
                                         kMasters, kCustomers);
        // Starts from the real services and replaces the two that would reach outside the test:
        // opening a folder window and printing.
        DocumentServices services = DocumentServices::system();
        services.openFolder = [](const QUrl&) { return true; };
        // Each print fails in the same way. The text set here is what the print form must show, so
        // certificateOpensThePreviewAndThePrintForm compares it word for word.
        services.print = [](ovrant::documents::DocumentType, const QVariantMap&, const QVariantMap&,
                            QString* error, DocumentServices::PrintFailure* failure) {
            *error = "Принтер не найден: HP LaserJet";
            *failure = DocumentServices::PrintFailure::Failed;
            return false;
        };
        m_controller = std::make_unique<QmlDocumentsController>(std::move(services), nullptr);
        m_app = std::make_unique<AppStandIn>(m_controller.get(), m_settings.get());
        m_view = std::make_unique<PageView>();
        QString error;
        QVERIFY2(m_view->openAlone(QStringLiteral("qrc:/qml/Ovrant/documents/DocumentsPage.qml"),
                                   m_app.get(), &error),
                 qPrintable(error));
        m_page = m_view->page();
        QVERIFY(m_page);
    }

    void cleanup()
    {
        m_view.reset();
        m_app.reset();
        m_controller.reset();
        m_settings.reset();
        m_page = nullptr;
    }

    void loadingListsEveryRecord()
    {
        QCOMPARE(m_controller->records().size(), 2);
        QCOMPARE(m_page->property("pageTitle").toString(), QString("Документы"));
        QCOMPARE(m_page->property("activeTabIndex").toInt(), 0);
    }

    void typingRefreshesOnceAfterAPause()
    {
        QObject* field = child("registrationSearch");
        QVERIFY(field);
        QObject* timer = child("searchTimer");
        QVERIFY(timer);
        QCOMPARE(timer->property("interval").toInt(), 200);
        // Setting the text from code does not emit textEdited, which a text field sends only for
        // user input, so each simulated key needs both steps.
        field->setProperty("text", "В456");
        QMetaObject::invokeMethod(field, "textEdited");
        QTest::qWait(100);
        field->setProperty("text", "В456О");
        QMetaObject::invokeMethod(field, "textEdited");
        QTest::qWait(120);
        // 220 ms after the first key, but only 120 after the last.
        QCOMPARE(m_controller->records().size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->records().size(), 1, 2000);
        QCOMPARE(m_controller->records().first().toMap().value("serial").toString(),
                 QString("00999999"));
        // Clearing does not go through the pause: the full list is expected as soon as the call
        // returns.
        call("clearSearch");
        QCOMPARE(m_controller->records().size(), 2);
        QCOMPARE(field->property("text").toString(), QString());
    }

    void selectingFillsTheDefaultParties()
    {
        // Selecting on the controller, not by a click, shows that the page fills in the parties
        // whenever the selection changes.
        m_controller->select(m_first);
        // The customer's name in another case takes the directory's spelling.
        QTRY_COMPARE(m_controller->selected().value("CustomerName").toString(),
                     QString("ООО Ромашка"));
        QCOMPARE(m_controller->selected().value("CustomerAddress").toString(),
                 QString("Тверь, ул. Мира, 1"));
        QCOMPARE(m_controller->selected().value("OrderMaster").toString(),
                 QString("Иванов Иван Иванович"));
        m_controller->select(m_second);
        QTRY_COMPARE(m_controller->selected().value("CustomerName").toString(),
                     QString("ООО Ромашка"));
        QCOMPARE(m_controller->selected().value("CustomerPhone").toString(),
                 QString("+7 4822 000000"));
    }

    void documentsTabNeedsASelection()
    {
        // With nothing selected the request is ignored and the page stays on tab 0; the same call
        // after select() succeeds. Dropping the selection has to lead back to tab 0, since the
        // documents tab would have no record to show.
        call("showTab", 1);
        QCOMPARE(m_page->property("activeTabIndex").toInt(), 0);
        m_controller->select(m_first);
        call("showTab", 1);
        QCOMPARE(m_page->property("activeTabIndex").toInt(), 1);
        m_controller->clearSelection();
        QCOMPARE(m_page->property("activeTabIndex").toInt(), 0);
    }

    void emptiedSetupTableShowsTheDefaultButCarriesNothing()
    {
        // The field has three states, told apart by the key and not by the text shown. Without
        // "SetupTable" in the record the default applies; with the key present but empty the field
        // still shows the default while the certificate gets an empty value; with typed text the
        // certificate gets that text.
        m_controller->select(m_first);
        call("showTab", 1);
        QObject* field = child("setupTableField");
        QVERIFY(field);
        QCOMPARE(field->property("text").toString(), QString("Стойка двери водителя"));
        QVERIFY(!m_controller->selected().contains("SetupTable"));
        // Left as shown: nothing stored, the certificate carries the default.
        QMetaObject::invokeMethod(field, "editingFinished");
        QVERIFY(!m_controller->selected().contains("SetupTable"));
        field->setProperty("text", "");
        // editingFinished is what makes the page store the field. It is invoked by hand because a
        // change made from code does not send it.
        QMetaObject::invokeMethod(field, "editingFinished");
        QVERIFY(m_controller->selected().contains("SetupTable"));
        QCOMPARE(m_controller->selected().value("SetupTable").toString(), QString());
        QCOMPARE(field->property("text").toString(), QString("Стойка двери водителя"));
        QCOMPARE(m_controller->certificateData().value("SetupTable").toString(), QString());
        field->setProperty("text", "Стойка пассажирской двери");
        QMetaObject::invokeMethod(field, "editingFinished");
        QCOMPARE(m_controller->certificateData().value("SetupTable").toString(),
                 QString("Стойка пассажирской двери"));
    }

    void removeAsksFirst()
    {
        m_controller->select(m_first);
        call("askRemove");
        QTRY_VERIFY(dialogOpen("removeDialog"));
        QMetaObject::invokeMethod(child("removeDialog"), "reject");
        QTRY_VERIFY(!dialogOpen("removeDialog"));
        // Refusing must leave both the list and the database row as they were, so the row is also
        // read straight from the repository and not only from the controller's list.
        QCOMPARE(m_controller->records().size(), 2);
        QVERIFY(ovrant::storage::CalibrationRepository().calibration(m_first).size() > 0);
        call("askRemove");
        QTRY_VERIFY(dialogOpen("removeDialog"));
        QMetaObject::invokeMethod(child("removeDialog"), "accept");
        QTRY_COMPARE(m_controller->records().size(), 1);
        // The removed record was the selected one, so its selection must go with it.
        QVERIFY(!m_controller->hasSelection());
    }

    void certificateOpensThePreviewAndThePrintForm()
    {
        m_controller->select(m_first);
        call("showTab", 1);
        // false asks for the certificate, true for the sticker. The document is made within the
        // call, so lastError can be read right after it.
        call("makeDocument", false);
        QVERIFY2(m_controller->lastError().isEmpty(), qPrintable(m_controller->lastError()));
        QTRY_VERIFY(dialogOpen("documentPreviewDialog"));
        QObject* preview = child("documentPreviewDialog");
        QCOMPARE(preview->property("source").toString(), m_controller->previewSource());
        QCOMPARE(preview->property("title").toString(), QString("Предпросмотр сертификата"));
        QObject* image = child("previewImage");
        QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
        // Fitting the whole page into the dialog scales it down, hence a zoom below 1. It is
        // awaited because the zoom may settle only after the image has loaded.
        QTRY_VERIFY(preview->property("zoom").toDouble() < 1.0);
        QCOMPARE(preview->property("fitMode").toString(), QString("page"));

        QMetaObject::invokeMethod(child("previewPrintButton"), "clicked");
        QTRY_VERIFY(dialogOpen("printSettingsDialog"));
        QCOMPARE(child("printerBox")->property("currentText").toString(), QString("HP LaserJet"));
        QCOMPARE(child("paperBox")->property("currentText").toString(), QString("A4"));
        // A failed print keeps the form open with the error.
        QMetaObject::invokeMethod(child("printButton"), "clicked");
        QVERIFY(dialogOpen("printSettingsDialog"));
        QCOMPARE(child("printHint")->property("text").toString(),
                 QString("Принтер не найден: HP LaserJet"));
        // previewSource is a URL, so it is turned into a local path before the generated file is
        // deleted.
        QFile::remove(QUrl(m_controller->previewSource()).toLocalFile());
    }

    void stickerStartsOnTheDriversTape()
    {
        m_controller->select(m_second);
        call("showTab", 1);
        call("makeDocument", true);
        QTRY_VERIFY(dialogOpen("documentPreviewDialog"));
        QMetaObject::invokeMethod(child("previewPrintButton"), "clicked");
        QTRY_VERIFY(dialogOpen("printSettingsDialog"));
        QCOMPARE(child("printerBox")->property("currentText").toString(),
                 QString("Brother QL-800"));
        QCOMPARE(child("paperBox")->property("currentText").toString(),
                 QString("Размер ленты из драйвера (рекомендуется)"));
        // With the label printer and the driver's own tape size selected, the hint has nothing to
        // say about that printer.
        QVERIFY(!child("printHint")->property("text").toString().contains("Brother"));
        QFile::remove(QUrl(m_controller->previewSource()).toLocalFile());
    }

    void clickingTheSelectedRowKeepsWhatWasTyped()
    {
        clickRecord(m_first);
        // Waits until the page has written the default parties; the next click then tests that
        // these values do not count as the user's edits.
        QTRY_COMPARE(m_controller->selected().value("OrderMaster").toString(),
                     QString("Иванов Иван Иванович"));
        // The parties filled in by the page are no edit: another row just selects.
        clickRecord(m_second);
        QVERIFY(!dialogOpen("discardOrderDialog"));
        QCOMPARE(m_controller->selected().value("Id").toInt(), m_second);
        m_controller->updateSelectedValue("VehicleMark", "КАМАЗ");
        m_controller->updateSelectedValue("OrderNumber", "42");
        // A click on the row already selected must not reload it, or both typed values would be
        // lost. With openTab it still switches to the documents tab.
        clickRecord(m_second, true);
        QCOMPARE(m_controller->selected().value("VehicleMark").toString(), QString("КАМАЗ"));
        QCOMPARE(m_controller->selected().value("OrderNumber").toString(), QString("42"));
        QCOMPARE(m_page->property("activeTabIndex").toInt(), 1);
        QVERIFY(!dialogOpen("discardOrderDialog"));
    }

    void anotherRowAsksBeforeTheEditsGo()
    {
        clickRecord(m_first);
        m_controller->updateSelectedValue("VehicleMark", "КАМАЗ");
        clickRecord(m_second);
        QTRY_VERIFY(dialogOpen("discardOrderDialog"));
        // While the question is open the old row stays selected; the switch happens only after the
        // answer.
        QCOMPARE(m_controller->selected().value("Id").toInt(), m_first);
        QMetaObject::invokeMethod(child("discardOrderDialog"), "reject");
        QTRY_VERIFY(!dialogOpen("discardOrderDialog"));
        QCOMPARE(m_controller->selected().value("Id").toInt(), m_first);
        QCOMPARE(m_controller->selected().value("VehicleMark").toString(), QString("КАМАЗ"));
        clickRecord(m_second, true);
        QTRY_VERIFY(dialogOpen("discardOrderDialog"));
        QMetaObject::invokeMethod(child("discardOrderDialog"), "accept");
        // Accepting completes the postponed click with all it asked for: the second row is
        // selected and, as openTab was true, tab 1 opens. The edit made to the first row must not
        // show up in the second.
        QTRY_COMPARE(m_controller->selected().value("Id").toInt(), m_second);
        QVERIFY(!m_controller->selected().contains("VehicleMark"));
        QCOMPARE(m_page->property("activeTabIndex").toInt(), 1);
    }

    void certificateWithoutItsXmlStillOpensThePreview()
    {
        QVERIFY(QDir().mkpath(ovrant::storage::AppPaths::data()));
        // An ordinary file takes the name of the XML folder, so the folder cannot be created and
        // saving the copy fails while the certificate itself succeeds. The file lies in this
        // test's profile and does not disturb the others.
        QFile blocker(QDir(ovrant::storage::AppPaths::data()).filePath("XML"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        m_controller->select(m_first);
        call("showTab", 1);
        call("makeDocument", false);
        QTRY_VERIFY(dialogOpen("documentPreviewDialog"));
        QCOMPARE(m_controller->statusText(),
                 QString("Сертификат создан, но XML-копия не сохранена"));
        QVERIFY(!child("documentsStatus")->property("text").toString().isEmpty());
        QMetaObject::invokeMethod(child("previewPrintButton"), "clicked");
        QTRY_VERIFY(dialogOpen("printSettingsDialog"));
        QFile::remove(QUrl(m_controller->previewSource()).toLocalFile());
    }

    void failedDocumentOpensNoPreview()
    {
        m_controller->select(m_first);
        // "А-15" is not a whole number, so making the document is refused before there is anything
        // to preview.
        m_controller->updateSelectedValue("OrderNumber", "А-15");
        call("showTab", 1);
        call("makeDocument", false);
        // Gives a wrongly opened dialog time to appear. Waiting with QTRY for "not open" would
        // pass at once and prove nothing.
        QTest::qWait(50);
        QVERIFY(!dialogOpen("documentPreviewDialog"));
        QCOMPARE(child("documentsStatus")->property("text").toString(),
                 QString("Номер заказа должен быть целым числом"));
    }
};

// The classes with Q_OBJECT are defined in this source file, so their generated moc code has to be
// included after them; without it the test does not link.
OVRANT_GUI_TEST_MAIN(TestDocumentsPage)
#include "tst_documents_page.moc"
