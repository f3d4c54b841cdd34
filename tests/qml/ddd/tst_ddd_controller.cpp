#include "ddd_sample_files.h"
#include "gui_test_main.h"
#include "qml/ddd/ddd_controller.h"
#include "qml/ddd/ddd_dataset_model.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using ovrant::qml::QmlDddController;

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

bool waitIdle(QmlDddController& controller)
{
    return QTest::qWaitFor([&] { return !controller.busy(); }, 30000);
}

// Writes a one-byte stand-in for the PDF report and remembers what it was given.
struct RecordingWriter {
    QString path;
    QVariantMap options;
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
    QTemporaryDir m_dir;
    QString m_card;
    QString m_vu;

    std::unique_ptr<QmlDddController> controller()
    {
        auto c = std::make_unique<QmlDddController>();
        c->setRepositoryPath(m_dir.filePath(QString("reports-%1.db").arg(++m_stores)));
        return c;
    }
    int m_stores = 0;

private slots:
    // A cut file is shown in part, says what is missing, writes it into the
    // log with its path, and its saved report keeps it.
    void cutFileSaysWhatIsMissingAndItsSavedReportKeepsIt()
    {
        const QByteArray whole = ovrant::test::ddd::sampleVehicleUnitFile();
        const QString path = writeFile(m_dir, "cut.ddd", whole.left(whole.size() - 200));
        auto c = controller();
        QVERIFY(c->openFile(path));
        QVERIFY(waitIdle(*c));
        QCOMPARE(c->lastError(), QString());
        const QString reason = c->incompleteReason();
        QVERIFY2(reason.startsWith("блок 7605 обрезан на "), qPrintable(reason));
        QCOMPARE(c->statusText(), "Файл неполный: " + reason);
        QCOMPARE(c->summary().value("incompleteReason").toString(), reason);
        QVERIFY(c->saveReport());
        const qint64 id = c->savedReports().first().toMap().value("reportId").toLongLong();
        c->clear();
        QCOMPARE(c->incompleteReason(), QString());
        QVERIFY(c->openSavedReport(id, true));
        QCOMPARE(c->incompleteReason(), reason);
        QVERIFY(c->statusText().endsWith("Файл неполный: " + reason));
    }

    // A name typed as an absolute path in the save dialog stays absolute;
    // a relative one stays below the dialog's folder.
    void saveTargetOfTheDialog_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expected");
        const QString folder = m_dir.filePath("checkout");
        QDir().mkpath(folder + "/sub");
        QTest::newRow("typed absolute path")
            << folder + m_dir.filePath("vu-report.pdf") << m_dir.filePath("vu-report.pdf");
        QTest::newRow("name in the folder") << folder + "/r.pdf" << folder + "/r.pdf";
        QTest::newRow("relative folder") << folder + "/sub/r.pdf" << folder + "/sub/r.pdf";
        QTest::newRow("file URL") << QUrl::fromLocalFile(folder + "/r.pdf").toString()
                                  << folder + "/r.pdf";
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
        QCOMPARE(c->saveFolder(),
                 QUrl::fromLocalFile(QFileInfo(documents).isDir() ? documents : QDir::homePath()));
        QVERIFY(c->openFile(m_card));
        QVERIFY(waitIdle(*c));
        RecordingWriter writer;
        c->setPdfWriter(std::ref(writer));
        QVERIFY(!c->exportReportPdf(m_dir.filePath("missing/r.pdf")));
        QCOMPARE(c->lastError(), "Папка для отчёта не найдена: " + m_dir.filePath("missing"));
        QVERIFY(writer.path.isEmpty());
        QDir().mkpath(m_dir.filePath("out"));
        QVERIFY(c->exportReportPdf(m_dir.filePath("out/r.pdf")));
        QCOMPARE(c->saveFolder(), QUrl::fromLocalFile(m_dir.filePath("out")));
    }

    // The decoder's error reaches the page even when the kind of file was
    // recognised.
    void decoderErrorOfARecognisedFileIsKept()
    {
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

    void initTestCase()
    {
        m_card = writeFile(m_dir, "card.ddd", ovrant::test::ddd::sampleDriverCardFile());
        m_vu = writeFile(m_dir, "vu.ddd", ovrant::test::ddd::sampleVehicleUnitFile());
    }

    void startsEmpty()
    {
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
        QSignalSpy changes(c.get(), &QmlDddController::stateChanged);
        QVERIFY(c->openFile(path));
        QVERIFY(c->busy());
        QVERIFY(!c->openFile(path)); // one decode at a time
        c->clear();                  // refused while busy
        QVERIFY(c->busy());
        QVERIFY(waitIdle(*c));
        QVERIFY2(c->lastError().isEmpty(), qPrintable(c->lastError()));
        QCOMPARE(c->statusText(), QString("Разбор завершён"));
        QTEST(c->fileType(), "type");
        QCOMPARE(c->filePath(), path);
        QCOMPARE(c->fileSize(), int(QFileInfo(path).size()));
        QFETCH(QString, dataset);
        QVERIFY(!c->property(qPrintable(dataset)).toList().isEmpty());
        QVERIFY(!c->summary().isEmpty());
        QVERIFY(!c->blocks().isEmpty());
        QVERIFY(!c->analysis().isEmpty());
        QVERIFY(changes.count() >= 3);
    }

    void pathForms_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QString>("error");
        QTest::newRow("file URL") << QUrl::fromLocalFile(m_card).toString() << true << "";
        QTest::newRow("surrounding blanks") << "  " + m_card + "\t" << true << "";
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
        QVERIFY(waitIdle(*c));
        QTEST(c->lastError(), "error");
        QCOMPARE(c->statusText(), started ? QString("Разбор завершён") : QString("Ошибка разбора"));
    }

    void unknownHeaderLeavesEverythingEmpty()
    {
        const QString path = writeFile(m_dir, "text.ddd", QByteArray("not a tachograph file\n"));
        auto c = controller();
        QVERIFY(c->openFile(path));
        QVERIFY(waitIdle(*c));
        QCOMPARE(c->statusText(), QString("Ошибка разбора"));
        QVERIFY(!c->lastError().isEmpty());
        QVERIFY(c->fileName().isEmpty() && c->summary().isEmpty() && c->blocks().isEmpty());
        QCOMPARE(c->report().fileType, ovrant::ddd::DddFileType::Unknown);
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
        const qint64 id = firstStatus.section("№", 1).chopped(1).toLongLong();

        QStringList order;
        connect(c.get(), &QmlDddController::duplicateReportDetected, this,
                [&](qint64 existing) { order << QString("duplicate %1").arg(existing); });
        connect(c.get(), &QmlDddController::stateChanged, this, [&] { order << "state"; });
        QVERIFY(!c->saveReport());
        QVERIFY(c->lastError().isEmpty());
        QCOMPARE(c->statusText(), QString("Этот отчёт уже сохранён (№%1)").arg(id));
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
        QVERIFY2(c->deleteSavedReport(id, true), qPrintable(c->lastError()));
        QCOMPARE(c->statusText(), QString("Сохранённый отчёт удалён"));
        QVERIFY(c->savedReports().isEmpty());
        QCOMPARE(c->fileType(), QString("Тахограф"));
        QVERIFY(c->saveReport());
        const qint64 again = c->savedReports().first().toMap().value("reportId").toLongLong();
        QVERIFY(again != id);
        QVERIFY(c->openSavedReport(again, true));
        QCOMPARE(c->statusText(), QString("Сохранённый отчёт №%1 открыт").arg(again));
        QVERIFY(!c->openSavedReport(again + 100, true));
        QCOMPARE(c->lastError(), QString("Сохранённый отчёт не найден"));
    }

    void clearKeepsTheSavedReports()
    {
        auto c = controller();
        QVERIFY(c->openFile(m_card));
        QVERIFY(waitIdle(*c));
        QVERIFY(c->saveReport());
        c->clear();
        QCOMPARE(c->savedReports().size(), 1);
        QCOMPARE(c->statusText(), QString("Выберите файл .ddd"));
        QVERIFY(c->fileName().isEmpty());
    }

    void exportPaths_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("written");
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
        QCOMPARE(writer.path, written);
        QCOMPARE(writer.options, options);
        QCOMPARE(c->statusText(), QString("Отчёт сохранён: %1").arg(written));
        QVERIFY(QFileInfo(written).size() > 0);
    }

    void exportFailures()
    {
        auto c = controller();
        QVERIFY(!c->exportReportPdf(m_dir.filePath("x")));
        QCOMPARE(c->lastError(), QString("Сначала откройте корректный файл .ddd"));
        QVERIFY(!c->exportReportPdfDocument(QUrl("content://x")));
        QCOMPARE(c->lastError(), QString("Сначала откройте корректный файл .ddd"));
        QVERIFY(c->openFile(m_card));
        QVERIFY(waitIdle(*c));
        QVERIFY(!c->exportReportPdf("  "));
        QCOMPARE(c->lastError(), QString("Не задан путь для сохранения отчёта"));
        QVERIFY(!c->exportReportPdfDocument(QUrl("content://x")));
        QCOMPARE(c->lastError(),
                 QString("Сохранение через Android-документы доступно только на Android"));
        QCOMPARE(c->statusText(), QString("Отчёт не сформирован"));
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
        QVERIFY(c->chooseAndOpenFile());
        QCOMPARE(askedFolder, QFileInfo(m_card).absolutePath());
        QVERIFY(waitIdle(*c));
        QUrl opened;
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
        model->setDataset("activityChanges");
        model->setColumnKeys({"time", "activity", "missing"});
        QCOMPARE(model->rowCount(), 0);
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QVERIFY(c->openFile(m_card));
        QVERIFY(waitIdle(*c));
        const QVariantList rows = c->activityChanges();
        QVERIFY(rows.size() > 4);
        QCOMPARE(model->rowCount(), int(rows.size()));
        QCOMPARE(model->columnCount(), 3);
        QVERIFY(resets.count() >= 1);
        for (int r : {0, int(rows.size()) - 1}) {
            const QVariantMap row = rows.at(r).toMap();
            QCOMPARE(model->data(model->index(r, 0)), row.value("time"));
            QCOMPARE(model->data(model->index(r, 1)), row.value("activity"));
            QVERIFY(!model->data(model->index(r, 2)).isValid());
            QCOMPARE(model->rowAt(r), row);
        }
        QVERIFY(!model->data(model->index(int(rows.size()), 0)).isValid());
        QCOMPARE(model->countOf("activityChanges"), int(rows.size()));
        QCOMPARE(model->countOf("sections"), int(c->sections().size()));
        QVERIFY(model->countOf("sections") > 0);
        QCOMPARE(model->countOf("noSuchDataset"), 0);
        model->setDataset("noSuchDataset");
        QCOMPARE(model->rowCount(), 0);
        model->setDataset("activityChanges");
        c->clear();
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->countOf("activityChanges"), 0);
    }

    void destructionWaitsForTheDecode()
    {
        auto c = controller();
        QVERIFY(c->openFile(m_vu));
        c.reset(); // must neither crash nor leak the job thread
        QTest::qWait(50);
    }
};

OVRANT_WIDGETS_TEST_MAIN(TestDddController)
#include "tst_ddd_controller.moc"
