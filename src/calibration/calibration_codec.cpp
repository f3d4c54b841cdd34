/*
 * Converts calibration payloads into typed values and back, choosing the rule by the parameter's
 * did. Decoding checks the length, keeps the raw bytes and then reads the fields through a bounded
 * ByteReader; encoding applies the reverse scaling, byte order and padding. Identifiers without an
 * encoding rule return the stored raw bytes, so they need an earlier decode before they can be
 * written back. The did groups in the helpers steer one or both directions, and a change to a
 * layout has to be made in its minimum length, its decoder and its encoder together.
 */
#include "calibration/calibration_internal.h"
#include "calibration/calibration_parameter_codec.h"

#include "bytes/byte_reader.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ovrant::calibration {

using Codec = CalibrationParameterCodec;
using bytes::appendBe16;
using bytes::appendBe32;
using bytes::ByteReader;
using detail::fail;
using detail::need;

namespace {

// The year byte counts from here: 40 stands for 2025, and 255 for 2240, the last year it can
// express.
constexpr int kYearBase = 1985;
// Corrections are stored with this added so that negative ones fit an unsigned byte: 125 means 0,
// 126 means +1 and 124 means -1.
constexpr int kOffsetBias = 125;
// Encoding writes this code page byte before every registration number. Decoding uses the matching
// character table only when it finds this byte, and Latin-1 otherwise.
constexpr quint8 kRegistrationCodePage = 0x05;
// Counts the characters only; with the code page byte in front, the encoded field is 14 bytes.
constexpr qsizetype kRegistrationLength = 13;
constexpr qsizetype kTyreSizeLength = 15;
constexpr qsizetype kCanVinLength = 17;
constexpr qsizetype kDriverIdOffset = 3;
constexpr qsizetype kDriverIdLength = 16;

// The shortest payload each rule decodes. A 16-bit or 32-bit number needs
// all its bytes: a shorter answer is not a value of 0.
qsizetype minimumLength(quint16 did)
{
    // These sizes must cover every fixed field decodedValue reads, because ByteReader gives 0 for
    // a missing one and the zero would pass as a real value.
    switch (did) {
    case Codec::TD:
        return 8;
    // Three bytes are just the part before the driver's identifier, so such an answer decodes to
    // an empty text.
    case Codec::D1I:
    case Codec::NEXT_DATE:
    case Codec::CAN1:
    case Codec::CAN2:
        return 3;
    case Codec::B6:
    case Codec::B7:
    case Codec::D6:
    case Codec::CAN1_DK:
    case Codec::CAN2_DK:
    case Codec::VERIFY:
    case Codec::ODOMETER:
        return 4;
    case Codec::PTO:
        // Seven 16-bit numbers.
        return 14;
    case Codec::SOURCE_SPEED:
    case Codec::WORKSHOP:
    case Codec::K:
    case Codec::W:
    case Codec::PULSES:
    case Codec::L:
    case Codec::SPEED:
        return 2;
    // Texts, one-byte numbers and unknown identifiers need only one byte.
    default:
        return 1;
    }
}

// Both directions use this group, so an identifier added here is read and written as one unsigned
// byte.
bool isOneByteNumber(quint16 did)
{
    switch (did) {
    case Codec::CAN1_PRIORITY:
    case Codec::CAN1_INTERVAL:
    case Codec::CAN2_PRIORITY:
    case Codec::CAN2_INTERVAL:
    case Codec::BRIGHTNESS:
    case Codec::ENABLE_DM1:
    case Codec::ILLUMINATION_COLOR:
        return true;
    default:
        return false;
    }
}

// Plain unsigned numbers without a scale, in both directions. L and SPEED are 16 bits wide too,
// but have factors of their own and stay out of this group.
bool isSixteenBitNumber(quint16 did)
{
    return did == Codec::WORKSHOP || did == Codec::K || did == Codec::W || did == Codec::PULSES;
}

// Only encode asks this group; decodedValue handles the list layouts one by one. A new list needs
// an entry here and a decoding branch.
bool isNumericList(quint16 did)
{
    switch (did) {
    case Codec::CAN1:
    case Codec::CAN2:
    case Codec::B6:
    case Codec::B7:
    case Codec::D6:
    case Codec::CAN1_DK:
    case Codec::CAN2_DK:
    case Codec::PTO:
    case Codec::SOURCE_SPEED:
        return true;
    default:
        return false;
    }
}

// Only decoding uses this group. encode has no rule for these texts and returns their raw bytes,
// so a changed value does not reach the payload.
bool isLocalText(quint16 did)
{
    switch (did) {
    case Codec::SSID:
    case Codec::ECUMD:
    case Codec::ECUSN:
    case Codec::HWN:
    case Codec::HWVN:
    case Codec::SWVN:
    case Codec::APPROVAL:
        return true;
    default:
        return false;
    }
}

// Gives decimal numbers such as "12;0;255". The caller's count must not exceed the minimum length
// of the identifier, or missing bytes would show up as zeros.
QString byteList(const ByteReader& reader, int count)
{
    QStringList items;
    for (int i = 0; i < count; ++i)
        items << QString::number(reader.u8(i));
    return items.join(u';');
}

// The bytes run second, minute, hour, month, day, year, minute correction, hour correction. Both
// corrections are stored in the parameter even when the moment itself turns out to be invalid.
QVariant timeDateValue(const ByteReader& reader, CalibrationParameter& parameter)
{
    // Day and second are held in quarters: a day byte of 60 or 61 gives 15. Day bytes 0 to 3 would
    // give day 0 and are raised to 1.
    const QDate date(kYearBase + reader.u8(5), reader.u8(3), std::max(1, reader.u8(4) / 4));
    const QTime time(reader.u8(2), reader.u8(1), reader.u8(0) / 4);
    // A byte of 155 gives +30 minutes; 0 would give -125 and is held at -59.
    parameter.minuteCorrection = std::clamp(int(reader.u8(6)) - kOffsetBias, -59, 59);
    parameter.hourCorrection = std::clamp(int(reader.u8(7)) - kOffsetBias, -23, 23);
    // An impossible date or time is no moment at all; Qt would put an
    // impossible time at midnight.
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

QVariant nextCalibrationDateValue(const ByteReader& reader)
{
    // The order is month, day in quarters, year: 6, 60, 40 gives day 15 of month 6 in 2025. The
    // first day of the base year counts as unset, and a month of 0 makes the date invalid.
    const QDate date(kYearBase + reader.u8(2), reader.u8(0), std::max(1, reader.u8(1) / 4));
    // An unusable date stays an invalid (empty) date: inventing one would be
    // written back unnoticed, while an empty one fails the input rule and
    // makes the user enter it.
    if (date.isValid() && date > QDate(kYearBase, 1, 1))
        return date;
    return QDate();
}

// Expects a payload that has passed the minimum length. The order of the tests matters where
// groups overlap: SSID with a leading zero must be caught before the general text rule.
QVariant decodedValue(CalibrationParameter& parameter, const QByteArray& payload)
{
    const ByteReader reader(payload);
    const quint16 did = parameter.did;
    if (did == Codec::TD)
        return timeDateValue(reader, parameter);
    // A leading zero byte is not part of the text and is dropped; any other first byte is kept as
    // a character.
    if (did == Codec::SSID && reader.u8(0) == 0x00)
        return detail::localString(payload.mid(1));
    if (isLocalText(did))
        return detail::localString(payload);
    // The length is cut to what is there, since bytes() returns nothing at all for a field that
    // does not fit. A payload of 10 bytes gives 7 characters, one of 19 or more gives 16.
    if (did == Codec::D1I)
        return detail::printableAscii(
            reader.bytes(kDriverIdOffset,
                         std::min<qsizetype>(kDriverIdLength, payload.size() - kDriverIdOffset)));
    // Kept unsigned so that 0xFFFFFFFF survives; displayValue compares against it.
    if (did == Codec::VERIFY)
        return uint(reader.be32(0));
    if (isSixteenBitNumber(did))
        return int(reader.be16(0));
    // Eighths of a unit: 3000 gives 375.0.
    if (did == Codec::L)
        return double(reader.be16(0)) / 8.0;
    // 1/256 steps: 23040 gives 90.0.
    if (did == Codec::SPEED)
        return double(reader.be16(0)) / 256.0;
    // 200 steps to the unit: 1000 gives 5.0.
    if (did == Codec::ODOMETER)
        return double(reader.be32(0)) / 200.0;
    if (did == Codec::NEXT_DATE)
        return nextCalibrationDateValue(reader);
    if (did == Codec::VIN || did == Codec::RMS || did == Codec::TS)
        return QString::fromLatin1(payload);
    if (did == Codec::VRN) {
        const QByteArray number = payload.mid(1);
        const QString text = reader.u8(0) == kRegistrationCodePage
                                 ? detail::registrationText(number)
                                 : QString::fromLatin1(number);
        return text.trimmed();
    }
    // A zero byte anywhere means that no number is stored. encode writes an empty text back as 17
    // zero bytes, which read as empty again.
    if (did == Codec::CAN_VIN)
        return payload.contains('\0') ? QString() : QString::fromLatin1(payload).trimmed();
    if (did == Codec::CAN1 || did == Codec::CAN2)
        return byteList(reader, 3);
    if (did == Codec::CAN1_DK || did == Codec::CAN2_DK)
        return byteList(reader, 4);
    // Two single bytes and one 16-bit number: 01 02 03 E8 gives "1;2;1000".
    if (did == Codec::B6 || did == Codec::B7 || did == Codec::D6)
        return QStringLiteral("%1;%2;%3").arg(reader.u8(0)).arg(reader.u8(1)).arg(reader.be16(2));
    if (did == Codec::PTO) {
        QStringList items;
        for (int i = 0; i < 7; ++i)
            items << QString::number(reader.be16(2 * i));
        return items.join(u';');
    }
    if (did == Codec::SOURCE_SPEED)
        return byteList(reader, 2);
    if (isOneByteNumber(did))
        return int(reader.u8(0));
    // Unknown identifiers are shown as hex; encode sends their raw bytes, not this text.
    return payload.toHex();
}

QByteArray encodeTimeDate(const CalibrationParameter& parameter, QString* error)
{
    const QDateTime moment = parameter.value.toDateTime();
    if (!moment.isValid()) {
        fail(error, QStringLiteral("invalid TimeDate"));
        return {};
    }
    // The fields as the value holds them: a decoded value is UTC, an edited
    // one local; the tachograph takes them as given.
    const QDate date = moment.date();
    const QTime time = moment.time();
    QByteArray out;
    // The quarters are lost on the way: a second byte of 121 was read as 30 and goes back as 120.
    out.append(char((time.second() * 4) & 0xFF));
    out.append(char(time.minute()));
    out.append(char(time.hour()));
    out.append(char(date.month()));
    out.append(char((date.day() * 4) & 0xFF));
    out.append(char((date.year() - kYearBase) & 0xFF));
    out.append(char(std::clamp(parameter.minuteCorrection + kOffsetBias, 0, 255)));
    out.append(char(std::clamp(parameter.hourCorrection + kOffsetBias, 0, 255)));
    return out;
}

QByteArray encodeNextCalibrationDate(const CalibrationParameter& parameter, QString* error)
{
    const QDate date = parameter.value.toDate();
    // An unusable date read from the tachograph must never go back as some
    // arbitrary bytes; the input rules refuse it before a write.
    if (!date.isValid()) {
        fail(error, QStringLiteral("invalid nextCalibrationDate"));
        return {};
    }
    QByteArray out;
    out.append(char(date.month()));
    out.append(char((date.day() * 4) & 0xFF));
    out.append(char((date.year() - kYearBase) & 0xFF));
    return out;
}

QByteArray encodeNumericList(const CalibrationParameter& parameter, QString* error)
{
    // Empty parts are kept so that a missing number cannot silently move the later ones forward by
    // a place.
    const QStringList items = parameter.value.toString().split(u';', Qt::KeepEmptyParts);
    const bool isInput =
        parameter.did == Codec::B6 || parameter.did == Codec::B7 || parameter.did == Codec::D6;
    QByteArray out;
    for (const QString& item : items) {
        quint32 number = 0;
        // One unreadable item refuses the whole list; the bytes collected so far are dropped.
        if (!detail::readUnsigned(QStringView(item).trimmed(), &number)) {
            fail(error, QStringLiteral("invalid numeric list for %1").arg(parameter.name));
            return {};
        }
        // For the three input lists, two bytes already written mean that the third item is next,
        // and it takes 16 bits: "1;2;1000" becomes 01 02 03 E8. Numbers too large for their field
        // keep only the low bits.
        if (parameter.did == Codec::PTO || (isInput && out.size() == 2))
            appendBe16(out, number & 0xFFFF);
        else
            out.append(char(number & 0xFF));
    }
    return out;
}

// value x scale rounded half away from zero, as the low 32 bits of the
// integer (no undefined conversion for values out of range).
quint32 scaled(const QVariant& value, double scale)
{
    const double product = std::round(value.toDouble() * scale);
    // NaN and infinity cannot be converted to an integer and become 0.
    if (!std::isfinite(product))
        return 0;
    // Just below the largest qint64, about 9.22e18, so the cast stays defined. A negative product
    // keeps its two's complement bits: -1 becomes 0xFFFFFFFF.
    constexpr double kLimit = 9.0e18;
    return quint32(quint64(qint64(std::clamp(product, -kLimit, kLimit))) & 0xFFFFFFFFull);
}

} // namespace

qsizetype Codec::minimumPayloadSize(quint16 did)
{
    return minimumLength(did);
}

// Value and flags change only on success. An answer that is too short leaves the earlier value
// standing, so callers must look at the result.
bool Codec::decode(CalibrationParameter& parameter, const QByteArray& payload, QString* error)
{
    // An empty answer is refused before raw is touched, so the bytes of an earlier read survive
    // it.
    if (!need(payload, 1, error))
        return false;
    // Stored before the full length check, so the bytes of a short answer can still be inspected.
    parameter.raw = payload;
    if (!need(payload, minimumLength(parameter.did), error))
        return false;
    parameter.value = decodedValue(parameter, payload);
    parameter.valid = true;
    parameter.modified = false;
    parameter.notRead = false;
    parameter.notReadReason.clear();
    return true;
}

// Only the date and list rules can report an error; they then return an empty array. The other
// rules turn any value into bytes.
QByteArray Codec::encode(const CalibrationParameter& parameter, QString* error)
{
    const quint16 did = parameter.did;
    const QVariant& value = parameter.value;
    if (did == TD)
        return encodeTimeDate(parameter, error);
    if (isNumericList(did))
        return encodeNumericList(parameter, error);
    QByteArray out;
    // The factors mirror decodedValue: 375.0 for L gives 3000, written as 0B B8.
    if (did == L || did == SPEED) {
        appendBe16(out, scaled(value, did == L ? 8.0 : 256.0) & 0xFFFF);
        return out;
    }
    if (did == ODOMETER) {
        appendBe32(out, scaled(value, 200.0));
        return out;
    }
    if (isSixteenBitNumber(did)) {
        appendBe16(out, value.toUInt() & 0xFFFF);
        return out;
    }
    if (isOneByteNumber(did)) {
        out.append(char(value.toUInt() & 0xFF));
        return out;
    }
    if (did == NEXT_DATE)
        return encodeNextCalibrationDate(parameter, error);
    if (did == VIN || did == RMS)
        return value.toString().toLatin1();
    // The number is cut to 13 bytes or filled up with spaces, so 7 bytes get 6 spaces and the
    // field keeps its size.
    if (did == VRN) {
        out.append(char(kRegistrationCodePage));
        QByteArray number = detail::registrationBytes(value.toString()).left(kRegistrationLength);
        number.append(kRegistrationLength - number.size(), ' ');
        return out + number;
    }
    if (did == TS)
        return detail::paddedAscii(value.toString(), kTyreSizeLength);
    if (did == CAN_VIN) {
        const QString text = value.toString();
        return text.isEmpty() ? QByteArray(kCanVinLength, '\0') : text.toLatin1();
    }
    // Reached by the identifiers that are only read, among them D1I, VERIFY and the local texts.
    return parameter.raw;
}

} // namespace ovrant::calibration
