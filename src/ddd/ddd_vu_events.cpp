/*
 * Reads the block's five sections with one cursor: faults, events, the over-speeding control,
 * over-speeding events and time adjustments, each turned into map rows that also carry the bytes
 * as hexadecimal. The cursor is passed by reference to the fault and event readers, so the
 * sections must be read in this order. Those two keep the records that fit when the count is too
 * high; the over-speeding events and time adjustments are taken as a whole or not at all.
 */
#include "ddd/ddd_card_internal.h"
#include "ddd/ddd_keys.h"
#include "ddd/ddd_names.h"
#include "ddd/ddd_vu_internal.h"

namespace ovrant::ddd::detail {

namespace {

// Type and purpose, two 4-byte times and four 18-byte card numbers: 2 + 8 + 72. An event record
// has one byte more, the count of similar events at 82.
constexpr int faultRecordLength = 82;
constexpr int eventRecordLength = 83;
constexpr int overSpeedingControlLength = 9;
constexpr int overSpeedingEventLength = 31;
constexpr int timeAdjustmentLength = 98;

// Needs a record that fits from pos: readPrintableText gets the whole array and does not know the
// payload end. Fault and event records share these offsets, which step by 18, the last field
// ending at 81.
void insertCardNumbers(const VuBytes& in, int pos, QVariantMap& row)
{
    const QByteArray& data = in.data();
    row.insert(keys::cardNumberDriverSlotBegin, readPrintableText(data, pos + 10, 18));
    row.insert(keys::cardNumberCoDriverSlotBegin, readPrintableText(data, pos + 28, 18));
    row.insert(keys::cardNumberDriverSlotEnd, readPrintableText(data, pos + 46, 18));
    row.insert(keys::cardNumberCoDriverSlotEnd, readPrintableText(data, pos + 64, 18));
}

void decodeVuFaultRecords(int& cursor, const VuBytes& in, DddReport& report)
{
    if (!in.fits(cursor, 1)) {
        return;
    }
    const int count = in.u8(cursor);
    cursor += 1;
    // Checks the room before each record, so a count larger than the data ends the loop at the
    // last whole record and the cursor stays behind it.
    for (int i = 0; i < count && in.fits(cursor, faultRecordLength); ++i) {
        const quint8 type = in.u8(cursor);
        const quint8 purpose = in.u8(cursor + 1);
        QVariantMap row{{keys::faultType, faultName(type)},
                        {keys::faultRecordPurpose, recordPurposeName(purpose)},
                        {keys::faultTypeEnglish, faultTypeEnglishName(type)},
                        {keys::faultRecordPurposeEnglish, faultPurposeEnglishName(purpose)},
                        {keys::faultBeginTime, formatVuTime(in.be32(cursor + 2))},
                        {keys::faultEndTime, formatVuTime(in.be32(cursor + 6))},
                        {keys::hex, in.hex(cursor, faultRecordLength)}};
        insertCardNumbers(in, cursor, row);
        report.tachoFaults.append(row);
        report.faults.append(row);
        cursor += faultRecordLength;
    }
}

void decodeVuEventRecords(int& cursor, const VuBytes& in, DddReport& report)
{
    if (!in.fits(cursor, 1)) {
        return;
    }
    const int count = in.u8(cursor);
    cursor += 1;
    for (int i = 0; i < count && in.fits(cursor, eventRecordLength); ++i) {
        const quint8 type = in.u8(cursor);
        const quint8 purpose = in.u8(cursor + 1);
        QVariantMap row{{keys::eventType, eventName(type)},
                        {keys::eventRecordPurpose, recordPurposeName(purpose)},
                        {keys::eventTypeEnglish, englishEventTypeName(type)},
                        {keys::eventRecordPurposeEnglish, eventPurposeEnglishName(purpose)},
                        {keys::eventBeginTime, formatVuTime(in.be32(cursor + 2))},
                        {keys::eventEndTime, formatVuTime(in.be32(cursor + 6))},
                        {keys::similarEventsNumber, int(in.u8(cursor + 82))},
                        {keys::hex, in.hex(cursor, eventRecordLength)}};
        insertCardNumbers(in, cursor, row);
        report.tachoEvents.append(row);
        report.events.append(row);
        cursor += eventRecordLength;
    }
}

QString overSpeedingControlTime(quint32 seconds)
{
    // formatVuTime gives an empty text for 0, so the start of the epoch is written out here.
    return seconds == 0 ? QStringLiteral("01.01.1970 0:00:00") : formatVuTime(seconds);
}

} // namespace

void decodeVuEventsAndFaults(const QByteArray& data, int end, DddReport& report)
{
    const VuBytes in(data, end);
    int cursor = 2;
    decodeVuFaultRecords(cursor, in, report);
    decodeVuEventRecords(cursor, in, report);

    // Two 4-byte times and a count byte. When they do not fit, the cursor stays and the next count
    // is looked for here.
    if (in.fits(cursor, overSpeedingControlLength)) {
        report.overSpeedingControl.append(
            QVariantMap{{keys::description, keys::lastOverspeedControlTime},
                        {keys::value, overSpeedingControlTime(in.be32(cursor))},
                        {keys::hex, in.hex(cursor, 4)}});
        report.overSpeedingControl.append(
            QVariantMap{{keys::description, keys::firstOverspeedSince},
                        {keys::value, overSpeedingControlTime(in.be32(cursor + 4))},
                        {keys::hex, in.hex(cursor + 4, 4)}});
        report.overSpeedingControl.append(
            QVariantMap{{keys::description, keys::numberOfOverspeedSince},
                        {keys::value, int(in.u8(cursor + 8))},
                        {keys::hex, in.hex(cursor + 8, 1)}});
        cursor += overSpeedingControlLength;
    }

    if (!in.fits(cursor, 1)) {
        return;
    }
    const int overSpeedings = in.u8(cursor);
    cursor += 1;
    // Dividing the bytes left gives the number of whole records: 100 bytes hold 3 of 31. A count
    // of 4 would then give no rows, and the cursor stays right behind the count byte.
    if (overSpeedings <= (in.end() - cursor) / overSpeedingEventLength) {
        for (int i = 0; i < overSpeedings; ++i) {
            // Bytes 12..29 hold the card number; byte 30 shows in the hexadecimal text alone.
            report.overSpeedingEvents.append(QVariantMap{
                {keys::eventType1, eventName(in.u8(cursor))},
                {keys::eventRecordPurpose1, recordPurposeName(in.u8(cursor + 1))},
                {keys::eventBeginTime1, formatVuTime(in.be32(cursor + 2))},
                {keys::eventEndTime1, formatVuTime(in.be32(cursor + 6))},
                {keys::maxSpeedValue, int(in.u8(cursor + 10))},
                {keys::averageSpeedValue, int(in.u8(cursor + 11))},
                {keys::cardNumberDriverSlotBegin11, readPrintableText(in.data(), cursor + 12, 18)},
                {keys::hex, in.hex(cursor, overSpeedingEventLength)}});
            cursor += overSpeedingEventLength;
        }
    }

    if (!in.fits(cursor, 1)) {
        return;
    }
    const int adjustments = in.u8(cursor);
    cursor += 1;
    if (adjustments <= (in.end() - cursor) / timeAdjustmentLength) {
        for (int i = 0; i < adjustments; ++i) {
            // Each workshop text is a code-page byte and 35 characters, at 8..43 and 44..79. The
            // card number is read from 81, so byte 80 shows in the hexadecimal text alone.
            report.timeAdjustments.append(
                QVariantMap{{keys::oldTimeValue, formatVuTime(in.be32(cursor))},
                            {keys::newTimeValue, formatVuTime(in.be32(cursor + 4))},
                            {keys::workshopName, in.codePageText(cursor + 8, 35)},
                            {keys::workshopAddress, in.codePageText(cursor + 44, 35)},
                            {keys::workshopCardNumber, in.fixedText(cursor + 81, 17)},
                            {keys::hexData, in.hex(cursor, timeAdjustmentLength)}});
            cursor += timeAdjustmentLength;
        }
    }
}

} // namespace ovrant::ddd::detail
