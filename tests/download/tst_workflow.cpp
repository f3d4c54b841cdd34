/*
 * Runs DownloadWorkflow from the start request to the written .ddd file and checks the file's
 * bytes and name, the reported progress and lines, the requests on the line and what remains in
 * the folder. Tests prepare the simulators, call download(), which records the callbacks in an
 * Outcome, and then compare. The download folder is shared state: init() empties it, and tests
 * look there for block files (.tmp) and data files (.ddd). m_sim works on top of m_tacho, so it is
 * created after it and released before it.
 */
#include "adapter_simulator.h"
#include "download/download_workflow.h"
#include "download_sim.h"
#include "file_size_limit.h"
#include "logging/application_logger.h"
#include "logging/clock.h"
#include "storage/app_paths.h"
#include "tacho_simulator.h"
#include "test_main.h"
#include "user_text_checks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

using ovrant::download::DownloadOptions;
using ovrant::download::DownloadResult;
using ovrant::download::DownloadSettings;
using ovrant::download::DownloadWorkflow;
using ovrant::protocol::LinkFailure;
using ovrant::storage::AppPaths;
using ovrant::test::AdapterSimulator;
using ovrant::test::DownloadSim;
using ovrant::test::TachoReply;
using ovrant::test::TachoRequest;
using ovrant::test::TachoSimulator;

namespace {

// The moment the program's clock gives during a test that fixes it.
QDateTime fixedNow;

// Clock::setSource() is given this plain function, which cannot capture anything, so the moment to
// return is kept in fixedNow. Set fixedNow before installing it.
QDateTime fixedClock()
{
    return fixedNow;
}

// The fastest rate of the link table: no rate raise, quick transfers.
constexpr int fastBaud = 921600;

const QDate firstDay(2024, 3, 1);

// Start of day n in Unix seconds, counted from firstDay: day(0) is 0x65E11A80 and day(2) is 172800
// more, 0x65E3BD80.
quint32 day(int n)
{
    return DownloadWorkflow::unixDate(firstDay.addDays(n));
}

// The seed sets the first byte and each later byte is 7 higher, modulo 256. Seed 1 gives 31, 38,
// 45. Giving blocks different seeds makes a swapped or repeated block visible in the file
// comparison.
QByteArray pattern(int size, quint8 seed)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[i] = static_cast<char>((seed * 31 + i * 7) & 0xFF);
    return out;
}

// The form in which a vehicle-unit block stands in the data file: 76, the TREP, then the joined
// data. Card data are written without this header, so tests add cardData() as it is.
QByteArray block(quint8 trep, const QByteArray& data)
{
    return QByteArray(1, char(0x76)) + QByteArray(1, char(trep)) + data;
}

// An overview whose vehicle registration (offset 407) reads а123вс77.
QByteArray overviewData()
{
    QByteArray data = pattern(430, 1);
    // 13 bytes replace 13 bytes, so the data stay 430 long and the block 432, which the full-disk
    // test relies on. The letters are Windows-1251 Cyrillic; the file name and the result show
    // them as Latin capitals, A123BC77, without the trailing spaces.
    data.replace(407, 13, QByteArray::fromHex("E0313233E2F137372020202020"));
    return data;
}

// Crypto-module data with its number at offset 74.
QByteArray nkmData()
{
    QByteArray data = pattern(520, 2);
    // The explicit 16 matches the length of the text and of the replaced range, so the data stay
    // 520 bytes long and travel in three frames.
    data.replace(74, 16, QByteArray("NKM:000000001234", 16));
    return data;
}

QByteArray cardData()
{
    QByteArray data = pattern(300, 3);
    // Six bytes and a number of 16 characters fill the 22 replaced bytes. The number therefore
    // starts at offset 46 and the length stays 300, enough for two parts.
    data.replace(40, 22,
                 QByteArray::fromHex("05200000"
                                     "8F2B") +
                     QByteArray("RUD0000012345678"));
    return data;
}

// Covers every byte of a file while a failed comparison prints only two short hex strings.
QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// QDir::Files leaves out folders, so a folder that happens to be named like a block file is not
// listed here.
QStringList tempFiles()
{
    return QDir(AppPaths::downloadDirectory()).entryList({QStringLiteral("*.tmp")}, QDir::Files);
}

QStringList dataFiles()
{
    return QDir(AppPaths::downloadDirectory()).entryList({QStringLiteral("*.ddd")}, QDir::Files);
}

// Returns empty data when the file cannot be opened, which looks the same as an empty file.
// Compare with non-empty data or check the size.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// What one download returned and reported. Lines and progress values are kept in the order of the
// callbacks, so tests can compare whole sequences.
struct Outcome {
    DownloadResult result;
    QStringList lines;
    QList<int> progress;
};

Outcome download(const DownloadSettings& settings, const DownloadOptions& options,
                 const std::atomic<bool>& stop)
{
    Outcome outcome;
    // A new workflow for each call, so two downloads in one test share nothing but the files on
    // disk and the simulator.
    DownloadWorkflow workflow;
    outcome.result = workflow.run(
        settings, options, stop, [&](const QString& line) { outcome.lines.append(line); },
        [&](int value) { outcome.progress.append(value); });
    return outcome;
}

Outcome download(const DownloadSettings& settings, const DownloadOptions& options)
{
    // Stays false for the whole call, for tests that do not stop the download.
    const std::atomic<bool> stop{false};
    return download(settings, options, stop);
}

QList<quint8> sids(const QList<TachoRequest>& requests)
{
    QList<quint8> out;
    for (const TachoRequest& r : requests)
        out.append(r.sid);
    return out;
}

} // namespace

// Lets the test tables carry TachoReply values in a QVariant; it has to stand outside every
// namespace.
Q_DECLARE_METATYPE(ovrant::test::TachoReply)

class TestDownloadWorkflow : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_logDir;
    std::unique_ptr<TachoSimulator> m_tacho;
    // Refers to the simulator in m_tacho and must not outlive it.
    std::unique_ptr<DownloadSim> m_sim;

    // Equal start and maximum rates leave out the raise, so tests about rates have to set both
    // themselves. The file name's beginning is constant, which lets tests compare complete names.
    DownloadSettings fastSettings() const
    {
        DownloadSettings settings;
        settings.port = m_tacho->portName();
        settings.startBaud = fastBaud;
        settings.maxBaud = fastBaud;
        settings.fileBaseName = QStringLiteral("05_03_24_14_07_31-");
        return settings;
    }

    // 1 to 3 March, both ends included. The other options keep their defaults, which ask for the
    // tachograph's blocks but not for the crypto-module or card data; tests switch off the
    // requests they do not need.
    static DownloadOptions threeDays()
    {
        DownloadOptions options;
        options.fromDate = firstDay;
        options.toDate = firstDay.addDays(2);
        return options;
    }

    // Every block of the vehicle unit, small.
    void serveVehicleUnit()
    {
        m_sim->setBlock(0x01, overviewData());
        m_sim->setDay(day(0), pattern(300, 10));
        // The refused day in the middle shows that a refusal skips the day and the download goes
        // on with the next one.
        m_sim->refuseDay(day(1), 0x31);
        m_sim->setDay(day(2), pattern(100, 12));
        m_sim->setBlock(0x03, pattern(600, 13));
        m_sim->setBlock(0x04, pattern(40, 14));
        m_sim->setBlock(0x05, pattern(60, 15));
        // 0x81 and 0x82 are TREPs here. The same numbers as service ids (r.sid in the request
        // checks) start and end the communication.
        m_sim->setBlock(0x81, pattern(194, 16));
        m_sim->setBlock(0x82, pattern(194, 17));
    }

private slots:
    void initTestCase() { ovrant::logging::ApplicationLogger::initialize(m_logDir.path(), true); }
    void cleanupTestCase() { ovrant::logging::ApplicationLogger::shutdown(); }

    void init()
    {
        // Removes the folder itself along with its files. A test that needs the folder before the
        // download starts has to create it.
        QDir(AppPaths::downloadDirectory()).removeRecursively();
        m_tacho = std::make_unique<TachoSimulator>();
        QString error;
        QVERIFY2(m_tacho->start(&error), qPrintable(error));
        m_sim = std::make_unique<DownloadSim>(*m_tacho);
    }

    void cleanup()
    {
        m_sim.reset();
        m_tacho.reset();
    }

    // Without an end date the download runs up to today as the program's
    // clock tells it: the activities of the days up to then are asked for.
    void openRangeEndsOnTheClocksToday_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QList<quint32>>("days");
        // Day 1 is asked for but refused by serveVehicleUnit(), and served() holds only answered
        // requests, so day(0) alone remains. The next row gets day(2), which shows that today
        // itself is part of the range.
        QTest::newRow("second day") << firstDay.addDays(1) << QList<quint32>{day(0)};
        QTest::newRow("third day") << firstDay.addDays(2) << QList<quint32>{day(0), day(2)};
    }

    void openRangeEndsOnTheClocksToday()
    {
        QFETCH(QDate, today);
        QFETCH(QList<quint32>, days);
        serveVehicleUnit();
        fixedNow = QDateTime(today, QTime(12, 0));
        ovrant::logging::Clock::setSource(&fixedClock);
        DownloadOptions options;
        options.fromDate = firstDay;
        const Outcome outcome = download(fastSettings(), options);
        // Restored before the first check: a failing QVERIFY returns at once, and the pinned time
        // would then stay in force for the tests that follow.
        ovrant::logging::Clock::setSource(nullptr);
        QVERIFY2(outcome.result.success, qPrintable(outcome.result.error));
        QList<quint32> served;
        for (const DownloadSim::Served& answer : m_sim->served()) {
            if (answer.trep == 0x02)
                served.append(answer.day);
        }
        QCOMPARE(served, days);
    }

    void wholeDownloadGivesTheServedBlocksInOrder()
    {
        serveVehicleUnit();
        // Two pending answers come before the events data. They must not show up in the file or
        // cause a second request.
        m_sim->setPending(0x03, 2, 30);
        m_sim->setBlock(0x84, nkmData());
        QList<QByteArray> archive;
        // Each answer has 252 bytes, which fit one frame, so the archive adds no acknowledgements.
        // The seeds 100 to 119 make the order of the answers checkable.
        for (int i = 0; i < 20; ++i)
            archive.append(pattern(252, quint8(100 + i)));
        m_sim->setArchive(archive, 0xFA);
        // Four bytes with the value 3, the number of frames that the 520 bytes of crypto-module
        // data need.
        m_sim->setCounterReply(TachoReply::positive(0x67, QByteArray::fromHex("00000003")));
        m_sim->setBlock(0x06, cardData());
        m_sim->setPending(0x06, 1, 30);

        // Blocks an earlier download left behind must not reach this file.
        QDir().mkpath(AppPaths::downloadDirectory());
        QFile stale(QDir(AppPaths::downloadDirectory()).filePath("REQUEST_OVERVIEW.tmp"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("stale block");
        stale.close();

        DownloadOptions options = threeDays();
        options.needNkm = true;
        options.needCard = true;
        options.newNkm = false;
        const Outcome outcome = download(fastSettings(), options);
        QVERIFY2(outcome.result.success, qPrintable(outcome.result.error));

        // With these options 0x81 and 0x82 are each asked for twice, and the simulator repeats the
        // block it was given. The refused day has no place in the file.
        QByteArray expected = block(0x01, overviewData()) + block(0x02, pattern(300, 10)) +
                              block(0x02, pattern(100, 12)) + block(0x03, pattern(600, 13)) +
                              block(0x04, pattern(40, 14)) + block(0x05, pattern(60, 15)) +
                              block(0x81, pattern(194, 16)) + block(0x81, pattern(194, 16)) +
                              block(0x82, pattern(194, 17)) + block(0x82, pattern(194, 17)) +
                              block(0x84, nkmData());
        for (const QByteArray& answer : archive)
            expected += block(0x85, answer);
        expected += cardData();

        // The order in the name is crypto module, vehicle, card. The colon in the crypto-module
        // number becomes an underscore in the name, while result.nkm keeps it.
        const QString name =
            QStringLiteral("05_03_24_14_07_31-[NKM_000000001234][A123BC77][RUD0000012345678].ddd");
        QCOMPARE(outcome.result.output, QDir(AppPaths::downloadDirectory()).filePath(name));
        const QByteArray written = readAll(outcome.result.output);
        // Compared before the digests, because a lost or doubled part is easier to recognise from
        // two sizes.
        QCOMPARE(written.size(), expected.size());
        QCOMPARE(sha256(written), sha256(expected));
        QCOMPARE(tempFiles(), QStringList());
        QCOMPARE(dataFiles(), QStringList{name});

        // What the simulator put on the wire: every answer once, the refused
        // day absent, 20 archive answers.
        const QList<DownloadSim::Served> served = m_sim->served();
        // Overview 1, days 2, then events, speed and technical data 3, 0x81 and 0x82 twice each 4,
        // crypto module 1, archive 20, card 1: 32 answers.
        QCOMPARE(served.size(), 1 + 2 + 3 + 4 + 1 + 20 + 1);
        QCOMPARE(served.at(1).day, day(0));
        QCOMPARE(served.at(2).day, day(2));

        // Three 0x84 frames against a count of 3, then the archive and the card.
        QCOMPARE(outcome.progress, (QList<int>{10, 30, 40, 50, 60, 70, 33, 66, 99, 80, 90, 100}));
        QVERIFY(outcome.lines.contains(QStringLiteral("Получен пакет передачи 3")));
        QVERIFY(outcome.lines.contains(QStringLiteral("Выгрузка СКЗИ: 3 из 3 блоков")));
        QCOMPARE(outcome.result.vehicle, QStringLiteral("A123BC77"));
        QCOMPARE(outcome.result.nkm, QStringLiteral("NKM:000000001234"));
        QCOMPARE(outcome.result.card, QStringLiteral("RUD0000012345678"));

        // overview, day 1, events (3 parts), crypto-module data (3 parts), card.
        QCOMPARE(m_sim->acknowledgements(), (QList<int>{2, 2, 2, 3, 2, 3, 2}));
        const QList<TachoRequest> requests = m_tacho->requests();
        QCOMPARE(requests.first().sid, quint8(0x81));
        QCOMPARE(requests.last().sid, quint8(0x82));
        QVERIFY(sids(requests).contains(0x37));
        // The archive is asked for until the tachograph has no more.
        int archiveRequests = 0;
        for (const TachoRequest& r : requests)
            archiveRequests += r.sid == 0x36 && r.data == QByteArray::fromHex("85");
        // One more than the 20 answers: the last request is the one that gets 0xFA.
        QCOMPARE(archiveRequests, 21);
        // The crypto-module data are asked for the period's first and last day.
        bool periodAsked = false;
        // The two values are the starts of 1 and 3 March, 172800 seconds apart.
        for (const TachoRequest& r : requests)
            periodAsked |= r.sid == 0x36 && r.data.startsWith(char(0x84)) &&
                           r.data.mid(1) == QByteArray::fromHex("65E11A80"
                                                                "65E3BD80");
        QVERIFY(periodAsked);
    }

    void linkControlRefusalKeepsTheRate()
    {
        // The simulator answers the start request only at 19200, so the attempt at 9600 stays
        // unanswered and the download moves on to the next rate.
        m_sim->setStartRates({19200});
        // Index 6 is the step to 230400. Refusal code 0x31 is tolerated, and the download
        // continues at the rate reached before; linkControlOtherRefusalFails() shows that 0x22 is
        // not.
        m_sim->refuseRateIndex(6, 0x31);
        m_sim->setBlock(0x01, pattern(50, 1));
        m_sim->setBlock(0x81, pattern(20, 2));
        DownloadSettings settings = fastSettings();
        settings.startBaud = 9600;
        settings.maxBaud = 230400;
        DownloadOptions options = threeDays();
        options.requestActivities = false;
        options.requestEvents = false;
        options.requestDetailedSpeed = false;
        options.requestTechnicalData = false;
        const Outcome outcome = download(settings, options);
        QVERIFY2(outcome.result.success, qPrintable(outcome.result.error));
        QVERIFY(outcome.lines.contains(
            QStringLiteral("Тахограф не разрешил повышение скорости до 230400 бод (ответ 0x31); "
                           "продолжаем на текущей скорости 115200 бод")));

        const QList<TachoRequest> requests = m_tacho->requests();
        QList<int> startRates;
        QList<int> raised;
        int uploadBaud = 0;
        for (const TachoRequest& r : requests) {
            if (r.sid == 0x81)
                startRates.append(r.lineBaud);
            // Rate requests carry three bytes with the index last. The transition frame uses the
            // same service with two bytes, so the size check keeps it out of the list.
            if (r.sid == 0x87 && r.data.size() == 3)
                raised.append(quint8(r.data.at(2)));
            // Shows the rate the line really ran at once the steps were over, not just the rate
            // announced in the message.
            if (r.sid == 0x35)
                uploadBaud = r.lineBaud;
        }
        QCOMPARE(startRates, (QList<int>{9600, 19200}));
        // The first step is 3 because the link already runs at 19200, which is index 2. Steps 3, 4
        // and 5 are accepted and 6 is refused.
        QCOMPARE(raised, (QList<int>{3, 4, 5, 6}));
        QCOMPARE(uploadBaud, 115200);
        // Each accepted step is followed by the transition frame 87 02 03.
        int transitions = 0;
        for (const TachoRequest& r : requests)
            transitions += r.sid == 0x87 && r.data == QByteArray::fromHex("0203");
        // Three, not four: no transition frame follows the refused step.
        QCOMPARE(transitions, 3);
    }

    void rateRange_data()
    {
        QTest::addColumn<int>("startBaud");
        QTest::addColumn<int>("maxBaud");
        QTest::addColumn<bool>("bluetooth");
        QTest::addColumn<int>("openedAt");
        QTest::addColumn<QList<int>>("raised");
        // A start rate that is not in the table becomes 10400, and such a maximum becomes 921600.
        // All eight steps are then taken one after the other, without jumping to the last.
        QTest::newRow("rates outside the table: 10400 up to 921600")
            << 12345 << 99999 << false << 10400 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8};
        // A maximum below the start does not lower the rate; the link stays at 57600 and no step
        // is requested.
        QTest::newRow("maximum below the start") << 57600 << 9600 << false << 57600 << QList<int>{};
        QTest::newRow("equal rates") << 115200 << 115200 << false << 115200 << QList<int>{};
        // The rates alone would allow steps up to 115200, so the empty list comes from the
        // Bluetooth setting.
        QTest::newRow("Bluetooth skips the raise")
            << 9600 << 115200 << true << 9600 << QList<int>{};
    }
    void rateRange()
    {
        QFETCH(int, startBaud);
        QFETCH(int, maxBaud);
        QFETCH(bool, bluetooth);
        QFETCH(int, openedAt);
        QFETCH(QList<int>, raised);
        // The one block that remains once all requests below are switched off. Without it the
        // tachograph would hand over no data, and the run would fail for that reason instead.
        m_sim->setBlock(0x81, pattern(20, 2));
        DownloadSettings settings = fastSettings();
        settings.startBaud = startBaud;
        settings.maxBaud = maxBaud;
        settings.androidBluetooth = bluetooth;
        DownloadOptions options = threeDays();
        options.requestOverview = false;
        options.requestActivities = false;
        options.requestEvents = false;
        options.requestDetailedSpeed = false;
        options.requestTechnicalData = false;
        const Outcome outcome = download(settings, options);
        QVERIFY2(outcome.result.success, qPrintable(outcome.result.error));
        QList<int> startRates;
        QList<int> steps;
        for (const TachoRequest& r : m_tacho->requests()) {
            if (r.sid == 0x81)
                startRates.append(r.lineBaud);
            if (r.sid == 0x87 && r.data.size() == 3)
                steps.append(quint8(r.data.at(2)));
        }
        QCOMPARE(startRates, QList<int>{openedAt});
        QCOMPARE(steps, raised);
    }

    void wrongStartAnswersAtEveryRate()
    {
        // The tachograph does answer, but with a refusal. A refused start counts like silence: the
        // next rate is tried, and the final error says that there was no answer.
        m_tacho->setAnswer(0x81, TachoReply::negative(0x81, 0x10));
        DownloadSettings settings = fastSettings();
        settings.startBaud = 9600;
        settings.maxBaud = 19200;
        const Outcome outcome = download(settings, threeDays());
        QVERIFY(!outcome.result.success);
        QCOMPARE(outcome.result.error, QStringLiteral("Нет ответа тахографа"));
        QList<int> startRates;
        for (const TachoRequest& r : m_tacho->requests())
            startRates.append(r.lineBaud);
        // The list takes in every request, so it also shows that nothing else was sent after the
        // two start attempts.
        QCOMPARE(startRates, (QList<int>{9600, 19200}));
    }

    void linkControlOtherRefusalFails()
    {
        // Index 2 is the single step from 9600 to 19200, so the first raise already fails.
        m_sim->refuseRateIndex(2, 0x22);
        DownloadSettings settings = fastSettings();
        settings.startBaud = 9600;
        settings.maxBaud = 19200;
        const Outcome outcome = download(settings, threeDays());
        QVERIFY(!outcome.result.success);
        QCOMPARE(outcome.result.error,
                 QStringLiteral("Не выполнен LinkControlService1 (ОТВЕТ 0X22)"));
        QCOMPARE(outcome.result.failure, LinkFailure::Negative);
        // Even after the error the communication is closed with 0x82 before the download returns.
        QCOMPARE(m_tacho->requests().last().sid, quint8(0x82));
    }

    void vehicleNameFromTheOverviewAndNoOverwrite()
    {
        m_sim->setBlock(0x01, overviewData());
        m_sim->setBlock(0x81, pattern(20, 2));
        DownloadOptions options = threeDays();
        options.requestActivities = false;
        options.requestEvents = false;
        options.requestDetailedSpeed = false;
        options.requestTechnicalData = false;
        const Outcome first = download(fastSettings(), options);
        QVERIFY2(first.result.success, qPrintable(first.result.error));
        const QString folder = AppPaths::downloadDirectory();
        QCOMPARE(first.result.output,
                 QDir(folder).filePath(QStringLiteral("05_03_24_14_07_31-[A123BC77].ddd")));
        // 10 belongs to the overview and 70 to the last of the tachograph's blocks. Requests that
        // are switched off report nothing, so 30 to 60 are absent.
        QCOMPARE(first.progress, (QList<int>{10, 70, 100}));
        const QByteArray expected = block(0x01, overviewData()) + block(0x81, pattern(20, 2));
        QCOMPARE(sha256(readAll(first.result.output)), sha256(expected));

        // The same name again: the first file stays, the second gets a suffix.
        m_sim->setBlock(0x81, pattern(20, 9));
        // The 0x81 data now use seed 9 instead of 2, so an overwritten first file would be noticed
        // by its content and not just by the number of files.
        const Outcome second = download(fastSettings(), options);
        QVERIFY2(second.result.success, qPrintable(second.result.error));
        QCOMPARE(second.result.output,
                 QDir(folder).filePath(QStringLiteral("05_03_24_14_07_31-[A123BC77]_1.ddd")));
        QCOMPARE(sha256(readAll(first.result.output)), sha256(expected));
        QCOMPARE(sha256(readAll(second.result.output)),
                 sha256(block(0x01, overviewData()) + block(0x81, pattern(20, 9))));
        QCOMPARE(tempFiles(), QStringList());
    }

    // A full disk when the data file is written: the download fails with the
    // file's name and the cause, the earlier file is untouched and the blocks stay for
    // another attempt.
    void fullDiskKeepsTheBlocksAndTheEarlierFile()
    {
        m_sim->setBlock(0x01, overviewData());
        m_sim->setBlock(0x81, pattern(194, 2));
        DownloadOptions options = threeDays();
        options.requestActivities = false;
        options.requestEvents = false;
        options.requestDetailedSpeed = false;
        options.requestTechnicalData = false;
        const Outcome first = download(fastSettings(), options);
        QVERIFY2(first.result.success, qPrintable(first.result.error));
        const QByteArray earlier = readAll(first.result.output);
        // 430 + 2 and 194 + 2 bytes make 628. The limit of 512 used below has to lie between the
        // largest block file (432) and this sum; changing the block sizes can break that.
        QCOMPARE(earlier.size(), 432 + 196);

        // Declared outside the braces so that the limit ends with them while the result can still
        // be checked afterwards.
        Outcome second;
        {
            // Each block file (at most 432 bytes) fits, the data file does not.
            ovrant::test::FileSizeLimit limit(512);
            // If the limit were not in force, the second download would succeed and the checks
            // below would fail for a misleading reason.
            QVERIFY(limit.active());
            second = download(fastSettings(), options);
        }
        QVERIFY(!second.result.success);
        QCOMPARE(
            second.result.error,
            QStringLiteral("Не удалось записать файл выгрузки %1: недостаточно места на диске")
                .arg(QFileInfo(first.result.output).completeBaseName() + QStringLiteral("_1.ddd")));
        QCOMPARE(second.result.failure, LinkFailure::Io);
        QVERIFY(second.result.output.isEmpty());
        QCOMPARE(readAll(first.result.output), earlier);
        // No cut file under the second name, nothing half-saved beside it.
        QCOMPARE(dataFiles(), QStringList{QFileInfo(first.result.output).fileName()});
        const QDir folder(AppPaths::downloadDirectory());
        // The earlier data file and the two block files. Hidden files are included so that a
        // temporary save file would be counted too.
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden).size(), 3);
        // Block files stay only when writing the data file failed for lack of space. After a
        // failed request, as in the next test, they are deleted.
        QCOMPARE(readAll(folder.filePath("REQUEST_OVERVIEW.tmp")), block(0x01, overviewData()));
        QCOMPARE(readAll(folder.filePath("REQUEST_SERTIFICAT_KEY_NKM.tmp")),
                 block(0x81, pattern(194, 2)));
    }

    void failedDayEndsTheDownloadWithoutLeftovers()
    {
        serveVehicleUnit();
        // Replaces the refusal set by serveVehicleUnit(); a refused day would be skipped and the
        // download would go on.
        m_sim->setDay(day(1), pattern(20, 11));
        // The second day is answered with a service the download does not know.
        QByteArray dayRequest(1, char(0x02));
        const quint32 t = day(1);
        // Builds the request the way the download sends it, TREP first and then the time with its
        // highest byte in front: 02 65 E2 6C 00 for day 1. The queued answer is meant for exactly
        // this request.
        for (int shift = 24; shift >= 0; shift -= 8)
            dayRequest.append(static_cast<char>((t >> shift) & 0xFF));
        m_tacho->queueAnswer(0x36, dayRequest, TachoReply::positive(0x55));
        const Outcome outcome = download(fastSettings(), threeDays());
        QVERIFY(!outcome.result.success);
        QCOMPARE(outcome.result.error, QStringLiteral("Ошибка запроса деятельности"));
        // Only the overview reported its step. The activities report theirs when the whole period
        // is through, so day 0 alone gives no value.
        QCOMPARE(outcome.progress, QList<int>{10});
        // The registration was read from the overview before the error, and the failed result
        // still carries it.
        QCOMPARE(outcome.result.vehicle, QStringLiteral("A123BC77"));
        QCOMPARE(tempFiles(), QStringList());
        QCOMPARE(dataFiles(), QStringList());
        QCOMPARE(m_tacho->requests().last().sid, quint8(0x82));
    }

    void unreadableBlockLeavesNoPartialFile()
    {
        serveVehicleUnit();
        // Once the transfer ends, the events' temporary file cannot be read.
        const QString events = QDir(AppPaths::downloadDirectory())
                                   .filePath(QStringLiteral("REQUEST_EVENTS_FAULTS.tmp"));
        m_sim->setInterceptor([events](const TachoRequest& r) {
            // 0x37 ends the transfer, when all block files are written and the data file is still
            // to be put together. remove() succeeds once, so the folder is made a single time even
            // if the request is repeated.
            if (r.sid == 0x37 && QFile::remove(events))
                QDir().mkpath(events);
            // False lets the simulator answer as usual; true would keep it quiet.
            return false;
        });
        const Outcome outcome = download(fastSettings(), threeDays());
        m_sim->setInterceptor({});
        QVERIFY(QFileInfo(events).isDir());
        QVERIFY(!outcome.result.success);
        QVERIFY(!outcome.result.error.isEmpty());
        QVERIFY(outcome.result.output.isEmpty());
        // All tachograph blocks came through, so the failure belongs to building the data file and
        // not to a request.
        QCOMPARE(outcome.progress.last(), 70);
        // Nothing half-written under the data-file name, no blocks left.
        QCOMPARE(QDir(AppPaths::downloadDirectory()).entryList(QDir::Files), QStringList());
        // The test made this folder itself and removes it together with anything inside.
        QVERIFY(QDir(events).removeRecursively());
    }

    // A block that came whole but could not be written ends the download with
    // the file's cause, not the request's text: the cable is not at fault.
    void blockThatCannotBeWrittenIsTheDownloadsReason_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");
        QTest::newRow("full disk")
            << "full"
            << "Не удалось записать файл выгрузки: недостаточно места на диске";
        QTest::newRow("download folder is a plain file")
            << "plain file"
            << "Не удалось записать файл выгрузки: на месте папки лежит файл";
    }

    void blockThatCannotBeWrittenIsTheDownloadsReason()
    {
        QFETCH(QString, fault);
        QFETCH(QString, error);
        serveVehicleUnit();
        const QString folder = AppPaths::downloadDirectory();
        if (fault == QLatin1String("full")) {
            // Once the events are asked for, their block goes to a device that
            // is always full (ENOSPC).
            const QString events =
                QDir(folder).filePath(QStringLiteral("REQUEST_EVENTS_FAULTS.tmp"));
            m_sim->setInterceptor([events](const TachoRequest& r) {
                // Opening the block file follows the link, so the write itself fails with ENOSPC.
                // The exists() check also follows it and keeps a repeated request from linking
                // again. This needs a system that has /dev/full.
                if (r.sid == 0x36 && r.data.startsWith(char(0x03)) && !QFileInfo::exists(events))
                    QFile::link(QStringLiteral("/dev/full"), events);
                return false;
            });
        } else {
            // The folder has to go before a file can take its name. Opening for writing is enough
            // to create that file; nothing is written to it.
            QDir(folder).removeRecursively();
            QFile plain(folder);
            QVERIFY(plain.open(QIODevice::WriteOnly));
        }
        const Outcome outcome = download(fastSettings(), threeDays());
        m_sim->setInterceptor({});
        // init() would not clear this away: removeRecursively() does nothing when the path is not
        // a folder, and later tests could not create theirs.
        if (fault != QLatin1String("full"))
            QVERIFY(QFile::remove(folder));
        QVERIFY(!outcome.result.success);
        QCOMPARE(outcome.result.error, error);
        QCOMPARE(outcome.result.failure, LinkFailure::Io);
        // The message is meant for the user and has to be entirely Russian, so no English text
        // from the system may slip into it.
        QVERIFY(ovrant::test::latinWords(outcome.result.error).isEmpty());
        QVERIFY(outcome.result.output.isEmpty());
    }

    void partWithAWrongCounterFailsItsRow()
    {
        m_sim->setBlock(0x01, overviewData());
        // The 430 bytes come in two parts, and the second arrives with a wrong counter. The
        // download has to give up the block rather than join parts whose order is in doubt.
        m_sim->corruptPartCounter(0x01, 2);
        const Outcome outcome = download(fastSettings(), threeDays());
        QVERIFY(!outcome.result.success);
        QCOMPARE(outcome.result.error, QStringLiteral("Ошибка запроса обзора"));
        QCOMPARE(tempFiles(), QStringList());
        QCOMPARE(dataFiles(), QStringList());
    }

    void archiveEnds_data()
    {
        QTest::addColumn<int>("answers");
        QTest::addColumn<int>("endCode");
        QTest::addColumn<bool>("success");
        QTest::newRow("no more data after 3 answers") << 3 << 0xFA << true;
        // Any refusal ends the archive normally, whatever its code, even as the very first answer.
        // The file then holds only the blocks before the archive.
        QTest::newRow("refused at once") << 0 << 0x31 << true;
        QTest::newRow("refused after 2 answers") << 2 << 0x22 << true;
        // -1 marks the row with a foreign answer: the loop below adds nothing, and a reply with
        // service 0x55 is queued instead.
        QTest::newRow("a wrong answer fails") << -1 << 0 << false;
    }
    void archiveEnds()
    {
        QFETCH(int, answers);
        QFETCH(int, endCode);
        QFETCH(bool, success);
        m_sim->setBlock(0x81, pattern(20, 2));
        m_sim->setBlock(0x84, pattern(60, 3));
        QList<QByteArray> archive;
        for (int i = 0; i < answers; ++i)
            archive.append(pattern(252, quint8(50 + i)));
        m_sim->setArchive(archive, quint8(endCode));
        if (answers < 0)
            m_tacho->queueAnswer(0x36, QByteArray::fromHex("85"), TachoReply::positive(0x55));
        DownloadOptions options = threeDays();
        // Without the tachograph's own data, 0x81 is still asked for and comes first in the file.
        options.needTacho = false;
        options.needNkm = true;
        const Outcome outcome = download(fastSettings(), options);
        QCOMPARE(outcome.result.success, success);
        QCOMPARE(tempFiles(), QStringList());
        if (!success) {
            QCOMPARE(outcome.result.error, QStringLiteral("Ошибка запроса архива СКЗИ"));
            QCOMPARE(dataFiles(), QStringList());
            // The checks below describe a written file, which this row does not have.
            return;
        }
        QByteArray expected = block(0x81, pattern(20, 2)) + block(0x84, pattern(60, 3));
        for (const QByteArray& answer : archive)
            expected += block(0x85, answer);
        QCOMPARE(sha256(readAll(outcome.result.output)), sha256(expected));
        // Short crypto-module data carry no number: an empty part in the name.
        QVERIFY(outcome.result.output.endsWith(QStringLiteral("05_03_24_14_07_31-[].ddd")));
        QCOMPARE(outcome.progress.last(), 100);
        // 80 closes the archive step in the refusal rows as well as in the one that ends with
        // 0xFA.
        QVERIFY(outcome.progress.contains(80));
    }

    void nkmProgressWithoutAUsableCount_data()
    {
        QTest::addColumn<TachoReply>("counter");
        QTest::addColumn<QString>("line");
        // A count of zero is only reported. The data and the archive are still asked for, so a
        // tachograph that counts wrongly does not cost the user any blocks.
        QTest::newRow("no blocks to download")
            << TachoReply::positive(0x67, QByteArray::fromHex("00000000"))
            << QStringLiteral("Выгрузка СКЗИ: тахограф сообщил, что блоков к загрузке нет; "
                              "проверяем архив");
        // The last byte would read as 3, but the count is accepted only as four bytes, so this
        // answer is treated like a refused one.
        QTest::newRow("six bytes")
            << TachoReply::positive(0x67, QByteArray::fromHex("000000000003"))
            << QStringLiteral("Выгрузка СКЗИ продолжается без общего счётчика; точный процент "
                              "недоступен");
        QTest::newRow("refused") << TachoReply::negative(0xC7, 0x31)
                                 << QStringLiteral("Выгрузка СКЗИ продолжается без общего "
                                                   "счётчика; точный процент недоступен");
    }
    void nkmProgressWithoutAUsableCount()
    {
        QFETCH(TachoReply, counter);
        QFETCH(QString, line);
        m_sim->setBlock(0x84, nkmData()); // three frames
        m_sim->setCounterReply(counter);
        DownloadOptions options = threeDays();
        options.needTacho = false;
        options.needNkm = true;
        const Outcome outcome = download(fastSettings(), options);
        QVERIFY2(outcome.result.success, qPrintable(outcome.result.error));
        // -1 for each of the three frames says that no percentage can be given. 90, the card's
        // step, is absent because no card was asked for.
        QCOMPARE(outcome.progress, (QList<int>{-1, -1, -1, 80, 100}));
        // The line is repeated for every frame, although the counter itself is requested only
        // once, as the last check shows.
        QCOMPARE(outcome.lines.count(line), 3);
        int counterRequests = 0;
        for (const TachoRequest& r : m_tacho->requests())
            counterRequests += r.sid == 0xC7;
        QCOMPARE(counterRequests, 1);
    }

    void stopEndsWithinOneAnswerTimeout()
    {
        serveVehicleUnit();
        std::atomic<bool> stop{false};
        // Set inside the interceptor, so the time measured is that after the stop and not that of
        // the whole download.
        std::atomic<qint64> stoppedAtMs{0};
        QElapsedTimer clock;
        clock.start();
        // The tachograph goes quiet on the events request, and the user stops.
        m_sim->setInterceptor([&](const TachoRequest& r) {
            if (r.sid == 0x36 && r.data == QByteArray::fromHex("03")) {
                stoppedAtMs = clock.elapsed();
                stop = true;
            }
            // True from the events request on, so the final StopCommunication stays unanswered as
            // well and would cost another timeout if the download waited for it.
            return stop.load();
        });
        const Outcome outcome = download(fastSettings(), threeDays(), stop);
        const qint64 after = clock.elapsed() - stoppedAtMs;
        // The interceptor refers to local variables, so it is dropped before a failing check can
        // leave the function.
        m_sim->setInterceptor({});
        QVERIFY(stoppedAtMs > 0);
        QVERIFY(!outcome.result.success);
        QCOMPARE(outcome.result.error, QStringLiteral("Выгрузка остановлена"));
        QCOMPARE(outcome.result.failure, LinkFailure::Cancelled);
        // One answer timeout of 2000 ms plus 1000 ms of slack. A second attempt or a wait after
        // StopCommunication would go beyond it.
        QVERIFY2(after < 2000 + 1000, qPrintable(QString::number(after)));
        int eventRequests = 0;
        for (const TachoRequest& r : m_tacho->requests())
            eventRequests += r.sid == 0x36 && r.data == QByteArray::fromHex("03");
        QCOMPARE(eventRequests, 1); // no further attempt once stopped
        // StopCommunication is still sent, without waiting for its answer.
        QTRY_COMPARE_WITH_TIMEOUT(m_tacho->requests().last().sid, quint8(0x82), 1000);
        QCOMPARE(tempFiles(), QStringList());
        QCOMPARE(dataFiles(), QStringList());
    }

    void nothingSelectedIsRefused()
    {
        DownloadOptions options = threeDays();
        // This one switch is enough, since the crypto-module and card data are off by default.
        options.needTacho = false;
        const Outcome outcome = download(fastSettings(), options);
        QVERIFY(!outcome.result.success);
        QCOMPARE(outcome.result.error,
                 QStringLiteral("Не выбраны данные для выгрузки: отметьте данные тахографа, "
                                "СКЗИ или карты"));
        QVERIFY(outcome.result.output.isEmpty());
        // The refusal comes before any traffic: not even a start request is sent.
        QVERIFY(m_tacho->requests().isEmpty());
        QCOMPARE(dataFiles(), QStringList());
    }

    // The result counts the day requests the tachograph refused and the days
    // it gave; a period without any day still keeps the file of the rest.
    void refusedDaysAreCounted_data()
    {
        QTest::addColumn<QList<bool>>("served"); // per day of the three
        QTest::addColumn<int>("refusals");
        QTest::newRow("every day given") << QList<bool>{true, true, true} << 0;
        QTest::newRow("middle day refused") << QList<bool>{true, false, true} << 1;
        // The overview alone is enough for a file, so the run succeeds although the whole period
        // was refused.
        QTest::newRow("no day given") << QList<bool>{false, false, false} << 3;
    }

    void refusedDaysAreCounted()
    {
        QFETCH(QList<bool>, served);
        QFETCH(int, refusals);
        m_sim->setBlock(0x01, overviewData());
        for (int i = 0; i < served.size(); ++i) {
            if (served.at(i))
                m_sim->setDay(day(i), pattern(50, quint8(20 + i)));
            else
                m_sim->refuseDay(day(i), 0x31);
        }
        DownloadOptions options = threeDays();
        options.requestEvents = false;
        options.requestDetailedSpeed = false;
        options.requestTechnicalData = false;
        const Outcome outcome = download(fastSettings(), options);
        QVERIFY2(outcome.result.success, qPrintable(outcome.result.error));
        // All three days are asked for in each row; a refusal does not shorten the period.
        QCOMPARE(outcome.result.dayRequests, 3);
        QCOMPARE(outcome.result.dayRefusals, refusals);
        // Refused and received days together make up the requests, 1 + 2 = 3 in the middle row.
        QCOMPARE(outcome.result.daysReceived, 3 - refusals);
        QVERIFY(QFileInfo::exists(outcome.result.output));
        QByteArray expected = block(0x01, overviewData());
        for (int i = 0; i < served.size(); ++i) {
            // The seeds 20, 21 and 22 tell the days apart, so a day in the wrong place fails the
            // comparison too.
            if (served.at(i))
                expected += block(0x02, pattern(50, quint8(20 + i)));
        }
        QCOMPARE(readAll(outcome.result.output), expected);
    }

    // The simulator is given no blocks at all, so every request is refused. One refusal is no
    // error by itself, but a download that collected nothing reports failure instead of writing an
    // empty file.
    void everyBlockRefusedWritesNoFile()
    {
        // Only the activities are asked for, and the tachograph refuses every day.
        DownloadOptions options = threeDays();
        options.requestOverview = false;
        options.requestEvents = false;
        options.requestDetailedSpeed = false;
        options.requestTechnicalData = false;
        const Outcome outcome = download(fastSettings(), options);
        QVERIFY(!outcome.result.success);
        QCOMPARE(outcome.result.error,
                 QStringLiteral("Тахограф не передал данных: файл не записан"));
        QVERIFY(outcome.result.output.isEmpty());
        QCOMPARE(dataFiles(), QStringList());
        QCOMPARE(tempFiles(), QStringList());
    }

    void silentAdapterEndsBeforeTheTachograph()
    {
        AdapterSimulator adapter;
        QVERIFY(adapter.start());
        adapter.setSilent(true);
        // The direct port stays valid here, so the empty request list at the end proves that the
        // download does not fall back to it when the adapter is silent.
        DownloadSettings settings = fastSettings();
        settings.usePelrin = true;
        settings.pelrinPort = adapter.portName();
        const Outcome outcome = download(settings, threeDays());
        QVERIFY(!outcome.result.success);
        QVERIFY(!outcome.result.error.isEmpty());
        QVERIFY(m_tacho->requests().isEmpty());
    }

    void adapterRouteDownloadsThroughTheAdapter()
    {
        serveVehicleUnit();
        AdapterSimulator adapter; // ends before the tachograph it passes the line to
        QVERIFY(adapter.start());
        // From here on the bytes for the tachograph travel through the adapter's port.
        adapter.setPassThrough(m_tacho.get());
        DownloadSettings settings = fastSettings();
        // The tachograph is reachable only through the adapter's line.
        settings.port = QStringLiteral("/dev/ovrant-no-such-port");
        settings.usePelrin = true;
        settings.pelrinPort = adapter.portName();
        const Outcome outcome = download(settings, threeDays());
        QVERIFY2(outcome.result.success, qPrintable(outcome.result.error));
        QVERIFY(!readAll(outcome.result.output).isEmpty());
        QList<quint8> codes;
        for (const auto& command : adapter.commands())
            codes.append(command.code);
        // Exactly these two commands go to the adapter, in this order; the tachograph's requests
        // are not among them.
        QCOMPARE(codes, (QList<quint8>{0x07, 0x03}));
        // Every request came over the adapter's line.
        QVERIFY(!m_tacho->requests().isEmpty());
        QCOMPARE(m_tacho->requests().first().sid, quint8(0x81));
    }

    void noRateAnswers()
    {
        m_tacho->setSilent(true);
        // Start and maximum rate are the same, so there is one rate to try, and the single request
        // checked below follows from that.
        DownloadSettings settings = fastSettings();
        const Outcome outcome = download(settings, threeDays());
        QVERIFY(!outcome.result.success);
        QVERIFY2(outcome.result.error.startsWith(QStringLiteral("Нет ответа тахографа")),
                 qPrintable(outcome.result.error));
        // A silent line is a Timeout, unlike the port that cannot be opened in the next test,
        // which is Io.
        QCOMPARE(outcome.result.failure, LinkFailure::Timeout);
        QCOMPARE(m_tacho->requests().size(), 1);
    }

    void portThatCannotBeOpenedSaysSo_data()
    {
        QTest::addColumn<QString>("port");
        // This path exists but is no serial port, while the next row names a path that does not
        // exist. Both have to end in the same kind of message.
        QTest::newRow("a folder") << QDir::tempPath();
        QTest::newRow("no such port") << QStringLiteral("/dev/ovrant-no-such-port");
    }

    // Not a silent tachograph: the port itself is named with the reason.
    void portThatCannotBeOpenedSaysSo()
    {
        QFETCH(QString, port);
        DownloadSettings settings = fastSettings();
        settings.port = port;
        const Outcome outcome = download(settings, threeDays());
        QVERIFY(!outcome.result.success);
        QVERIFY2(outcome.result.error.startsWith(
                     QStringLiteral("Не удалось открыть порт %1: ").arg(port)),
                 qPrintable(outcome.result.error));
        // The text must be longer than the opening phrase, so a message that ends after the colon
        // without a reason fails.
        QVERIFY(outcome.result.error.size() >
                QStringLiteral("Не удалось открыть порт %1: ").arg(port).size());
        QCOMPARE(outcome.result.failure, LinkFailure::Io);
        // The simulator runs on another port, so this shows that the download did not try any port
        // but the one in the settings.
        QVERIFY(m_tacho->requests().isEmpty());
    }
};

OVRANT_TEST_MAIN(TestDownloadWorkflow)
#include "tst_workflow.moc"
