/*
 * Runs one complete download against a simulated tachograph and feeds the written file to the
 * decoder, so that the writing side and the reading side are held to the same bytes. The builders
 * make each vehicle-unit block with its header, served() takes that header off for the simulator,
 * and the download has to put it back. The counts checked at the end follow from the numbers used
 * while filling the simulator, so a change in one place needs the same change in the other.
 */
#include "ddd/ddd_decoder.h"
#include "download/download_workflow.h"
#include "download_sim.h"
#include "logging/application_logger.h"
#include "storage/app_paths.h"
#include "tacho_simulator.h"

#include "ddd_builders.h"
#include "ddd_card_builders.h"
#include "ddd_vu_builders.h"
#include "decode_now.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>

using ovrant::ddd::DddBlock;
using ovrant::ddd::DddFileType;
using ovrant::ddd::DddReport;
using ovrant::ddd::Decoder;
using ovrant::download::DownloadOptions;
using ovrant::download::DownloadResult;
using ovrant::download::DownloadSettings;
using ovrant::download::DownloadWorkflow;
using ovrant::test::DownloadSim;
using ovrant::test::TachoSimulator;
using namespace ovrant::test::ddd;

namespace {

// Serves as both the start and the maximum rate, which leaves no faster step to negotiate.
constexpr int kFastBaud = 921600;
const QDate kFirstDay(2024, 3, 1);

quint32 unixDay(int n)
{
    return DownloadWorkflow::unixDate(kFirstDay.addDays(n));
}

// A block as the tachograph answers it: the builders' block without its
// 76 TREP header, which the download writes in front of it.
QByteArray served(const QByteArray& block)
{
    // Drops byte 0 (76) and byte 1 (the TREP). Left in, they would reach the file twice, once from
    // here and once from the download.
    return block.mid(2);
}

QByteArray activityDay(int n, int changes)
{
    VuActivityDay day;
    // 86399 is one second short of a full day, so the block's time still falls on day n.
    day.timeReal = unixDay(n) + 86399;
    // Even entries set bits 11 and 12, odd ones leave them clear, and the low part grows by 60:
    // 0x183C, 0x0078, 0x18B4. The low part has to stay below 2048 or it would run into those bits;
    // six changes reach 360.
    for (int i = 0; i < changes; ++i)
        day.activityChanges.append(quint16(((i % 2) ? 0x0000 : 0x1800) | (60 * (i + 1))));
    return vuActivityBlock(day);
}

QByteArray cardData()
{
    const QByteArray vehicle =
        cardVehicleRecord(100, 200, unixDay(0) + 3600, unixDay(0) + 7200, 15, "AA0004A", 0x0001);
    // Two of the three records share 0x0505 and differ in the second argument. The decoder has to
    // list each one as a block of its own.
    return cardRecord(0x0002, 0, QByteArray(25, '\x01')) +
           cardRecord(0x0505, 0, cardVehiclesFile(0, {vehicle})) +
           cardRecord(0x0505, 1, QByteArray(128, '\0'));
}

} // namespace

// A whole download over the simulated tachograph: the file it writes decodes
// back to what the tachograph served.
class TestDownloadReadback : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_logDir;

private slots:
    void initTestCase() { ovrant::logging::ApplicationLogger::initialize(m_logDir.path(), true); }
    void cleanupTestCase() { ovrant::logging::ApplicationLogger::shutdown(); }

    void writtenFileDecodesToTheServedCounts()
    {
        // Empties the whole download folder, so nothing from an earlier run can influence the new
        // file.
        QDir(ovrant::storage::AppPaths::downloadDirectory()).removeRecursively();
        TachoSimulator tacho;
        QString error;
        QVERIFY2(tacho.start(&error), qPrintable(error));
        DownloadSim sim(tacho);

        VuOverview overview;
        overview.currentDateTime = unixDay(3) + 36000;
        sim.setBlock(0x01, served(vuOverviewBlock(overview)));
        sim.setDay(unixDay(0), served(activityDay(0, 4)));
        sim.setDay(unixDay(1), served(activityDay(1, 6)));
        sim.setDay(unixDay(2), served(activityDay(2, 2)));
        VuEventsFaults events;
        for (int i = 0; i < 3; ++i)
            events.events.append(vuEventRecord(0x05, 1, unixDay(i) + 600, unixDay(i) + 660, 1));
        events.faults.append(vuFaultRecord(0x35, 1, unixDay(0) + 100, unixDay(0) + 200));
        sim.setBlock(0x03, served(vuEventsFaultsBlock(events)));
        QList<QByteArray> speeds;
        // Start times step by 60 seconds, from 3600 to 3840 after midnight, which keeps the five
        // records distinct.
        for (int i = 0; i < 5; ++i)
            speeds.append(
                vuSpeedBlock(unixDay(0) + 3600 + 60 * quint32(i), QByteArray(60, '\x32')));
        sim.setBlock(0x04, served(vuDetailedSpeedBlock(speeds)));
        VuTechnicalData technical;
        technical.identification = QByteArray(116, '\0');
        technical.sensorPaired = QByteArray(20, '\0');
        technical.calibrations = {vuCalibrationRecord({})};
        sim.setBlock(0x05, served(vuTechnicalBlock(technical)));
        sim.setBlock(0x06, cardData());

        DownloadSettings settings;
        settings.port = tacho.portName();
        settings.startBaud = kFastBaud;
        settings.maxBaud = kFastBaud;
        settings.fileBaseName = QStringLiteral("readback-");
        DownloadOptions options;
        options.fromDate = kFirstDay;
        options.toDate = kFirstDay.addDays(2);
        options.needCard = true;
        const std::atomic<bool> stop{false};
        DownloadWorkflow workflow;
        const DownloadResult result = workflow.run(
            settings, options, stop, [](const QString&) {}, [](int) {});
        QVERIFY2(result.success, qPrintable(result.error));

        QString decodeError;
        const DddReport report =
            Decoder::decodeFile(result.output, ovrant::test::kDecodeNow, &decodeError);
        QVERIFY2(decodeError.isEmpty(), qPrintable(decodeError));
        QCOMPARE(report.fileType, DddFileType::Tachograph);
        QCOMPARE(report.dayInformation.size(), 3);
        QCOMPARE(report.activityDaily.size(), 4 + 6 + 2);
        QCOMPARE(report.tachoEvents.size(), 3);
        QCOMPARE(report.tachoFaults.size(), 1);
        QCOMPARE(report.detailedSpeed.size(), 5);
        QCOMPARE(report.calibrationData.size(), 1);
        int cardRecords = 0;
        for (const DddBlock& block : report.blocks)
            cardRecords += block.fileNumber.startsWith(QLatin1String("05")) ||
                                   block.fileNumber == QLatin1String("0002")
                               ? 1
                               : 0;
        QCOMPARE(cardRecords, 3);
        QCOMPARE(report.vehicles.size(), 1);
        // The card data are not glued into the last vehicle-unit block.
        const DddBlock& technicalBlock = report.blocks.at(6);
        // Index 6 follows from the transfer order: overview 0, days 1 to 3, events 4, speed 5,
        // technical data 6, card from 7 on.
        QCOMPARE(technicalBlock.fileNumber, QStringLiteral("7605"));
        QCOMPARE(technicalBlock.data, vuTechnicalBlock(technical));
        QCOMPARE(report.blocks.at(7).fileNumber, QStringLiteral("0002"));
    }
};

OVRANT_TEST_MAIN(TestDownloadReadback)
#include "tst_readback.moc"
