#pragma once

// Internal services of the vehicle-unit record decoder, shared by its sources
// and by the tests:
//   ddd_vu_records.cpp     frame: block loop, payload end, bounded reader, times
//   ddd_vu_names.cpp       name tables of the vehicle-unit records
//   ddd_vu_overview.cpp    "7601" overview
//   ddd_vu_activities.cpp  "7602" activities of one day
//   ddd_vu_events.cpp      "7603" events, faults, over-speeding, time adjustments
//   ddd_vu_speed.cpp       "7604" detailed speed
//   ddd_vu_technical.cpp   "7605" identification, paired sensor, calibrations
//   ddd_vu_statistics.cpp  ordering of days, card insertions, data period, statistics
//   ddd_vu_inventory.cpp   sub-record inventory
//
// Nothing here throws or stops on bad bytes. Every read of a block's bytes goes
// through VuBytes, which bounds it by the block's payload end (the bytes before
// the 128-byte signature).

#include "bytes/byte_reader.h"
#include "ddd/ddd_fields.h"
#include "ddd/ddd_report.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace ovrant::ddd::detail {

// The placeholder of a vehicle-unit time that cannot be read plausibly.
inline constexpr char vuTimePlaceholder[] = "01.01.0001 0:00:00";
inline constexpr int vuSignatureLength = 128;
// Most activity changes (and card insertions) one day can hold: one per minute.
inline constexpr int vuMaxDailyCount = 1440;

// The block's bytes less its trailing signature: size - 128 for 130 bytes and
// more, else the whole size.
int vuPayloadEnd(const QByteArray& data);

QString readVuTime(const QByteArray& data, int offset, const QDateTime& now);
QString readVuDate(const QByteArray& data, int offset, const QString& format);

// Bounded, read-only view of one block's bytes up to an end (the payload end,
// or the size of a record): the numbers of the shared byte reader, and the
// decoder's texts and times. Out-of-range reads give 0 / -1 / empty values.
class VuBytes : public bytes::ByteReader {
public:
    VuBytes(const QByteArray& data, int end);

    const QByteArray& data() const { return m_data; }
    int end() const { return int(size()); }

    // The field as upper-case hexadecimal, empty when it does not fit.
    QString hex(int pos, int length) const;
    // The text readers of the decoder, bounded by the end (empty when the
    // field does not fit).
    QString fixedText(int pos, int length) const;
    QString calibrationText(int pos, int length) const;
    // The `length` bytes after the code-page byte at codePagePos, read in
    // the character set that byte names (readCodePageText).
    QString codePageText(int codePagePos, int length) const;
    QString windows1251Text(int pos, int length) const;
    QString asciiText(int pos, int length) const;
    // readVuTime / readVuDate of the 4 bytes at pos; the placeholder when they
    // do not fit.
    QString vuTime(int pos, const QDateTime& now) const;
    QString vuDate(int pos, const QString& format) const;

private:
    const QByteArray& m_data;
};

// The bytes as upper-case hexadecimal without separators, in one allocation;
// a null text for no bytes.
QString vuUpperHex(const char* bytes, qsizetype length);

// ---------------------------------------------------------------------------
// Times

// The 4 bytes at offset as "dd.MM.yyyy H:mm:ss". The big-endian reading (UTC)
// is taken when its year is 2000..2100 and it is not more than a day after
// `now`; else the little-endian reading (system time zone) when its year is
// 2000..2100; else a plausible big-endian reading that lies in the future;
// else vuTimePlaceholder. `now` is taken once per decode.
QString readVuTime(const QByteArray& data, int offset, const QDateTime& now);
// "dd.MM.yyyy H:mm:ss" in UTC; empty for 0 and above 0xF0000000.
QString formatVuTime(quint32 seconds);
// "dd.MM.yyyy H:mm:ss" of the UTC instant, the text QDateTime::toString gives,
// written without the locale machinery (a day of records holds thousands).
QString formatVuUtcTime(qint64 secondsSinceEpoch);
// The printable bytes (0x20..0x7E) of the field, trimmed; " " when none.
QString readPrintableText(const QByteArray& data, int offset, int length);
// 1..0xF0000000 and a UTC year of 2000..2100.
bool isPlausibleVuTime(quint32 seconds);
// Big-endian when plausible, else little-endian, formatted in UTC with
// `format`; vuTimePlaceholder when neither is plausible or it does not fit.
QString readVuDate(const QByteArray& data, int offset, const QString& format);
// "dd.MM.yyyy H:mm:ss", else "dd.MM.yyyy HH:mm:ss", as a UTC date-time; may be
// invalid.
QDateTime parseVuDateTime(const QString& text);
// The slot text of a co-driver's activity change row.
const QString& vuCoDriverSlotText();

// ---------------------------------------------------------------------------
// Name tables (ddd_vu_names.cpp)

QString recordPurposeName(quint8 code);
QString eventPurposeEnglishName(quint8 code);
QString faultPurposeEnglishName(quint8 code);
QString cardIwSlotName(quint8 slot);
QString calibrationPurposeName(quint8 purpose);
QString calibrationPurposeEnglishName(quint8 purpose);
// One letter, three digits, two letters, two or three digits (Latin or
// Cyrillic look-alike capitals), without regard to case.
bool isRegistrationPlate(const QString& trimmedText);

// ---------------------------------------------------------------------------
// Block decoders. `end` is the block's payload end.

void decodeVuOverview(const QByteArray& data, int end, DddReport& report, const QDateTime& now);
void decodeVuActivities(const DddBlock& block, int end, DddReport& report, const QDateTime& now);
// One 129-byte card insertion/withdrawal record into a cardIwData row.
void decodeVuCardIwRecord(const QByteArray& record, int dayNo, DddReport& report);
void decodeVuEventsAndFaults(const QByteArray& data, int end, DddReport& report);
void decodeVuDetailedSpeed(const DddBlock& block, int end, DddReport& report);
// What the statistics read of a detailedSpeed row the decoder made (the
// highest speed counts an invalid second as 0); nothing for any other row.
struct VuSpeedFigures {
    int valid = 0;
    double average = 0.0;
    int maximum = 0;
};
std::optional<VuSpeedFigures> vuSpeedFigures(const QVariant& row);
void decodeVuTechnicalData(const QByteArray& data, int end, DddReport& report,
                           const QDateTime& now);
// The calibrationData row of one 167-byte record: walked by the cursor
// heuristics, or read at the standard offsets.
QVariantMap decodeVuCalibrationRecordWalk(const QByteArray& record);
QVariantMap decodeVuCalibrationRecordFixed(const QByteArray& record);

// After the block loop: order and number the days and card insertions, the
// data period and the statistics.
void finishVuReport(DddReport& report);

// Decoder::parseTachographData with the decode's "now" given.
void parseTachographData(DddReport& report, const QDateTime& now);

} // namespace ovrant::ddd::detail
