/*
 * Turns two driver-card blocks, the vehicles used and the places, into rows of the report. Both
 * decoders walk fixed-size records behind a short pointer, which they skip without reading, so
 * rows come in stored order and not by age. A slot that holds nothing gives no row, and bytes
 * behind the last whole record are left alone. The small helpers settle which stored values mean
 * "nothing here" and how such a value shows in a row.
 */
#include "ddd/ddd_card_internal.h"
#include "ddd/ddd_fields.h"
#include "ddd/ddd_keys.h"
#include "ddd/ddd_names.h"
#include "ddd/ddd_row_template.h"

#include <QVariantMap>

namespace ovrant::ddd::detail {

namespace {

// 0505: newest-record pointer (2 bytes), then 31-byte vehicle records.
constexpr int vehiclePointerSize = 2;
constexpr int vehicleRecordSize = 31;
constexpr int registrationLength = 13;
constexpr quint32 noOdometer = 0xFFFFFF;

// 0506: newest-record pointer (1 byte), then 10-byte place records.
constexpr int placePointerSize = 1;
constexpr int placeRecordSize = 10;

const QString& noDataUpper()
{
    static const QString text = QStringLiteral("НЕТ ДАННЫХ");
    return text;
}

bool isUnsetTime(quint32 seconds)
{
    return seconds == 0 || seconds == 0xFFFFFFFF;
}

// An odometer slot that holds no reading: never written (0) or erased (0xFFFFFF).
bool isUnsetOdometer(quint32 odometer)
{
    return odometer == 0 || odometer == noOdometer;
}

// Zero stays a number here although isUnsetOdometer counts it as unset: beside other data in the
// slot it can be a real reading of 0 km.
QVariant odometerValue(quint32 odometer)
{
    if (odometer == noOdometer) {
        return noDataUpper();
    }
    return int(odometer);
}

// The vehicle unit's data block counter is two BCD bytes: each nibble is one
// digit, so 01 15 reads "0115". A nibble above 9 shows as its hexadecimal
// digit rather than being folded into a binary number.
QString bcdCounterText(const QByteArray& data, int offset)
{
    return cardHex(data.mid(offset, 2));
}

} // namespace

// An unset time gives the "no data" text, while a set time that formatUnix rejects, such as one in
// 1999, gives an empty text.
QString formatVehicleUseTime(quint32 seconds)
{
    if (isUnsetTime(seconds)) {
        return noDataUpper();
    }
    return formatUnix(seconds, false);
}

// Zero, blank and erased bytes are filler; one byte of another value is enough for a registration
// to count as present.
bool isRegistrationCharacter(quint8 byte)
{
    return byte != 0x00 && byte != 0x20 && byte != 0xFF;
}

void decodeCardVehicles(DddReport& report, const DddBlock& block)
{
    const QByteArray& data = block.data;
    // With 64 bytes of data the records start at 2 and 33: the second still fits, since 33 + 31 =
    // 64.
    for (qint64 offset = vehiclePointerSize; offset + vehicleRecordSize <= data.size();
         offset += vehicleRecordSize) {
        // Within the 31 bytes: odometers at 0 and 3, times at 6 and 10, nation at 14, code page at
        // 15, number at 16..28, counter at 29..30.
        const int at = int(offset);
        const quint32 odometerBegin = readBe24(data, at);
        const quint32 odometerEnd = readBe24(data, at + 3);
        const quint32 firstUse = readBe32(data, at + 6);
        const quint32 lastUse = readBe32(data, at + 10);
        bool registrationPresent = false;
        for (int i = 0; i < registrationLength; ++i) {
            registrationPresent =
                registrationPresent || isRegistrationCharacter(quint8(data[at + 16 + i]));
        }
        // An unused slot is either never written (zeros) or erased (0xFF).
        if (isUnsetOdometer(odometerBegin) && isUnsetOdometer(odometerEnd) &&
            isUnsetTime(firstUse) && isUnsetTime(lastUse) && !registrationPresent) {
            // Nation, code page and counter are not asked, so a slot with nothing but those set is
            // dropped too.
            continue;
        }
        static RowTemplate vehicleRow;
        report.vehicles.append(vehicleRow.make({
            {keys::vehicleOdometerBegin, odometerValue(odometerBegin)},
            {keys::vehicleOdometerEnd, odometerValue(odometerEnd)},
            {keys::vehicleFirstUsed, formatVehicleUseTime(firstUse)},
            {keys::vehicleLastUsed, formatVehicleUseTime(lastUse)},
            {keys::vehicleRegistrationNation1, countryName(quint8(data[at + 14]))},
            {keys::vehicleRegistrationNumber1,
             registrationPresent
                 ? readCodePageText(data, at + 16, registrationLength, quint8(data[at + 15]))
                 : QString()},
            {keys::vuDataBlockCounter, bcdCounterText(data, at + 29)},
        }));
    }
}

void decodeCardPlaces(DddReport& report, const DddBlock& block)
{
    const QByteArray& data = block.data;
    for (qint64 offset = placePointerSize; offset + placeRecordSize <= data.size();
         offset += placeRecordSize) {
        const int at = int(offset);
        // The text is empty for 0 and 0xFFFFFFFF, so unwritten and erased slots drop out below,
        // along with times outside 2000..2100.
        const QString entryTime = formatUnix(readBe32(data, at), false);
        if (entryTime.isEmpty()) {
            continue;
        }
        const bool noOdometerValue = readBe32(data, at + 6) == 0xFFFFFFFF;
        static RowTemplate placeRow;
        report.places.append(placeRow.make({
            {keys::entryTime, entryTime},
            {keys::entryTypeDailyWorkPeriod,
             data[at + 4] == 0 ? QStringLiteral("Begin") : QStringLiteral("End")},
            {keys::dailyWorkPeriodCountry, countryName(quint8(data[at + 5]))},
            {keys::dailyWorkPeriodRegion, QStringLiteral("Нет данных")},
            {keys::vehicleOdometerValue, noOdometerValue ? QStringLiteral("Нет данных")
                                                         : QString::number(readBe24(data, at + 7))},
        }));
    }
}

} // namespace ovrant::ddd::detail
