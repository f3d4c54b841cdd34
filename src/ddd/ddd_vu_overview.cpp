/*
 * Decodes the overview block of a vehicle unit into the report: vehicle identity, current time,
 * downloadable period, card slots, last download, company locks and control activities. One cursor
 * walks the sections in their stored order, and a section is read after a check that it fits
 * before the payload end. The order of the steps is therefore the file layout and cannot be
 * changed freely. Most results become description and value rows, while locks and controls are
 * kept as raw hex with their index.
 */
#include "ddd/ddd_keys.h"
#include "ddd/ddd_names.h"
#include "ddd/ddd_vu_internal.h"

namespace ovrant::ddd::detail {

namespace {

// 2 + 2 * 194 = 390.
constexpr int overviewStart = 390; // after the tag and the two 194-byte certificates
// 17 bytes of VIN, 1 of nation and 14 of registration number.
constexpr int vehicleIdentificationLength = 32;
constexpr int downloadActivityLength = 58;
constexpr int companyLockLength = 98;
constexpr int controlActivityLength = 31;

// A null hex text leaves the hexData key out of the row altogether. An empty text that is not null
// would still be stored, so callers without hex pass QString().
QVariantMap describedRow(const QString& description, const QString& value, const QString& hex)
{
    QVariantMap row{{keys::description, description}, {keys::value, value}};
    if (!hex.isNull()) {
        row.insert(keys::hexData, hex);
    }
    return row;
}

} // namespace

// Appends to the report's lists without clearing them, so a second call would double the rows;
// parseTachographData calls it for the first occurrence alone. The end passed in already leaves
// out the signature, and now is handed on to judge the byte order of times.
void decodeVuOverview(const QByteArray& data, int end, DddReport& report, const QDateTime& now)
{
    const VuBytes in(data, end);
    int cursor = overviewStart;

    if (in.fits(cursor, vehicleIdentificationLength)) {
        report.vin = in.fixedText(cursor, 17);
        report.vehicleRegistrationNation = countryName(in.u8(cursor + 17));
        // The registration number starts at offset 17 + 1 = 18, and its 14 bytes end the section
        // at 32.
        report.registrationNumber = in.calibrationText(cursor + 18, 14);
        report.currentUsage.append(
            QVariantMap{{keys::description, keys::vehicleIdentification},
                        {keys::vin, report.vin},
                        {keys::vehicleRegistrationNation, report.vehicleRegistrationNation},
                        {keys::vehicleRegistrationNumber, report.registrationNumber},
                        {keys::hexData, in.hex(cursor, vehicleIdentificationLength)}});
        cursor += vehicleIdentificationLength;
    }

    if (in.fits(cursor, 4)) {
        report.currentDateTime.append(
            describedRow(keys::currentDateTime, in.vuTime(cursor, now), in.hex(cursor, 4)));
        cursor += 4;
    }

    if (in.fits(cursor, 8)) {
        report.downloadablePeriod.append(
            describedRow(keys::minDownloadableTime, in.vuTime(cursor, now), in.hex(cursor, 4)));
        report.downloadablePeriod.append(describedRow(
            keys::maxDownloadableTime, in.vuTime(cursor + 4, now), in.hex(cursor + 4, 4)));
        cursor += 8;
    }

    if (in.fits(cursor, 1)) {
        const quint8 status = in.u8(cursor);
        const QString hex = in.hex(cursor, 1);
        // Both slots share one byte: the low half is the driver's, the high half the co-driver's.
        // 0x21 means status 1 for the driver and 2 for the co-driver, and both rows show the same
        // hex.
        report.insertedCardType.append(
            describedRow(keys::driverCardSlot, cardSlotStatusName(status & 0x0F), hex));
        report.insertedCardType.append(
            describedRow(keys::coDriverCardSlot, cardSlotStatusName(status >> 4), hex));
        cursor += 1;
    }

    if (in.fits(cursor, downloadActivityLength)) {
        report.downloadActivity.append(
            describedRow(keys::downloadingTime, in.vuTime(cursor, now), in.hex(cursor, 4)));
        report.downloadActivity.append(
            describedRow(keys::cardType, cardTypeName(in.u8(cursor + 4)), QString()));
        report.downloadActivity.append(
            describedRow(keys::cardIssuingMemberState, countryName(in.u8(cursor + 5)), QString()));
        report.downloadActivity.append(
            describedRow(keys::driverCardNumber, in.fixedText(cursor + 6, 16), QString()));
        // The card number covers offsets 6 to 21 and the name starts at 23, so the byte at 22 is
        // passed over. 23 + 35 = 58 closes the section.
        report.downloadActivity.append(describedRow(
            keys::companyOrWorkshopName, in.calibrationText(cursor + 23, 35), QString()));
        cursor += downloadActivityLength;
    }

    if (in.fits(cursor, 1)) {
        const int locks = in.u8(cursor);
        cursor += 1;
        // The stored count is an upper limit only: a count of 3 with 200 bytes left gives two
        // rows, as a third lock of 98 bytes no longer fits. The cursor has to stop right behind
        // the last lock, where the count of controls is read.
        for (int i = 0; i < locks && in.fits(cursor, companyLockLength); ++i) {
            report.companyLocks.append(QVariantMap{
                {keys::recordIndex, i}, {keys::hexData, in.hex(cursor, companyLockLength)}});
            cursor += companyLockLength;
        }
    }

    if (in.fits(cursor, 1)) {
        const int controls = in.u8(cursor);
        cursor += 1;
        for (int i = 0; i < controls && in.fits(cursor, controlActivityLength); ++i) {
            report.controlActivity.append(QVariantMap{
                {keys::recordIndex, i}, {keys::hexData, in.hex(cursor, controlActivityLength)}});
            cursor += controlActivityLength;
        }
    }
}

} // namespace ovrant::ddd::detail
