/*
 * Checks that a save either replaces the whole file or leaves the earlier state as it was, with
 * the cause in the error text. Saves are given ready bytes or a writer callback, and a temporary
 * cap on file size makes the disk look full. After each failure the tests look at the target and
 * at the folder's listing, so neither a half-written file nor a leftover may remain.
 */
#include "file_size_limit.h"
#include "storage/safe_save.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace ovrant::storage;

namespace {

// The marker keeps a file that cannot be opened apart from one that is merely empty.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestSafeSave : public QObject {
    Q_OBJECT

private slots:
    void writesAndReplaces();
    void fullDiskLeavesTheEarlierFileAndSaysWhy_data();
    void fullDiskLeavesTheEarlierFileAndSaysWhy();
    void writerRefusalLeavesNoFile();
    void unwritableTargetFails();
};

void TestSafeSave::writesAndReplaces()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.ddd");
    QString error;
    QVERIFY2(saveFileContents(path, "first", &error), qPrintable(error));
    QVERIFY2(saveFileContents(path, "second version", &error), qPrintable(error));
    QCOMPARE(readAll(path), QByteArray("second version"));
    // The listing must hold the target alone; a working file left beside it would show up here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.ddd"});
}

void TestSafeSave::fullDiskLeavesTheEarlierFileAndSaysWhy_data()
{
    // Below Qt's 16 KiB write buffer the failure used to surface only in a
    // flush whose result commit() ignored; above it in the write itself.
    QTest::addColumn<int>("size");
    // Both sizes exceed the cap of 1024 bytes, but 4000 stays below the buffer's 16384 and 70000
    // does not, so the two rows fail at different moments.
    QTest::newRow("small, buffered before") << 4000;
    QTest::newRow("larger than the buffer") << 70000;
}

void TestSafeSave::fullDiskLeavesTheEarlierFileAndSaysWhy()
{
    QFETCH(int, size);
    QTemporaryDir dir;
    const QString path = dir.filePath("data.ddd");
    // At 512 bytes the earlier file fits under the cap, so any change to it would come from the
    // failed save.
    const QByteArray earlier(512, 'e');
    QString error;
    QVERIFY2(saveFileContents(path, earlier, &error), qPrintable(error));
    {
        ovrant::test::FileSizeLimit limit(1024);
        QVERIFY(limit.active());
        QVERIFY(!saveFileContents(path, QByteArray(size, 'n'), &error));
        QVERIFY(!saveFileWith(
            path,
            [size](QIODevice& device, QString*) {
                // The writer ignores what write() returns and reports success, so saveFileWith has
                // to notice the failure itself. A size of 4000 makes 40 writes of 100 bytes.
                for (int i = 0; i < size; i += 100)
                    device.write(QByteArray(100, 'w'));
                return true;
            },
            &error));
    }
    QCOMPARE(error, QStringLiteral("data.ddd: недостаточно места на диске"));
    QCOMPARE(readAll(path), earlier);
    {
        ovrant::test::FileSizeLimit limit(1024);
        SaveFailure where = SaveFailure::None;
        QVERIFY(!saveFileContents(path, QByteArray(size, 'n'), &error, &where));
        QCOMPARE(int(where), int(SaveFailure::Write));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"data.ddd"});
}

void TestSafeSave::writerRefusalLeavesNoFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("x.xml");
    QString error;
    // A writer that refuses supplies the cause, and its text must reach the caller unchanged
    // although part of the content was already written.
    QVERIFY(!saveFileWith(
        path,
        [](QIODevice& device, QString* e) {
            device.write("partial");
            *e = "источник данных недоступен";
            return false;
        },
        &error));
    QCOMPARE(error, QString("источник данных недоступен"));
    SaveFailure where = SaveFailure::None;
    QVERIFY(!saveFileWith(
        path, [](QIODevice&, QString*) { return false; }, &error, &where));
    // A refusal by the writer is classed with failed writes, even when it wrote nothing and gave
    // no text.
    QCOMPARE(int(where), int(SaveFailure::Write));
    QVERIFY(!QFile::exists(path));
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

void TestSafeSave::unwritableTargetFails()
{
    QTemporaryDir dir;
    // A folder that bears the target's name cannot be replaced by a file. The save stops at the
    // opening stage, and the folder must survive the attempt.
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    QString error;
    SaveFailure where = SaveFailure::None;
    QVERIFY(!saveFileContents(dir.filePath("folder"), "x", &error, &where));
    QCOMPARE(int(where), int(SaveFailure::Open));
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(dir.filePath("folder")).isDir());
}

OVRANT_TEST_MAIN(TestSafeSave)
#include "tst_safe_save.moc"
