/*
 * Checks how documents reach the disk: which paths are accepted, how an existing file is replaced,
 * and what remains when writing fails. Most failure tests provoke a real fault, such as a plain
 * file in place of a folder, a limit on file size or a folder renamed during drawing, and then
 * look at the return value, the message and the disk. Where an earlier file must survive, a good
 * one is written first and its bytes are compared after the failed attempt. The tests share no
 * members, only the application's folders, so each uses file names of its own.
 */
#include "calibration_document_fields.h"
#include "ddd/ddd_report.h"
#include "documents/ddd_report_renderer.h"
#include "documents/document_output.h"
#include "documents/document_renderer.h"
#include "file_size_limit.h"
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
        // Neither "2026" nor "12" is made by the test, so the writer has to create the whole chain
        // of folders.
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
            // The inner block closes the old file, and so flushes it, before the renderer replaces
            // it.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // Written over in place without being truncated, a file this long would keep a tail of
            // x after a shorter PDF. The search for eight of them in a row looks for that.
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
        // An empty plain file. A folder of the same name cannot be created while it exists, so
        // "/c.pdf" below it can never be opened.
        const QString blocker = AppPaths::certificateDirectory() + "/blocker";
        {
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString path = blocker + "/c.pdf";
        QString error;
        QVERIFY(!DocumentRenderer::writePdf(path, DocumentType::Certificate, {}, &error));
        // The message carries the full path as it was given.
        QCOMPARE(error, QString("Не удалось создать PDF: %1").arg(path));
        // The writer must not clear the obstacle away to make room for its folder.
        QVERIFY(QFileInfo(blocker).isFile());
    }

    void fullDiskKeepsTheEarlierPdf()
    {
        QTemporaryDir dir;
        // This lies outside the document folders. Calling writePdfAtomically directly works there,
        // as the restriction on folders belongs to DocumentRenderer.
        const QString path = dir.filePath("report.pdf");
        PdfFileSettings settings;
        settings.title = "t";
        settings.layout = DocumentRenderer::pageLayout(DocumentType::Certificate);
        // 40 pages of 60 lines, 2400 texts in all, so that the PDF clearly exceeds the 4096 bytes
        // allowed later.
        const auto manyPages = [](QPainter& painter, QPdfWriter& writer) {
            for (int page = 0; page < 40; ++page) {
                for (int line = 0; line < 60; ++line)
                    painter.drawText(20, 20 + line * 12,
                                     QString("строка %1 страницы %2").arg(line).arg(page));
                writer.newPage();
            }
        };
        QCOMPARE(int(writePdfAtomically(path, settings, manyPages)), int(PdfOutputFailure::None));
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        const QByteArray before = earlier.readAll();
        // Closed here and opened again by name after the failure. A handle kept open could go on
        // showing the old content even if the file had been replaced by renaming.
        earlier.close();
        // The second attempt draws the same pages, so it can only fail if the first result was
        // larger than the limit.
        QVERIFY(before.size() > 4096);
        QString systemError;
        PdfOutputFailure failure = PdfOutputFailure::None;
        {
            // The limit object exists for the failing write alone; it is gone when the block ends,
            // before the results are checked. That is why failure is declared outside.
            ovrant::test::FileSizeLimit limit(4096);
            QVERIFY(limit.active());
            failure = writePdfAtomically(path, settings, manyPages, &systemError);
        }
        QVERIFY(failure != PdfOutputFailure::None);
        // Here the message names only the file, without its folder, followed by the reason.
        QCOMPARE(systemError, QStringLiteral("report.pdf: недостаточно места на диске"));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"report.pdf"});
    }

    // Each writer the user's files go through, on a disk that fills during
    // the write: the good file written before survives byte for byte, and no
    // temporary file is left beside it.
    void everyWriterKeepsTheEarlierFileOnAFullDisk_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::newRow("certificate PDF") << "certificate";
        QTest::newRow("sticker PDF") << "sticker";
        QTest::newRow("data-file report PDF") << "report";
        QTest::newRow("preview PNG in the documents folder") << "preview";
        QTest::newRow("preview PNG of its own temporary file") << "own preview";
    }

    void everyWriterKeepsTheEarlierFileOnAFullDisk()
    {
        QFETCH(QString, writer);
        const QVariantMap fields = ovrant::test::sampleCalibrationFields();
        ovrant::ddd::DddReport report;
        report.fileType = ovrant::ddd::DddFileType::Tachograph;
        report.fileName = "full.ddd";
        // Enough events to carry the report past 4096 bytes, the same condition the other writers
        // must meet.
        for (int i = 0; i < 200; ++i)
            report.tachoEvents << QVariantMap{{"eventType", QString("Событие %1").arg(i)}};
        QString path;
        if (writer == "certificate")
            path = AppPaths::certificateDirectory() + "/full/c.pdf";
        else if (writer == "sticker")
            path = AppPaths::stickerDirectory() + "/full/s.pdf";
        else if (writer == "report" || writer == "preview")
            path = AppPaths::documentsDirectory() + "/full/" + writer + ".pdf.png";
        else
            path = DocumentRenderer::createPreviewImageFile(nullptr);
        // The shared branch above gives both names a double ending. "report.pdf.png" loses its
        // last four characters and becomes "report.pdf", while the preview keeps
        // "preview.pdf.png".
        if (writer == "report")
            path.chop(4);
        QVERIFY(!path.isEmpty());
        // One lambda serves the good and the failing write, so path and content are the same and
        // the limit is the only difference.
        const auto writeOnce = [&](QString* error) {
            if (writer == "certificate")
                return DocumentRenderer::writePdf(path, DocumentType::Certificate, fields, error);
            if (writer == "sticker")
                return DocumentRenderer::writePdf(path, DocumentType::Sticker, fields, error);
            if (writer == "report")
                return DddReportRenderer::writePdf(path, report, error);
            return DocumentRenderer::writePreviewImage(path, DocumentType::Certificate, fields,
                                                       error);
        };
        QString error;
        QVERIFY2(writeOnce(&error), qPrintable(error));
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        const QByteArray before = earlier.readAll();
        earlier.close();
        QVERIFY(before.size() > 4096);
        // The folder may be shared (the temporary folder): only files named
        // after the target count.
        const QString name = QFileInfo(path).fileName();
        const auto besideTarget = [&] {
            return QDir(QFileInfo(path).absolutePath()).entryList({name + "*"}, QDir::Files);
        };
        // Taken after the good write and before the failing one. Comparing whole lists shows a
        // leftover file as well as a missing target.
        const QStringList beside = besideTarget();

        bool written = true;
        {
            ovrant::test::FileSizeLimit limit(4096);
            QVERIFY(limit.active());
            written = writeOnce(&error);
        }
        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), before);
        QCOMPARE(besideTarget(), beside);
        // This one lies in the system's temporary folder, so the test clears it away itself.
        if (writer == "own preview")
            QFile::remove(path);
    }

    void vanishedFolderIsReportedAndLeavesNoFile()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("out"));
        const QString path = dir.filePath("out/report.pdf");
        PdfFileSettings settings;
        settings.title = "t";
        settings.layout = DocumentRenderer::pageLayout(DocumentType::Certificate);
        // The folder vanishes while the page is drawn. The pages are made in
        // memory and written in one checked step afterwards, so the file
        // cannot be made and nothing is left anywhere.
        QString systemError;
        // The lambda renames the folder in the middle of drawing. Open is expected because the
        // target path no longer leads to a folder when the file is to be made.
        const PdfOutputFailure failure = writePdfAtomically(
            path, settings,
            [&](QPainter&, QPdfWriter&) { QVERIFY(QDir(dir.path()).rename("out", "moved")); },
            &systemError);
        QCOMPARE(int(failure), int(PdfOutputFailure::Open));
        QVERIFY(!systemError.isEmpty());
        QVERIFY(!QFileInfo::exists(path));
        // A file opened before the drawing would have moved along with its folder and would turn
        // up here.
        QVERIFY(!QFileInfo::exists(dir.filePath("moved/report.pdf")));
    }

    void pathsOutsideTheDocumentFoldersAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("temporary folder") << QDir::temp().filePath("ovrant-outside.pdf");
        // As plain text this path begins with an allowed folder; only resolving the ".." parts
        // shows that it leaves it.
        QTest::newRow("climbing out") << AppPaths::certificateDirectory() + "/../../outside.pdf";
        QTest::newRow("data folder itself") << AppPaths::data() + "/outside.pdf";
        // Starts with the same characters as the allowed folder, so the comparison has to end at a
        // path separator.
        QTest::newRow("look-alike folder") << AppPaths::certificateDirectory() + "X/outside.pdf";
        QTest::newRow("relative") << QString("outside.pdf");
    }

    void pathsOutsideTheDocumentFoldersAreRefused()
    {
        QFETCH(QString, path);
        // A value that differs from the expected message, so the comparison below proves that the
        // refusal set the text.
        QString error = "untouched";
        QVERIFY(!DocumentRenderer::writePdf(path, DocumentType::Certificate, {}, &error));
        QCOMPARE(error, QString("Недопустимый путь документа: %1").arg(path));
        QVERIFY(!QFileInfo::exists(path));
        // The preview writer must apply the rule as well, here with the other document type.
        QVERIFY(
            !DocumentRenderer::writePreviewImage(path + ".png", DocumentType::Sticker, {}, &error));
        QVERIFY(!QFileInfo::exists(path + ".png"));
    }

    void insideCheckNormalisesThePath()
    {
        QVERIFY(isPathInside("/a/b/c.pdf", "/a/b"));
        // Resolves to /a/b/c.pdf: "." and "d/.." drop out, and the slash at the end of the folder
        // makes no difference.
        QVERIFY(isPathInside("/a/b/./d/../c.pdf", "/a/b/"));
        QVERIFY(!isPathInside("/a/b/../c.pdf", "/a/b"));
        QVERIFY(!isPathInside("/a/bc/c.pdf", "/a/b"));
        // A folder does not count as inside itself, since a document needs a file name below it.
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
        // Masks out reading and writing for the owner and the current user; what is left, group,
        // others and execution, must be empty.
        QCOMPARE(info.permissions() &
                     ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
                 QFile::Permissions());
        // Drawing into the reserved file must not widen its permissions, so they are read again
        // afterwards, through a new QFileInfo because the old one may hold cached values.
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
        // Now something does exist under the name, so the second refusal cannot rest on the file
        // being absent.
        QVERIFY(QFile::link(target, guessed));
        QVERIFY(!DocumentRenderer::writePreviewImage(guessed, DocumentType::Sticker, {}, &error));
        // Removes the link itself; its target stays, so its content can be checked.
        QFile::remove(guessed);
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep"));
    }
};

OVRANT_GUI_TEST_MAIN(TestDocumentPaths)
#include "tst_document_paths.moc"
