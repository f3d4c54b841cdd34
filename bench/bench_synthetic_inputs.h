/*
 * Builds the download in memory by appending finished blocks to one byte array: overview, activity
 * days, events and faults, speed, technical data. Each block is filled from a plain struct or list
 * and encoded by the test builders. All times are counted from one fixed second, and nothing is
 * random or read from the clock, so the input values repeat from call to call.
 */
#pragma once

// A synthetic vehicle-unit download built from the byte layouts, for the
// benchmarks.

#include "ddd_builders.h"
#include "ddd_vu_builders.h"

#include <QByteArray>
#include <QList>

namespace ovrant::bench {

// A vehicle-unit download of about 1 MB: the overview, a year of activity
// days with several cards, many changes and places, full event and fault
// lists, one day (1440 minutes) of detailed speed and the technical data.
inline QByteArray syntheticVehicleUnit()
{
    QByteArray file = test::ddd::vuOverviewBlock(test::ddd::VuOverview());
    const quint32 firstDay = 1627775999; // 2021-07-31 23:59:59
    test::ddd::VuCardIw card;
    for (int day = 0; day < 365; ++day) {
        test::ddd::VuActivityDay activity;
        activity.timeReal = firstDay + quint32(day) * 86400u;
        activity.odometerMidnight = 200000u + quint32(day) * 400u;
        // timeReal is the last second of its day, so taking off 86399 gives midnight. The card
        // goes in at 01:00:00 and comes out ten hours later, at 11:00:00.
        card.insertion = activity.timeReal - 86399u + 3600u;
        card.withdrawal = card.insertion + 36000u;
        for (int i = 0; i < 4; ++i)
            activity.cardIwRecords.append(test::ddd::vuCardIwRecord(card));
        for (int i = 0; i < 480; ++i) {
            // Bit 15 alternates, bits 11 and 12 hold a value from 0 to 3, and the low bits hold
            // the minute. For i = 5 that is 0x8000 | 0x1000 | 15 = 0x900F. The minutes rise by 3
            // up to 1437, so they stay in order and never reach bit 11.
            const quint16 slot = (i % 2) ? 0x8000 : 0;
            const quint16 activityBits = quint16((i / 2 % 4) << 11);
            activity.activityChanges.append(quint16(slot | activityBits | quint16(i * 3 % 1440)));
        }
        for (int i = 0; i < 20; ++i)
            activity.places.append(test::ddd::vuPlaceRecord(1, card.cardNumber,
                                                            card.insertion + quint32(i) * 60u,
                                                            quint8(i % 2), 15, 0, 200000u));
        for (int i = 0; i < 10; ++i)
            activity.specificConditions.append(test::ddd::be32(card.insertion + quint32(i)) +
                                               QByteArray(1, char(1 + i % 4)));
        file.append(test::ddd::vuActivityBlock(activity));
    }
    test::ddd::VuEventsFaults events;
    for (int i = 0; i < 255; ++i) {
        // Starts are an hour apart and each record lasts 600 seconds, so records of one list do
        // not overlap.
        const quint32 begin = firstDay + quint32(i) * 3600u;
        events.faults.append(test::ddd::vuFaultRecord(0x31, 1, begin, begin + 600));
        events.events.append(test::ddd::vuEventRecord(0x05, 1, begin, begin + 600, 1));
    }
    file.append(test::ddd::vuEventsFaultsBlock(events));
    QList<QByteArray> speed;
    // All 60 bytes of a block are equal, and the value runs from 40 to 89 before starting again:
    // minute 49 gives 89, minute 50 gives 40.
    for (int minute = 0; minute < 1440; ++minute)
        speed.append(test::ddd::vuSpeedBlock(firstDay + quint32(minute) * 60u,
                                             QByteArray(60, char(40 + minute % 50))));
    file.append(test::ddd::vuDetailedSpeedBlock(speed));
    test::ddd::VuTechnicalData technical;
    for (int i = 0; i < 5; ++i)
        technical.calibrations.append(test::ddd::vuCalibrationRecord(test::ddd::VuCalibration()));
    file.append(test::ddd::vuTechnicalBlock(technical));
    return file;
}

} // namespace ovrant::bench
