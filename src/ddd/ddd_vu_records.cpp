/*
 * Drives the decoding of a vehicle-unit download and holds the byte, text and time helpers its
 * decoders share. Blocks are sent by file number to the decoder for their kind, each with a
 * payload end that leaves out the signature. After the last block the report is finished, and card
 * records found in the same download fill what is still empty. The time helpers write texts of the
 * form "dd.MM.yyyy H:mm:ss", which parseVuDateTime reads back as UTC.
 */
#include "ddd/ddd_block_names.h"
#include "ddd/ddd_card_internal.h"
#include "ddd/ddd_decoder.h"
#include "ddd/ddd_fields.h"
#include "ddd/ddd_vu_internal.h"

#include <QDate>
#include <QTime>
#include <QTimeZone>

#include <algorithm>
#include <utility>

namespace ovrant::ddd {

namespace detail {

// The signature is cut off only if at least two bytes remain in front of it. A shorter block is
// taken whole, so the result is not negative and decoders have to check what fits.
int vuPayloadEnd(const QByteArray& data)
{
    const int size = int(data.size());
    return size >= vuSignatureLength + 2 ? size - vuSignatureLength : size;
}

VuBytes::VuBytes(const QByteArray& data, int end) : ByteReader(data, end), m_data(data) {}

QString vuUpperHex(const char* bytes, qsizetype length)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    if (length <= 0) {
        // The result is a null string, not just an empty one.
        return {};
    }
    QString text(length * 2, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < length; ++i) {
        // The cast matters where char is signed: a byte such as 0xA5 would otherwise be negative
        // and index outside the digit table.
        const auto byte = quint8(bytes[i]);
        *out++ = QLatin1Char(digits[byte >> 4]);
        *out++ = QLatin1Char(digits[byte & 0x0F]);
    }
    return text;
}

// A range that does not fit gives a null string, which describedRow takes as "no hex". The text
// readers below follow the same pattern: they hand the whole array to a free function, so the
// fits() check here is what applies the payload end.
QString VuBytes::hex(int pos, int length) const
{
    return fits(pos, length) ? vuUpperHex(m_data.constData() + pos, length) : QString();
}

QString VuBytes::fixedText(int pos, int length) const
{
    return fits(pos, length) ? readFixedText(m_data, pos, length) : QString();
}

QString VuBytes::calibrationText(int pos, int length) const
{
    return fits(pos, length) ? readCalibrationText(m_data, pos, length) : QString();
}

QString VuBytes::codePageText(int codePagePos, int length) const
{
    // The code page byte stands directly before the text, hence length + 1: a text of 35 bytes
    // needs 36.
    return fits(codePagePos, length + 1)
               ? readCodePageText(m_data, codePagePos + 1, length, u8(codePagePos))
               : QString();
}

QString VuBytes::windows1251Text(int pos, int length) const
{
    return fits(pos, length) ? readWindows1251Text(m_data, pos, length) : QString();
}

QString VuBytes::asciiText(int pos, int length) const
{
    return fits(pos, length) ? readAsciiWithReplacement(m_data, pos, length) : QString();
}

// Gives the placeholder and not an empty text when the four bytes do not fit, so a time cell has
// something to show.
QString VuBytes::vuTime(int pos, const QDateTime& now) const
{
    return fits(pos, 4) ? readVuTime(m_data, pos, now) : QString::fromLatin1(vuTimePlaceholder);
}

QString VuBytes::vuDate(int pos, const QString& format) const
{
    return fits(pos, 4) ? readVuDate(m_data, pos, format) : QString::fromLatin1(vuTimePlaceholder);
}

namespace {

const QString vuTimeFormat = QStringLiteral("dd.MM.yyyy H:mm:ss");

bool plausibleYear(const QDateTime& time)
{
    // An invalid date has year 0 and fails the range too. Both limits, 2000 and 2100, are
    // included.
    const int year = time.date().year();
    return time.isValid() && year >= 2000 && year <= 2100;
}

} // namespace

// Reads four bytes in both byte orders and picks the believable one. The bytes 00 00 00 5F are 95
// seconds after 1970 in big-endian order, which is implausible, but 0x5F000000 in little-endian
// order, a time in July 2020, so the second reading is shown. Four zero bytes are implausible both
// ways and give the placeholder.
QString readVuTime(const QByteArray& data, int offset, const QDateTime& now)
{
    // The sum is made in 64 bits so that a large offset cannot overflow int and pass the check.
    if (offset < 0 || qint64(offset) + 4 > data.size()) {
        return QString::fromLatin1(vuTimePlaceholder);
    }
    const QDateTime bigEndian = QDateTime::fromSecsSinceEpoch(readBe32(data, offset), Qt::UTC);
    // The little-endian reading is shown in the local time zone, so its text depends on the
    // machine; the big-endian one is UTC.
    const QDateTime littleEndian =
        QDateTime::fromSecsSinceEpoch(readLe32(data, offset), Qt::LocalTime);
    const bool bigPlausible = plausibleYear(bigEndian);
    const bool littlePlausible = plausibleYear(littleEndian);
    // A recorded time cannot lie after the moment the file is read: a
    // big-endian reading up to a day ahead of "now" (clock differences) is
    // taken whatever the little-endian reading says, so the text of a file in
    // the standard byte order never depends on the day it is opened.
    const bool bigNotFuture = !now.isValid() || bigEndian <= now.addDays(1);
    if (bigPlausible && bigNotFuture) {
        return bigEndian.toString(vuTimeFormat);
    }
    if (littlePlausible) {
        return littleEndian.toString(vuTimeFormat);
    }
    // A big-endian time too far in the future is still used if the little-endian reading is no
    // better.
    if (bigPlausible) {
        return bigEndian.toString(vuTimeFormat);
    }
    return QString::fromLatin1(vuTimePlaceholder);
}

// Writes the text by hand in the layout of vuTimeFormat. 3661 seconds give "01.01.1970 1:01:01",
// the hour without a leading zero.
QString formatVuUtcTime(qint64 secondsSinceEpoch)
{
    constexpr qint64 secondsPerDay = 86400;
    qint64 days = secondsSinceEpoch / secondsPerDay;
    qint64 second = secondsSinceEpoch % secondsPerDay;
    // Division in C++ rounds toward zero, so a time before 1970 has to be moved to the day before:
    // -1 becomes day -1 and second 86399, that is 31.12.1969 23:59:59.
    if (second < 0) {
        second += secondsPerDay;
        --days;
    }
    int year = 0;
    int month = 0;
    int day = 0;
    QDate(1970, 1, 1).addDays(days).getDate(&year, &month, &day);
    // The code below writes exactly four year digits. Other years, and a date out of QDate's
    // range, which getDate reports as year 0, are left to Qt.
    if (year < 1000 || year > 9999) {
        return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::UTC).toString(vuTimeFormat);
    }
    const int hour = int(second / 3600);
    const int minute = int(second / 60 % 60);
    const int sec = int(second % 60);
    // Room for the longest form, with a two-digit hour. There is no terminator, as the length is
    // passed along.
    char16_t text[19];
    qsizetype length = 0;
    const auto put2 = [&](int value) {
        text[length++] = char16_t(u'0' + value / 10);
        text[length++] = char16_t(u'0' + value % 10);
    };
    put2(day);
    text[length++] = u'.';
    put2(month);
    text[length++] = u'.';
    put2(year / 100);
    put2(year % 100);
    text[length++] = u' ';
    if (hour >= 10) {
        text[length++] = char16_t(u'0' + hour / 10);
    }
    text[length++] = char16_t(u'0' + hour % 10);
    text[length++] = u':';
    put2(minute);
    text[length++] = u':';
    put2(sec);
    return QString(reinterpret_cast<const QChar*>(text), length);
}

// Takes a value already read in big-endian order and does not apply the year 2000 limit: 1 is
// formatted as a time in 1970. Zero and values above the limit give an empty text, not the
// placeholder.
QString formatVuTime(quint32 seconds)
{
    // 1 .. 0xF0000000 are the years 1970 .. 2097.
    if (seconds == 0 || seconds > 0xF0000000u) {
        return {};
    }
    return formatVuUtcTime(seconds);
}

// Drops bytes outside printable ASCII instead of replacing them: 41 00 42 FF reads as "AB". If
// nothing is left after trimming, the result is a single blank, so callers cannot test it with
// isEmpty().
QString readPrintableText(const QByteArray& data, int offset, int length)
{
    // The range is clipped to the array. An offset of -2 with length 5 reads bytes 0 to 2.
    const qint64 from = std::max<qint64>(offset, 0);
    const qint64 to = std::min<qint64>(qint64(offset) + qint64(length), data.size());
    QString text;
    for (qint64 i = from; i < to; ++i) {
        const auto byte = quint8(data.at(i));
        if (byte >= 0x20 && byte <= 0x7E) {
            text.append(QChar(byte));
        }
    }
    text = text.trimmed();
    return text.isEmpty() ? QStringLiteral(" ") : text;
}

// The upper limit of seconds falls in 2097, so the year check in effect sets the lower limit:
// times before 2000 are refused.
bool isPlausibleVuTime(quint32 seconds)
{
    if (seconds < 1 || seconds > 0xF0000000u) {
        return false;
    }
    return plausibleYear(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
}

// Prefers big-endian and falls back to little-endian like readVuTime, but takes both as UTC and
// makes no comparison with the current time.
QString readVuDate(const QByteArray& data, int offset, const QString& format)
{
    if (offset < 0 || qint64(offset) + 4 > data.size()) {
        return QString::fromLatin1(vuTimePlaceholder);
    }
    quint32 value = readBe32(data, offset);
    if (!isPlausibleVuTime(value)) {
        value = readLe32(data, offset);
    }
    if (!isPlausibleVuTime(value)) {
        return QString::fromLatin1(vuTimePlaceholder);
    }
    return QDateTime::fromSecsSinceEpoch(value, Qt::UTC).toString(format);
}

namespace {

// The usual shape "dd.MM.yyyy H:mm:ss" / "dd.MM.yyyy HH:mm:ss" read by hand
// (thousands of record times are sorted and compared); false for anything
// else, which the toolkit's parser then reads.
bool parseVuDateTimeQuickly(const QString& text, QDateTime* result)
{
    const qsizetype size = text.size();
    if (size != 18 && size != 19) {
        return false;
    }
    const QChar* c = text.constData();
    // 18 characters mean a one-digit hour and 19 a two-digit one. The later positions shift with
    // it: in "04.07.2020 9:05:07" the colons are at 12 and 15, the minutes at 13 and the seconds
    // at 16.
    const qsizetype hourDigits = size - 17;
    if (c[10] != u' ' || c[11 + hourDigits] != u':' || c[14 + hourDigits] != u':') {
        return false;
    }
    QDate date;
    if (!readDayMonthYear(QStringView(text).left(10), &date)) {
        return false;
    }
    const int hour = readDigits(text, 11, hourDigits);
    const int minute = readDigits(text, 12 + hourDigits, 2);
    const int second = readDigits(text, 15 + hourDigits, 2);
    if (hour < 0 || minute < 0 || second < 0 || !QTime::isValid(hour, minute, second)) {
        return false;
    }
    *result = QDateTime(date, QTime(hour, minute, second), Qt::UTC);
    return true;
}

} // namespace

// Returns an invalid QDateTime for a text without a blank or with an unreadable date or time, so
// callers have to check isValid() before they compare.
QDateTime parseVuDateTime(const QString& text)
{
    QDateTime quick;
    if (parseVuDateTimeQuickly(text, &quick)) {
        return quick;
    }
    // The texts are UTC times: parsing them as UTC keeps every one of them
    // valid (no local daylight-saving gap swallows a time).
    const int blank = int(text.indexOf(QLatin1Char(' ')));
    if (blank < 0) {
        return {};
    }
    const QDate date = parseDayMonthYear(text.left(blank));
    QTime time = QTime::fromString(text.mid(blank + 1), QStringLiteral("H:mm:ss"));
    if (!time.isValid()) {
        time = QTime::fromString(text.mid(blank + 1), QStringLiteral("HH:mm:ss"));
    }
    if (!date.isValid() || !time.isValid()) {
        return {};
    }
    return QDateTime(date, time, Qt::UTC);
}

// The card records a combined download writes behind the vehicle-unit blocks
// are decoded as a card's; the card's own datasets and identity texts are
// taken over where the vehicle unit leaves them empty. Its events, faults,
// activity and current usage stay in its blocks: they would mix with the
// vehicle unit's rows of the same datasets.
void decodeTrailingCardRecords(DddReport& report, const QDateTime& now)
{
    // A scratch report keeps the card decoder away from the vehicle unit's rows; only the members
    // listed below are carried over.
    DddReport card;
    card.fileType = DddFileType::DriverCard;
    for (const DddBlock& block : std::as_const(report.blocks)) {
        if (isCardRecordBlock(block))
            card.blocks.append(block);
    }
    if (card.blocks.isEmpty())
        return;
    parseDriverCardData(card, now);
    for (QVariantList DddReport::*member :
         {&DddReport::cardIcc, &DddReport::cardIc, &DddReport::applicationIdentification,
          &DddReport::cardIdentification, &DddReport::drivingLicence, &DddReport::cardDownload,
          &DddReport::vehicles, &DddReport::places, &DddReport::activities}) {
        // A dataset is taken over as a whole or not at all: one row from the vehicle unit is
        // enough to keep the card's rows out.
        if ((report.*member).isEmpty())
            report.*member = card.*member;
    }
    for (QString DddReport::*member :
         {&DddReport::cardNumber, &DddReport::driverName, &DddReport::driverFirstName,
          &DddReport::driverSurname, &DddReport::issuingAuthorityName, &DddReport::birthDate,
          &DddReport::expiryDate, &DddReport::lastCardDownload, &DddReport::lastCardDownloadString,
          &DddReport::drivingLicenceNumber, &DddReport::drivingLicenceIssuingAuthority,
          &DddReport::drivingLicenceIssuingNation}) {
        if ((report.*member).isEmpty())
            report.*member = card.*member;
    }
}

// The decoders get a reference into report.blocks while they write to the report, so they must not
// change that list. Blocks with other file numbers are passed over in this loop.
void parseTachographData(DddReport& report, const QDateTime& now)
{
    for (const DddBlock& block : std::as_const(report.blocks)) {
        const int end = vuPayloadEnd(block.data);
        if (block.fileNumber == QLatin1String("7601")) {
            // The overview describes the vehicle unit once, so repeats are ignored; the other
            // kinds add rows for each block.
            if (block.occurrence == 1) {
                decodeVuOverview(block.data, end, report, now);
            }
        } else if (block.fileNumber == QLatin1String("7602")) {
            decodeVuActivities(block, end, report, now);
        } else if (block.fileNumber == QLatin1String("7603")) {
            decodeVuEventsAndFaults(block.data, end, report);
        } else if (block.fileNumber == QLatin1String("7604")) {
            decodeVuDetailedSpeed(block, end, report);
        } else if (block.fileNumber == QLatin1String("7605")) {
            decodeVuTechnicalData(block.data, end, report, now);
        }
    }
    finishVuReport(report);
    // Has to come after the vehicle-unit decoders, because it takes an empty member to mean that
    // they found nothing.
    decodeTrailingCardRecords(report, now);
}

} // namespace detail

void Decoder::parseTachographData(DddReport& report, const QDateTime& now)
{
    // The qualifier is needed: without it the name would find this member function, which would
    // call itself without end.
    detail::parseTachographData(report, now);
}

} // namespace ovrant::ddd
