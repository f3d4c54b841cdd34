/*
 * Decodes the fields of a raw byte block into texts, numbers and dates, and formats times. The
 * byte-field readers first test the whole field with a range check, then fetch single bytes
 * through one shared accessor and map each to a character or combine them. Checked Unix time texts
 * pass a plausibility test on the year before they are formatted; UTC ones are built by hand from
 * calendar fields, local ones go through QDateTime. Texts of a minute of the day point into one
 * constant table made at compile time, the only data the functions share.
 */
#include "ddd/ddd_fields.h"
#include "bytes/byte_reader.h"

#include <QSet>
#include <QStringDecoder>
#include <QTimeZone>

#include <algorithm>
#include <cstdlib>

namespace ovrant::ddd::detail {

namespace {

constexpr int minutesPerDay = 1440;
constexpr int timeTextLength = 5;

// The struct wraps the array because a constexpr function cannot return a bare array. It holds
// 7200 UTF-16 units with no terminators: the text of minute m starts at unit 5 * m.
struct TimeOfDayTexts {
    char16_t chars[minutesPerDay * timeTextLength];
};

constexpr TimeOfDayTexts makeTimeOfDayTexts()
{
    TimeOfDayTexts texts{};
    for (int minute = 0; minute < minutesPerDay; ++minute) {
        // Minute 425 starts at unit 2125 and gets "07:05": 425 / 60 is 7 and 425 % 60 is 5.
        char16_t* text = texts.chars + minute * timeTextLength;
        const int hours = minute / 60;
        const int rest = minute % 60;
        text[0] = char16_t(u'0' + hours / 10);
        text[1] = char16_t(u'0' + hours % 10);
        text[2] = u':';
        text[3] = char16_t(u'0' + rest / 10);
        text[4] = char16_t(u'0' + rest % 10);
    }
    return texts;
}

// Static storage keeps the characters alive for the whole program, which timeOfDayText relies on
// because its strings only point here.
constexpr TimeOfDayTexts timeOfDayTexts = makeTimeOfDayTexts();

} // namespace

// The minute must lie in 0..1439. Q_ASSERT is compiled out of release builds, so the caller has to
// keep the range, as formatMinutes does with its own test.
QString timeOfDayText(int minute)
{
    Q_ASSERT(minute >= 0 && minute < minutesPerDay);
    // fromRawData does not copy, and a QString that is changed later first takes a copy of its
    // own, so the table is never written. The next text follows without a zero between them: code
    // that needs a terminator must call utf16(), not constData().
    return QString::fromRawData(
        reinterpret_cast<const QChar*>(timeOfDayTexts.chars + minute * timeTextLength),
        timeTextLength);
}

int decodeBcdByte(quint8 byte)
{
    return (byte & 0x0F) + 10 * (byte >> 4);
}

QString monthYearText(quint8 monthBcd, quint8 yearBcd)
{
    // The nibbles must be tested as well as the month: decodeBcdByte turns 0x0A into 10, which
    // alone would pass for October.
    const auto isBcd = [](quint8 byte) { return (byte >> 4) <= 9 && (byte & 0x0F) <= 9; };
    const int month = decodeBcdByte(monthBcd);
    if (!isBcd(monthBcd) || !isBcd(yearBcd) || month < 1 || month > 12)
        return QStringLiteral("%1%2")
            .arg(monthBcd, 2, 16, QLatin1Char('0'))
            .arg(yearBcd, 2, 16, QLatin1Char('0'))
            .toUpper();
    // Bytes 0x03 and 0x21 give "03" and 2000 + 21, so "03.2021". The nibble test above keeps the
    // year in 2000..2099.
    return QStringLiteral("%1.%2")
        .arg(decodeBcdByte(monthBcd), 2, 10, QLatin1Char('0'))
        .arg(2000 + decodeBcdByte(yearBcd));
}

QString formatMinutes(int minutes)
{
    // "H:MM" with the hours at least two digits wide ("07:05", "123:00").
    const int value = std::max(0, minutes);
    // Within a day the texts are the shared ones of the times of day.
    if (value < minutesPerDay)
        return timeOfDayText(value);
    // Only values from 1440 up get here. 7380 gives 123 hours and 0 minutes, so the text starts as
    // "123" and grows to six characters with the colon at index 3.
    const int hours = value / 60;
    const int rest = value % 60;
    QString text;
    if (hours < 100) {
        text.resize(5);
        text[0] = QChar(u'0' + hours / 10);
        text[1] = QChar(u'0' + hours % 10);
    } else {
        text = QString::number(hours);
        text.resize(text.size() + 3);
    }
    // Both branches leave the last three characters unset; the colon and the two minute digits are
    // counted from the end so that one piece of code fills them for any width of the hours.
    const qsizetype colon = text.size() - 3;
    text[colon] = QLatin1Char(':');
    text[colon + 1] = QChar(u'0' + rest / 10);
    text[colon + 2] = QChar(u'0' + rest % 10);
    return text;
}

namespace {

// True when [offset, offset + length) lies inside data; 64-bit so that no sum
// of two int values can wrap.
bool fieldInRange(const QByteArray& data, int offset, int length)
{
    return offset >= 0 && length >= 1 &&
           static_cast<qint64>(offset) + static_cast<qint64>(length) <=
               static_cast<qint64>(data.size());
}

// Callers check the range first; outside it the shared reader gives 0.
uchar byteAt(const QByteArray& data, qsizetype index)
{
    return bytes::ByteReader(data).u8(index);
}

// The calendar fields of a UTC time (proleptic Gregorian, as QDate counts).
struct UtcFields {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

UtcFields utcFields(quint32 seconds)
{
    // Days since 1970-01-01 to year, month and day, counted in 400-year eras
    // that start on 1 March (so that the leap day ends a year).
    const qint64 days = qint64(seconds) / 86400;
    const int rest = int(qint64(seconds) % 86400);
    // The shift moves day 0 to 1 March of year 0. The input is unsigned, so the sum is positive
    // and plain division needs no correction for negative days.
    const qint64 shifted = days + 719468;
    const qint64 era = shifted / 146097;
    const qint64 dayOfEra = shifted - era * 146097;
    // Leap days are taken out before dividing by 365: one per 1460 days, given back per century,
    // and the era's last day removed so that it stays in year 399. For 1970-01-01 dayOfEra is
    // 135080, and (135080 - 92 + 3 - 0) / 365 gives 369.
    const qint64 yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Counted from March, each run of five months has 153 days, so this gives 0 for March up to 11
    // for February. Day 306 of the year gives 10, which becomes January, day 1.
    const qint64 monthIndex = (5 * dayOfYear + 2) / 153;
    UtcFields fields;
    fields.day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    fields.month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February belong to a counted year that began the March before, so they need one
    // more: 369 + 1600 + 1 is 1970.
    fields.year = int(yearOfEra + era * 400) + (fields.month <= 2 ? 1 : 0);
    fields.hour = rest / 3600;
    fields.minute = rest / 60 % 60;
    fields.second = rest % 60;
    return fields;
}

// "dd.MM.yyyy HH:mm:ss", or "dd.MM.yyyy H:mm:ss" without padHour, of a time
// whose year has four digits.
QString utcText(const UtcFields& time, bool padHour)
{
    // 19 units hold the longest form exactly. Without padHour an hour below 10 uses 18, and the
    // final count in "at" sets the length.
    char16_t text[19];
    int at = 0;
    const auto two = [&](int value) {
        text[at++] = char16_t(u'0' + value / 10);
        text[at++] = char16_t(u'0' + value % 10);
    };
    two(time.day);
    text[at++] = u'.';
    two(time.month);
    text[at++] = u'.';
    two(time.year / 100);
    two(time.year % 100);
    text[at++] = u' ';
    if (padHour || time.hour >= 10)
        two(time.hour);
    else
        text[at++] = char16_t(u'0' + time.hour);
    text[at++] = u':';
    two(time.minute);
    text[at++] = u':';
    two(time.second);
    return QString(reinterpret_cast<const QChar*>(text), at);
}

QDateTime utcTime(quint32 seconds)
{
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds), Qt::UTC);
}

bool yearWithin(const QDateTime& time, int first, int last)
{
    const int year = time.date().year();
    return time.isValid() && year >= first && year <= last;
}

// "dd.MM.yyyy HH:mm:ss" (padHour) or "dd.MM.yyyy H:mm:ss"; empty for 0, above
// 0xF0000000 or a UTC year outside firstYear..2100.
QString formatChecked(quint32 seconds, bool local, int firstYear, bool padHour)
{
    if (seconds == 0 || seconds > 0xF0000000u)
        return {};
    const UtcFields time = utcFields(seconds);
    // The year is tested in UTC, before any conversion. 946684800 is midnight of 1 January 2000
    // UTC and passes, though a zone west of UTC then shows a time in 1999.
    if (time.year < firstYear || time.year > 2100)
        return {};
    if (!local)
        return utcText(time, padHour);
    return utcTime(seconds).toLocalTime().toString(padHour ? QStringLiteral("dd.MM.yyyy HH:mm:ss")
                                                           : QStringLiteral("dd.MM.yyyy H:mm:ss"));
}

} // namespace

QString readFixedText(const QByteArray& data, int offset, int length)
{
    if (!fieldInRange(data, offset, length))
        return {};
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i) {
        const uchar b = byteAt(data, offset + i);
        // Padding zeros at the ends vanish with the trim, while one inside stays as a space: the
        // bytes 41 00 42 00 give "A B".
        text.append(b == 0x00 || b == 0x05 ? QChar(u' ') : QChar(b));
    }
    return text.trimmed();
}

QString readAsciiWithReplacement(const QByteArray& data, int offset, int length)
{
    if (!fieldInRange(data, offset, length))
        return {};
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i) {
        const uchar b = byteAt(data, offset + i);
        // Skipping the zero joins its neighbours, unlike readFixedText: 41 00 42 gives "AB".
        if (b == 0x00)
            continue;
        text.append(b >= 0x20 && b <= 0x7E ? QChar(b) : QChar(u'?'));
    }
    return text.trimmed();
}

QString readCalibrationText(const QByteArray& data, int offset, int length)
{
    if (!fieldInRange(data, offset, length))
        return {};
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i) {
        const uchar b = byteAt(data, offset + i);
        // Control bytes become spaces so that simplified() can fold them with real ones. Of the
        // two letter ranges below, 0xE0 + 0x360 and 0xF0 + 0x350 both give U+0440, so different
        // bytes can yield the same letter.
        if (b <= 0x20)
            text.append(QChar(u' '));
        else if (b <= 0x7F)
            text.append(QChar(b));
        else if (b == 0xA1)
            text.append(QChar(char16_t(0x0401)));
        else if (b >= 0xB0 && b <= 0xEF)
            text.append(QChar(char16_t(b + 0x360)));
        else if (b >= 0xF0)
            text.append(QChar(char16_t(b + 0x350)));
        else
            text.append(QChar(u'?'));
    }
    return text.simplified();
}

QString readWindows1251Text(const QByteArray& data, int offset, int length)
{
    if (!fieldInRange(data, offset, length))
        return {};
    QString text;
    text.reserve(length);
    // One character is appended for each byte, so character i of the result comes from byte offset
    // + i.
    for (int i = 0; i < length; ++i) {
        const uchar b = byteAt(data, offset + i);
        if (b == 0x00 || b == 0x20)
            text.append(QChar(u' '));
        else if (b < 0x80)
            text.append(QChar(b));
        else if (b == 0xA8)
            text.append(QChar(char16_t(0x0401)));
        else if (b == 0xB8)
            text.append(QChar(char16_t(0x0451)));
        else if (b >= 0xC0)
            text.append(QChar(char16_t(b + 0x350)));
        else
            text.append(QChar(u'?'));
    }
    return text;
}

quint32 readBe32(const QByteArray& data, int offset)
{
    if (!fieldInRange(data, offset, 4))
        return 0;
    // Each byte is widened to quint32 before the shift; as a promoted int, a byte from 0x80 up
    // would reach the sign bit at << 24. The bytes 00 00 01 00 give 256 here and 65536 in
    // readLe32.
    return (quint32(byteAt(data, offset)) << 24) | (quint32(byteAt(data, offset + 1)) << 16) |
           (quint32(byteAt(data, offset + 2)) << 8) | quint32(byteAt(data, offset + 3));
}

quint32 readLe32(const QByteArray& data, int offset)
{
    if (!fieldInRange(data, offset, 4))
        return 0;
    return quint32(byteAt(data, offset)) | (quint32(byteAt(data, offset + 1)) << 8) |
           (quint32(byteAt(data, offset + 2)) << 16) | (quint32(byteAt(data, offset + 3)) << 24);
}

QStringList printableStrings(const QByteArray& data)
{
    QStringList result;
    // The set answers whether a text was seen, the list keeps the order of first occurrence.
    QSet<QString> seen;
    qsizetype runStart = 0;
    qsizetype runLength = 0;
    const auto endRun = [&] {
        // The length is tested before trimming, so a run of "A" and three spaces counts and gives
        // "A".
        if (runLength >= 4) {
            const QString text =
                QString::fromLatin1(data.constData() + runStart, runLength).trimmed();
            if (!text.isEmpty() && !seen.contains(text)) {
                seen.insert(text);
                result.append(text);
            }
        }
        runLength = 0;
    };
    for (qsizetype i = 0; i < data.size(); ++i) {
        const uchar b = byteAt(data, i);
        if (b >= 0x20 && b <= 0x7E) {
            if (runLength == 0)
                runStart = i;
            ++runLength;
        } else {
            endRun();
        }
    }
    // A run that reaches the end of the data has no unprintable byte after it to close it.
    endRun();
    return result;
}

QString formatUnix(quint32 seconds, bool local)
{
    return formatChecked(seconds, local, 2000, true);
}

QString formatUnixCSharp(quint32 seconds, bool local)
{
    return formatChecked(seconds, local, 1970, false);
}

QString formatUtc(quint32 seconds, bool padHour)
{
    return utcText(utcFields(seconds), padHour);
}

QString formatSpecificConditionTime(quint32 seconds)
{
    if (seconds == 0 || seconds == 0xFFFFFFFFu)
        return {};
    const QDateTime utc = utcTime(seconds);
    if (!yearWithin(utc, 2000, 2100))
        return {};
    // The year was tested before the shift, so 946684800 gives "31.12.1999 21:00:00". The value
    // stays in UTC, and the system's zone has no influence.
    return utc.addSecs(-10800).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString formatUnixUniversalCSharp(const QByteArray& data, int offset, const QString& format,
                                  const QDateTime& now)
{
    if (!fieldInRange(data, offset, 4))
        return {};
    // Both readings count from the same UTC epoch; local time only affects the year tested and the
    // text shown.
    const QDateTime little =
        QDateTime::fromSecsSinceEpoch(static_cast<qint64>(readLe32(data, offset)), Qt::LocalTime);
    const QDateTime big = utcTime(readBe32(data, offset));
    const bool littlePlausible = yearWithin(little, 2000, 2100);
    const bool bigPlausible = yearWithin(big, 2000, 2100);
    if (!littlePlausible && !bigPlausible)
        return {};
    if (littlePlausible && bigPlausible) {
        // msecsTo gives 0 when "now" is invalid, so both distances are then equal and the
        // little-endian reading is taken.
        const qint64 toBig = std::llabs(now.msecsTo(big));
        const qint64 toLittle = std::llabs(now.msecsTo(little));
        return (toBig < toLittle ? big : little).toString(format);
    }
    return (bigPlausible ? big : little).toString(format);
}

QString readCodePageText(const QByteArray& data, int offset, int length, int codePage,
                         TextReader cyrillic)
{
    if (offset < 0 || length < 1 || qint64(offset) + length > data.size()) {
        return QString();
    }
    if (codePage < 1 || codePage > 15 || codePage == 5) {
        return cyrillic(data, offset, length);
    }
    QByteArray bytes = data.mid(offset, length);
    for (char& byte : bytes) {
        if (quint8(byte) < 0x20) {
            byte = ' ';
        }
    }
    QString text;
    if (codePage == 1) {
        text = QString::fromLatin1(bytes);
    } else {
        QStringDecoder decoder(QStringLiteral("ISO-8859-%1").arg(codePage).toLatin1().constData());
        if (!decoder.isValid()) {
            return cyrillic(data, offset, length);
        }
        // decode() converts only when its result is assigned to the string, so hasError() must be
        // asked after this line. On an error the fallback reads the original data, not the copy
        // with blanked bytes.
        text = decoder.decode(bytes);
        if (decoder.hasError()) {
            return cyrillic(data, offset, length);
        }
    }
    // Bytes below 0x20 are already blanks; what is left to replace is 0x7F and the control
    // characters U+0080..U+009F.
    for (QChar& character : text) {
        if (character.category() == QChar::Other_Control) {
            character = QLatin1Char('?');
        }
    }
    return text.simplified();
}

// A count of 0 gives 0. The sum is an int without an overflow test, so the count must stay small;
// readDayMonthYear asks for four digits at most.
int readDigits(QStringView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < u'0' || unit > u'9')
            return -1;
        value = value * 10 + int(unit - u'0');
    }
    return value;
}

// The size test comes first because the positions 2 and 5 are read right after it. On false *date
// is left as it was.
bool readDayMonthYear(QStringView text, QDate* date)
{
    if (text.size() != 10 || text[2] != u'.' || text[5] != u'.')
        return false;
    const int day = readDigits(text, 0, 2);
    const int month = readDigits(text, 3, 2);
    const int year = readDigits(text, 6, 4);
    if (day < 0 || month < 0 || year < 1000 || !QDate::isValid(year, month, day))
        return false;
    *date = QDate(year, month, day);
    return true;
}

QDate parseDayMonthYear(const QString& text)
{
    QDate date;
    if (readDayMonthYear(text, &date))
        return date;
    return QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
}

} // namespace ovrant::ddd::detail
