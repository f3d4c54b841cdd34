/*
 * Decodes the technical data of a vehicle unit into text rows of the report: unit identification,
 * paired sensor and calibration records. decodeVuTechnicalData moves a cursor over the first two
 * parts and hands their offsets to helpers that rely on its bounds checks. Calibration records are
 * then cut out as 167-byte slices and read in one of two ways: at fixed offsets when the data has
 * the standard layout, or with a cursor that steps over optional bytes when the first record had
 * to be searched for. Both readers return a map with the same keys.
 */
#include "ddd/ddd_fields.h"
#include "ddd/ddd_keys.h"
#include "ddd/ddd_names.h"
#include "ddd/ddd_vu_internal.h"

#include <QRegularExpression>

namespace ovrant::ddd::detail {

namespace {

constexpr int identificationLength = 116;
constexpr int sensorPairedLength = 20;
// The last time in the record starts at byte 163 and takes 4, which gives 167.
constexpr int calibrationLength = 167;
// Offset of the calibration count byte when identification and paired sensor
// stand in their standard places.
constexpr int standardCalibrationCountOffset = 2 + identificationLength + sensorPairedLength;
constexpr quint32 noOdometer = 0xFFFFFF;
const QString unknownRegistration = QStringLiteral("?????????????");

QVariantMap describedRow(const QString& description, const QString& value)
{
    return QVariantMap{{keys::description, description}, {keys::value, value}};
}

// Two codes give empty text, so the row stays but shows no type; an unlisted code is shown in hex.
QString vuEquipmentTypeText(quint8 type)
{
    if (type == 0x43 || type == 0x00) {
        return QString();
    }
    if (type == 0x06) {
        return QStringLiteral("Vehicle Unit");
    }
    return upperHexCodeText(QStringLiteral("Unknown (0x%1)"), type);
}

QString sensorTypeText(quint8 type)
{
    if (type == 0) {
        return QStringLiteral("Reserved");
    }
    if (type == 1) {
        return QStringLiteral("Motion Sensor");
    }
    return upperHexCodeText(QStringLiteral("Unknown (0x%1)"), type);
}

// Needs trimmed input, as a space beside the question marks defeats the match. Empty text does not
// match, which is why isUsableText tests for it separately.
bool isPlaceholderText(const QString& trimmedText)
{
    static const QRegularExpression placeholder(QStringLiteral("^\\?+$"));
    return placeholder.match(trimmedText).hasMatch();
}

bool isUsableText(const QString& trimmedText)
{
    return !trimmedText.isEmpty() && !isPlaceholderText(trimmedText);
}

QString odometerText(quint32 raw)
{
    return QString::number(raw == noOdometer ? 0u : raw);
}

void decodeIdentification(const VuBytes& in, int c, DddReport& report, const QDateTime& now)
{
    auto append = [&](const QString& key, const QString& value) {
        report.vuIdentification.append(describedRow(key, value));
    };
    // A code page byte and 35 bytes of text make 36, so the address starts at c + 36 and the part
    // number at c + 72.
    append(keys::vuManufacturerName, in.codePageText(c, 35));
    append(keys::vuManufacturerAddress, in.codePageText(c + 36, 35));
    append(keys::vuPartNumber, in.windows1251Text(c + 72, 16).trimmed());
    append(keys::vuSerialNumber, QString::number(in.be32(c + 88)));
    append(keys::monthYear, monthYearText(in.u8(c + 92), in.u8(c + 93)));
    append(keys::type, vuEquipmentTypeText(in.u8(c + 94)));
    append(keys::manufacturerCode, QString::number(in.u8(c + 95)));
    append(keys::vuSoftwareVersion, in.asciiText(c + 96, 4));
    append(keys::vuSoftInstallationDate, in.vuTime(c + 100, now));
    append(keys::vuManufacturingDate, in.vuTime(c + 104, now).left(10));
    append(keys::vuApprovalNumber, in.calibrationText(c + 108, 8));
}

void decodeSensorPaired(const VuBytes& in, int c, DddReport& report)
{
    report.sensorPaired.append(describedRow(keys::sensorSerialNumber, QString::number(in.be32(c))));
    report.sensorPaired.append(
        describedRow(keys::monthYear, monthYearText(in.u8(c + 4), in.u8(c + 5))));
    report.sensorPaired.append(describedRow(keys::type, sensorTypeText(in.u8(c + 6))));
    report.sensorPaired.append(describedRow(keys::manufacturerCode, QString::number(in.u8(c + 7))));
    QVariantMap approval = describedRow(keys::sensorApprovalNumber, in.fixedText(c + 8, 12));
    approval.insert(keys::semanticValue, in.fixedText(c + 8, 8));
    report.sensorPaired.append(approval);
    QString paired = formatUnixCSharp(in.be32(c + 16), true);
    // An empty result is replaced by the first second of 1970, so this row always shows a date.
    if (paired.isEmpty()) {
        paired = QStringLiteral("01.01.1970 0:00:00");
    }
    QVariantMap pairing = describedRow(keys::sensorPairingDateFirst, paired);
    pairing.insert(keys::hexData, in.hex(c, sensorPairedLength));
    report.sensorPaired.append(pairing);
}

// Also serves as the end mark of a list of records: the loops in decodeVuTechnicalData stop at the
// first purpose outside 1 to 5.
bool isCalibrationPurpose(int byte)
{
    return byte >= 1 && byte <= 5;
}

QVariantMap calibrationRow(quint8 purpose, const QByteArray& record)
{
    return QVariantMap{{keys::calibrationPurpose, calibrationPurposeName(purpose)},
                       {keys::calibrationPurposeEnglish, calibrationPurposeEnglishName(purpose)},
                       {keys::hexData, QString::fromLatin1(record.toHex().toUpper())}};
}

} // namespace

// Reads the fields in sequence with the cursor i, since optional bytes can shift them. The order
// of the steps is therefore the order in the record. A field that does not fit still gets its key,
// so a short record has the full set of keys too.
QVariantMap decodeVuCalibrationRecordWalk(const QByteArray& record)
{
    const VuBytes r(record, int(record.size()));
    const int size = r.end();
    const quint8 purpose = r.u8(0);
    QVariantMap row = calibrationRow(purpose, record);
    int i = 1;
    while (i < size && r.u8(i) == 0xBE) {
        ++i;
    }
    // The byte 0x05 before a text is optional, so a field takes 36 bytes or 35. If the text does
    // not fit, i jumps to the end and the later size checks fail as well.
    auto takeText = [&](int length) {
        if (i < size && r.u8(i) == 0x05) {
            ++i;
        }
        if (!r.fits(i, length)) {
            i = size;
            return QString();
        }
        const QString text = r.calibrationText(i, length);
        i += length;
        return text;
    };
    row.insert(keys::workshopName, takeText(35));
    row.insert(keys::workshopAddress, takeText(35));

    if (i < size && r.u8(i) == 0x02) {
        ++i;
    }
    QString cardNumber;
    if (r.fits(i, 17)) {
        cardNumber = r.fixedText(i, 17);
        // The 17 bytes start where the fixed layout has the issuing nation. A 0x2B there reads as
        // a plus sign and is removed; the cursor still moves on by 17.
        if (cardNumber.startsWith(QLatin1Char('+'))) {
            cardNumber.remove(0, 1);
        }
        i += 17;
    }
    row.insert(keys::workshopCardNumber, cardNumber);

    QString expiry;
    if (r.fits(i, 4)) {
        expiry = formatVuTime(r.be32(i));
        i += 4;
    }
    row.insert(keys::workshopCardExpiryDate, expiry);

    QString vin;
    if (r.fits(i, 17)) {
        vin = r.fixedText(i, 17);
        i += 17;
    }
    row.insert(keys::vehicleIdentificationNumber, vin);

    QString nation = QStringLiteral("Российская Федерация");
    QString number = unknownRegistration;
    // A group is 15 bytes: 0x2B, a code page and 13 of text. The groups may repeat, and a later
    // one overrides an earlier one; without usable text the defaults above stand.
    while (r.fits(i, 15) && r.u8(i) == 0x2B) {
        ++i;
        const quint8 codePage = r.u8(i);
        ++i;
        const QString text =
            r.fits(i, 13) ? readCodePageText(r.data(), i, 13, codePage) : QString();
        const QString trimmed = text.trimmed();
        if (codePage == 1) {
            if (isUsableText(trimmed)) {
                number = text;
            }
        } else if (codePage == 5) {
            // The plate test comes first because a plate is usable text too and would otherwise
            // land in the nation.
            if (isRegistrationPlate(trimmed)) {
                number = text;
            } else if (isUsableText(trimmed)) {
                nation = text;
            }
        }
        i += 13;
    }
    row.insert(keys::vehicleRegistrationNation, nation);
    row.insert(keys::vehicleRegistrationNumber, number);

    auto takeBe16 = [&](const QString& key) {
        row.insert(key, QString::number(r.be16(i)));
        if (r.fits(i, 2)) {
            i += 2;
        }
    };
    takeBe16(keys::wVehicleCharacteristicConstant);
    takeBe16(keys::kConstantOfRecordingEquipment);
    takeBe16(keys::iTyreCircumference);

    QString tyreSize;
    if (r.fits(i, 15)) {
        tyreSize = r.fixedText(i, 15);
        i += 15;
    }
    row.insert(keys::tyreSize, tyreSize);

    // Two bytes, low byte first, unlike the big-endian numbers around it.
    row.insert(keys::authorisedSpeed, QString::number(r.le16(i)));
    if (r.fits(i, 2)) {
        i += 2;
    }
    const QString oldOdometer = QString::number(r.be16(i));
    row.insert(keys::oldOdometerValue, oldOdometer);
    if (r.fits(i, 2)) {
        i += 2;
    }
    QString newOdometer = QStringLiteral("0");
    if (r.fits(i, 2)) {
        // A leading zero byte is stepped over if a number above 100 begins right after it: 00 04
        // D2 is read as 1234, not as 4.
        if (r.u8(i) == 0 && r.fits(i, 3) && r.u8(i + 1) != 0 && r.be16(i + 1) > 100) {
            ++i;
        }
        newOdometer = QString::number(r.be16(i));
        i += 2;
    }
    row.insert(keys::newOdometerValue, newOdometer);

    // With both odometers 0, the cursor moves on by one if the four bytes here are outside the
    // accepted time range but those one further are inside: 00 5F 5E 10 00 gives 6250000, too low,
    // then 1600000000, which fits.
    if (oldOdometer == QLatin1String("0") && newOdometer == QLatin1String("0") && r.fits(i, 5)) {
        const quint32 a = r.be32(i);
        const quint32 b = r.be32(i + 1);
        if ((a < 10000000u || a > 2000000000u) && b > 10000000u && b < 2000000000u) {
            ++i;
        }
    }
    auto takeTime = [&](const QString& key) {
        QString text;
        if (r.fits(i, 4)) {
            text = formatVuTime(r.be32(i));
            i += 4;
        }
        row.insert(key, text);
    };
    takeTime(keys::oldTimeValue);
    takeTime(keys::newTimeValue);
    takeTime(keys::nextCalibrationDate);
    return row;
}

// Expects a whole 167-byte record, which the caller's slice ensures. Nothing shifts here: an
// offset follows from the field before it, such as 95 + 17 = 112 for the nation.
QVariantMap decodeVuCalibrationRecordFixed(const QByteArray& record)
{
    const VuBytes r(record, int(record.size()));
    const quint8 purpose = r.u8(0);
    QVariantMap row = calibrationRow(purpose, record);
    row.insert(keys::workshopName, r.codePageText(1, 35));
    row.insert(keys::workshopAddress, r.codePageText(37, 35));
    // Card type (73) and issuing nation (74) are not part of the number.
    row.insert(keys::workshopCardNumber, r.fixedText(75, 16));
    row.insert(keys::workshopCardExpiryDate, formatVuTime(r.be32(91)));
    row.insert(keys::vehicleIdentificationNumber, r.fixedText(95, 17));

    QString nation = countryName(r.u8(112));
    QString number = unknownRegistration;
    const QString text = r.codePageText(113, 13);
    const QString trimmed = text.trimmed();
    // In code page 5, text that is no plate replaces the nation name taken from the code, and the
    // number keeps its question marks. Other usable text becomes the number.
    if (r.u8(113) == 5 && !isRegistrationPlate(trimmed) && isUsableText(trimmed)) {
        nation = text;
    } else if (isUsableText(trimmed)) {
        number = text;
    }
    row.insert(keys::vehicleRegistrationNation, nation);
    row.insert(keys::vehicleRegistrationNumber, number);

    row.insert(keys::wVehicleCharacteristicConstant, QString::number(r.be16(127)));
    row.insert(keys::kConstantOfRecordingEquipment, QString::number(r.be16(129)));
    row.insert(keys::iTyreCircumference, QString::number(r.be16(131)));
    row.insert(keys::tyreSize, r.fixedText(133, 15));
    row.insert(keys::authorisedSpeed, QString::number(r.u8(148)));
    // Three bytes each, where the walk reads two; 0xFFFFFF comes out as 0.
    row.insert(keys::oldOdometerValue, odometerText(r.be24(149)));
    row.insert(keys::newOdometerValue, odometerText(r.be24(152)));
    row.insert(keys::oldTimeValue, formatVuTime(r.be32(155)));
    row.insert(keys::newTimeValue, formatVuTime(r.be32(159)));
    row.insert(keys::nextCalibrationDate, formatVuTime(r.be32(163)));
    return row;
}

void decodeVuTechnicalData(const QByteArray& data, int end, DddReport& report, const QDateTime& now)
{
    const VuBytes in(data, end);
    int cursor = 2;
    // A part that does not fit is left out, and the cursor stays where it was.
    if (in.fits(cursor, identificationLength)) {
        decodeIdentification(in, cursor, report, now);
        cursor += identificationLength;
    }
    if (in.fits(cursor, sensorPairedLength)) {
        decodeSensorPaired(in, cursor, report);
        cursor += sensorPairedLength;
    }

    // Standard layout: the count byte, then that many records from the next
    // byte on. Read them at their fixed offsets.
    const int count = in.byteAt(cursor);
    // The cursor stands at 138 only if both parts before it were read. All records must fit as
    // well: 3 of them need 3 × 167 = 501 bytes after the count byte.
    if (cursor == standardCalibrationCountOffset && count >= 1 &&
        in.fits(cursor + 1, calibrationLength * count) &&
        isCalibrationPurpose(in.byteAt(cursor + 1))) {
        int pos = cursor + 1;
        // Stops early at a record without a valid purpose, so there may be fewer rows than the
        // count says.
        for (int k = 0; k < count && isCalibrationPurpose(in.byteAt(pos)); ++k) {
            report.calibrationData.append(
                decodeVuCalibrationRecordFixed(in.bytes(pos, calibrationLength)));
            pos += calibrationLength;
        }
        // Leaves here even after an early stop; the search below could add the same records again.
        return;
    }

    // Otherwise find the first record by its purpose, the Cyrillic code page
    // and the first letters of the workshop name, and walk from there.
    int first = -1;
    for (int p = cursor; in.fits(p, calibrationLength); ++p) {
        const bool candidate =
            isCalibrationPurpose(in.byteAt(p)) && in.byteAt(p + 1) == 0x05 &&
            (in.byteAt(p + 2) == 0xBE || (in.byteAt(p + 2) == 0xB8 && in.byteAt(p + 3) == 0xBF));
        if (candidate) {
            first = p;
            break;
        }
    }
    if (first < 0) {
        return;
    }
    // No count is used here: the records run until one has no valid purpose or fewer than 167
    // bytes remain.
    for (int pos = first; in.fits(pos, calibrationLength); pos += calibrationLength) {
        if (!isCalibrationPurpose(in.byteAt(pos))) {
            break;
        }
        report.calibrationData.append(
            decodeVuCalibrationRecordWalk(in.bytes(pos, calibrationLength)));
    }
}

} // namespace ovrant::ddd::detail
