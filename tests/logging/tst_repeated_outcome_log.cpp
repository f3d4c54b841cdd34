/*
 * Checks that a run which keeps ending the same way does not fill the log. A LogHold made before
 * the run catches its entries, and runEnded() gets the run's outcome text together with that hold:
 * a new outcome lets the details through, a repeated one is only counted and summed up later. The
 * clock is a callback that reads m_now, so a test moves through a whole day without waiting.
 * Results are judged from the log file on disk, not from the objects' state.
 */
#include "logging/application_logger.h"
#include "logging/repeated_outcome_log.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace ovrant::logging;

namespace {

constexpr qint64 kHourMs = 3600000;
constexpr qint64 kTickMs = 1500;

// What one probe of a silent serial port writes: the port's set-up, the
// request bytes, the time-out with its figures, the close, the verdict.
void writeSilentProbe(const QString& port, int baud, int elapsedMs)
{
    const QString op = QStringLiteral("open; port=") + port;
    ApplicationLogger::write(
        Level::Info, "serial",
        QStringLiteral("Порт настроен: %1, baud=%2, parity=0").arg(port).arg(baud), "configure");
    ApplicationLogger::write(Level::Info, "serial", "Порт открыт", op);
    ApplicationLogger::protocol("TX", port, QByteArray::fromHex("81ee f0 81 e0"), "probe");
    // The only entry of a probe above info level; it is the reason why the summary of dropped
    // probes has to be a warning.
    ApplicationLogger::write(Level::Warning, "serial.io",
                             QStringLiteral("service frame timeout; elapsedMs=%1; rawBytes=0; "
                                            "partialFrameBytes=0; rxTail=")
                                 .arg(elapsedMs),
                             op);
    ApplicationLogger::write(Level::Info, "serial", "Порт закрыт",
                             QStringLiteral("close; port=") + port);
    ApplicationLogger::write(
        Level::Info, "serial.probe",
        QStringLiteral("Проверка %1 на скорости %2 неуспешна: нет ответа (%3 мс)")
            .arg(port)
            .arg(baud)
            .arg(elapsedMs),
        "probe-failed");
}

// Reads the current file only, not rotated copies, so the counts made from it hold only while the
// log stays below its rotation size.
QList<QJsonObject> entries(const QString& folder)
{
    QList<QJsonObject> list;
    QFile file(QDir(folder).filePath("Ovrant.log"));
    if (!file.open(QIODevice::ReadOnly))
        return list;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            list << QJsonDocument::fromJson(line).object();
    }
    return list;
}

// Rotated copies are counted too, so a log that had rotated could not pass as a small one.
qint64 logFolderBytes(const QString& folder)
{
    qint64 total = 0;
    for (const QFileInfo& info : QDir(folder).entryInfoList({"Ovrant.log*"}, QDir::Files))
        total += info.size();
    return total;
}

} // namespace

class TestRepeatedOutcomeLog : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // A new folder for each test; the assignment deletes the previous one, whose logger
        // cleanup() has already shut down.
        m_dir = std::make_unique<QTemporaryDir>();
        ApplicationLogger::initialize(m_dir->path(), true);
        m_now = 0;
    }
    void cleanup() { ApplicationLogger::shutdown(); }

    // A workstation with one silent port, idle for a day: a scan at three
    // speeds every 1.5 s. Unchecked that is over 100 MB of log.
    void idleDayStaysWithinTwoMegabytes()
    {
        RepeatedOutcomeLog log("serial.probe", "Проверка портов", [this] { return m_now; });
        const qint64 day = 24 * kHourMs;
        int scans = 0;
        // The loop steps m_now itself, so the log's clock callback sees the time of the current
        // scan.
        for (m_now = 0; m_now < day; m_now += kTickMs, ++scans) {
            LogHold hold;
            // The elapsed time runs from 400 to 406 ms and back, so the text of neighbouring scans
            // differs. Repetition therefore has to be recognised by the outcome given to
            // runEnded(), not by comparing entries.
            for (int baud : {115200, 9600, 10400})
                writeSilentProbe("ttyS0", baud, 400 + scans % 7);
            log.runEnded("ttyS0@115200:silent;ttyS0@9600:silent;ttyS0@10400:silent", hold);
        }
        // A day of 86400000 ms in steps of 1500 ms.
        QCOMPARE(scans, 57600);
        const qint64 bytes = logFolderBytes(m_dir->path());
        QVERIFY2(bytes < 2 * 1024 * 1024, qPrintable(QString::number(bytes)));
        const QList<QJsonObject> written = entries(m_dir->path());
        int details = 0;
        int summaries = 0;
        for (const QJsonObject& entry : written) {
            if (entry.value("operation").toString() == "probe-failed")
                ++details;
            if (entry.value("operation").toString() == "repeated") {
                ++summaries;
                // The dropped runs held a warning: the summary says so.
                QCOMPARE(entry.value("level").toString(), QString("warning"));
                QVERIFY(entry.value("message").toString().contains("повторено"));
            }
        }
        QCOMPARE(details, 3); // the first scan's, once
        // The first scan is written whole at 0 h, then a summary falls due at each full hour from
        // 1 h to 23 h, each for 2400 scans. The loop stops just short of 24 h, so the last hour's
        // repetitions are still only counted.
        QCOMPARE(summaries, 23);
    }

    // Which runs are written whole, and where the repetitions are summed up.
    void newOutcomeWritesItsDetails_data()
    {
        QTest::addColumn<QStringList>("outcomes"); // "<outcome>@<minute>"
        QTest::addColumn<QStringList>("expected"); // what reaches the log, in order
        QTest::newRow("first run") << QStringList{"A@0"} << QStringList{"A"};
        QTest::newRow("repeated within the hour")
            << QStringList{"A@0", "A@1", "A@2"} << QStringList{"A"};
        QTest::newRow("a new outcome tells the repetitions first")
            << QStringList{"A@0", "A@1", "A@2", "B@3"} << QStringList{"A", "2", "B"};
        // Only the latest outcome is compared: A after B is new again, and no summary comes
        // between because nothing was repeated.
        QTest::newRow("back to the first outcome")
            << QStringList{"A@0", "B@1", "A@2"} << QStringList{"A", "B", "A"};
        // The summary at minute 60 counts the runs at 30, 59 and 60. The next hour is measured
        // from there, so minute 121 is due and counts the runs at 61 and 121.
        QTest::newRow("an hour of repetitions is summed up")
            << QStringList{"A@0", "A@30", "A@59", "A@60", "A@61", "A@121"}
            << QStringList{"A", "3", "2"};
    }

    void newOutcomeWritesItsDetails()
    {
        QFETCH(QStringList, outcomes);
        QFETCH(QStringList, expected);
        RepeatedOutcomeLog log("serial.probe", "Проверка портов", [this] { return m_now; });
        for (const QString& run : outcomes) {
            const QStringList parts = run.split('@');
            m_now = parts.at(1).toLongLong() * 60000;
            LogHold hold;
            ApplicationLogger::write(Level::Info, "serial.probe", "run " + parts.at(0),
                                     "probe-failed");
            log.runEnded(parts.at(0), hold);
        }
        QStringList seen;
        for (const QJsonObject& entry : entries(m_dir->path())) {
            const QString message = entry.value("message").toString();
            // Both kinds of entry go into one list so that their order can be compared: "run A"
            // gives "A", and a summary gives the word after "повторено ", its count. The logger's
            // start entry matches neither and is passed over.
            if (message.startsWith("run "))
                seen << message.mid(4);
            else if (entry.value("operation").toString() == "repeated")
                seen << message.section("повторено ", 1).section(' ', 0, 0);
        }
        QCOMPARE(seen, expected);
    }

    // A held entry keeps the time it was made; what is written while no hold
    // runs (or after it stopped) goes straight to the log.
    void heldEntriesKeepTheirOrderAndTime()
    {
        {
            LogHold hold;
            ApplicationLogger::write(Level::Info, "x", "held first");
            // Timestamps have millisecond precision; without the pause both entries could carry
            // the same one and the strict comparison below would fail.
            QTest::qWait(20);
            ApplicationLogger::write(Level::Error, "x", "held second");
            QCOMPARE(hold.highestLevel(), Level::Error);
            hold.stopHolding();
            // Written while the two earlier entries are still held, so it comes first in the file
            // although it was made last.
            ApplicationLogger::write(Level::Info, "x", "straight");
            hold.release();
        }
        {
            // Goes out of scope without release(), which discards what it held.
            LogHold dropped;
            ApplicationLogger::write(Level::Info, "x", "never written");
        }
        QStringList messages;
        QStringList times;
        for (const QJsonObject& entry : entries(m_dir->path())) {
            if (entry.value("category").toString() == "x") {
                messages << entry.value("message").toString();
                times << entry.value("timestamp").toString();
            }
        }
        QCOMPARE(messages, (QStringList{"straight", "held first", "held second"}));
        // The timestamps are UTC text of fixed width, so comparing the strings compares the times.
        // Index 0 is the entry that was not held.
        QVERIFY(times.at(1) < times.at(2));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    qint64 m_now = 0;
};

OVRANT_TEST_MAIN(TestRepeatedOutcomeLog)
#include "tst_repeated_outcome_log.moc"
