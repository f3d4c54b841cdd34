/*
 * Decodes whole driver cards: a real first-generation download, a national-variant file built in
 * memory, and pseudo-random bytes in each elementary file. splitAndDecode runs two stages in a
 * fixed order, because the parser works on the blocks that the splitter puts into the report; the
 * test of decodeFile takes the same fixture from its path up to the finished analysis. The helpers
 * value and column pull texts out of the row lists for comparison. The expected figures belong to
 * this fixture and this builder, so changing either means working them out again.
 */
#include "ddd/ddd_card_internal.h"
#include "ddd/ddd_decoder.h"
#include "ddd_builders.h"
#include "ddd_card_builders.h"
#include "ddd_oracles.h"
#include "test_main.h"

#include <QFile>
#include <QSet>

using namespace ovrant::ddd;
using namespace ovrant::test::ddd;

namespace {

// Later than the dates these tests expect from the cards, and fixed, so that figures derived from
// the current time do not change from run to run.
const QDateTime fixedNow(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

// The split must come first: the parser reads report.blocks and would find an empty list. The file
// type is set by hand because decodeFile, which otherwise supplies it, is not involved.
DddReport splitAndDecode(const QByteArray& bytes)
{
    DddReport report;
    report.fileType = DddFileType::DriverCard;
    Decoder::splitDriverCardBlocks(report, bytes);
    detail::parseDriverCardData(report, fixedNow);
    return report;
}

// Takes the first row whose description matches; a later row with the same description is not
// seen.
QString value(const QVariantList& rows, const QString& description)
{
    for (const QVariant& row : rows) {
        const QVariantMap map = row.toMap();
        if (map.value("description").toString() == description) {
            return map.value("value").toString();
        }
    }
    // Keeps an absent row apart from a row with an empty text. The control activity checks compare
    // with an empty QString and would otherwise pass when the row is not there at all.
    return QStringLiteral("<missing>");
}

// Adds one entry for each row, an empty text where the key is missing, so positions in the result
// match positions in rows.
QStringList column(const QVariantList& rows, const char* key)
{
    QStringList out;
    for (const QVariant& row : rows) {
        out.append(row.toMap().value(QLatin1String(key)).toString());
    }
    return out;
}

QByteArray readFixture(const QString& name)
{
    return ovrant::test::realFixture(name);
}

// The texts cannot be ordered as they stand because the day comes first: 28.01.2022 would sort
// after 01.02.2022.
QDate dmy(const QString& text)
{
    return QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
}

// A national-variant download: every data record followed by a 64-byte
// signature record of type 0x81, a C209 certificate, Cyrillic texts (code page 5).
QByteArray nationalVariantFile()
{
    // The signature has the same id as its data record, so only the type byte tells them apart. If
    // the type were ignored, the 64 bytes of 0x5A would be decoded as a second copy of the file.
    const auto withSignature = [](quint16 id, const QByteArray& data) {
        return cardRecord(id, 0x00, data) + cardRecord(id, 0x81, QByteArray(64, '\x5A'));
    };
    CardIdentificationFields holder;
    holder.nation = 43;
    holder.cardNumber = "RUD0000000123000";
    holder.codePage = 0x05;
    // The texts are ISO 8859-5: B3 B8 B1 B4 B4 is ГИБДД. The 13 bytes of the first names include
    // the space between Иван and Иванович.
    holder.authority = QByteArray("\xB3\xB8\xB1\xB4\xB4", 5);
    holder.surname = QByteArray("\xB8\xD2\xD0\xDD\xDE\xD2", 6);
    holder.firstNames = QByteArray("\xB8\xD2\xD0\xDD \xB8\xD2\xD0\xDD\xDE\xD2\xD8\xE7", 13);
    holder.birthDate = QByteArray::fromHex("19750704");
    holder.language = "ru";

    QList<QByteArray> days;
    // 1672531200 is midnight UTC on 1 January 2023, and steps of 86400 seconds lead up to 6
    // January. Two changes a day, at minutes 480 and 720 (08:00 and 12:00), make the 12 activity
    // changes the test expects.
    for (int i = 0; i < 6; ++i) {
        days.append(cardDayRecord(0, 1672531200 + quint32(i) * 86400, 0x00, quint8(0x40 + i),
                                  quint16(100 * (i + 1)),
                                  {cardActivityChange(false, false, false, 3, 480),
                                   cardActivityChange(false, false, false, 0, 720)}));
    }
    quint16 oldest = 0;
    quint16 newest = 0;
    // A day record takes 16 bytes here, 12 of header and 2 for each change, so the six need 96.
    // Laid from offset 120 in a ring of 150 bytes, the second one, at 136, has 14 bytes before the
    // end and 2 at the start, and the last one ends at 66. oldest and newest receive the positions
    // that cardActivityFile needs below.
    const QByteArray ring = cardActivityRing(days, 150, 120, &oldest, &newest);

    QList<QByteArray> vehicles;
    // The plate bytes read as А123ВС77 in ISO 8859-5. Its letters are Cyrillic, so the expected
    // text must use Cyrillic letters too, although the Latin ones look the same.
    for (int i = 0; i < 3; ++i) {
        vehicles.append(
            cardVehicleRecord(1000 + quint32(i), 1100 + quint32(i), 1672531200 + quint32(i) * 86400,
                              1672531200 + quint32(i) * 86400 + 3600, 43,
                              QByteArray("\xB0\x31\x32\x33\xB2\xC1\x37\x37", 8), 1, 0x05));
    }
    // An unused fourth slot: 0xFF over the 31 bytes of a vehicle record. It must not become a row.
    // The index 2 given to cardVehiclesFile names the third slot, the newest one in use.
    vehicles.append(QByteArray(31, '\xFF'));
    const QList<QByteArray> places = {cardPlaceRecord(1672560000, 0, 43, 0, 1000),
                                      cardPlaceRecord(1672600000, 1, 43, 0, 1100)};

    // The declared sizes must agree with the files that follow: 0x0096 is the ring of 150 bytes,
    // 0x0004 the vehicle slots and 2 the places. The closing record repeats the activity file's id
    // with type 0x02 and comes after the real one, so reading it would disturb days already found.
    return cardRecord(0x0002, 0x00, cardIccFile(CardIccFields())) +
           cardRecord(0x0005, 0x00, QByteArray::fromHex("0000000102030405")) +
           cardRecord(0xC209, 0x00, QByteArray(205, '\x7F')) +
           withSignature(
               0x0501, cardApplicationIdentificationFile(1, 0, 12, 24, QByteArray::fromHex("0096"),
                                                         QByteArray::fromHex("0004"), 2)) +
           withSignature(0x0520, cardIdentificationFile(holder)) +
           withSignature(0x0504, cardActivityFile(oldest, newest, ring)) +
           withSignature(0x0505, cardVehiclesFile(2, vehicles)) +
           withSignature(0x0506, cardPlacesFile(1, places)) +
           cardRecord(0x0504, 0x02, QByteArray(40, '\x11'));
}

} // namespace

// Has no fields: each slot reads or builds its own input, so a single one can be run by name.
class TestCardFiles : public QObject {
    Q_OBJECT

private slots:
    // Uses the splitter and the parser without the later analysis, so the expected values come
    // straight from the card's files. The counts catch lost or repeated records, and the texts
    // catch fields read at a wrong offset.
    void realFirstGenerationCard()
    {
        const QByteArray bytes = readFixture("card-gen1-wrapped.ddd");
        // Stops here when the fixture cannot be read; otherwise the failure would look like a
        // decoding error in the first comparison.
        QVERIFY(!bytes.isEmpty());
        const DddReport report = splitAndDecode(bytes);

        QCOMPARE(report.cardNumber, QStringLiteral("E00000000T000001"));
        QCOMPARE(report.driverSurname, QStringLiteral("DRIVER 01"));
        QCOMPARE(report.driverFirstName, QStringLiteral("FIRSTNAME 01"));
        QCOMPARE(report.driverName, QStringLiteral("DRIVER 01 FIRSTNAME 01"));
        QCOMPARE(report.registrationNumber, QStringLiteral("AA0015A"));
        // The period runs from midnight of the first activity day to the last second of the last
        // one, so it must match the first and last dates checked below.
        QCOMPARE(report.dataStartDate, QStringLiteral("28.01.2022 0:00:00"));
        QCOMPARE(report.dataEndDate, QStringLiteral("28.04.2023 23:59:59"));
        QCOMPARE(report.birthDate, QStringLiteral("1 января 1980 г."));
        QCOMPARE(report.expiryDate, QStringLiteral("5 октября 2023 г."));
        QCOMPARE(report.issuingAuthorityName, QStringLiteral("ISSUING AUTHORITY"));
        QCOMPARE(value(report.cardIdentification, "cardIssueDate"),
                 QStringLiteral("3 октября 2018 г."));
        QCOMPARE(value(report.cardIdentification, "cardValidityBegin"),
                 QStringLiteral("5 октября 2018 г."));
        QCOMPARE(value(report.cardIdentification, "cardHolderPreferredLanguage"),
                 QStringLiteral("es"));

        QCOMPARE(value(report.applicationIdentification, "activityStructureLength"),
                 QStringLiteral("13776"));
        QCOMPARE(value(report.applicationIdentification, "noOfCardVehicleRecords"),
                 QStringLiteral("200"));
        QCOMPARE(value(report.applicationIdentification, "noOfCardPlaceRecords"),
                 QStringLiteral("112"));
        QCOMPARE(value(report.applicationIdentification, "typeOfTachographCardID"),
                 QStringLiteral("Driver Card"));
        QCOMPARE(value(report.applicationIdentification, "cardStructureVersion"),
                 QStringLiteral("0000"));
        QCOMPARE(value(report.applicationIdentification, "noOfEventsPerType"),
                 QStringLiteral("12"));
        QCOMPARE(value(report.applicationIdentification, "noOfFaultsPerType"),
                 QStringLiteral("24"));
        QCOMPARE(report.cardIcc.size(), 9);
        // Serial part 00 00 00 01; month and year of manufacture BCD 10 18.
        QCOMPARE(value(report.cardIcc, "serialNumber"), QStringLiteral("1"));
        QCOMPARE(value(report.cardIcc, "monthYear"), QStringLiteral("10.2018"));
        QCOMPARE(value(report.cardIc, "icSerialNumber"), QStringLiteral("00000001"));
        QCOMPARE(value(report.cardIdentification, "cardIssuingMemberState"),
                 QStringLiteral("Испания"));
        QCOMPARE(value(report.cardIdentification, "cardIssuingAuthorityName"),
                 QStringLiteral("ISSUING AUTHORITY"));
        QCOMPARE(report.drivingLicenceIssuingNation, QStringLiteral("Испания"));

        // The activity ring has wrapped: every day comes out, oldest first.
        QCOMPARE(report.activities.size(), 227);
        const QStringList dates = column(report.activities, "activityRecordDate");
        QCOMPARE(dates.first(), QStringLiteral("28.01.2022"));
        QCOMPARE(dates.last(), QStringLiteral("28.04.2023"));
        // Strictly rising dates prove the order and also that no day comes out twice where the
        // ring wraps. The sum of the distances then catches a misread record that still has a
        // fitting date.
        int distance = 0;
        for (int i = 0; i < dates.size(); ++i) {
            if (i > 0) {
                QVERIFY2(dmy(dates[i - 1]) < dmy(dates[i]), qPrintable(dates[i]));
            }
            distance += report.activities[i].toMap().value("activityDayDistance").toInt();
        }
        QCOMPARE(distance, 31847);
        QVERIFY(!report.activityChanges.isEmpty());
        // Each activity change has its own chart entry, so the two lists must be equally long.
        QCOMPARE(report.charts.size(), report.activityChanges.size());
        // Asks only that no change sorts before the one ahead of it. Equal neighbours pass, unlike
        // the dates above.
        for (int i = 1; i < report.activityChanges.size(); ++i) {
            QVERIFY(!activityChangeLess(report.activityChanges[i], report.activityChanges[i - 1]));
        }

        QCOMPARE(report.vehicles.size(), 200);
        const QStringList plates = column(report.vehicles, "vehicleRegistrationNumber1");
        QCOMPARE(QSet<QString>(plates.begin(), plates.end()).size(), 21);
        // The 21 counts add up to 200, the number of vehicle rows, so together with the distinct
        // count there is no room for a plate outside this list. Hyphens and spaces belong to the
        // plate: AA00-02A must keep its hyphen.
        const QList<QPair<QString, int>> plateCounts = {
            {"AA00-02A", 12}, {"AA0003A", 5},   {"AA0004A", 92}, {"AA0005A", 7},  {"AA0006A", 4},
            {"AA00 07A", 5},  {"AA0008A", 6},   {"AA00-09A", 1}, {"AA00 10A", 1}, {"AA0011A", 6},
            {"AA0012A", 1},   {"AA0013A", 6},   {"AA0014A", 8},  {"AA0015A", 17}, {"AA0016A", 2},
            {"AA0017A", 4},   {"AA00-18A", 10}, {"AA0019A", 9},  {"AA0020A", 1},  {"AA0021A", 2},
            {"AA0022A", 1}};
        for (const auto& [plate, count] : plateCounts) {
            QVERIFY2(plates.count(plate) == count, qPrintable(plate));
        }
        for (const QVariant& vehicle : report.vehicles) {
            QCOMPARE(vehicle.toMap().value("vehicleRegistrationNation1").toString(),
                     QStringLiteral("Испания"));
        }
        QCOMPARE(report.places.size(), 112);

        QCOMPARE(report.events.size(), 0);
        QCOMPARE(report.faults.size(), 6);
        QCOMPARE(report.faults.first().toMap().value("faultBeginTime").toString(),
                 QStringLiteral("15.05.2019 16:59:09"));
        for (const QVariant& fault : report.faults) {
            const QVariantMap row = fault.toMap();
            QCOMPARE(row.value("faultVehicleRegistrationNumber").toString(),
                     QStringLiteral("AA0001A"));
            QCOMPARE(
                row.value("faultType").toString(),
                QStringLiteral("Неисправность оборудования записи: внутренняя неисправность VU"));
            for (const char* key : {"faultBeginTime", "faultEndTime"}) {
                // The first ten characters are the date, 15.05.2019 out of 15.05.2019 16:59:09.
                // The range is checked for both times of each fault, because only the first begin
                // time is compared in full above.
                const QDate day =
                    QDate::fromString(row.value(QLatin1String(key)).toString().left(10),
                                      QStringLiteral("dd.MM.yyyy"));
                QVERIFY2(day >= QDate(2019, 5, 15) && day <= QDate(2019, 5, 21), key);
            }
        }

        QCOMPARE(value(report.currentUsage, "sessionOpenTime"),
                 QStringLiteral("28.04.2023 11:15:30"));
        QCOMPARE(value(report.currentUsage, "vehicleRegistrationNumber"),
                 QStringLiteral("AA0015A"));
        QCOMPARE(value(report.currentUsage, "vehicleRegistrationNation"),
                 QStringLiteral("Испания"));
        QCOMPARE(report.controlActivity.size(), 9);
        QCOMPARE(value(report.controlActivity, "controlType"), QStringLiteral("No Activity"));
        QCOMPARE(value(report.controlActivity, "controlTime"), QStringLiteral("01.01.1970"));
        QCOMPARE(value(report.controlActivity, "cardNumber"), QString());
        QCOMPARE(value(report.controlActivity, "vehicleRegistrationNumber"), QString());
        QCOMPARE(value(report.controlActivity, "controlDownloadPeriodBegin"), QString());
        QCOMPARE(value(report.controlActivity, "controlDownloadPeriodEnd"), QString());
        QCOMPARE(report.specificConditions.size(), 0);
        QCOMPARE(report.lastCardDownload, QStringLiteral("28.04.2023 11:35:04"));
        // The vehicle texts come from the card's records, not from pieces of
        // its certificates.
        QCOMPARE(report.vin, QString());
        QCOMPARE(report.registrationNumber, QStringLiteral("AA0015A"));
        QCOMPARE(report.drivingLicenceIssuingAuthority, QStringLiteral("ISSUING AUTHORITY"));
        QCOMPARE(report.drivingLicenceNumber, QStringLiteral("00000000"));
    }

    // Covers what the test above leaves out: opening the path, setting the file type and computing
    // the analysis. A few of the same card values are compared again to show that the later stages
    // leave them as they were.
    void realCardThroughTheDecoder()
    {
        const QString path = ovrant::test::realFixturePath("card-gen1-wrapped.ddd");
        QString error;
        const DddReport report = Decoder::decodeFile(path, fixedNow, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(report.fileType, DddFileType::DriverCard);
        QCOMPARE(report.cardNumber, QStringLiteral("E00000000T000001"));
        QCOMPARE(report.driverName, QStringLiteral("DRIVER 01 FIRSTNAME 01"));
        QCOMPARE(report.birthDate, QStringLiteral("1 января 1980 г."));
        QCOMPARE(report.issuingAuthorityName, QStringLiteral("ISSUING AUTHORITY"));
        QCOMPARE(report.lastCardDownload, QStringLiteral("28.04.2023 11:35:04"));
        QCOMPARE(report.activities.size(), 227);
        QCOMPARE(report.activities.first().toMap().value("activityRecordDate").toString(),
                 QStringLiteral("28.01.2022"));
        QCOMPARE(report.activities.last().toMap().value("activityRecordDate").toString(),
                 QStringLiteral("28.04.2023"));
        QCOMPARE(report.vehicles.size(), 200);
        QCOMPARE(report.places.size(), 112);
        QCOMPARE(report.faults.size(), 6);
        QCOMPARE(report.events.size(), 0);
        QCOMPARE(value(report.currentUsage, "vehicleRegistrationNumber"),
                 QStringLiteral("AA0015A"));
        // The licence rows come first in asn1Fields, before anything the scan adds.
        QCOMPARE(report.asn1Fields.value(0).toMap().value("description").toString(),
                 QStringLiteral("drivingLicenceIssuingAuthority"));
        QVERIFY(!report.analysis.value("workingHours").toList().isEmpty());

        // The analysis as figures. The newest day (0576) ends at the last
        // download (11:35): its last change, a drive from 12:16, starts no
        // stretch, so it is no longer 728 minutes of driving to midnight.
        const QVariantList days = report.analysis.value("workingHours").toList();
        // The analysis must give one entry for each of the 227 activity days, and totalDays must
        // report the same number.
        QCOMPARE(days.size(), 227);
        QCOMPARE(report.totalDays, 227);
        const QVariantMap last = days.last().toMap();
        QCOMPARE(last.value("dayKey").toString(), QStringLiteral("0576"));
        // Counted to midnight, the change at 12:16 (minute 736) would add 1440 - 736 = 704 minutes
        // to these 24, which is where 728 comes from.
        QCOMPARE(last.value("drivingMinutes").toInt(), 24);
        QCOMPARE(last.value("workEnd").toString(), QStringLiteral("12:16"));
        const QVariantMap compliance = report.analysis.value("compliance").toMap();
        // The list is compared whole, so the order of the messages matters as well as their
        // wording. The weekly rest of 20:17 must also agree with the figure in restBreaks checked
        // at the end.
        QCOMPARE(compliance.value("violations").toStringList(),
                 QStringList({QStringLiteral("Превышен дневной лимит вождения: 09:32 > 9:00"),
                              QStringLiteral("Недостаточный еженедельный отдых: 20:17 < 24:00"),
                              QStringLiteral("Найдено 22 перерыва короче 15 минут")}));
        QCOMPARE(compliance.value("isCompliant").toBool(), false);
        QCOMPARE(compliance.value("overallScore").toInt(), 36);
        const QVariantMap cycles = report.analysis.value("drivingCycles").toMap();
        QCOMPARE(cycles.value("maxContinuousDriving").toString(), QStringLiteral("03:46"));
        QCOMPARE(cycles.value("weeklyDrivingTime").toString(), QStringLiteral("33:24"));
        QCOMPARE(cycles.value("biWeeklyDrivingTime").toString(), QStringLiteral("60:48"));
        QCOMPARE(report.analysis.value("restBreaks").toMap().value("weeklyRest").toString(),
                 QStringLiteral("20:17"));
    }

    // Rows are counted as well as compared, because a signature record decoded by mistake could
    // add rows of its own while the genuine ones stay correct.
    void nationalVariantCard()
    {
        const DddReport report = splitAndDecode(nationalVariantFile());
        QCOMPARE(report.cardNumber, QStringLiteral("RUD0000000123000"));
        QCOMPARE(report.driverName, QStringLiteral("Иванов Иван Иванович"));
        QCOMPARE(report.issuingAuthorityName, QStringLiteral("ГИБДД"));
        QCOMPARE(report.birthDate, QStringLiteral("4 июля 1975 г."));
        // Signature records (0x81) and the second-generation record are not read;
        // the six days of the wrapped ring come out once each, in order.
        QCOMPARE(column(report.activities, "activityRecordDate"),
                 QStringList({"01.01.2023", "02.01.2023", "03.01.2023", "04.01.2023", "05.01.2023",
                              "06.01.2023"}));
        QCOMPARE(report.activityChanges.size(), 12);
        QCOMPARE(report.vehicles.size(), 3);
        QCOMPARE(column(report.vehicles, "vehicleRegistrationNumber1"),
                 QStringList({"А123ВС77", "А123ВС77", "А123ВС77"}));
        QCOMPARE(report.places.size(), 2);
        QCOMPARE(report.applicationIdentification.size(), 7);
        QCOMPARE(report.cardIdentification.size(), 10);
    }

    // Compares no decoded values, only that the parser comes back and that the row counts stay
    // within what the data can hold. Each id occurs twice for a length, once with pseudo-random
    // bytes and once with 0xFF, the filler of unused slots.
    void anyBytesInAnyFileAreSafe()
    {
        // Every elementary file with pseudo-random data of every length up to 300
        // bytes: nothing may be read outside the data (the sanitizers watch).
        const QStringList ids = {"0002", "0005", "0501", "0502", "0503", "0504", "0505",
                                 "0506", "0507", "0508", "050E", "0520", "0521", "0522"};
        // The fixed start gives the same bytes on each run, so a failing length can be repeated.
        // The seed carries on from one length to the next and is not reset, so a longer block is
        // not just an extension of the shorter one.
        quint32 seed = 2024;
        for (int length = 0; length <= 300; ++length) {
            QByteArray data(length, '\0');
            for (char& byte : data) {
                // quint32 wraps modulo 2^32, which this kind of generator relies on. The top byte
                // is used because the low bits repeat after short periods; the lowest one merely
                // alternates between 0 and 1.
                seed = seed * 1664525 + 1013904223;
                byte = char(seed >> 24);
            }
            DddReport report;
            for (const QString& id : ids) {
                report.blocks.append(cardBlock(id, data));
                report.blocks.append(cardBlock(id, QByteArray(length, '\xFF')));
            }
            detail::parseDriverCardData(report, fixedNow);
            // Each of the two 0502 blocks holds length / 24 whole records, so the division comes
            // before the doubling: length 47 allows 2 events, while 94 / 24 would allow 3.
            QVERIFY(report.events.size() <= length / 24 * 2);
            // A day needs at least 14 bytes, 12 of header and one change of 2, so 300 bytes hold
            // at most 21 days in each of the two 0504 blocks.
            QVERIFY(report.activities.size() <= 2 * (length / 14));
        }
    }
};

OVRANT_TEST_MAIN(TestCardFiles)
#include "tst_card_files.moc"
