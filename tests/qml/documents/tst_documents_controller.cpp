/*
 * Runs the documents controller through whole user flows: a journal row is added to an empty
 * profile, selected, edited, made into a certificate or sticker, previewed and printed. Results
 * are then read back from the PDF folders, the XML archive, the certificate table and the journal.
 * Rendering and storage are the real ones, while a shared rig swaps in its own printing, folder
 * opening and date and records what they were given. The profile path must be set before a case
 * touches storage, so the per-case setup does that first. Cases with a table of inputs take them
 * from the method of the same name ending in _data.
 */
#include "gui_test_main.h"
#include "journal_rows.h"
#include "qml/documents/document_names.h"
#include "qml/documents/documents_controller.h"
#include "storage/app_paths.h"
#include "storage/calibration_repository.h"
#include "storage/certificate_repository.h"
#include "storage/certificate_xml_storage.h"
#include "storage/customer_master_repositories.h"
#include "storage/settings_repository.h"
#include "time_zone.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>

#include <unistd.h>

using ovrant::documents::DocumentType;
using ovrant::qml::DocumentServices;
using ovrant::qml::QmlDocumentsController;
using ovrant::storage::AppPaths;
using ovrant::test::addJournalRow;
using ovrant::test::JournalRow;
using ovrant::test::ScopedTimeZone;

namespace {

// A fixed day makes the names that fall back to today predictable: with no date in the record the
// file is named 27_12_2026.
const QDate kToday(2026, 12, 27);

// Holds what the latest print request carried. A new call overwrites the type, fields and options
// and adds one to the count, so a count of 0 proves that the controller refused before it reached
// the printer.
struct PrintCall {
    int calls = 0;
    // Starts as a certificate, so a case that prints a sticker and finds a sticker here knows the
    // value really was passed.
    DocumentType type = DocumentType::Certificate;
    QVariantMap fields;
    QVariantMap options;
};

// The real renderer for the files; the printer and the folder opener are the
// test's, so that nothing reaches a printer or a desktop.
struct Rig {
    PrintCall print;
    // This flag, the failure kind and the error text are read when a print happens, not when the
    // controller is made, so a case may set them at any time before it prints.
    bool printResult = true;
    DocumentServices::PrintFailure printFailure = DocumentServices::PrintFailure::None;
    QString printError;
    QList<QUrl> opened;

    // The caller owns the controller. The replaced services keep a pointer to this rig, so the rig
    // must stay at the same address and outlive the controller; it is a member of the test class,
    // while the controllers are locals of a test method.
    std::unique_ptr<QmlDocumentsController> make()
    {
        // Starting from the system services keeps real whatever is not replaced below.
        DocumentServices services = DocumentServices::system();
        services.print = [this](DocumentType type, const QVariantMap& fields,
                                const QVariantMap& options, QString* error,
                                DocumentServices::PrintFailure* failure) {
            ++print.calls;
            print.type = type;
            print.fields = fields;
            print.options = options;
            *error = printError;
            *failure = printFailure;
            // The result and the failure kind are set apart from each other, since a false result
            // alone does not tell a cancelled dialog from a failed print.
            return printResult;
        };
        // Reports success without opening anything; the recorded URLs let a case check both how
        // many folders were asked for and which.
        services.openFolder = [this](const QUrl& url) {
            opened << url;
            return true;
        };
        services.today = [] { return kToday; };
        // The null parent leaves the unique_ptr as the sole owner; a QObject parent would delete
        // the controller a second time.
        return std::make_unique<QmlDocumentsController>(std::move(services), nullptr);
    }
};

// A plain file where the archive's folder "XML" should be: no XML can be
// written until it is removed. Returns the folder's path, empty on failure.
QString blockTheArchiveFolder()
{
    const QString path = QDir(AppPaths::data()).filePath("XML");
    QFile blocker(path);
    // The order matters: opening a file for writing does not create its parent folder, so the data
    // folder is made first. The empty file stays on disk after the QFile object goes out of scope.
    if (!QDir().mkpath(AppPaths::data()) || !blocker.open(QIODevice::WriteOnly))
        return QString();
    // A case mends the archive by deleting the file at this path, after which a folder can be
    // created there.
    return path;
}

// Returns bare names in name order, without the folder. A folder that does not exist gives an
// empty list, so "no files" holds whether or not the folder was ever created.
QStringList filesIn(const QString& folder, const QString& pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

// Sets just the values that tests compare by hand. The serial 00123456, the time 2024-03-05
// 14:07:09 UTC and the plate А123ВС777 that they also expect are not set here, so they come from
// the defaults of JournalRow, and changing those defaults changes the expected file names too.
JournalRow sampleRow()
{
    JournalRow row;
    row.customer = QStringLiteral("ООО Ромашка");
    // Cases where a document is refused look for this 15 to prove that the journal was left alone.
    row.order = 15;
    // The keys are the journal's own and differ from those of the printed form: TyreSize comes out
    // there as VehicleTyreMarking, and VuPartNumber 1324 becomes part of TachographModel.
    row.parameters = {{"VuPartNumber", "1324"},
                      {"VuManufacturerName", "Атол"},
                      {"TyreSize", "315/80 R22.5"},
                      {"NextCalibrationDate", "2026-03-05"}};
    return row;
}

} // namespace

// Qt Test calls the private slots as test cases and runs init() before each one, and again before
// each row of a data table. The members therefore outlive a case, and init() has to renew whatever
// a case may have changed.
class TestDocumentsController : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Never reset, so a folder name is not used twice: the first case gets folder 1, the next data
    // row or case folder 2, and so on.
    int m_profiles = 0;
    Rig m_rig;

private slots:
    // Each case has a profile of its own: empty journal, directories, archive.
    void init()
    {
        // The folder is only named here; it comes into being when something is first stored in it.
        // The parent temporary directory removes the lot when the test object is destroyed.
        const QString root = m_dir.filePath(QString::number(++m_profiles));
        // The application's paths follow this variable, so it must be set before a case asks for a
        // path or opens a repository. Otherwise the case would work on the profile of the one
        // before.
        qputenv("LOCALAPPDATA", QFile::encodeName(root));
        // Clears the recorded prints and opened folders and puts the print result back to success.
        // Assigning in place keeps the rig's address.
        m_rig = Rig();
    }

    // The value column is a QVariant because the rule has to cope with text, a null value and a
    // real date-time alike.
    void dateRule_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("shown");
        // Stored text carries no zone and is taken as UTC. Seconds are cut off, so 14:07:09 is
        // shown as 14:07.
        QTest::newRow("date and time, UTC")
            << QByteArray("UTC") << QVariant("2024-03-05 14:07:09") << "05.03.2024 14:07";
        QTest::newRow("ISO with T and ms, UTC")
            << QByteArray("UTC") << QVariant("2024-03-05T14:07:09.250") << "05.03.2024 14:07";
        // Moscow is three hours ahead of UTC: 21:30 on the 5th plus 3 hours is 00:30 on the 6th,
        // so the day must be taken after the shift.
        QTest::newRow("Moscow 00:30 is the next day")
            << QByteArray("Europe/Moscow") << QVariant("2024-03-05 21:30:00") << "06.03.2024 00:30";
        QTest::newRow("Moscow 23:30 is the same day")
            << QByteArray("Europe/Moscow") << QVariant("2024-03-05 20:30:00") << "05.03.2024 23:30";
        // Sao Paulo is three hours behind: 02:30 on the 6th less 3 hours is 23:30 on the 5th.
        QTest::newRow("Sao Paulo 23:30 is the day before")
            << QByteArray("America/Sao_Paulo") << QVariant("2024-03-06 02:30:00")
            << "05.03.2024 23:30";
        QTest::newRow("Sao Paulo 00:30 is the same day")
            << QByteArray("America/Sao_Paulo") << QVariant("2024-03-06T03:30:00.000")
            << "06.03.2024 00:30";
        // A date without a time must not be shifted. Read as midnight UTC it would turn into 21:00
        // on 4 March in Sao Paulo and show the wrong day.
        QTest::newRow("date only is a calendar day")
            << QByteArray("America/Sao_Paulo") << QVariant("2024-03-05") << "05.03.2024";
        // Text already in the shown form passes through with its outer spaces trimmed and no
        // shift.
        QTest::newRow("already shown")
            << QByteArray("Europe/Moscow") << QVariant(" 05.03.2024 ") << "05.03.2024";
        QTest::newRow("blank") << QByteArray("Europe/Moscow") << QVariant("   ") << "";
        QTest::newRow("null") << QByteArray("Europe/Moscow") << QVariant() << "";
        // A QDateTime brings its own zone: 23:30 UTC on the 5th is 02:30 on the 6th in Moscow.
        QTest::newRow("date-time value")
            << QByteArray("Europe/Moscow")
            << QVariant(QDateTime(QDate(2024, 3, 5), QTime(23, 30), QTimeZone::utc()))
            << "06.03.2024 02:30";
    }

    void dateRule()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        // Must stay in scope until the comparison is done, because the conversion uses the local
        // zone in force at the moment of the call.
        const ScopedTimeZone local(zone);
        QCOMPARE(ovrant::qml::documentDate(value), shown);
    }

    // A calibration stored near midnight UTC is listed, named and printed
    // with the workshop's own day and time.
    void journalTimeInTheLocalZone_data()
    {
        // The last three columns are the same instant in three forms. In the first row 22:30 UTC
        // on the 5th is 01:30 on the 6th in Moscow, so the list, the printed order date and the
        // file name must all say the 6th.
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("orderDate");
        QTest::addColumn<QString>("fileDay");
        QTest::newRow("Moscow 01:30") << QByteArray("Europe/Moscow") << "2024-03-05 22:30:00"
                                      << "06.03.2024 01:30"
                                      << "2024-03-06 01:30:00"
                                      << "06_03_2024";
        QTest::newRow("Moscow 00:30") << QByteArray("Europe/Moscow") << "2024-03-05 21:30:00"
                                      << "06.03.2024 00:30"
                                      << "2024-03-06 00:30:00"
                                      << "06_03_2024";
        QTest::newRow("Moscow 23:30") << QByteArray("Europe/Moscow") << "2024-03-05 20:30:00"
                                      << "05.03.2024 23:30"
                                      << "2024-03-05 23:30:00"
                                      << "05_03_2024";
        QTest::newRow("Sao Paulo 23:30") << QByteArray("America/Sao_Paulo") << "2024-03-06 02:30:00"
                                         << "05.03.2024 23:30"
                                         << "2024-03-05 23:30:00"
                                         << "05_03_2024";
        QTest::newRow("Sao Paulo 00:30") << QByteArray("America/Sao_Paulo") << "2024-03-06 03:30:00"
                                         << "06.03.2024 00:30"
                                         << "2024-03-06 00:30:00"
                                         << "06_03_2024";
    }

    // Follows one row through the list, the certificate, the print fields and the sticker under
    // one pinned zone, so a place that skipped the shift or made it twice would show a different
    // day or hour.
    void journalTimeInTheLocalZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, stored);
        QFETCH(QString, listed);
        QFETCH(QString, orderDate);
        QFETCH(QString, fileDay);
        const ScopedTimeZone local(zone);
        JournalRow journalRow = sampleRow();
        journalRow.recordDateTime = stored;
        const int id = addJournalRow(journalRow);
        // A failed check leaves the test method at once, so a row that could not be stored stops
        // the case before it gives misleading errors further on.
        QVERIFY(id > 0);
        auto controller = m_rig.make();
        controller->refresh();
        QCOMPARE(controller->records().size(), 1);
        QCOMPARE(controller->records().first().toMap().value("date").toString(), listed);

        controller->select(id);
        QVERIFY2(controller->createCertificate(), qPrintable(controller->lastError()));
        // The preview image is written to the system's temporary folder and not into the case's
        // profile, so cleaning up the profile would not remove it.
        QFile::remove(QUrl(controller->previewSource()).toLocalFile());
        // Comparing the whole list, not just looking for the name, also proves that no second PDF
        // was written.
        QCOMPARE(filesIn(AppPaths::certificateDirectory(), "*.pdf"),
                 QStringList({"Сертификат_" + fileDay + "_00123456.pdf"}));
        QVERIFY(controller->printPreview({}));
        // The print form gets local time too, in year-first form with seconds, unlike the list.
        QCOMPARE(m_rig.print.fields.value("OrderDate").toString(), orderDate);

        QVERIFY2(controller->createSticker(), qPrintable(controller->lastError()));
        QFile::remove(QUrl(controller->previewSource()).toLocalFile());
        QCOMPARE(filesIn(AppPaths::stickerDirectory(), "*.pdf"),
                 QStringList({"Наклейка_" + fileDay + "_00123456.pdf"}));

        // The journal keeps its UTC text.
        ovrant::storage::CalibrationRepository journal;
        // Creating the certificate updates the journal row, so this makes sure that the shifted
        // local time was not written back with it.
        QCOMPARE(journal.calibration(id).value("RecordDateTime").toString(), stored);
    }

    // The sticker column chooses the word that opens the name; the date, the serial and, if
    // needed, today's date make up the rest.
    void fileNames_data()
    {
        QTest::addColumn<bool>("sticker");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("name");
        QTest::newRow("example") << false << "2024-03-05 14:07:09"
                                 << "00123456"
                                 << "Сертификат_05_03_2024_00123456.pdf";
        QTest::newRow("ISO with T") << true << "2024-03-05T14:07:09"
                                    << "00123456"
                                    << "Наклейка_05_03_2024_00123456.pdf";
        // A slash would split the name into folders, so it is replaced with an underscore.
        QTest::newRow("slash in the serial") << false << "2024-03-05 14:07:09"
                                             << "12/34"
                                             << "Сертификат_05_03_2024_12_34.pdf";
        // An empty serial gets a filler word, so the name does not end in a bare underscore.
        QTest::newRow("empty serial") << false << "2024-03-05 14:07:09"
                                      << ""
                                      << "Сертификат_05_03_2024_unknown.pdf";
        // Text that is no date is kept and cleaned up: spaces and the slash become underscores,
        // while the dot stays, giving 5_марта_2024_г._7.
        QTest::newRow("not ISO") << false << "5 марта 2024/г."
                                 << "7"
                                 << "Сертификат_5_марта_2024_г._7.pdf";
        // Only a date with a time is turned into day_month_year; a bare date keeps its hyphens and
        // its order.
        QTest::newRow("bare date keeps its form") << false << "2024-03-05"
                                                  << "7"
                                                  << "Сертификат_2024-03-05_7.pdf";
        // With no date the day passed as the last argument is used, here 27 December 2026.
        QTest::newRow("no date is today") << false << ""
                                          << "7"
                                          << "Сертификат_27_12_2026_7.pdf";
    }

    void fileNames()
    {
        QFETCH(bool, sticker);
        QFETCH(QString, date);
        QFETCH(QString, serial);
        QFETCH(QString, name);
        // The function gets today as an argument and so needs neither a profile nor a controller.
        QCOMPARE(ovrant::qml::documentFileName(sticker, date, serial, kToday), name);
    }

    // Checks one certificate in every place where it leaves a trace: status line, PDF, preview
    // image, certificate table, XML archive and journal.
    void certificateEndToEnd()
    {
        const int id = addJournalRow(sampleRow());
        QVERIFY(id > 0);
        auto controller = m_rig.make();
        controller->refresh();
        QCOMPARE(controller->records().size(), 1);
        controller->select(id);
        QVERIFY(controller->hasSelection());
        controller->updateSelectedValue("CustomerName", "ИП Петров");
        // The spaces are there on purpose; the journal must end up with the integer 42.
        controller->updateSelectedValue("OrderNumber", " 42 ");
        // Attached after the selection and the edits, so it counts only the signals sent while the
        // certificate is made.
        QSignalSpy preview(controller.get(), &QmlDocumentsController::previewChanged);

        QVERIFY2(controller->createCertificate(), qPrintable(controller->lastError()));
        QCOMPARE(controller->lastError(), QString());
        QCOMPARE(controller->statusText(),
                 QString("Сертификат создан. Для печати нажмите «Печать…» в предпросмотре"));
        // One document must give one signal, or the page would load its preview more than once.
        QCOMPARE(preview.count(), 1);

        const QString pdf =
            QDir(AppPaths::certificateDirectory()).filePath("Сертификат_05_03_2024_00123456.pdf");
        QVERIFY(QFileInfo(pdf).isFile());
        const QUrl source(controller->previewSource());
        QVERIFY(source.isLocalFile());
        const QFileInfo previewFile(source.toLocalFile());
        // Both sides are normalised first, since the temporary path may be spelled with a trailing
        // slash or doubled separators.
        QCOMPARE(QDir::cleanPath(previewFile.absolutePath()), QDir::cleanPath(QDir::tempPath()));
        QVERIFY(previewFile.fileName().startsWith("OvrantQt_preview_"));
        // QImage is null when a file cannot be decoded, so this proves that the file holds a
        // picture and not merely that it exists. It has to run before the file is removed.
        QVERIFY(!QImage(previewFile.filePath()).isNull());
        QFile::remove(previewFile.filePath());
        QCOMPARE(controller->previewTitle(), QString("Предпросмотр сертификата"));
        QVERIFY(!controller->previewIsSticker());

        ovrant::storage::CertificateRepository table;
        const auto rows = table.allCertificates();
        QCOMPARE(rows.size(), 1);
        // DocumentPath points to the XML copy and PdfPath to the PDF; the two are easily mixed up.
        const QString xml = rows.first().value("DocumentPath").toString();
        QVERIFY(xml.endsWith(".xml"));
        QVERIFY(QFileInfo(xml).isFile());
        QCOMPARE(QFileInfo(xml).absolutePath(), QDir(AppPaths::data()).filePath("XML"));
        QCOMPARE(rows.first().value("PdfPath").toString(), pdf);

        ovrant::storage::CalibrationRepository journal;
        // The edits were made only in the form, so finding them here shows that creating the
        // certificate wrote them to the journal.
        const QVariantMap row = journal.calibration(id);
        QCOMPARE(row.value("CustomerName").toString(), QString("ИП Петров"));
        QCOMPARE(row.value("OrderNumber").toInt(), 42);
    }

    // PDFs are numbered and never overwritten by a repeat, while an XML with the same content is
    // shared: two creations give two table rows, two PDFs and one XML.
    void sameCertificateTwiceKeepsBothPdfsAndOneXml()
    {
        const int id = addJournalRow(sampleRow());
        auto controller = m_rig.make();
        controller->select(id);
        QVERIFY(controller->createCertificate());
        QVERIFY(controller->createCertificate());
        // The first name sorts before the numbered one because a dot comes before an underscore.
        QCOMPARE(filesIn(AppPaths::certificateDirectory(), "*.pdf"),
                 QStringList({"Сертификат_05_03_2024_00123456.pdf",
                              "Сертификат_05_03_2024_00123456_2.pdf"}));
        const QString xmlFolder = QDir(AppPaths::data()).filePath("XML");
        QCOMPARE(filesIn(xmlFolder, "*.xml").size(), 1);
        ovrant::storage::CertificateRepository table;
        const auto rows = table.allCertificates();
        QCOMPARE(rows.size(), 2);
        const QString xml = QDir(xmlFolder).filePath(filesIn(xmlFolder, "*.xml").first());
        for (const QVariantMap& row : rows)
            QCOMPARE(row.value("DocumentPath").toString(), xml);
    }

    // The note is not part of the XML name but is part of the content, so the second creation
    // meets a taken name with different data. It has to write a file beside the first, not over
    // it.
    void anotherCertificateUnderTheSameXmlNameGetsANumber()
    {
        const int id = addJournalRow(sampleRow());
        auto controller = m_rig.make();
        controller->select(id);
        QVERIFY(controller->createCertificate());
        controller->updateSelectedValue("Note", "Вторая настройка");
        QVERIFY(controller->createCertificate());
        const QString xmlFolder = QDir(AppPaths::data()).filePath("XML");
        const QStringList xmls = filesIn(xmlFolder, "*.xml");
        QCOMPARE(xmls.size(), 2);
        // Checking both files shows that the first one was not damaged when the second was
        // written.
        ovrant::storage::CertificateXmlStorage archive;
        for (const QString& name : xmls)
            QVERIFY(archive.verifyCertificateIntegrity(QDir(xmlFolder).filePath(name), nullptr));
    }

    // The XML copy is one step among several: if it fails, the method still returns true, and the
    // PDF, the preview, the table row and the journal update must all be there.
    void archiveFailureIsReportedAfterTheOtherSteps()
    {
        const int id = addJournalRow(sampleRow());
        QVERIFY(!blockTheArchiveFolder().isEmpty());
        auto controller = m_rig.make();
        controller->select(id);
        controller->updateSelectedValue("OrderNumber", "77");
        // The certificate is made: its preview and print form open all the same.
        QVERIFY(controller->createCertificate());
        QVERIFY(!controller->previewSource().isEmpty());
        QFile::remove(QUrl(controller->previewSource()).toLocalFile());
        // The line shows the error: the Russian summary first, then the cause.
        QVERIFY2(controller->lastError().startsWith(
                     QString("Сертификат создан, но XML-копия не сохранена: ")),
                 qPrintable(controller->lastError()));
        QVERIFY2(controller->lastError().endsWith(QString(": на месте папки лежит файл")),
                 qPrintable(controller->lastError()));
        // The status line holds the summary alone, while the error text adds a colon and the
        // cause.
        QCOMPARE(controller->statusText(), QString("Сертификат создан, но XML-копия не сохранена"));
        QCOMPARE(filesIn(AppPaths::certificateDirectory(), "*.pdf").size(), 1);
        ovrant::storage::CertificateRepository table;
        const auto rows = table.allCertificates();
        QCOMPARE(rows.size(), 1);
        // An empty path marks a certificate whose XML is still owed. QString treats null and empty
        // as equal, so either passes.
        QCOMPARE(rows.first().value("DocumentPath").toString(), QString());
        ovrant::storage::CalibrationRepository journal;
        QCOMPARE(journal.calibration(id).value("OrderNumber").toInt(), 77);
    }

    // A folder the documents cannot be written into (plain file modes: the
    // tests run as an ordinary user) refuses the document with a Russian text
    // naming the file there, and changes nothing stored.
    void readOnlyDocumentFolder_data()
    {
        QTest::addColumn<bool>("sticker");
        QTest::newRow("certificate") << false;
        QTest::newRow("sticker") << true;
    }

    void readOnlyDocumentFolder()
    {
        QFETCH(bool, sticker);
        if (::geteuid() == 0)
            QSKIP("file modes do not stop root: run through ./scripts/test");
        const int id = addJournalRow(sampleRow());
        const QString folder =
            sticker ? AppPaths::stickerDirectory() : AppPaths::certificateDirectory();
        QVERIFY(QDir().mkpath(folder));
        // Read and enter rights stay, so the folder can still be found and listed; only creating a
        // file in it fails. The folder has to exist beforehand, or the controller could make a
        // writable one itself.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        auto controller = m_rig.make();
        controller->select(id);
        controller->updateSelectedValue("CustomerName", "ИП Петров");
        // The result is kept and checked later, after the folder's rights have been restored.
        const bool made = sticker ? controller->createSticker() : controller->createCertificate();
        // Comes before the checks because a failed check returns at once and would leave the
        // folder locked.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        QVERIFY(!made);
        const QString name =
            (sticker ? "Наклейка" : "Сертификат") + QString("_05_03_2024_00123456.pdf");
        QCOMPARE(controller->lastError(),
                 QString("Не удалось создать PDF: %1").arg(QDir(folder).filePath(name)));
        QCOMPARE(controller->statusText(), QString("Ошибка формирования документа"));
        QVERIFY(controller->previewSource().isEmpty());
        QVERIFY(filesIn(folder, "*").isEmpty());
        ovrant::storage::CertificateRepository table;
        // Without a PDF there must be no certificate row and no journal update, so the customer
        // typed above must not be found in the journal below.
        QCOMPARE(table.allCertificates().size(), 0);
        ovrant::storage::CalibrationRepository journal;
        const QVariantMap row = journal.calibration(id);
        QCOMPARE(row.value("CustomerName").toString(), QString("ООО Ромашка"));
        QCOMPARE(row.value("OrderNumber").toInt(), 15);
    }

    // While a certificate lacks its XML, making it again on the same day completes the same table
    // row and PDF. Once the XML is written that link ends, and the next creation adds a new row.
    void retryAfterAFailedArchiveKeepsOneRowAndWritesTheXml()
    {
        const int id = addJournalRow(sampleRow());
        const QString xmlFolder = blockTheArchiveFolder();
        QVERIFY(!xmlFolder.isEmpty());
        auto controller = m_rig.make();
        controller->select(id);
        controller->updateSelectedValue("OrderNumber", "77");
        QVERIFY(controller->createCertificate());
        QFile::remove(QUrl(controller->previewSource()).toLocalFile());
        QCOMPARE(controller->statusText(), QString("Сертификат создан, но XML-копия не сохранена"));

        // A sticker between the two leaves the certificate to finish.
        QVERIFY(controller->createSticker());
        QFile::remove(QUrl(controller->previewSource()).toLocalFile());
        // The user mends the folder and makes the certificate again.
        QVERIFY(QFile::remove(xmlFolder));
        // The number changes from 77 to 78 to show that the retry brings the existing row up to
        // date and does not merely attach the missing XML.
        controller->updateSelectedValue("OrderNumber", "78");
        QVERIFY(controller->createCertificate());
        QFile::remove(QUrl(controller->previewSource()).toLocalFile());
        QCOMPARE(controller->lastError(), QString());
        QCOMPARE(controller->statusText(),
                 QString("Сертификат создан. Для печати нажмите «Печать…» в предпросмотре"));
        // A single name without the ending _2 means that the retry used the first PDF's name
        // again.
        QCOMPARE(filesIn(AppPaths::certificateDirectory(), "*.pdf"),
                 QStringList{"Сертификат_05_03_2024_00123456.pdf"});
        ovrant::storage::CertificateRepository table;
        const auto rows = table.allCertificates();
        QCOMPARE(rows.size(), 1);
        const QString xml = rows.first().value("DocumentPath").toString();
        QVERIFY(QFileInfo(xml).isFile());
        QCOMPARE(rows.first().value("OrderNumber").toString(), QString("78"));
        ovrant::storage::CalibrationRepository journal;
        QCOMPARE(journal.calibration(id).value("OrderNumber").toInt(), 78);

        // With its XML written, the next one is a certificate of its own.
        QVERIFY(controller->createCertificate());
        QFile::remove(QUrl(controller->previewSource()).toLocalFile());
        // This creation repeats the same data, yet it adds a second row and a second PDF because
        // nothing is owed any more.
        QCOMPARE(table.allCertificates().size(), 2);
        QCOMPARE(filesIn(AppPaths::certificateDirectory(), "*.pdf").size(), 2);
    }

    // The archive stays blocked throughout, so both certificates lack their XML; the change of day
    // alone makes the second one a new row.
    void retryOnAnotherDayIsACertificateOfItsOwn()
    {
        const int id = addJournalRow(sampleRow());
        const QString xmlFolder = blockTheArchiveFolder();
        QVERIFY(!xmlFolder.isEmpty());
        // Captured by reference below so that the day can move while the controller lives. It is
        // declared before the controller and so is destroyed after it.
        QDate today = kToday;
        DocumentServices services = DocumentServices::system();
        // The rig always answers with the same day, so this case builds its own services. The
        // printer and folder opener stay the system's, which is harmless as the case calls
        // neither.
        services.today = [&today] { return today; };
        QmlDocumentsController controller(std::move(services), nullptr);
        controller.select(id);
        QVERIFY(controller.createCertificate());
        QFile::remove(QUrl(controller.previewSource()).toLocalFile());
        today = kToday.addDays(1);
        QVERIFY(controller.createCertificate());
        QFile::remove(QUrl(controller.previewSource()).toLocalFile());
        ovrant::storage::CertificateRepository table;
        QCOMPARE(table.allCertificates().size(), 2);
    }

    // The table still names an XML that is gone from the disk. Making the same certificate again
    // must restore the file under its old path, so that both rows point to a file that exists.
    void removedArchiveFileIsWrittenAgain()
    {
        const int id = addJournalRow(sampleRow());
        auto controller = m_rig.make();
        controller->select(id);
        QVERIFY(controller->createCertificate());
        QFile::remove(QUrl(controller->previewSource()).toLocalFile());
        ovrant::storage::CertificateRepository table;
        const QString xml = table.allCertificates().first().value("DocumentPath").toString();
        QVERIFY(QFile::remove(xml));

        QVERIFY(controller->createCertificate());
        QFile::remove(QUrl(controller->previewSource()).toLocalFile());
        QCOMPARE(controller->lastError(), QString());
        const auto rows = table.allCertificates();
        QCOMPARE(rows.size(), 2);
        for (const QVariantMap& row : rows)
            QCOMPARE(row.value("DocumentPath").toString(), xml);
        QVERIFY(QFileInfo(xml).isFile());
        ovrant::storage::CertificateXmlStorage archive;
        // The file must be complete as well as present, so its integrity is checked too.
        QVERIFY(archive.verifyCertificateIntegrity(xml, nullptr));
    }

    // The stored column is what the journal holds afterwards: the new number if the text is
    // accepted, or the 15 of the sample row if it is refused.
    void orderNumberIsOneTextOnBoth_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("printed");
        QTest::addColumn<int>("stored");
        QTest::newRow("spaces around") << " 42 " << true << "42" << 42;
        // The text is brought to its number before use: 0015 is printed as 15, so paper and
        // journal cannot differ.
        QTest::newRow("leading zeros go on both") << "0015" << true << "15" << 15;
        QTest::newRow("zero") << "000" << true << "0" << 0;
        // A blank is allowed and is the one accepted case where the two differ: nothing is
        // printed, and the journal's integer is 0.
        QTest::newRow("blank") << "  " << true << "" << 0;
        // Signs are refused even where the value would fit, since the rule is plain digits with
        // optional spaces around them.
        QTest::newRow("plus sign") << "+7" << false << "" << 15;
        QTest::newRow("minus sign") << "-5" << false << "" << 15;
        QTest::newRow("space inside") << "4 2" << false << "" << 15;
        QTest::newRow("letters") << "А-15" << false << "" << 15;
        // U+0663 is the Arabic-Indic digit three. Unicode counts it as a digit, so a check based
        // on QChar::isDigit would let it through.
        QTest::newRow("other digits") << "\u0663" << false << "" << 15;
        // 99999999999 is above 2147483647, the largest 32-bit integer, so it must be refused and
        // not cut down to some other number.
        QTest::newRow("beyond the journal's integer") << "99999999999" << false << "" << 15;
    }

    void orderNumberIsOneTextOnBoth()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(QString, printed);
        QFETCH(int, stored);
        const int id = addJournalRow(sampleRow());
        auto controller = m_rig.make();
        controller->select(id);
        controller->updateSelectedValue("OrderNumber", typed);
        // The journal is read right after this in both outcomes, because a refusal must leave it
        // as it was.
        QCOMPARE(controller->createCertificate(), accepted);
        ovrant::storage::CalibrationRepository journal;
        QCOMPARE(journal.calibration(id).value("OrderNumber").toInt(), stored);
        ovrant::storage::CertificateRepository table;
        if (!accepted) {
            QCOMPARE(controller->lastError(), QString("Номер заказа должен быть целым числом"));
            QCOMPARE(table.allCertificates().size(), 0);
            // A refused certificate has no preview file to delete and nothing to print.
            return;
        }
        QFile::remove(QUrl(controller->previewSource()).toLocalFile());
        QCOMPARE(table.allCertificates().first().value("OrderNumber").toString(), printed);
        // The print form prints what the archive holds, and the form shows it.
        QVERIFY(controller->printPreview({}));
        QCOMPARE(m_rig.print.fields.value("OrderNumber").toString(), printed);
        QCOMPARE(controller->selected().value("OrderNumber").toString(), printed);
    }

    // Follows the unsaved-edits flag through its changes: defaults and unchanged values do not set
    // it, typing does, and another row or a finished certificate clears it.
    void selectingTheSelectedRowKeepsTheEdits()
    {
        const int first = addJournalRow(sampleRow());
        JournalRow other = sampleRow();
        other.serial = "00999999";
        const int second = addJournalRow(other);
        auto controller = m_rig.make();
        controller->select(first);
        QVERIFY(!controller->hasEdits());
        // What the page fills in by itself is no edit.
        controller->applyDefaultValue("OrderMaster", "Иванов И. И.");
        QVERIFY(!controller->hasEdits());
        controller->updateSelectedValue("VehicleMark", "КАМАЗ");
        controller->updateSelectedValue("OrderNumber", "42");
        QVERIFY(controller->hasEdits());
        // Attached after the edits, so a count of 0 means that selecting the same row again did
        // not reload the form.
        QSignalSpy selected(controller.get(), &QmlDocumentsController::selectedChanged);
        controller->select(first);
        QCOMPARE(selected.count(), 0);
        QCOMPARE(controller->selected().value("VehicleMark").toString(), QString("КАМАЗ"));
        QCOMPARE(controller->selected().value("OrderNumber").toString(), QString("42"));
        QCOMPARE(controller->selected().value("OrderMaster").toString(), QString("Иванов И. И."));
        QVERIFY(controller->hasEdits());
        // Another row starts afresh.
        controller->select(second);
        QVERIFY(!controller->hasEdits());
        // The sample row has no VehicleMark, so the key can only be here if the edit leaked over
        // from the first row.
        QVERIFY(!controller->selected().contains("VehicleMark"));
        QCOMPARE(controller->selected().value("VuSerialNumber").toString(), QString("00999999"));
        // A value set to what it already is changes nothing typed.
        controller->updateSelectedValue("VuSerialNumber", "00999999");
        QVERIFY(!controller->hasEdits());
        // A certificate made keeps what was typed; nothing is left to lose.
        controller->updateSelectedValue("Note", "Ремонт");
        QVERIFY(controller->hasEdits());
        QVERIFY(controller->createCertificate());
        QFile::remove(QUrl(controller->previewSource()).toLocalFile());
        QVERIFY(!controller->hasEdits());
    }

    void anEditClearsTheLastError()
    {
        const int id = addJournalRow(sampleRow());
        auto controller = m_rig.make();
        controller->select(id);
        controller->updateSelectedValue("OrderNumber", "А-15");
        QVERIFY(!controller->createCertificate());
        QVERIFY(!controller->lastError().isEmpty());
        // Attached after the refusal, so it sees just the correcting edit, which must clear the
        // error at once and not wait for the next creation.
        QSignalSpy selected(controller.get(), &QmlDocumentsController::selectedChanged);
        controller->updateSelectedValue("OrderNumber", "15");
        QCOMPARE(controller->lastError(), QString());
        QCOMPARE(selected.count(), 1);
    }

    void workshopAddressIsPostCityStreet()
    {
        {
            // The settings are written in their own block, so the repository is gone before the
            // controller is made and reads them.
            ovrant::storage::SettingsRepository settings;
            QVERIFY(settings.setValue("WORKSHOP", "post", "170001", "String"));
            QVERIFY(settings.setValue("WORKSHOP", "city", "Тверь", "String"));
            QVERIFY(settings.setValue("WORKSHOP", "street", "ул. Мира, 1", "String"));
            QVERIFY(settings.setValue("WORKSHOP", "name", "ООО Тахосервис", "String"));
        }
        const int id = addJournalRow(sampleRow());
        auto controller = m_rig.make();
        controller->select(id);
        const QVariantMap map = controller->certificateData();
        // The parts are joined with a comma and a space in the order post code, city, street.
        QCOMPARE(map.value("WorkshopAddress").toString(), QString("170001, Тверь, ул. Мира, 1"));
        QCOMPARE(map.value("WorkshopName").toString(), QString("ООО Тахосервис"));
    }

    // The row is deleted behind the controller's back. The certificate is still made from the
    // values held since the selection, and only the journal update is reported as failed, together
    // with the id of the record.
    void vanishedJournalRowIsReported()
    {
        const int id = addJournalRow(sampleRow());
        auto controller = m_rig.make();
        controller->select(id);
        {
            ovrant::storage::CalibrationRepository journal;
            QVERIFY(journal.deleteCalibration(id));
        }
        QVERIFY(controller->createCertificate());
        QFile::remove(QUrl(controller->previewSource()).toLocalFile());
        QCOMPARE(controller->lastError(),
                 QString("Сертификат создан, но запись журнала не обновлена: Запись калибровки "
                         "%1 не найдена")
                     .arg(id));
        QCOMPARE(controller->statusText(),
                 QString("Сертификат создан, но запись журнала не обновлена"));
        QCOMPARE(filesIn(AppPaths::certificateDirectory(), "*.pdf").size(), 1);
    }

    // A record removed elsewhere (another window, a synchronisation) is said
    // to be gone, and the list no longer shows it.
    void removingARecordAlreadyGoneSaysSoAndRefreshes()
    {
        const int id = addJournalRow(sampleRow());
        auto controller = m_rig.make();
        // Fills the list first, so the empty list at the end can only come from the controller
        // reloading it by itself.
        controller->refresh();
        QCOMPARE(controller->records().size(), 1);
        controller->select(id);
        {
            ovrant::storage::CalibrationRepository journal;
            QVERIFY(journal.deleteCalibration(id));
        }
        // The record is still selected here, so the refusal is about the missing row and not about
        // a missing selection.
        QVERIFY(!controller->removeSelected());
        QCOMPARE(controller->lastError(), QString("Запись журнала уже удалена"));
        QCOMPARE(controller->statusText(), QString("Запись журнала уже удалена"));
        QVERIFY(controller->records().isEmpty());
    }

    void stickerAddsNoRowAndWritesNoJournal()
    {
        const int id = addJournalRow(sampleRow());
        auto controller = m_rig.make();
        controller->select(id);
        controller->updateSelectedValue("CustomerName", "Другой");
        // This text would refuse a certificate; a sticker is made all the same.
        controller->updateSelectedValue("OrderNumber", "не число");
        QVERIFY2(controller->createSticker(), qPrintable(controller->lastError()));
        QVERIFY(controller->previewIsSticker());
        QCOMPARE(controller->previewTitle(), QString("Предпросмотр наклейки"));
        QCOMPARE(filesIn(AppPaths::stickerDirectory(), "*.pdf"),
                 QStringList({"Наклейка_05_03_2024_00123456.pdf"}));
        QFile::remove(QUrl(controller->previewSource()).toLocalFile());
        ovrant::storage::CertificateRepository table;
        QCOMPARE(table.allCertificates().size(), 0);
        QVERIFY(filesIn(QDir(AppPaths::data()).filePath("XML"), "*.xml").isEmpty());
        ovrant::storage::CalibrationRepository journal;
        // The edited customer stays in the form. Only a certificate carries edits over to the
        // journal.
        QCOMPARE(journal.calibration(id).value("CustomerName").toString(), QString("ООО Ромашка"));
        QCOMPARE(controller->statusText(),
                 QString("Наклейка создана. Для печати нажмите «Печать…» в предпросмотре"));
    }

    void orderTextThatIsNoNumberRefusesTheCertificate()
    {
        const int id = addJournalRow(sampleRow());
        auto controller = m_rig.make();
        controller->select(id);
        controller->updateSelectedValue("OrderNumber", "А-15");
        QVERIFY(!controller->createCertificate());
        QCOMPARE(controller->lastError(), QString("Номер заказа должен быть целым числом"));
        // This text belongs to refusals made before any rendering; a PDF that could not be written
        // gets a different status.
        QCOMPARE(controller->statusText(), QString("Документ не создан"));
        QVERIFY(filesIn(AppPaths::certificateDirectory(), "*.pdf").isEmpty());
        QVERIFY(controller->previewSource().isEmpty());
    }

    void createWithoutSelectionIsRefused()
    {
        auto controller = m_rig.make();
        QVERIFY(!controller->createCertificate());
        QCOMPARE(controller->lastError(), QString("Сначала выберите запись калибровки"));
        QCOMPARE(controller->statusText(), QString("Документ не создан"));
    }

    void printBeforeAnyDocument()
    {
        auto controller = m_rig.make();
        QVERIFY(!controller->printPreview({}));
        QCOMPARE(controller->lastError(), QString("Нет документа для печати"));
        QCOMPARE(controller->statusText(), QString("Печать не выполнена"));
        // The refusal has to come from the controller itself, before the print service is called.
        QCOMPARE(m_rig.print.calls, 0);
    }

    void printOutcomes_data()
    {
        QTest::addColumn<bool>("printed");
        // Carried as an int and turned back into the enum in the test, so the enum needs no
        // meta-type declaration.
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("lastError");
        QTest::addColumn<QString>("status");
        using F = DocumentServices::PrintFailure;
        QTest::newRow("printed") << true << int(F::None) << ""
                                 << ""
                                 << "Документ отправлен на печать";
        // A cancel is the user's own choice: the call returns false and the status says so, but no
        // error is shown.
        QTest::newRow("cancelled") << false << int(F::Cancelled) << "Печать отменена"
                                   << ""
                                   << "Печать отменена";
        // A refusal that reads like a cancel is still a failure.
        QTest::newRow("virtual printer") << false << int(F::Failed) << "Печать отменена: OneNote"
                                         << "Печать отменена: OneNote"
                                         << "Печать не выполнена";
        QTest::newRow("no printer") << false << int(F::Failed) << "Принтер не найден: X"
                                    << "Принтер не найден: X"
                                    << "Печать не выполнена";
    }

    void printOutcomes()
    {
        QFETCH(bool, printed);
        QFETCH(int, failure);
        QFETCH(QString, error);
        QFETCH(QString, lastError);
        QFETCH(QString, status);
        const int id = addJournalRow(sampleRow());
        auto controller = m_rig.make();
        controller->select(id);
        QVERIFY(controller->createSticker());
        QFile::remove(QUrl(controller->previewSource()).toLocalFile());
        controller->clearSelection();
        // Set after the sticker is made, which works because the rig reads these values when the
        // print is requested.
        m_rig.printResult = printed;
        m_rig.printFailure = DocumentServices::PrintFailure(failure);
        m_rig.printError = error;
        // The options must reach the printer unchanged, so the same map is compared with what the
        // rig recorded.
        const QVariantMap options{{"printerName", "Brother QL"}, {"paper", "driver"}};
        QCOMPARE(controller->printPreview(options), printed);
        QCOMPARE(controller->lastError(), lastError);
        QCOMPARE(controller->statusText(), status);
        // The last document made is printed even with the selection gone.
        QCOMPARE(m_rig.print.calls, 1);
        QVERIFY(m_rig.print.type == DocumentType::Sticker);
        QCOMPARE(m_rig.print.options, options);
        // The form's key for the serial differs from the journal's VuSerialNumber; finding the
        // value under this name shows that the print got the form's fields and not the raw row.
        QCOMPARE(m_rig.print.fields.value("TachographSerialNumber").toString(),
                 QString("00123456"));
    }

    // The journal holds one row, so the id 9999 is missing from a journal that works. That is told
    // in the status line only and is not an error.
    void selectingAMissingRecord()
    {
        addJournalRow(sampleRow());
        auto controller = m_rig.make();
        controller->select(9999);
        QVERIFY(!controller->hasSelection());
        QCOMPARE(controller->statusText(), QString("Запись не найдена"));
        QCOMPARE(controller->lastError(), QString());
    }

    void updateWithoutSelectionOrKeyEmitsNothing()
    {
        const int id = addJournalRow(sampleRow());
        auto controller = m_rig.make();
        QSignalSpy selected(controller.get(), &QmlDocumentsController::selectedChanged);
        controller->updateSelectedValue("Note", "x");
        QCOMPARE(selected.count(), 0);
        QVERIFY(controller->selected().isEmpty());
        controller->select(id);
        // Selecting a row sends the signal itself, so the count starts again before the empty key
        // is tried.
        selected.clear();
        controller->updateSelectedValue("", "x");
        QCOMPARE(selected.count(), 0);
        QVERIFY(!controller->selected().contains(""));
        // A normal edit at the end proves that the spy was listening, so the zeros above mean
        // something.
        controller->updateSelectedValue("Note", "x");
        QCOMPARE(selected.count(), 1);
        QCOMPARE(controller->selected().value("Note").toString(), QString("x"));
    }

    // Checks the printed form's field set, its default texts and the rules that build a field from
    // journal values.
    void certificateFieldsAndDefaults()
    {
        const ScopedTimeZone moscow("Europe/Moscow");
        JournalRow row = sampleRow();
        // A part number of spaces counts as none, so the model must come out empty and not as a
        // bare prefix.
        row.parameters["VuPartNumber"] = "   ";
        const int id = addJournalRow(row);
        auto controller = m_rig.make();
        controller->select(id);
        // A field emptied by the user stays empty. Inspection, which nobody touched, gets its
        // default instead.
        controller->updateSelectedValue("Manipulation", "");
        const QVariantMap map = controller->certificateData();
        QStringList keys = map.keys();
        // The set of printed fields must match the archive's own list exactly. Both lists are
        // sorted because only their content counts, not their order.
        QStringList expected = ovrant::storage::CertificateXmlStorage::fieldNames();
        keys.sort();
        expected.sort();
        QCOMPARE(keys, expected);
        QCOMPARE(map.value("TachographModel").toString(), QString());
        QCOMPARE(map.value("Inspection").toString(), QString("Нет"));
        QCOMPARE(map.value("Manipulation").toString(), QString());
        QCOMPARE(map.value("SetupTable").toString(), QString("Стойка двери водителя"));
        QCOMPARE(map.value("Note").toString(), QString("Эксплуатация только на территории РФ."));
        // The journal's UTC time, printed in the local zone (pinned here).
        QCOMPARE(map.value("OrderDate").toString(), QString("2024-03-05 17:07:09"));
        QCOMPARE(map.value("VehicleTyreMarking").toString(), QString("315/80 R22.5"));
        // The fresh profile has no workshop settings, so three empty parts leave just the two
        // separators.
        QCOMPARE(map.value("WorkshopAddress").toString(), QString(", , "));
        // The spaces are trimmed before the number is put after the model name.
        controller->updateSelectedValue("VuPartNumber", " 1324 ");
        QCOMPARE(controller->certificateData().value("TachographModel").toString(),
                 QString("Зефал исп. 1324"));
    }

    // As long as the customer's name is found in the directory, the address and phone come from
    // there and replace what was typed. When the name is not in it, the typed values are used.
    void theDirectorysCustomerWins()
    {
        {
            ovrant::storage::CustomerRepository customers;
            QVERIFY(customers.addCustomer("ООО Ромашка", "Тверь, ул. Мира, 1", "+7 900 1") > 0);
        }
        const int id = addJournalRow(sampleRow());
        auto controller = m_rig.make();
        controller->select(id);
        QCOMPARE(controller->selected().value("CustomerAddress").toString(),
                 QString("Тверь, ул. Мира, 1"));
        controller->updateSelectedValue("CustomerAddress", "введено вручную");
        controller->updateSelectedValue("CustomerPhone", "000");
        const QVariantMap map = controller->certificateData();
        QCOMPARE(map.value("CustomerAddress").toString(), QString("Тверь, ул. Мира, 1"));
        QCOMPARE(map.value("CustomerPhone").toString(), QString("+7 900 1"));
        // The address typed earlier was kept in the form all along, so it comes back once the name
        // no longer matches.
        controller->updateSelectedValue("CustomerName", "Нет в справочнике");
        QCOMPARE(controller->certificateData().value("CustomerAddress").toString(),
                 QString("введено вручную"));
    }

    void listShowsOnlySuccessfulRowsInItsColumns()
    {
        // Added before the good row, so a list that did not filter would have two entries.
        JournalRow failed = sampleRow();
        failed.success = false;
        failed.serial = "FAILED";
        QVERIFY(addJournalRow(failed) > 0);
        const int id = addJournalRow(sampleRow());
        // Pinned because the list shows local time, and the 14:07 expected below is the stored UTC
        // time.
        const ScopedTimeZone utc("UTC");
        auto controller = m_rig.make();
        QSignalSpy records(controller.get(), &QmlDocumentsController::recordsChanged);
        controller->refresh();
        QCOMPARE(records.count(), 1);
        QCOMPARE(controller->records().size(), 1);
        const QVariantMap row = controller->records().first().toMap();
        QCOMPARE(row.value("id").toInt(), id);
        QCOMPARE(row.value("order").toInt(), 15);
        QCOMPARE(row.value("customer").toString(), QString("ООО Ромашка"));
        QCOMPARE(row.value("date").toString(), QString("05.03.2024 14:07"));
        QCOMPARE(row.value("serial").toString(), QString("00123456"));
        QCOMPARE(row.value("nextCalibration").toString(), QString("05.03.2026"));
        QCOMPARE(row.value("vehicle").toString(), QString("А123ВС777"));
        // Both filters are lower-case parts of the stored А123ВС777 and ООО Ромашка, so matching
        // must ignore case for Cyrillic and accept a part of the text.
        controller->refresh("а123", "ромашка");
        QCOMPARE(controller->records().size(), 1);
        // An empty first filter sets no limit; the unknown customer in the second one empties the
        // list.
        controller->refresh("", "Лютик");
        QCOMPARE(controller->records().size(), 0);
    }

    void listReloadsWithoutFiltersAfterCreateAndRemove()
    {
        const int first = addJournalRow(sampleRow());
        JournalRow other = sampleRow();
        other.serial = "00999999";
        other.registration = "В456ОР99";
        QVERIFY(addJournalRow(other) > 0);
        auto controller = m_rig.make();
        controller->refresh("нет такого");
        QCOMPARE(controller->records().size(), 0);
        // Selection goes by id in the journal, so it works although the filtered list is empty.
        controller->select(first);
        QVERIFY(controller->createSticker());
        QFile::remove(QUrl(controller->previewSource()).toLocalFile());
        // Both rows are back: making a document reloads the list without the filter, so a new
        // result cannot stay hidden behind an old search.
        QCOMPARE(controller->records().size(), 2);
        controller->refresh("нет такого");
        QVERIFY(controller->removeSelected());
        QCOMPARE(controller->statusText(), QString("Запись удалена"));
        QVERIFY(!controller->hasSelection());
        QCOMPARE(controller->records().size(), 1);
        // The removal cleared the selection, so the second try has nothing to remove. Its message
        // differs from the one for a selected record that is already gone.
        QVERIFY(!controller->removeSelected());
        QCOMPARE(controller->statusText(), QString("Не удалось удалить запись"));
    }

    void journalThatCannotBeReadIsSaid()
    {
        // The database folder is a plain file: the journal cannot open.
        QVERIFY(QDir().mkpath(AppPaths::data()));
        QFile blocker(AppPaths::databaseDirectory());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        // Closing leaves an empty file where the folder should be, and it stays there for the rest
        // of the case.
        blocker.close();
        auto controller = m_rig.make();
        controller->refresh();
        QCOMPARE(controller->records().size(), 0);
        QCOMPARE(controller->statusText(), QString("Не удалось прочитать журнал калибровок"));
        // The cause is checked only for being there; its wording is left open.
        QVERIFY(!controller->lastError().isEmpty());
    }

    void onlyTheTwoDocumentFoldersOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("opens");
        QTest::newRow("certificates") << "Сертификаты" << true;
        QTest::newRow("stickers") << "Наклейки" << true;
        // Joined to the data folder, this name would lead out of it, so names are matched against
        // the two known folders and not used as paths.
        QTest::newRow("parent") << "../x" << false;
        QTest::newRow("database") << "DB" << false;
        QTest::newRow("empty") << "" << false;
    }

    void onlyTheTwoDocumentFoldersOpen()
    {
        QFETCH(QString, name);
        QFETCH(bool, opens);
        auto controller = m_rig.make();
        controller->openDataFolder(name);
        // For a refused name the opener must not be called at all, not even with a corrected path.
        QCOMPARE(m_rig.opened.size(), opens ? 1 : 0);
        if (opens) {
            const QString path = m_rig.opened.first().toLocalFile();
            QVERIFY(path == AppPaths::certificateDirectory() ||
                    path == AppPaths::stickerDirectory());
            // Nothing in this case creates the folder, so it exists only if the controller made it
            // before opening.
            QVERIFY(QFileInfo(path).isDir());
            QCOMPARE(QFileInfo(path).fileName(), name);
        }
    }
};

// The moc output is included after the class because a Q_OBJECT class declared in a source file
// has no header through which its generated code could be built.
OVRANT_GUI_TEST_MAIN(TestDocumentsController)
#include "tst_documents_controller.moc"
