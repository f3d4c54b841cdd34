/*
 * Decodes one vehicle-unit download once and checks the resulting report against fixed values,
 * group by group. The set-up splits the bytes into blocks and parses them straight into a shared
 * report, which the later tests read without decoding again. The inventory test also writes to
 * that report, and the test after it compares that list with a full run of the public decoder, so
 * the order of the slots matters. The analysis figures are taken from a decode of their own.
 * Several figures are tied together, so a change in the parser usually shows in more than one
 * test.
 */
#include "ddd/ddd_decoder.h"
#include "ddd/ddd_vu_internal.h"
#include "test_main.h"
#include "time_zone.h"
#include "vu_rows.h"

#include <QFile>
#include <QMap>

using namespace ovrant::ddd;
using namespace ovrant::test::ddd;
using ovrant::test::kDecodeNow;

// The real first-generation vehicle-unit download: 76 01, 30 days of 76 02,
// 76 03, 76 04 and 76 05.
class TestVuRealFile : public QObject {
    Q_OBJECT

    // The decoder shows its times in the local zone; the expected texts are UTC.
    const ovrant::test::ScopedTimeZone m_utc{"UTC"};

    // Shared by the slots below and filled in initTestCase(). Qt Test runs slots in the order of
    // their declaration, and inventory() adds to this report before throughTheDecoder() compares
    // with it. Keep that order when adding a test.
    DddReport m_report;
    // The raw bytes, kept so that the last two tests can start again from the file and not from
    // the parsed report.
    QByteArray m_data;

private slots:
    // Qt Test calls this slot before the others and runs none of them if a check in it fails, so
    // the tests below can rely on a filled report.
    void initTestCase()
    {
        const QByteArray data = ovrant::test::realFixture("vu-gen1-30days-activity.ddd");
        // Checked before parsing, so that a missing or changed fixture fails here with a clear
        // number and not later as dozens of wrong values.
        QCOMPARE(data.size(), 103348);
        m_data = data;
        // The two stages are called directly, so the file type is set by hand here. Parsing gets
        // only the report and the time, not the bytes, so the split has to fill the blocks first.
        m_report.fileType = DddFileType::Tachograph;
        Decoder::splitTachographBlocks(m_report, data);
        detail::parseTachographData(m_report, kDecodeNow);
    }

    void blocks()
    {
        // A block number that does not occur reads as 0 from the map, so a missing block fails the
        // check without a separate test. The counts add up to 34, the number of signatures that
        // inventory() expects.
        QMap<QString, int> counts;
        for (const DddBlock& block : std::as_const(m_report.blocks)) {
            counts[block.fileNumber] += 1;
        }
        QCOMPARE(counts.value("7601"), 1);
        QCOMPARE(counts.value("7602"), 30);
        QCOMPARE(counts.value("7603"), 1);
        QCOMPARE(counts.value("7604"), 1);
        QCOMPARE(counts.value("7605"), 1);
    }

    void overview()
    {
        QCOMPARE(m_report.vin, QStringLiteral("ZZZ00000000000002"));
        QCOMPARE(m_report.registrationNumber, QStringLiteral("AA0030A"));
        QCOMPARE(m_report.vehicleRegistrationNation, QStringLiteral("Испания")); // nation 15 (0x0F)
        QCOMPARE(valueOf(m_report.currentDateTime, "currentDateTime"),
                 QStringLiteral("07.09.2022 10:09:25"));
        // The hour is written without a leading zero, so midnight reads 0:00:00, while day and
        // month keep two digits. The same format holds for the date-time texts in the other tests.
        QCOMPARE(valueOf(m_report.downloadablePeriod, "minDownloadableTime"),
                 QStringLiteral("04.08.2021 0:00:00"));
        QCOMPARE(valueOf(m_report.downloadablePeriod, "maxDownloadableTime"),
                 QStringLiteral("07.09.2022 0:00:00"));
        QCOMPARE(valueOf(m_report.insertedCardType, "driverCardSlot"),
                 QStringLiteral("No card inserted"));
        QCOMPARE(valueOf(m_report.insertedCardType, "co-driverCardSlot"),
                 QStringLiteral("No card inserted"));
        QCOMPARE(valueOf(m_report.downloadActivity, "downloadingTime"),
                 QStringLiteral("30.08.2022 17:30:16"));
        QCOMPARE(valueOf(m_report.downloadActivity, "cardType"), QStringLiteral("Company Card"));
        QCOMPARE(valueOf(m_report.downloadActivity, "driverCardNumber"),
                 QStringLiteral("EB10000001000103"));
        QCOMPARE(valueOf(m_report.downloadActivity, "companyOrWorkshopName"),
                 QStringLiteral("COMPANY 01"));
        // inventory() finds the same figures by another way, as record counts: one company lock
        // and no control activity.
        QCOMPARE(m_report.companyLocks.size(), 1);
        QCOMPARE(m_report.controlActivity.size(), 0);
    }

    // The first and last rows pin the order as well as the values. 31.07.2022 to 29.08.2022 is one
    // day of July and 29 of August, 30 in all, and dayNo counts them from 1, so row 29 has number
    // 30. The two odometer readings are those from which statistics() gets its distance.
    void days()
    {
        QCOMPARE(m_report.dayInformation.size(), 30);
        const QVariantMap first = rowAt(m_report.dayInformation, 0);
        const QVariantMap last = rowAt(m_report.dayInformation, 29);
        QCOMPARE(first.value("timeReal").toString(), QStringLiteral("31.07.2022 23:59:59"));
        QCOMPARE(first.value("odometerValueMidnight").toInt(), 265563);
        QCOMPARE(first.value("dayNo").toInt(), 1);
        QCOMPARE(last.value("timeReal").toString(), QStringLiteral("29.08.2022 23:59:59"));
        QCOMPARE(last.value("odometerValueMidnight").toInt(), 266569);
        QCOMPARE(last.value("dayNo").toInt(), 30);
    }

    void activityChanges()
    {
        // Both lists hold one row for each of the 223 activity records, so neither may drop or
        // merge rows.
        QCOMPARE(m_report.activityDaily.size(), 223);
        QCOMPARE(m_report.activityChanges.size(), 223);
        // A day without card data: two changes, card not inserted, rest from 00:00.
        int notInsertedRestAtMidnight = 0;
        for (const QVariant& row : std::as_const(m_report.activityChanges)) {
            const QVariantMap map = row.toMap();
            // A missing or unreadable "minutes" value also converts to 0, so the time alone would
            // not prove a change at midnight. The card status and the activity have to match as
            // well.
            if (map.value("minutes").toInt() == 0 &&
                map.value("cardStatus").toString() == QLatin1String("Not Inserted") &&
                map.value("activity").toString() == QLatin1String("Rest")) {
                ++notInsertedRestAtMidnight;
            }
        }
        // A lower bound and not an exact count: with two such changes on a day without card data,
        // 40 rows stand for 20 days.
        QVERIFY(notInsertedRestAtMidnight >= 40);
    }

    // Checks the merged sessions, not the raw records: inventory() still counts 12, and the two
    // doubles are gone here. The first session was begun on 30.07.2022, the evening before the
    // first downloaded day, and is kept with its true insertion time.
    void cardInsertions()
    {
        // 12 records in the blocks; two sessions over midnight are recorded twice.
        QCOMPARE(m_report.cardIwData.size(), 10);
        const QVariantMap first = rowAt(m_report.cardIwData, 0);
        QCOMPARE(first.value("cardHolderSurname").toString(), QStringLiteral("DRIVER 02"));
        QCOMPARE(first.value("cardHolderFirstNames").toString(), QStringLiteral("FIRSTNAME 02"));
        QCOMPARE(first.value("driverCardNumber").toString(), QStringLiteral("E00000005M000001"));
        QCOMPARE(first.value("cardInsertionDate").toString(),
                 QStringLiteral("30.07.2022 14:45:38"));
        QCOMPARE(first.value("cardWithdrawalTime").toString(),
                 QStringLiteral("31.07.2022 3:45:20"));
        // The session's distance follows from the two readings: 265549 - 265382 = 167 km. Swapped
        // fields would give a negative distance.
        QCOMPARE(first.value("vehicleOdometerValueAtInsertion").toInt(), 265382);
        QCOMPARE(first.value("vehicleOdometerValueAtWithdrawal").toInt(), 265549);
        QCOMPARE(first.value("cardExpiryDate").toString(), QStringLiteral("05.03.2023"));
        QCOMPARE(first.value("cardSlot").toString(), QStringLiteral("Водитель"));
        // For this driver the previous vehicle is the same one, with the registration number that
        // overview() expects. The second record below names another vehicle, so a parser that
        // copied the unit's own number into this field would fail there.
        QCOMPARE(first.value("prevVehicleRegistrationNumber").toString(),
                 QStringLiteral("AA0030A"));
        QCOMPARE(first.value("prevCardWithdrawalTime").toString(),
                 QStringLiteral("29.07.2022 15:44:40"));
        QCOMPARE(first.value("manualInputFlag").toString(), QStringLiteral("Да"));
        const QVariantMap second = rowAt(m_report.cardIwData, 1);
        QCOMPARE(second.value("cardHolderSurname").toString(), QStringLiteral("DRIVER 03"));
        QCOMPARE(second.value("driverCardNumber").toString(), QStringLiteral("E00000006Y000001"));
        QCOMPARE(second.value("prevVehicleRegistrationNumber").toString(),
                 QStringLiteral("AA00-31A"));
        // The one record without manual input.
        int manual = 0;
        for (const QVariant& row : std::as_const(m_report.cardIwData)) {
            // The comparison gives a bool, which adds 1 for a match and 0 otherwise. With 10 rows,
            // 9 matches leave exactly one record without manual input.
            manual += row.toMap().value("manualInputFlag").toString() == QStringLiteral("Да");
        }
        QCOMPARE(manual, 9);
    }

    // Counts the rows by entry type and by driver. Of the 17 entries 8 are of type "Begin", which
    // leaves 9 of another type, and 15 belong to the card that cardInsertions() finds for DRIVER
    // 02.
    void places()
    {
        QCOMPARE(m_report.placeDailyWorkPeriod.size(), 17);
        int begins = 0;
        int driver02 = 0;
        for (const QVariant& row : std::as_const(m_report.placeDailyWorkPeriod)) {
            const QVariantMap map = row.toMap();
            begins += map.value("entryTypeDailyWorkPeriod").toString() == QLatin1String("Begin");
            driver02 +=
                map.value("driverCardNumber").toString() == QLatin1String("E00000005M000001");
            // QCOMPARE leaves the test at the first mismatch, so the loop stops at the first wrong
            // row and the sums below are then not checked.
            QCOMPARE(map.value("dailyWorkPeriodCountry").toString(), QStringLiteral("Испания"));
            // The region is shown by its code in hexadecimal, in capitals including the X, and the
            // comparison is sensitive to case.
            QCOMPARE(map.value("dailyWorkPeriodRegion").toString(), QStringLiteral("REGION 0X0E"));
        }
        QCOMPARE(begins, 8);
        QCOMPARE(driver02, 15);
    }

    // Checks events, faults, overspeeding and time adjustments together. The lists that must be
    // empty are checked too, so records read as the wrong kind are noticed even when the total is
    // right.
    void eventsAndFaults()
    {
        QCOMPARE(m_report.tachoFaults.size(), 0);
        QCOMPARE(m_report.tachoEvents.size(), 28);
        QCOMPARE(m_report.events.size(), 28);
        QMap<QString, int> types;
        int longest = 0;
        for (const QVariant& row : std::as_const(m_report.tachoEvents)) {
            const QVariantMap map = row.toMap();
            types[map.value("eventTypeEnglish").toString()] += 1;
            // Only the start of the purpose text is compared, so every purpose beginning with
            // these words counts. 21 of the 28 events do, which leaves 7 recorded for another
            // purpose.
            longest += map.value("eventRecordPurposeEnglish").toString().startsWith("The longest");
            // An event with no card in the driver slot shows a single blank here, not an empty
            // text. The two do not compare equal.
            QCOMPARE(map.value("cardNumberDriverSlotBegin").toString(), QStringLiteral(" "));
        }
        // The three types account for all the rows: 15 + 12 + 1 = 28. An event decoded as a fourth
        // type would therefore make one of these counts too low.
        QCOMPARE(types.value("General event - Driving without an appropriate card"), 15);
        QCOMPARE(types.value("General event - Power supply interruption"), 12);
        QCOMPARE(types.value("General event - Motion data error"), 1);
        QCOMPARE(longest, 21);

        QCOMPARE(m_report.overSpeedingControl.size(), 3);
        // A null and an empty QString compare equal, so this accepts either form of a time that
        // was not recorded.
        QCOMPARE(valueOf(m_report.overSpeedingControl, "lastOverspeedControlTime"), QString());
        QCOMPARE(valueOf(m_report.overSpeedingControl, "numberOfOverspeedSince"),
                 QStringLiteral("6"));
        QCOMPARE(m_report.overSpeedingEvents.size(), 10);
        int driver07 = 0;
        for (const QVariant& row : std::as_const(m_report.overSpeedingEvents)) {
            const QVariantMap map = row.toMap();
            QCOMPARE(map.value("eventType1").toString(), QStringLiteral("Превышение скорости"));
            // The field may carry other text before the card number, so only its end is compared.
            // places() can test for equality because its field holds the bare number.
            driver07 +=
                map.value("cardNumberDriverSlotBegin11").toString().endsWith("E00000007F000002");
        }
        QCOMPARE(driver07, 6);
        QCOMPARE(m_report.timeAdjustments.size(), 0);
    }

    void detailedSpeed()
    {
        // Each row covers one minute and gives 60 chart points, one a second: 1440 x 60 = 86400.
        // statistics() divides by the same number for the average speed.
        QCOMPARE(m_report.detailedSpeed.size(), 1440);
        QCOMPARE(m_report.charts.size(), 1440 * 60);
        QCOMPARE(rowAt(m_report.detailedSpeed, 0).value("speedBlockBeginDate").toString(),
                 QStringLiteral("31.07.2022 0:09:00"));
        // The 1440 minutes are not one unbroken day: they run from 31.07.2022 to 04.09.2022. The
        // last one is later than the last day block, yet statistics() expects the period to end on
        // 29.08.2022, so speed rows must not extend it.
        QCOMPARE(rowAt(m_report.detailedSpeed, 1439).value("speedBlockBeginDate").toString(),
                 QStringLiteral("04.09.2022 4:32:00"));
    }
    // Checks the unit, its paired sensor and its calibrations. The first two are lists of named
    // values, so their sizes, 11 and 6, count fields and not devices. The calibrations are real
    // records, one row each.
    void technicalData()
    {
        QCOMPARE(m_report.vuIdentification.size(), 11);
        QCOMPARE(valueOf(m_report.vuIdentification, "vuManufacturerName"),
                 QStringLiteral("VU Manufacturer"));
        QCOMPARE(valueOf(m_report.vuIdentification, "vuManufacturerAddress"),
                 QStringLiteral("VU Manufacturer Address"));
        QCOMPARE(valueOf(m_report.vuIdentification, "vuSerialNumber"), QStringLiteral("2"));
        QCOMPARE(valueOf(m_report.vuIdentification, "monthYear"), QStringLiteral("05.2020"));
        QCOMPARE(m_report.sensorPaired.size(), 6);
        QCOMPARE(valueOf(m_report.sensorPaired, "sensorSerialNumber"), QStringLiteral("2"));
        QCOMPARE(valueOf(m_report.sensorPaired, "monthYear"), QStringLiteral("04.2015"));
        QCOMPARE(valueOf(m_report.sensorPaired, "sensorPairingDateFirst"),
                 QStringLiteral("28.04.2016 8:50:36"));

        QCOMPARE(m_report.calibrationData.size(), 3);
        // Listed in the order of the rows: the loop compares row i with text i, so a change in the
        // order of the calibrations fails even if all three are present.
        const QStringList purposes{"Activation: recording of calibration parameters known at the "
                                   "moment of activation",
                                   "First Installation: first calibration of the VU after its "
                                   "activation",
                                   "Installation: first calibration of the VU in the current "
                                   "vehicle"};
        // The three calibrations share workshop, card, vehicle and odometer values and differ here
        // only in their purpose, so the same expectations serve for each row.
        for (int i = 0; i < 3; ++i) {
            const QVariantMap row = rowAt(m_report.calibrationData, i);
            QCOMPARE(row.value("calibrationPurposeEnglish").toString(), purposes.at(i));
            QCOMPARE(row.value("workshopName").toString(), QStringLiteral("WORKSHOP 02"));
            QCOMPARE(row.value("workshopAddress").toString(),
                     QStringLiteral("ADDRESS 03, SYNTHETIC STREET 1 TOWN"));
            QCOMPARE(row.value("workshopCardNumber").toString(),
                     QStringLiteral("EB20000002000005"));
            // Only the date is compared: dd.MM.yyyy takes ten characters, and left(10) drops a
            // time of day that may follow it.
            QCOMPARE(row.value("workshopCardExpiryDate").toString().left(10),
                     QStringLiteral("02.06.2021"));
            QCOMPARE(row.value("vehicleIdentificationNumber").toString(),
                     QStringLiteral("ZZZ00000000000002"));
            QCOMPARE(row.value("vehicleRegistrationNation").toString(), QStringLiteral("Испания"));
            QCOMPARE(row.value("vehicleRegistrationNumber").toString(), QStringLiteral("AA0030A"));
            QCOMPARE(row.value("oldOdometerValue").toString(), QStringLiteral("219761"));
            QCOMPARE(row.value("newOdometerValue").toString(), QStringLiteral("0"));
            // This calibration set no new time, so the text has to stay empty and must not turn
            // into a placeholder date. The period in statistics() then starts from the old time.
            QCOMPARE(row.value("newTimeValue").toString(), QString());
            QCOMPARE(row.value("authorisedSpeed").toString(), QStringLiteral("100"));
        }
        const QVariantMap first = rowAt(m_report.calibrationData, 0);
        QCOMPARE(first.value("wVehicleCharacteristicConstant").toString(), QStringLiteral("8831"));
        QCOMPARE(first.value("iTyreCircumference").toString(), QStringLiteral("21200"));
        QCOMPARE(first.value("tyreSize").toString(), QStringLiteral("265-70R19.5"));
        QCOMPARE(first.value("oldTimeValue").toString(), QStringLiteral("13.11.2020 12:16:40"));
    }

    void statistics()
    {
        // The totals are derived from the lists checked above: 3 calibrations, 10 overspeeding
        // events, and the odometer of the last day less that of the first, which is 1006 km.
        QCOMPARE(m_report.totalCalibrations, 3);
        QCOMPARE(m_report.totalOverSpeeding, 10);
        QCOMPARE(m_report.totalDistanceKm, 266569 - 265563);
        QCOMPARE(m_report.daysWithFaults, 0);
        // From the calibrations' old time to the last downloaded day.
        QCOMPARE(m_report.dataStartDate, QStringLiteral("13.11.2020 12:16:40"));
        QCOMPARE(m_report.dataEndDate, QStringLiteral("29.08.2022 23:59:59"));
        // Counts dates and not events: the 10 overspeeding events fall on 6 different days.
        QCOMPARE(m_report.daysWithOverSpeeding, 6);
        QCOMPARE(m_report.maxSpeed, 115);
        // 1440 minutes of 60 speeds each: the sum of the 86400 speeds over
        // their count, compared exactly.
        QCOMPARE(m_report.averageSpeed, 4793305.0 / 86400.0);
        // QCOMPARE allows a tiny relative difference between doubles, and this line does not. The
        // average, about 55.48, must come from one division of the whole sum. Averaging the
        // averages of the minutes could round differently in the last bits, pass the check above
        // and fail here.
        QVERIFY(m_report.averageSpeed == 4793305.0 / 86400.0);
    }

    // Builds the list of sections inside the blocks and counts the records for each section name.
    // These are counts of what the file holds, before any merging, so they can be higher than the
    // report's rows.
    void inventory()
    {
        Decoder::buildTachographChildInventory(m_report);
        QMap<QString, int> names;
        int signatures = 0;
        for (const QVariant& row : std::as_const(m_report.tachoChildSections)) {
            const QVariantMap map = row.toMap();
            // A name returns in each block that has such a section, so the record counts are
            // summed: 30 day blocks together give the 223 activity records.
            names[map.value("name").toString()] += map.value("recordCount").toInt();
            // Signatures are counted as sections and not by their record count, one for each of
            // the 34 blocks.
            signatures += map.value("name").toString() == QLatin1String("Signature");
        }
        QCOMPARE(signatures, 34);
        QCOMPARE(names.value("DayInformation"), 30);
        // Two more than the 10 rows in cardInsertions(), since a session over midnight is recorded
        // in both day blocks.
        QCOMPARE(names.value("VUCardIWData"), 12);
        QCOMPARE(names.value("VUActivityDailyData"), 223);
        QCOMPARE(names.value("VUPlaceDailyWorkPeriodData"), 17);
        QCOMPARE(names.value("VUSpecificConditionData"), 0);
        QCOMPARE(names.value("VUCompanyLocksData"), 1);
        QCOMPARE(names.value("VUControlActivityData"), 0);
        QCOMPARE(names.value("VUFaultData"), 0);
        QCOMPARE(names.value("VUEventData"), 28);
        QCOMPARE(names.value("VUOverSpedingEventData"), 10);
        QCOMPARE(names.value("VUTimeAdjustmentData"), 0);
        QCOMPARE(names.value("VUDetailedSpeedData"), 1440);
        QCOMPARE(names.value("VUCalibrationData"), 3);
        // Every day block is covered from its marker to its signature.
        for (const QVariant& row : std::as_const(m_report.tachoChildSections)) {
            const QVariantMap map = row.toMap();
            // The section is listed even with no records in it. Its length is then 2 and not 0,
            // and the bytes after it are located correctly only if those two are counted.
            if (map.value("name").toString() == QLatin1String("VUSpecificConditionData")) {
                QCOMPARE(map.value("length").toInt(), 2);
            }
        }
    }
    // Runs the public entry point on the raw bytes and expects the same results as the two stages
    // called by hand in initTestCase(). This also covers the detection of the file type, which the
    // set-up fills in itself.
    void throughTheDecoder()
    {
        const DddReport report = Decoder::decode(m_data, QStringLiteral("vu.ddd"), kDecodeNow);
        QCOMPARE(report.fileType, DddFileType::Tachograph);
        QCOMPARE(report.vin, QStringLiteral("ZZZ00000000000002"));
        QCOMPARE(report.registrationNumber, QStringLiteral("AA0030A"));
        QCOMPARE(report.dayInformation.size(), 30);
        QCOMPARE(report.cardIwData.size(), 10);
        QCOMPARE(report.activityChanges.size(), 223);
        QCOMPARE(report.placeDailyWorkPeriod.size(), 17);
        QCOMPARE(report.tachoEvents.size(), 28);
        QCOMPARE(report.tachoFaults.size(), 0);
        QCOMPARE(report.overSpeedingEvents.size(), 10);
        QCOMPARE(report.detailedSpeed.size(), 1440);
        QCOMPARE(report.calibrationData.size(), 3);
        QCOMPARE(report.sensorPaired.size(), 6);
        QCOMPARE(report.vuIdentification.size(), 11);
        QCOMPARE(report.totalDistanceKm, 1006);
        QCOMPARE(report.totalCalibrations, 3);
        QCOMPARE(report.dataEndDate, QStringLiteral("29.08.2022 23:59:59"));
        // Needed before the comparison below, because two empty lists would compare equal and
        // prove nothing.
        QVERIFY(!report.tachoChildSections.isEmpty());
        // The right-hand list was built by inventory(), which has to run before this test.
        QCOMPARE(report.tachoChildSections, m_report.tachoChildSections);
        // The record decoders' rows are the same whatever day the file is read.
        QCOMPARE(report.currentDateTime, m_report.currentDateTime);
        QCOMPARE(report.dayInformation, m_report.dayInformation);
        QCOMPARE(report.cardIwData, m_report.cardIwData);
    }

    // The figures of the analysis, with changes of the same minute (both
    // slots at 00:00) counted in their order in the file.
    void analysisFigures()
    {
        const DddReport report = Decoder::decode(m_data, QStringLiteral("vu.ddd"), kDecodeNow);
        // The driver slot's figures; the co-driver slot, analysed apart,
        // holds rest only in this file.
        const QVariantMap efficiency = report.analysis.value("efficiency").toMap();
        // Work and rest fill the whole period: 2630 + 40570 = 43200 minutes, which is 30 days of
        // 1440. If one figure changes, the other has to change by the same amount.
        QCOMPARE(efficiency.value("totalWorkMinutes").toInt(), 2630);
        QCOMPARE(efficiency.value("totalRestMinutes").toInt(), 40570);
        QCOMPARE(efficiency.value("sessionCount").toInt(), 12);
        const QVariantMap classification = report.analysis.value("classification").toMap();
        QCOMPARE(classification.value("drivingMinutes").toInt(), 1112);
        const QVariantMap violations = report.analysis.value("violations").toMap();
        QCOMPARE(violations.value("tooShortBreakCount").toInt(), 1);
        QCOMPARE(violations.value("totalOvertimeMinutes").toInt(), 7);
        const QVariantMap compliance = report.analysis.value("compliance").toMap();
        QCOMPARE(compliance.value("overallScore").toInt(), 96);
        // A high score does not make the period compliant: it is 96 here, and the two violations
        // listed below still give false.
        QCOMPARE(compliance.value("isCompliant").toBool(), false);
        // The texts are compared in order, the short daily rest before the short break. The second
        // text repeats the count of 1 checked above.
        QCOMPARE(compliance.value("violations").toStringList(),
                 QStringList({QStringLiteral("Недостаточный ежедневный отдых: 07:02 < 11:00"),
                              QStringLiteral("Найдено 1 перерыв короче 15 минут")}));
        const QVariantList days = report.analysis.value("workingHours").toList();
        QCOMPARE(days.size(), 30);
        QCOMPARE(days.at(0).toMap().value("drivingMinutes").toInt(), 122);
        // Index 14 is 14.08.2022, since index 0 is 31.07.2022. Work that lasts to the end of the
        // day ends at 24:00, not at 0:00, which would read as its start.
        QCOMPARE(days.at(14).toMap().value("workEnd").toString(), QStringLiteral("24:00"));
        // The download (2022-09-07) is after the last day: it runs to midnight.
        QCOMPARE(days.last().toMap().value("drivingMinutes").toInt(), 0);
        QCOMPARE(days.last().toMap().value("restMinutes").toInt(), 1440);

        const QVariantMap coDriver = report.analysis.value("coDriverAnalysis").toMap();
        QCOMPARE(coDriver.value("workingHours").toList().size(), 30);
        QCOMPARE(coDriver.value("efficiency").toMap().value("totalWorkMinutes").toInt(), 0);
        // A slot with rest alone still gets all 30 days, so its rest is the full 30 x 1440 = 43200
        // minutes and its work is 0.
        QCOMPARE(coDriver.value("efficiency").toMap().value("totalRestMinutes").toInt(), 43200);
        QCOMPARE(coDriver.value("compliance").toMap().value("isCompliant").toBool(), true);
    }
};

OVRANT_TEST_MAIN(TestVuRealFile)
#include "tst_vu_real_file.moc"
