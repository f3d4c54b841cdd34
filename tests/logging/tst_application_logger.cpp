/*
 * Checks the application log against real files in a temporary folder: the JSON shape of an entry,
 * level names, rotation by size, protocol traffic and Qt messages that arrive through the message
 * handler. The logger is reached through static calls and its folder, switch and handler hold for
 * the whole process, so init() starts it on an emptied folder and cleanup() shuts it down. A test
 * writes an entry and reads the file back at once, usually its last line, so the entry has to be
 * in the file when the write returns.
 */
#include "logging/application_logger.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <thread>
#include <unistd.h>

using ovrant::logging::ApplicationLogger;
using ovrant::logging::Level;

namespace {

// A file that cannot be opened gives an empty list, the same as an empty file. Text that ends in a
// newline splits into one extra empty piece; skipping it keeps the list's size equal to the number
// of entries.
QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    const QList<QByteArray> raw = file.readAll().split('\n');
    for (const QByteArray& line : raw) {
        if (!line.isEmpty())
            lines << QString::fromUtf8(line);
    }
    return lines;
}

// With no line, or a last line that is not a JSON object, the result is an empty object whose
// values read as empty strings, so the caller's comparison fails instead of crashing.
QJsonObject lastEntry(const QString& dir)
{
    const QStringList lines = readLines(QDir(dir).filePath("Ovrant.log"));
    if (lines.isEmpty())
        return {};
    return QJsonDocument::fromJson(lines.last().toUtf8()).object();
}

// The length is set by resize(), not by writing data, and the added bytes read as zeros. QVERIFY
// returns only from this helper: after a failure the calling test is marked failed but still goes
// on.
void writeFileOfSize(const QString& path, qint64 size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.resize(size));
}

Q_LOGGING_CATEGORY(testCategory, "tests.category")

} // namespace

class TestApplicationLogger : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // removeRecursively() deletes the folder itself too, so it has to be made again before the
        // logger starts in it. Without the wipe, rotated copies left by one test would be seen by
        // the next.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        ApplicationLogger::initialize(m_dir.path(), true);
    }

    void cleanup() { ApplicationLogger::shutdown(); }

    void writesTheStartEntryWithKeysInOrder()
    {
        const QStringList lines = readLines(QDir(m_dir.path()).filePath("Ovrant.log"));
        QCOMPARE(lines.size(), 1);
        const QString line = lines.first();
        const QStringList keys = {"\"category\"", "\"level\"",  "\"message\"",  "\"operation\"",
                                  "\"pid\"",      "\"thread\"", "\"timestamp\""};
        // indexOf() gives -1 for a missing key, which can never exceed previous, so one comparison
        // catches both a missing key and one out of order.
        int previous = -1;
        for (const QString& key : keys) {
            const int at = line.indexOf(key);
            QVERIFY2(at > previous, qPrintable(key));
            previous = at;
        }
        const QJsonObject entry = QJsonDocument::fromJson(line.toUtf8()).object();
        QCOMPARE(entry.size(), 7);
        QCOMPARE(entry.value("category").toString(), QString("application"));
        QCOMPARE(entry.value("message").toString(), QString("Журнал приложения запущен"));
        QCOMPARE(entry.value("level").toString(), QString("info"));
        QVERIFY(entry.value("pid").isDouble());
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$")
                    .match(entry.value("timestamp").toString())
                    .hasMatch());
        QVERIFY(
            QRegularExpression("^[0-9a-f]+$").match(entry.value("thread").toString()).hasMatch());
        QCOMPARE(entry.value("pid").toInt(), int(::getpid()));
    }

    void namesTheWritingThreadBySystemId()
    {
        qulonglong systemId = 0;
        // gettid() names the calling thread, so it has to be called inside the writer; systemId is
        // read only after join(). The log holds the id in hex without a prefix: 4660 would appear
        // as "1234".
        std::thread writer([&] {
            systemId = static_cast<qulonglong>(::gettid());
            ApplicationLogger::write(Level::Info, "test", "from a thread");
        });
        writer.join();
        const QJsonObject entry = lastEntry(m_dir.path());
        QCOMPARE(entry.value("message").toString(), QString("from a thread"));
        QCOMPARE(entry.value("thread").toString(), QString::number(systemId, 16));
    }

    void namesLevels_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("name");
        QTest::newRow("debug") << 0 << "debug";
        QTest::newRow("info") << 1 << "info";
        QTest::newRow("warning") << 2 << "warning";
        QTest::newRow("error") << 3 << "error";
        QTest::newRow("critical") << 4 << "critical";
        // Numbers outside the enum fall back to "info". The column is an int so that such values
        // can be cast to Level.
        QTest::newRow("out of range high") << 9 << "info";
        QTest::newRow("out of range negative") << -1 << "info";
    }

    void namesLevels()
    {
        QFETCH(int, level);
        QFETCH(QString, name);
        ApplicationLogger::write(static_cast<Level>(level), "test", "message", "op");
        const QJsonObject entry = lastEntry(m_dir.path());
        QCOMPARE(entry.value("level").toString(), name);
        QCOMPARE(entry.value("operation").toString(), QString("op"));
    }

    void writesNothingWhenSwitchedOff()
    {
        QTemporaryDir other;
        const QString folder = QDir(other.path()).filePath("logs");
        ApplicationLogger::initialize(folder, false);
        ApplicationLogger::write(Level::Error, "test", "dropped");
        // Not even the start entry may create the file while the log is off. The folder is still
        // remembered: switching on later writes there without a second initialize().
        QVERIFY(!QDir(folder).exists("Ovrant.log"));
        ApplicationLogger::setEnabled(true);
        QVERIFY(ApplicationLogger::enabled());
        ApplicationLogger::write(Level::Error, "test", "kept");
        QCOMPARE(lastEntry(folder).value("message").toString(), QString("kept"));
    }

    void writesNothingBeforeInitialize()
    {
        ApplicationLogger::shutdown();
        QVERIFY(ApplicationLogger::currentFilePath().isEmpty());
        // init() has already created the file; removing it makes a stray write show up as a new
        // file.
        QFile::remove(QDir(m_dir.path()).filePath("Ovrant.log"));
        ApplicationLogger::write(Level::Info, "test", "dropped");
        QVERIFY(!QFile::exists(QDir(m_dir.path()).filePath("Ovrant.log")));
    }

    void rotatesAtTheSizeLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("rotated");
        // The limit, 5 * 1024 * 1024 = 5242880 bytes, is compared with the size before the new
        // entry is added. At 5242879 the entry takes the file past the limit, yet that write does
        // not rotate it.
        QTest::newRow("at the limit") << qint64(5242880) << true;
        QTest::newRow("one byte below") << qint64(5242879) << false;
    }

    void rotatesAtTheSizeLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, rotated);
        const QString log = QDir(m_dir.path()).filePath("Ovrant.log");
        // The file is replaced without the logger knowing, so rotation has to go by the size on
        // disk, not by a count of what the logger wrote.
        writeFileOfSize(log, size);
        ApplicationLogger::write(Level::Info, "test", "after");
        QCOMPARE(QFile::exists(log + ".1"), rotated);
        if (rotated) {
            QCOMPARE(QFileInfo(log + ".1").size(), size);
            QCOMPARE(readLines(log).size(), 1);
        }
    }

    void rotationShiftsSevenCopies()
    {
        const QString log = QDir(m_dir.path()).filePath("Ovrant.log");
        // Each copy's size is its number, so the size tells where a copy came from. After one
        // rotation the full log is .1, the 1-byte copy is .2 and the 6-byte copy is .7; the former
        // .7 is gone, not moved to .8.
        for (int i = 1; i <= 7; ++i)
            writeFileOfSize(log + "." + QString::number(i), i);
        writeFileOfSize(log, ApplicationLogger::maxFileSize);
        ApplicationLogger::write(Level::Info, "test", "after");
        QCOMPARE(QFileInfo(log + ".1").size(), ApplicationLogger::maxFileSize);
        for (int i = 2; i <= 7; ++i)
            QCOMPARE(QFileInfo(log + "." + QString::number(i)).size(), qint64(i - 1));
        QVERIFY(!QFile::exists(log + ".8"));
    }

    void formatsProtocolTraffic_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("operationField");
        QTest::newRow("bytes, no operation")
            << QByteArray::fromHex("80ee0f") << QString() << "TX 3 bytes: 80 EE 0F"
            << "ttyUSB0";
        QTest::newRow("no bytes") << QByteArray() << QString() << "TX 0 bytes: "
                                  << "ttyUSB0";
        QTest::newRow("with operation") << QByteArray::fromHex("01") << "probe"
                                        << "TX 1 bytes: 01"
                                        << "probe; port=ttyUSB0";
    }

    void formatsProtocolTraffic()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, operation);
        QFETCH(QString, message);
        QFETCH(QString, operationField);
        // The port goes into the operation field: alone when no operation is given, otherwise
        // after it, as in "probe; port=ttyUSB0".
        ApplicationLogger::protocol("TX", "ttyUSB0", bytes, operation, "serial.io");
        const QJsonObject entry = lastEntry(m_dir.path());
        QCOMPARE(entry.value("message").toString(), message);
        QCOMPARE(entry.value("operation").toString(), operationField);
        QCOMPARE(entry.value("level").toString(), QString("debug"));
        QCOMPARE(entry.value("category").toString(), QString("serial.io"));
    }

    void routesQtMessages()
    {
        qCWarning(testCategory) << "from a category";
        QJsonObject entry = lastEntry(m_dir.path());
        QCOMPARE(entry.value("category").toString(), QString("tests.category"));
        QCOMPARE(entry.value("level").toString(), QString("warning"));

        // Chain to Qt's default handler rather than the test framework's, which
        // treats a fatal message as a failed test.
        ApplicationLogger::shutdown();
        // Returns the handler in force after the shutdown so that it can be put back below. It has
        // to run before initialize(), which then finds Qt's default handler in place.
        const QtMessageHandler testHandler = qInstallMessageHandler(nullptr);
        ApplicationLogger::initialize(m_dir.path(), true);
        QMessageLogContext bare;
        // qFatal() would abort the process once the handler returned; a direct call does not. The
        // default-made context has a null category, which has to be logged as "qt".
        ApplicationLogger::messageHandler(QtFatalMsg, bare, "fatal text");
        ApplicationLogger::shutdown();
        qInstallMessageHandler(testHandler);
        entry = lastEntry(m_dir.path());
        QCOMPARE(entry.value("category").toString(), QString("qt"));
        QCOMPARE(entry.value("level").toString(), QString("critical"));
        QCOMPARE(entry.value("message").toString(), QString("fatal text"));
    }

    void secondInitializeMovesTheLog()
    {
        QTemporaryDir other;
        ApplicationLogger::initialize(other.path(), true);
        ApplicationLogger::write(Level::Info, "test", "moved");
        QCOMPARE(lastEntry(other.path()).value("message").toString(), QString("moved"));
        QCOMPARE(ApplicationLogger::currentFilePath(), QDir(other.path()).filePath("Ovrant.log"));
        // The handler was installed once: a Qt message reaches the log exactly once.
        qWarning("once");
        const QStringList lines = readLines(QDir(other.path()).filePath("Ovrant.log"));
        QCOMPARE(lines.filter("\"once\"").size(), 1);
    }

    void qtMessageRaisedInsideAnEntryDoesNotDeadlock()
    {
        // Qt's file code warns "Broken filename passed to function" for a path
        // holding a NUL character. That warning is raised while the entry is
        // being written, with the log's mutex held, and comes straight back
        // through the message handler.
        const QString broken = m_dir.path() + QChar(0) + QStringLiteral("x");
        // If the nested warning waited for the held mutex, the test would hang here instead of
        // failing a comparison. Going back to a good folder shows that the logger still works
        // afterwards.
        ApplicationLogger::initialize(broken, true);
        ApplicationLogger::write(Level::Info, "test", "into a broken folder");
        ApplicationLogger::initialize(m_dir.path(), true);
        ApplicationLogger::write(Level::Info, "test", "still writing");
        QCOMPARE(lastEntry(m_dir.path()).value("message").toString(), QString("still writing"));
    }
};

OVRANT_TEST_MAIN(TestApplicationLogger)
#include "tst_application_logger.moc"
