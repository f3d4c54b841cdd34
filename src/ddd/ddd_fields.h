#pragma once

// The data-file decoder's field readers and time texts (ddd_fields.cpp).
// Shared by the decoder's sources and by the tests. Nothing here throws or
// stops on bad bytes: a field that cannot be read gives an empty text or 0,
// and the caller decides what an empty value means. Every function is
// reentrant.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace ovrant::ddd::detail {

// The text readers return an empty text when offset < 0, length < 1 or
// offset + length > data.size() (a field that ends exactly at the end is read).

// Latin-1; 0x00 and 0x05 become a space; trimmed.
QString readFixedText(const QByteArray& data, int offset, int length);
// 0x20..0x7E kept, 0x00 dropped, any other byte "?"; trimmed.
QString readAsciiWithReplacement(const QByteArray& data, int offset, int length);
// 8-bit Cyrillic of the calibration records (0xB0..0xEF -> U+0410..U+044F,
// 0xF0..0xFF -> U+0440..U+044F, 0xA1 -> U+0401); white space simplified.
QString readCalibrationText(const QByteArray& data, int offset, int length);
// Windows-1251 letters (0xC0..0xFF, 0xA8, 0xB8); 0x00 and 0x20 a space; other
// 0x80..0xBF "?"; not trimmed: exactly `length` characters.
QString readWindows1251Text(const QByteArray& data, int offset, int length);
// A name field in the character set its code-page byte names: 1 ISO/IEC
// 8859-1, 2..15 the other parts of ISO/IEC 8859 (through the platform's
// codec). Code page 5 (Cyrillic), a byte that names no part (missing), or a
// part the platform lacks use `cyrillic`. Control bytes are blanks; the text
// is simplified. Empty when the field does not fit.
using TextReader = QString (*)(const QByteArray&, int, int);
QString readCodePageText(const QByteArray& data, int offset, int length, int codePage,
                         TextReader cyrillic = readCalibrationText);

// Unsigned 32-bit values; 0 when offset < 0 or offset + 4 > data.size().
quint32 readBe32(const QByteArray& data, int offset);
quint32 readLe32(const QByteArray& data, int offset);

// Distinct printable runs (0x20..0x7E, at least 4 bytes, trimmed, non-empty),
// in order of first occurrence.
QStringList printableStrings(const QByteArray& data);

// ---------------------------------------------------------------------------
// Time texts (ddd_fields.cpp). `seconds` counts from 1970-01-01 00:00:00 UTC.

// "dd.MM.yyyy HH:mm:ss"; empty for 0, above 0xF0000000, or a UTC year outside
// 2000..2100. `local` converts to the system's local time.
QString formatUnix(quint32 seconds, bool local);
// "dd.MM.yyyy H:mm:ss"; empty for 0, above 0xF0000000 or a UTC year outside
// 1970..2100.
QString formatUnixCSharp(quint32 seconds, bool local);
// The UTC time as "dd.MM.yyyy HH:mm:ss" (padHour) or "dd.MM.yyyy H:mm:ss",
// for every value (years 1970..2106); the same texts as QDateTime gives.
QString formatUtc(quint32 seconds, bool padHour);
// "dd.MM.yyyy HH:mm:ss" of the UTC time three hours earlier; empty for 0,
// 0xFFFFFFFF or an (unshifted) UTC year outside 2000..2100.
QString formatSpecificConditionTime(quint32 seconds);
// The four bytes at offset read little-endian (local time) and big-endian
// (UTC); the plausible one (year 2000..2100 in its own zone) is formatted with
// `format`; when both are, the one nearer to `now` (a tie takes little-endian).
QString formatUnixUniversalCSharp(const QByteArray& data, int offset, const QString& format,
                                  const QDateTime& now);
// "HH:MM" of a minute of the day (0..1439). The texts lie in read-only data:
// making one allocates nothing, and its copies share it without counting
// references, as a QStringLiteral does.
QString timeOfDayText(int minute);
// "HH:MM" of a minute count (negative counts as 0; hours are at least two
// digits wide and not limited: "07:05", "123:00").
QString formatMinutes(int minutes);

// Low nibble plus ten times the high nibble (0xFF gives 165).
int decodeBcdByte(quint8 byte);
// A month and a year of manufacture, one BCD byte each with the year counted
// from 2000, as "MM.yyyy" ("03.2021"): the card and the vehicle unit store
// them alike and show them alike. Bytes that name no month of a year are
// shown as they are stored, in hex ("0003", "FF10").
QString monthYearText(quint8 monthBcd, quint8 yearBcd);

// The number the `count` ASCII digits from `from` on spell; -1 when one of
// them is no digit (the caller checks that they lie inside the text).
int readDigits(QStringView text, qsizetype from, qsizetype count);
// The date of the decoder's own "dd.MM.yyyy" texts read by hand: two, two and
// four digits (a year from 1000 on) naming a valid date; false for any other
// text. A decode reads thousands of them back, and the toolkit's parser costs
// more than the rest of a row.
bool readDayMonthYear(QStringView text, QDate* date);
// The date QDate::fromString(text, "dd.MM.yyyy") gives, read by hand when
// readDayMonthYear can.
QDate parseDayMonthYear(const QString& text);

} // namespace ovrant::ddd::detail
