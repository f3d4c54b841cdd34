/*
 * Exercises QmlDddController from the outside with Qt Test: decoding tachograph files, saving and
 * reopening reports, PDF export, time display and the dataset model. The usual path is to write a
 * sample file into a temporary folder, pass it to openFile, spin the event loop in waitIdle until
 * the decode ends, then check properties, status text and error text. Apart from startsEmpty, a
 * test asks controller() for a new controller with a store file of its own, so saved reports do
 * not leak between tests. The temporary folder is shared by the whole run, as are the two sample
 * files that initTestCase writes before the first test. File dialogs, folder opening and PDF
 * writing are replaced by callbacks.
 */
#include "ddd_builders.h"
#include "ddd_sample_files.h"
#include "ddd_vu_builders.h"
#include "gui_test_main.h"
#include "qml/ddd/ddd_chart_series.h"
#include "qml/ddd/ddd_controller.h"
#include "qml/ddd/ddd_dataset_model.h"
#include "time_zone.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using ovrant::qml::QmlDddController;

namespace {

// Returns the path even if the file cannot be opened, so such a failure surfaces later, when the
// controller is given the path. An existing file of the same name is truncated, which lets the
// rows of a data-driven test reuse one name. The QFile is closed on return, so the bytes are on
// disk before anyone reads them.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// Sets the stored time of every driver card report in the store at path.
bool setReportDate(const QString& path, const QString& stored)
{
    bool ok = false;
    {
        // The connection and the query live in an inner scope because Qt requires that no object
        // still uses a connection when removeDatabase drops it.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "report-date");
        db.setDatabaseName(path);
        QSqlQuery query(db);
        // The chain stops at the first failure, and an update that touches no row counts as one. A
        // store without a saved driver card report therefore gives false instead of a test that
        // goes on with the old time.
        ok = db.open() &&
             query.exec(QString("UPDATE DriverCardReports SET ReportDate = '%1'").arg(stored)) &&
             query.numRowsAffected() > 0;
    }
    QSqlDatabase::removeDatabase("report-date");
    return ok;
}

// qWaitFor processes events while it polls, so work posted to the test's thread can run. It
// returns at once when the controller is idle, which pathForms relies on after a refused path, and
// gives false after 30 seconds, so callers wrap it in QVERIFY.
bool waitIdle(QmlDddController& controller)
{
    return QTest::qWaitFor([&] { return !controller.busy(); }, 30000);
}

// Writes a one-byte stand-in for the PDF report and remembers what it was given.
struct RecordingWriter {
    // Stays empty until the writer is called, which lets a test prove that an export was refused
    // before it reached the writer.
    QString path;
    QVariantMap options;
    // Tests hand this object over through std::ref: a copy held by the controller would record the
    // call in itself and leave the test's fields empty. The file is closed on return, so its one
    // byte is visible to whoever checks the file next.
    bool operator()(const QString& p, const ovrant::ddd::DddReport&, const QVariantMap& o, QString*)
    {
        path = p;
        options = o;
        QFile file(p);
        return file.open(QIODevice::WriteOnly) && file.write("%") == 1;
    }
};

} // namespace

class TestDddController : public QObject {
    Q_OBJECT

private:
    // Deleted with its contents when the test object is destroyed. File names are shared by all
    // tests here, so a test that expects a file to be absent needs a name no other test writes.
    QTemporaryDir m_dir;
    // Filled by initTestCase. Qt Test runs that before the other tests and their _data functions,
    // so the rows may use these paths too.
    QString m_card;
    QString m_vu;

    // The counter is raised before it is used: the first call gets reports-1.db, the second
    // reports-2.db. The store path is set before the controller is handed out, so nothing is saved
    // or listed before that.
    std::unique_ptr<QmlDddController> controller()
    {
        auto c = std::make_unique<QmlDddController>();
        c->setRepositoryPath(m_dir.filePath(QString("reports-%1.db").arg(++m_stores)));
        return c;
    }
    // After a call to controller() this is the number of the store that controller uses;
    // savedReportTimeIsLocal rebuilds the store's path from it.
    int m_stores = 0;

private slots:
    // A cut file is shown in part, says what is missing, writes it into the
    // log with its path, and its saved report keeps it.
    void cutFileSaysWhatIsMissingAndItsSavedReportKeepsIt()
    {
        const QByteArray whole = ovrant::test::ddd::sampleVehicleUnitFile();
        // Dropping the last 200 bytes makes the file end inside block 7605, the one the reason
        // below has to name.
        const QString path = writeFile(m_dir, "cut.ddd", whole.left(whole.size() - 200));
        auto c = controller();
        QVERIFY(c->openFile(path));
        QVERIFY(waitIdle(*c));
        // A cut file is not an error: lastError stays empty and the missing part is told through
        // incompleteReason, the status text and the summary.
        QCOMPARE(c->lastError(), QString());
        const QString reason = c->incompleteReason();
        QVERIFY2(reason.startsWith("блок 7605 обрезан на "), qPrintable(reason));
        QCOMPARE(c->statusText(), "Файл неполный: " + reason);
        QCOMPARE(c->summary().value("incompleteReason").toString(), reason);
        QVERIFY(c->saveReport());
        const qint64 id = c->savedReports().first().toMap().value("reportId").toLongLong();
        // Clearing first wipes the reason from memory, so the one seen after openSavedReport must
        // come from the store.
        c->clear();
        QCOMPARE(c->incompleteReason(), QString());
        QVERIFY(c->openSavedReport(id, true));
        QCOMPARE(c->incompleteReason(), reason);
        // Compared by its end, because opening a saved report puts a message of its own in front.
        QVERIFY(c->statusText().endsWith("Файл неполный: " + reason));
    }

    // A name typed as an absolute path in the save dialog stays absolute;
    // a relative one stays below the dialog's folder.
    void saveTargetOfTheDialog_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expected");
        // The folder and its "sub" are really created, since the rows differ in which of the
        // possible target folders exist.
        const QString folder = m_dir.filePath("checkout");
        QDir().mkpath(folder + "/sub");
        // Joining the folder and a typed absolute path gives, for example,
        // /tmp/t/checkout/tmp/t/vu-report.pdf. No such folder exists below checkout, while /tmp/t
        // does, so the expected target is /tmp/t/vu-report.pdf.
        QTest::newRow("typed absolute path")
            << folder + m_dir.filePath("vu-report.pdf") << m_dir.filePath("vu-report.pdf");
        QTest::newRow("name in the folder") << folder + "/r.pdf" << folder + "/r.pdf";
        QTest::newRow("relative folder") << folder + "/sub/r.pdf" << folder + "/sub/r.pdf";
        QTest::newRow("file URL") << QUrl::fromLocalFile(folder + "/r.pdf").toString()
                                  << folder + "/r.pdf";
        // Neither checkout/nowhere nor /nowhere is expected to exist, so there is no reason to cut
        // the folder off and the path stays as chosen.
        QTest::newRow("no folder either way")
            << folder + "/nowhere/r.pdf" << folder + "/nowhere/r.pdf";
    }

    void saveTargetOfTheDialog()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, expected);
        auto c = controller();
        QCOMPARE(
            c->saveTargetPath(chosen, QUrl::fromLocalFile(m_dir.filePath("checkout")).toString()),
            expected);
    }

    // The save dialog starts in the documents folder, then where the last
    // report went; a folder that is not there is named as the reason.
    void saveFolderAndItsFailure()
    {
        auto c = controller();
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The expected value falls back to the home folder, so the test also holds on a machine
        // that has no documents folder.
        QCOMPARE(c->saveFolder(),
                 QUrl::fromLocalFile(QFileInfo(documents).isDir() ? documents : QDir::homePath()));
        QVERIFY(c->openFile(m_card));
        QVERIFY(waitIdle(*c));
        RecordingWriter writer;
        c->setPdfWriter(std::ref(writer));
        // The folder is checked before the writer is called: the error names the folder, not the
        // file, and the recorder's path is still empty.
        QVERIFY(!c->exportReportPdf(m_dir.filePath("missing/r.pdf")));
        QCOMPARE(c->lastError(), "Папка для отчёта не найдена: " + m_dir.filePath("missing"));
        QVERIFY(writer.path.isEmpty());
        // Once the folder exists the same controller exports without being reset, and the folder
        // of that report becomes the next starting point.
        QDir().mkpath(m_dir.filePath("out"));
        QVERIFY(c->exportReportPdf(m_dir.filePath("out/r.pdf")));
        QCOMPARE(c->saveFolder(), QUrl::fromLocalFile(m_dir.filePath("out")));
    }

    // The decoder's error reaches the page even when the kind of file was
    // recognised.
    void decoderErrorOfARecognisedFileIsKept()
    {
        // The header 76 21 is followed by 300 filler bytes. The header alone settles the kind of
        // file, so fileType is set although the decode ends in an error; with an unknown header
        // the file data stays empty.
        const QString path =
            writeFile(m_dir, "gen2.ddd", QByteArray::fromHex("7621") + QByteArray(300, '\x05'));
        auto c = controller();
        QVERIFY(c->openFile(path));
        QVERIFY(waitIdle(*c));
        QCOMPARE(c->fileType(), QString("Тахограф"));
        QCOMPARE(c->lastError(),
                 QString("Файл второго поколения (Gen2): расшифровка не поддерживается"));
        QCOMPARE(c->statusText(), QString("Ошибка разбора"));
    }

    // Qt Test finds this slot by name and calls it first, wherever it stands in the class.
    void initTestCase()
    {
        m_card = writeFile(m_dir, "card.ddd", ovrant::test::ddd::sampleDriverCardFile());
        m_vu = writeFile(m_dir, "vu.ddd", ovrant::test::ddd::sampleVehicleUnitFile());
    }

    void startsEmpty()
    {
        // Built directly, without a store path, because nothing is opened or saved here.
        QmlDddController c;
        QVERIFY(!c.busy());
        QCOMPARE(c.statusText(), QString("Выберите файл .ddd"));
        QCOMPARE(c.fileSize(), 0);
        QCOMPARE(c.report().fileType, ovrant::ddd::DddFileType::Unknown);
        const QMetaObject* meta = c.metaObject();
        // The page binds by name: the order of the properties is part of the
        // contract, the 38 datasets between "blocks" and "analysis".
        const int first = meta->propertyOffset();
        QCOMPARE(meta->property(first).name(), "busy");
        // The datasets run from index 9 to index 46, which is 46 - 9 + 1 = 38. Adding or removing
        // one shifts "analysis" and everything after it, and the checks below then fail.
        QCOMPARE(meta->property(first + 9).name(), "events");
        QCOMPARE(meta->property(first + 46).name(), "drivingLicence");
        QCOMPARE(meta->property(first + 47).name(), "analysis");
        QCOMPARE(meta->property(first + 49).name(), "structureText");
        QCOMPARE(meta->property(first + 50).name(), "datasetModel");
    }

    void decodesAndPublishes_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("type");
        // Holds the name of a property, not its content; the test reads it by name as a QML page
        // would.
        QTest::addColumn<QString>("dataset");
        QTest::newRow("driver card") << "card"
                                     << "Карта водителя"
                                     << "activities";
        QTest::newRow("vehicle unit") << "vu"
                                      << "Тахограф"
                                      << "activityDaily";
    }

    void decodesAndPublishes()
    {
        QFETCH(QString, which);
        const QString path = which == "card" ? m_card : m_vu;
        auto c = controller();
        // Attached before openFile, so the signals sent at the start of the decode are counted
        // too.
        QSignalSpy changes(c.get(), &QmlDddController::stateChanged);
        QVERIFY(c->openFile(path));
        // Everything from here to waitIdle runs without returning to the event loop, so these
        // checks see the controller while it is still decoding.
        QVERIFY(c->busy());
        QVERIFY(!c->openFile(path)); // one decode at a time
        c->clear();                  // refused while busy
        QVERIFY(c->busy());
        QVERIFY(waitIdle(*c));
        QVERIFY2(c->lastError().isEmpty(), qPrintable(c->lastError()));
        QCOMPARE(c->statusText(), QString("Разбор завершён"));
        QTEST(c->fileType(), "type");
        // Also shows that the refused clear() above did not drop the file being decoded.
        QCOMPARE(c->filePath(), path);
        QCOMPARE(c->fileSize(), int(QFileInfo(path).size()));
        QFETCH(QString, dataset);
        // An unknown property name yields an invalid QVariant and so an empty list, which means a
        // renamed dataset fails here as well as an empty one.
        QVERIFY(!c->property(qPrintable(dataset)).toList().isEmpty());
        QVERIFY(!c->summary().isEmpty());
        QVERIFY(!c->blocks().isEmpty());
        QVERIFY(!c->analysis().isEmpty());
        // A lower bound: further stateChanged signals are accepted, fewer than three are not.
        QVERIFY(changes.count() >= 3);
    }

    void pathForms_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QString>("error");
        // "started" is the return value of openFile. It tells whether a decode began, not whether
        // it succeeded.
        QTest::newRow("file URL") << QUrl::fromLocalFile(m_card).toString() << true << "";
        QTest::newRow("surrounding blanks") << "  " + m_card + "\t" << true << "";
        // Blanks are stripped before the path is judged, so three spaces count as no file chosen
        // rather than as a missing file.
        QTest::newRow("empty") << "   " << false << "Файл не выбран";
        QTest::newRow("missing") << m_dir.filePath("nothing.ddd") << false
                                 << "Файл не найден: " + m_dir.filePath("nothing.ddd");
        QTest::newRow("folder") << m_dir.path() << false
                                << "Выбранный путь не является файлом: " + m_dir.path();
    }

    void pathForms()
    {
        QFETCH(QString, argument);
        QFETCH(bool, started);
        auto c = controller();
        QCOMPARE(c->openFile(argument), started);
        // For a refused path no decode is running and this returns at once, so one body serves
        // both kinds of row.
        QVERIFY(waitIdle(*c));
        QTEST(c->lastError(), "error");
        // A path refused up front leaves the same status text as a failed decode; lastError tells
        // the two apart.
        QCOMPARE(c->statusText(), started ? QString("Разбор завершён") : QString("Ошибка разбора"));
    }

    void unknownHeaderLeavesEverythingEmpty()
    {
        const QString path = writeFile(m_dir, "text.ddd", QByteArray("not a tachograph file\n"));
        auto c = controller();
        // True, because the path is a readable file; the unknown content is found only by the
        // decode, so the failure has to be read after the wait.
        QVERIFY(c->openFile(path));
        QVERIFY(waitIdle(*c));
        QCOMPARE(c->statusText(), QString("Ошибка разбора"));
        QVERIFY(!c->lastError().isEmpty());
        QVERIFY(c->fileName().isEmpty() && c->summary().isEmpty() && c->blocks().isEmpty());
        QCOMPARE(c->report().fileType, ovrant::ddd::DddFileType::Unknown);
        // With no report shown there is nothing to save, and the decoder's message checked above
        // is replaced by the one for a missing report.
        QVERIFY(!c->saveReport());
        QCOMPARE(c->lastError(), QString("Сначала откройте корректный файл .ddd"));
    }

    void secondSaveIsADuplicate()
    {
        auto c = controller();
        QVERIFY(c->openFile(m_card));
        QVERIFY(waitIdle(*c));
        QVERIFY2(c->saveReport(), qPrintable(c->lastError()));
        QCOMPARE(c->savedReports().size(), 1);
        const QString firstStatus = c->statusText();
        QVERIFY(firstStatus.startsWith("Отчёт сохранён (№"));
        // Takes the number out of the status text: "Отчёт сохранён (№12)" gives "12)" after the
        // sign, and chopping one character leaves 12.
        const qint64 id = firstStatus.section("№", 1).chopped(1).toLongLong();

        QStringList order;
        // Connected after the first save, so the list records the signals of the second one alone.
        connect(c.get(), &QmlDddController::duplicateReportDetected, this,
                [&](qint64 existing) { order << QString("duplicate %1").arg(existing); });
        connect(c.get(), &QmlDddController::stateChanged, this, [&] { order << "state"; });
        QVERIFY(!c->saveReport());
        // A duplicate is refused without being an error. A caller tells it from a failed save by
        // the empty lastError, the signal or the status text.
        QVERIFY(c->lastError().isEmpty());
        QCOMPARE(c->statusText(), QString("Этот отчёт уже сохранён (№%1)").arg(id));
        // The exact list is compared: one duplicate signal with the number of the existing report,
        // then one state change.
        QCOMPARE(order, (QStringList{QString("duplicate %1").arg(id), "state"}));
        QCOMPARE(c->savedReports().size(), 1);
    }

    void deletedShownReportStaysAndSavesAgain()
    {
        auto c = controller();
        QVERIFY(c->openFile(m_vu));
        QVERIFY(waitIdle(*c));
        QVERIFY(c->saveReport());
        const QVariantMap row = c->savedReports().first().toMap();
        const qint64 id = row.value("reportId").toLongLong();
        QVERIFY(id > 0);
        // Deletes the stored copy while its report is still shown; the file type checked below
        // proves that the report in memory is untouched and can be saved again.
        QVERIFY2(c->deleteSavedReport(id, true), qPrintable(c->lastError()));
        QCOMPARE(c->statusText(), QString("Сохранённый отчёт удалён"));
        QVERIFY(c->savedReports().isEmpty());
        QCOMPARE(c->fileType(), QString("Тахограф"));
        QVERIFY(c->saveReport());
        const qint64 again = c->savedReports().first().toMap().value("reportId").toLongLong();
        // The number of a deleted report must not be given out again. A plain SQLite rowid would
        // do that in an emptied table, because it continues from the largest number present.
        QVERIFY(again != id);
        QVERIFY(c->openSavedReport(again, true));
        QCOMPARE(c->statusText(), QString("Сохранённый отчёт №%1 открыт").arg(again));
        // The store holds a single report at this point, so a number 100 higher cannot exist.
        QVERIFY(!c->openSavedReport(again + 100, true));
        QCOMPARE(c->lastError(), QString("Сохранённый отчёт не найден"));
    }

    // The store keeps UTC; the list shows the local day and time.
    void savedReportTimeIsLocal_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        // Moscow is three hours ahead of UTC: 21:30 on the 5th becomes 00:30 on the 6th, so the
        // date has to move along with the hour.
        QTest::newRow("Moscow 00:30") << QByteArray("Europe/Moscow") << "2024-03-05 21:30:00"
                                      << "06.03.2024 00:30";
        QTest::newRow("Moscow 23:30") << QByteArray("Europe/Moscow") << "2024-03-05 20:30:00"
                                      << "05.03.2024 23:30";
        // Sao Paulo is three hours behind: 02:30 on the 6th becomes 23:30 on the 5th, the same
        // step in the other direction.
        QTest::newRow("Sao Paulo 23:30") << QByteArray("America/Sao_Paulo") << "2024-03-06 02:30:00"
                                         << "05.03.2024 23:30";
        QTest::newRow("Sao Paulo 00:30") << QByteArray("America/Sao_Paulo") << "2024-03-06 03:30:00"
                                         << "06.03.2024 00:30";
        // This text has the day first, unlike the UTC rows above. It is shown exactly as stored,
        // seconds included, whereas converted times end at the minute.
        QTest::newRow("an older store's local text stays")
            << QByteArray("Europe/Moscow") << "05.03.2024 23:30:00"
            << "05.03.2024 23:30:00";
    }

    void savedReportTimeIsLocal()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        // Declared before the controller, so the zone is in force from its creation and is
        // released after its destruction.
        const ovrant::test::ScopedTimeZone local(zone);
        auto c = controller();
        // Must come after controller(), which raises the counter; taken earlier, the number would
        // name the store of a previous test.
        const QString store = m_dir.filePath(QString("reports-%1.db").arg(m_stores));
        // It has to be the driver card, since setReportDate changes rows of DriverCardReports
        // only.
        QVERIFY(c->openFile(m_card));
        QVERIFY(waitIdle(*c));
        QVERIFY2(c->saveReport(), qPrintable(c->lastError()));
        QVERIFY(setReportDate(store, stored));
        // The row was changed over a separate connection, so the controller must read its list
        // again to see the new time.
        c->refreshSavedReports();
        QCOMPARE(c->savedReports().size(), 1);
        QCOMPARE(c->savedReports().first().toMap().value("reportDate").toString(), shown);
    }

    // The file's times are UTC and the page shows them so (the data period,
    // the days, the speed chart's minutes): near local midnight, east and west
    // of UTC, no day or hour moves. The period starts at the first day's UTC
    // midnight, which in Sao Paulo on 04.11.2018 the local clock skipped
    // (summer time began at 00:00 there): the period keeps it.
    void fileTimesStayUtc_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("first"); // the first day's time, UTC seconds
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("day");    // the first day's time as shown
        QTest::addColumn<QString>("end");    // the second day's, one day later
        QTest::addColumn<QString>("minute"); // the speed chart's first label
        // Builds the times from UTC calendar fields, so the rows do not depend on the zone of the
        // machine.
        const auto utc = [](int y, int mo, int d, int h, int mi) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toSecsSinceEpoch();
        };
        // 21:30 UTC is 00:30 on 06.03 in Moscow, so any conversion to local time would show the
        // wrong day. Hours have no leading zero in the summary and day texts ("0:00:00") but two
        // digits in the chart label.
        QTest::newRow("Moscow 00:30")
            << QByteArray("Europe/Moscow") << utc(2024, 3, 5, 21, 30) << "05.03.2024 0:00:00"
            << "05.03.2024 21:30:00"
            << "06.03.2024 21:30:00"
            << "05.03.2024 21:30";
        QTest::newRow("Moscow 23:30")
            << QByteArray("Europe/Moscow") << utc(2024, 3, 5, 20, 30) << "05.03.2024 0:00:00"
            << "05.03.2024 20:30:00"
            << "06.03.2024 20:30:00"
            << "05.03.2024 20:30";
        QTest::newRow("Sao Paulo 23:30")
            << QByteArray("America/Sao_Paulo") << utc(2024, 3, 6, 2, 30) << "06.03.2024 0:00:00"
            << "06.03.2024 2:30:00"
            << "07.03.2024 2:30:00"
            << "06.03.2024 02:30";
        QTest::newRow("Sao Paulo 00:30")
            << QByteArray("America/Sao_Paulo") << utc(2024, 3, 6, 3, 30) << "06.03.2024 0:00:00"
            << "06.03.2024 3:30:00"
            << "07.03.2024 3:30:00"
            << "06.03.2024 03:30";
        // In Sao Paulo the clock went from 23:59:59 on the 3rd straight to 01:00 on the 4th. A
        // local time of 00:00 does not exist there, so handling the period's start as local time
        // would shift it.
        QTest::newRow("Sao Paulo, a UTC midnight the local clock skipped")
            << QByteArray("America/Sao_Paulo") << utc(2018, 11, 4, 0, 30) << "04.11.2018 0:00:00"
            << "04.11.2018 0:30:00"
            << "05.11.2018 0:30:00"
            << "04.11.2018 00:30";
    }

    void fileTimesStayUtc()
    {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, first);
        QFETCH(QString, day);
        QFETCH(QString, end);
        QFETCH(QString, minute);
        const ovrant::test::ScopedTimeZone local(zone);
        using namespace ovrant::test::ddd;
        VuActivityDay firstDay;
        firstDay.timeReal = quint32(first);
        firstDay.activityChanges = {0x2000, 0x21E0, 0x22D0, 0xA000};
        VuActivityDay nextDay = firstDay;
        // 86400 seconds is one day, which makes the second day's time equal to the "end" column.
        nextDay.timeReal += 86400;
        VuOverview overview;
        // Two days after the first, so the overview's own time lies behind both activity days.
        overview.currentDateTime = quint32(first + 2 * 86400);
        // The speed block holds sixty samples starting at the first day's time, so the first chart
        // label has to be that very minute.
        const QString path = writeFile(
            m_dir, "zone.ddd",
            vuOverviewBlock(overview) + vuActivityBlock(firstDay) + vuActivityBlock(nextDay) +
                vuDetailedSpeedBlock({vuSpeedBlock(quint32(first), QByteArray(60, 50))}));
        auto c = controller();
        QVERIFY(c->openFile(path));
        QVERIFY(waitIdle(*c));
        QVERIFY2(c->lastError().isEmpty(), qPrintable(c->lastError()));
        QTEST(c->summary().value("dataStartDate").toString(), "start");
        // The two ends of the period differ in kind: it starts at the first day's UTC midnight but
        // ends at the second day's own time, hence the same text as the last entry of the day
        // list.
        QCOMPARE(c->summary().value("dataEndDate").toString(), end);
        QStringList days;
        for (const QVariant& row : c->dayInformation())
            days << row.toMap().value("timeReal").toString();
        // Compares order and count as well as the texts, so a day shown twice or left out fails.
        QCOMPARE(days, QStringList({day, end}));
        // Stays false, so the series is never asked to stop early.
        const std::atomic<bool> stop{false};
        QVector<ovrant::qml::chart::Point> points;
        QVERIFY(ovrant::qml::chart::speedSeries(c->detailedSpeed(), 1000, &points, stop));
        QVERIFY(!points.isEmpty());
        QCOMPARE(points.first().label, minute);
    }

    // A driver card's days are UTC calendar days: west of UTC their
    // midnight is the evening before on the local clock, east of it the
    // morning; the day texts and the period stay. In Sao Paulo the local clock
    // skipped 04.11.2018 00:00 (summer time began): that day's period still
    // starts at its UTC midnight.
    void cardDaysStayUtc_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("firstDay");
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        const QStringList january{"01.01.2023", "02.01.2023", "03.01.2023",
                                  "04.01.2023", "05.01.2023", "06.01.2023"};
        const QStringList november{"04.11.2018", "05.11.2018", "06.11.2018",
                                   "07.11.2018", "08.11.2018", "09.11.2018"};
        // 1672531200 is 01.01.2023 00:00 UTC. The sample card covers six days from there, and the
        // period runs to the last second of the sixth, 06.01.2023 23:59:59.
        QTest::newRow("Moscow") << QByteArray("Europe/Moscow") << qint64(1672531200) << january
                                << "01.01.2023 0:00:00"
                                << "06.01.2023 23:59:59";
        // The same moment is 21:00 on 31.12.2022 in Sao Paulo, so a conversion to local time would
        // move every day back by one.
        QTest::newRow("Sao Paulo") << QByteArray("America/Sao_Paulo") << qint64(1672531200)
                                   << january << "01.01.2023 0:00:00"
                                   << "06.01.2023 23:59:59";
        // 1541289600 is 04.11.2018 00:00 UTC, the midnight missing from the local clock.
        QTest::newRow("Sao Paulo, a first day the local clock skipped")
            << QByteArray("America/Sao_Paulo") << qint64(1541289600) << november
            << "04.11.2018 0:00:00"
            << "09.11.2018 23:59:59";
    }

    void cardDaysStayUtc()
    {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, firstDay);
        QFETCH(QStringList, days);
        const ovrant::test::ScopedTimeZone local(zone);
        const QString path = writeFile(m_dir, "zone-card.ddd",
                                       ovrant::test::ddd::sampleDriverCardFile(quint32(firstDay)));
        auto c = controller();
        QVERIFY(c->openFile(path));
        QVERIFY(waitIdle(*c));
        QStringList shown;
        for (const QVariant& row : c->activities())
            shown << row.toMap().value("activityRecordDate").toString();
        // This test leaves the order of the rows open and sorts them itself. The texts are parsed
        // because, compared as plain strings, they would be ordered by day of the month before
        // month and year.
        std::sort(shown.begin(), shown.end(), [](const QString& a, const QString& b) {
            return QDate::fromString(a, "dd.MM.yyyy") < QDate::fromString(b, "dd.MM.yyyy");
        });
        QCOMPARE(shown, days);
        QTEST(c->summary().value("dataStartDate").toString(), "start");
        QTEST(c->summary().value("dataEndDate").toString(), "end");
    }

    void clearKeepsTheSavedReports()
    {
        auto c = controller();
        QVERIFY(c->openFile(m_card));
        QVERIFY(waitIdle(*c));
        QVERIFY(c->saveReport());
        // Resets the shown file but not the list, which belongs to the store and not to the file.
        c->clear();
        QCOMPARE(c->savedReports().size(), 1);
        QCOMPARE(c->statusText(), QString("Выберите файл .ddd"));
        QVERIFY(c->fileName().isEmpty());
    }

    void exportPaths_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("written");
        // ".pdf" is added only when it is missing, and the check ignores case: "r" becomes
        // "r.pdf", while "r.PDF" keeps its spelling.
        QTest::newRow("no extension") << m_dir.filePath("r") << m_dir.filePath("r.pdf");
        QTest::newRow("capital extension") << m_dir.filePath("r.PDF") << m_dir.filePath("r.PDF");
        QTest::newRow("file URL") << QUrl::fromLocalFile(m_dir.filePath("u.pdf")).toString()
                                  << m_dir.filePath("u.pdf");
    }

    void exportPaths()
    {
        QFETCH(QString, argument);
        QFETCH(QString, written);
        auto c = controller();
        RecordingWriter writer;
        c->setPdfWriter(std::ref(writer));
        QVERIFY(c->openFile(m_card));
        QVERIFY(waitIdle(*c));
        const QVariantMap options{{"sections", QStringList{"events"}}};
        QVERIFY2(c->exportReportPdf(argument, options), qPrintable(c->lastError()));
        // The writer receives the finished path, with the URL resolved and the extension added,
        // and the options exactly as given.
        QCOMPARE(writer.path, written);
        QCOMPARE(writer.options, options);
        QCOMPARE(c->statusText(), QString("Отчёт сохранён: %1").arg(written));
        // QFileInfo reports size 0 for a missing file, so this covers both existence and content.
        QVERIFY(QFileInfo(written).size() > 0);
    }

    void exportFailures()
    {
        auto c = controller();
        // The shown report is checked before anything else: with no file open, a usable path and a
        // content URL give the same message.
        QVERIFY(!c->exportReportPdf(m_dir.filePath("x")));
        QCOMPARE(c->lastError(), QString("Сначала откройте корректный файл .ddd"));
        QVERIFY(!c->exportReportPdfDocument(QUrl("content://x")));
        QCOMPARE(c->lastError(), QString("Сначала откройте корректный файл .ddd"));
        QVERIFY(c->openFile(m_card));
        QVERIFY(waitIdle(*c));
        QVERIFY(!c->exportReportPdf("  "));
        QCOMPARE(c->lastError(), QString("Не задан путь для сохранения отчёта"));
        // The expected message belongs to desktop builds, where content URLs cannot be written.
        QVERIFY(!c->exportReportPdfDocument(QUrl("content://x")));
        QCOMPARE(c->lastError(),
                 QString("Сохранение через Android-документы доступно только на Android"));
        // A request refused before the writer runs has this status; a writer that ran and failed
        // gives the different one checked below.
        QCOMPARE(c->statusText(), QString("Отчёт не сформирован"));
        // The writer reports its reason through the error argument, and the controller passes that
        // text on unchanged.
        c->setPdfWriter(
            [](const QString&, const ovrant::ddd::DddReport&, const QVariantMap&, QString* error) {
                *error = "нет места";
                return false;
            });
        QVERIFY(!c->exportReportPdf(m_dir.filePath("y")));
        QCOMPARE(c->lastError(), QString("нет места"));
        QCOMPARE(c->statusText(), QString("Ошибка формирования отчёта"));
        c->setPdfWriter(
            [](const QString&, const ovrant::ddd::DddReport&, const QVariantMap&, QString*) {
                return true; // claims success, writes nothing
            });
        // The return value is not enough for the controller: it looks for the file itself, under
        // the name with the extension added, so z is reported as z.pdf.
        QVERIFY(!c->exportReportPdf(m_dir.filePath("z")));
        QCOMPARE(c->lastError(), QString("PDF не создан: %1").arg(m_dir.filePath("z.pdf")));
    }

    void chooserAndFolder()
    {
        auto c = controller();
        QString askedFolder;
        QString askedTitle;
        QString askedFilter;
        c->setFileChooser(
            [&](const QString& title, const QString& folder, const QString& filter) -> QString {
                askedTitle = title;
                askedFolder = folder;
                askedFilter = filter;
                // An empty path is how the chooser says that the user cancelled.
                return QString();
            });
        QVERIFY(!c->chooseAndOpenFile()); // cancelled: nothing changes
        QCOMPARE(askedTitle, QString("Выберите файл DDD"));
        QCOMPARE(askedFilter, QString("Файлы DDD (*.ddd *.DDD);;Все файлы (*)"));
        QCOMPARE(c->statusText(), QString("Выберите файл .ddd"));
        c->setFileChooser([&](const QString&, const QString& folder, const QString&) {
            askedFolder = folder;
            return m_card;
        });
        QVERIFY(c->chooseAndOpenFile());
        QVERIFY(waitIdle(*c));
        // The first file must be finished before this call, as a second decode is refused while
        // one runs. The dialog is now expected to start in the folder of the file opened last.
        QVERIFY(c->chooseAndOpenFile());
        QCOMPARE(askedFolder, QFileInfo(m_card).absolutePath());
        QVERIFY(waitIdle(*c));
        QUrl opened;
        // Records the URL instead of opening a window; returning true reports success.
        c->setFolderOpener([&](const QUrl& url) {
            opened = url;
            return true;
        });
        c->openDataFolder();
        QVERIFY(opened.isLocalFile());
        QVERIFY(QFileInfo(opened.toLocalFile()).isDir());
    }

    void datasetModelReadsTheShownReport()
    {
        auto c = controller();
        auto* model = qobject_cast<ovrant::qml::DddDatasetModel*>(c->datasetModel());
        QVERIFY(model);
        // Dataset and columns are chosen before any file is open, so the rows must arrive later
        // through the controller's own update.
        model->setDataset("activityChanges");
        model->setColumnKeys({"time", "activity", "missing"});
        QCOMPARE(model->rowCount(), 0);
        // Created after the setup calls above, so their resets are not counted and the one
        // required below comes from opening the file.
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QVERIFY(c->openFile(m_card));
        QVERIFY(waitIdle(*c));
        const QVariantList rows = c->activityChanges();
        // Makes sure that the first and last rows checked in the loop are different rows.
        QVERIFY(rows.size() > 4);
        QCOMPARE(model->rowCount(), int(rows.size()));
        QCOMPARE(model->columnCount(), 3);
        QVERIFY(resets.count() >= 1);
        for (int r : {0, int(rows.size()) - 1}) {
            const QVariantMap row = rows.at(r).toMap();
            QCOMPARE(model->data(model->index(r, 0)), row.value("time"));
            QCOMPARE(model->data(model->index(r, 1)), row.value("activity"));
            // A key absent from the rows still takes up a column, and its cells are invalid
            // values.
            QVERIFY(!model->data(model->index(r, 2)).isValid());
            QCOMPARE(model->rowAt(r), row);
        }
        QVERIFY(!model->data(model->index(int(rows.size()), 0)).isValid());
        QCOMPARE(model->countOf("activityChanges"), int(rows.size()));
        // countOf works for a dataset other than the selected one; "activityChanges" is still
        // selected here.
        QCOMPARE(model->countOf("sections"), int(c->sections().size()));
        QVERIFY(model->countOf("sections") > 0);
        QCOMPARE(model->countOf("noSuchDataset"), 0);
        model->setDataset("noSuchDataset");
        QCOMPARE(model->rowCount(), 0);
        // Selecting the known dataset again matters: otherwise the zero rows after clear() would
        // come from the unknown name.
        model->setDataset("activityChanges");
        c->clear();
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->countOf("activityChanges"), 0);
    }

    void destructionWaitsForTheDecode()
    {
        auto c = controller();
        QVERIFY(c->openFile(m_vu));
        // No wait comes before this, so the controller is destroyed right after the decode was
        // started.
        c.reset(); // must neither crash nor leak the job thread
        // Runs the event loop a little longer, so anything still posted for the destroyed
        // controller would arrive within this test.
        QTest::qWait(50);
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the class's meta-object code would be missing at link time.
OVRANT_WIDGETS_TEST_MAIN(TestDddController)
#include "tst_ddd_controller.moc"
