#include "documents/document_output.h"
#include "documents/document_renderer.h"
#include "gui_test_main.h"
#include "storage/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QUuid>

using namespace ovrant::documents;
using ovrant::storage::AppPaths;

class TestDocumentPaths : public QObject {
    Q_OBJECT

private slots:
    void pdfGoesIntoAFolderThatIsCreated()
    {
        const QString path = AppPaths::certificateDirectory() + "/2026/12/new.pdf";
        QString error;
        QVERIFY2(DocumentRenderer::writePdf(path, DocumentType::Certificate, {}, &error),
                 qPrintable(error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("%PDF"));
        // No temporary file is left beside it.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files),
                 QStringList{"new.pdf"});
    }

    void pdfReplacesAnOlderFileWhole()
    {
        const QString path = AppPaths::stickerDirectory() + "/again.pdf";
        QVERIFY(QDir().mkpath(AppPaths::stickerDirectory()));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(200000, 'x'));
        }
        QString error;
        QVERIFY(DocumentRenderer::writePdf(path, DocumentType::Sticker, {}, &error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        QVERIFY(!bytes.contains("xxxxxxxx"));
    }

    void unwritablePdfIsReportedAndTheFolderKept()
    {
        // A file stands where the folder would have to be.
        QVERIFY(QDir().mkpath(AppPaths::certificateDirectory()));
        const QString blocker = AppPaths::certificateDirectory() + "/blocker";
        {
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString path = blocker + "/c.pdf";
        QString error;
        QVERIFY(!DocumentRenderer::writePdf(path, DocumentType::Certificate, {}, &error));
        QCOMPARE(error, QString("Не удалось создать PDF: %1").arg(path));
        QVERIFY(QFileInfo(blocker).isFile());
    }

    void failedCommitIsReportedAndLeavesNoFile()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("out"));
        const QString path = dir.filePath("out/report.pdf");
        PdfFileSettings settings;
        settings.title = "t";
        settings.layout = DocumentRenderer::pageLayout(DocumentType::Certificate);
        // The folder vanishes while the page is drawn, so the finished file has
        // nowhere to go.
        const PdfOutputFailure failure =
            writePdfAtomically(path, settings, [&](QPainter&, QPdfWriter&) {
                QVERIFY(QDir(dir.path()).rename("out", "moved"));
            });
        QCOMPARE(int(failure), int(PdfOutputFailure::Commit));
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!QFileInfo::exists(dir.filePath("moved/report.pdf")));
    }

    void pathsOutsideTheDocumentFoldersAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("temporary folder") << QDir::temp().filePath("ovrant-outside.pdf");
        QTest::newRow("climbing out") << AppPaths::certificateDirectory() + "/../../outside.pdf";
        QTest::newRow("data folder itself") << AppPaths::data() + "/outside.pdf";
        QTest::newRow("look-alike folder") << AppPaths::certificateDirectory() + "X/outside.pdf";
        QTest::newRow("relative") << QString("outside.pdf");
    }

    void pathsOutsideTheDocumentFoldersAreRefused()
    {
        QFETCH(QString, path);
        QString error = "untouched";
        QVERIFY(!DocumentRenderer::writePdf(path, DocumentType::Certificate, {}, &error));
        QCOMPARE(error, QString("Недопустимый путь документа: %1").arg(path));
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(
            !DocumentRenderer::writePreviewImage(path + ".png", DocumentType::Sticker, {}, &error));
        QVERIFY(!QFileInfo::exists(path + ".png"));
    }

    void insideCheckNormalisesThePath()
    {
        QVERIFY(isPathInside("/a/b/c.pdf", "/a/b"));
        QVERIFY(isPathInside("/a/b/./d/../c.pdf", "/a/b/"));
        QVERIFY(!isPathInside("/a/b/../c.pdf", "/a/b"));
        QVERIFY(!isPathInside("/a/bc/c.pdf", "/a/b"));
        QVERIFY(!isPathInside("/a/b", "/a/b"));
        QVERIFY(!isPathInside("", "/a/b"));
    }

    void previewFileIsPrivateAndUnpredictable()
    {
        QString error;
        const QString first = DocumentRenderer::createPreviewImageFile(&error);
        const QString second = DocumentRenderer::createPreviewImageFile(&error);
        QVERIFY2(!first.isEmpty(), qPrintable(error));
        QVERIFY(first != second);
        const QFileInfo info(first);
        QCOMPARE(QDir::cleanPath(info.absolutePath()), QDir::cleanPath(QDir::tempPath()));
        QVERIFY(info.fileName().startsWith("OvrantQt_preview_"));
        QVERIFY(info.fileName().endsWith(".png"));
        QCOMPARE(info.permissions() &
                     ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
                 QFile::Permissions());
        QVERIFY2(DocumentRenderer::writePreviewImage(first, DocumentType::Certificate, {}, &error),
                 qPrintable(error));
        QCOMPARE(QImage(first).size(), QSize(1190, 1684));
        QCOMPARE(QFileInfo(first).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFile::Permissions());
        QFile::remove(first);
        QFile::remove(second);
    }

    void previewRefusesANameItDidNotMake()
    {
        // A predictable name in the shared folder, and a link planted under the
        // preview prefix, are both refused; the link's target is not touched.
        const QString guessed = QDir::temp().filePath(
            "OvrantQt_preview_" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".png");
        QString error;
        QVERIFY(!DocumentRenderer::writePreviewImage(guessed, DocumentType::Sticker, {}, &error));
        QVERIFY(!QFileInfo::exists(guessed));

        QTemporaryDir dir;
        const QString target = dir.filePath("victim.txt");
        {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep");
        }
        QVERIFY(QFile::link(target, guessed));
        QVERIFY(!DocumentRenderer::writePreviewImage(guessed, DocumentType::Sticker, {}, &error));
        QFile::remove(guessed);
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep"));
    }
};

OVRANT_GUI_TEST_MAIN(TestDocumentPaths)
#include "tst_document_paths.moc"
