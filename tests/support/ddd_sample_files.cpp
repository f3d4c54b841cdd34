/*
 * Assembles two synthetic downloads in memory, one of a driver card and one of a vehicle unit, by
 * joining the output of the record builders. The card's day, vehicle, place and event records are
 * built first, since the activity file also needs the two positions that the ring builder reports.
 * The vehicle unit gets two activity days that differ only in time and midnight odometer. The one
 * input is the card's first day.
 */
#include "ddd_sample_files.h"

#include "ddd_builders.h"
#include "ddd_card_builders.h"
#include "ddd_vu_builders.h"

namespace ovrant::test::ddd {

QByteArray sampleDriverCardFile(quint32 firstDay)
{
    CardIdentificationFields holder;
    holder.nation = 15;
    holder.cardNumber = "E00000009T000001";
    holder.codePage = 0x01;
    holder.authority = "ISSUING AUTHORITY";
    holder.surname = "SAMPLE";
    holder.firstNames = "DRIVER";
    holder.birthDate = QByteArray::fromHex("19800101");
    holder.language = "es";

    QList<QByteArray> days;
    for (int i = 0; i < 6; ++i) {
        // With the default first day, i = 2 gives 1672531200 + 172800 = 1672704000, 0x12 and 140,
        // so the days stay distinguishable. Minutes count from midnight: 480 is 08:00 and 720 is
        // 12:00.
        days.append(cardDayRecord(0, firstDay + quint32(i) * 86400, 0x00, quint8(0x10 + i),
                                  quint16(120 + 10 * i),
                                  {cardActivityChange(false, false, false, 0, 0),
                                   cardActivityChange(false, false, false, 3, 480),
                                   cardActivityChange(false, false, false, 2, 720),
                                   cardActivityChange(false, false, false, 0, 780)}));
    }
    quint16 oldest = 0;
    quint16 newest = 0;
    // The call fills oldest and newest, so it must come before cardActivityFile. Its 400 equals
    // the hex 0190 given to cardApplicationIdentificationFile; keep the two equal.
    const QByteArray ring = cardActivityRing(days, 400, 0, &oldest, &newest);

    QList<QByteArray> vehicles;
    // Odometers run 1000–1090, 1100–1190 and 1200–1290, each use from 08:00 to 12:00 UTC. These
    // times are fixed and do not move with firstDay.
    for (int i = 0; i < 3; ++i)
        vehicles.append(cardVehicleRecord(
            1000 + quint32(i) * 100, 1090 + quint32(i) * 100, 1672560000 + quint32(i) * 86400,
            1672560000 + quint32(i) * 86400 + 14400, 15, QByteArray("AA0001A"), 1, 0x01));
    const QList<QByteArray> places = {cardPlaceRecord(1672560000, 0, 15, 14, 1000),
                                      cardPlaceRecord(1672574400, 1, 15, 14, 1090)};
    // One filled record, then five zeroed slots of 24 bytes.
    const QByteArray events =
        cardEventRecord(0x05, 1672600000, 1672600600, 15, 1, "AA0001A") + QByteArray(24 * 5, '\0');

    return cardRecord(0x0002, 0x00, cardIccFile(CardIccFields())) +
           cardRecord(0x0005, 0x00, QByteArray::fromHex("0000000102030405")) +
           cardFileWithSignature(
               0x0501, cardApplicationIdentificationFile(1, 0, 1, 1, QByteArray::fromHex("0190"),
                                                         QByteArray::fromHex("0004"), 2)) +
           // Certificates overwritten with zeros, as in the real downloads.
           cardRecord(0xC100, 0x00, QByteArray(194, '\0')) +
           cardRecord(0xC108, 0x00, QByteArray(194, '\0')) +
           cardFileWithSignature(0x0520, cardIdentificationFile(holder)) +
           cardFileWithSignature(0x050E, be32(1672700000)) +
           cardFileWithSignature(
               0x0521, cardDrivingLicenceFile(0x01, "ISSUING AUTHORITY", 15, "L0000000000001")) +
           cardFileWithSignature(0x0502, events) +
           cardFileWithSignature(0x0503, QByteArray(24 * 6, '\0')) +
           cardFileWithSignature(0x0504, cardActivityFile(oldest, newest, ring)) +
           cardFileWithSignature(0x0505, cardVehiclesFile(2, vehicles)) +
           cardFileWithSignature(0x0506, cardPlacesFile(1, places)) +
           cardFileWithSignature(0x0507, cardCurrentUsageFile(1672574400, 15, "AA0001A")) +
           cardFileWithSignature(0x0508, QByteArray(46, '\0')) +
           cardFileWithSignature(0x0522, QByteArray(280, '\0'));
}

QByteArray sampleVehicleUnitFile()
{
    VuActivityDay first;
    // The low eleven bits are the minute of the day: 0x21E0 holds 480, 0x22D0 holds 720. The top
    // bit of 0xA000 marks the second slot, whose minutes start again at 0.
    first.activityChanges = {0x2000, 0x21E0, 0x22D0, 0xA000};
    VuActivityDay second = first;
    second.timeReal += 86400;
    second.odometerMidnight += 120;
    VuEventsFaults eventsFaults;
    return vuOverviewBlock({}) + vuActivityBlock(first) + vuActivityBlock(second) +
           vuEventsFaultsBlock(eventsFaults) +
           vuDetailedSpeedBlock({vuSpeedBlock(1659312000, QByteArray(60, char(50)))}) +
           vuTechnicalBlock({});
}

} // namespace ovrant::test::ddd
