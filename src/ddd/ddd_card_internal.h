#pragma once

// Internal services of the driver-card record decoder (Decoder::parseDriverCardData):
// the per-file decoders of the card's elementary files and the small texts and
// row builders they share. Visible to the tests; not part of the public decoder.
//
// Sources:
//   ddd_card_records.cpp         frame (two passes), shared rows, events 0502, faults 0503
//   ddd_card_activity.cpp        daily activity ring 0504, activity sort
//   ddd_card_vehicles.cpp        vehicles used 0505, places 0506
//   ddd_card_identification.cpp  0002, 0005, 0501, 0520, 0521, 050E
//   ddd_card_usage.cpp           current usage 0507, control activity 0508,
//                                specific conditions 0522
//
// Every decoder reads only inside its block's data, tests each record and field
// against the data size before reading it, and never fails: whatever does not
// fit or is not plausible is skipped and what was decoded before stays.

#include "ddd/activity_internal.h"
#include "ddd/ddd_report.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <vector>

namespace ovrant::ddd::detail {

// The card decoder with an explicit "now" (the plausibility of a birth date
// depends on the current date); Decoder::decode passes its "now".
void parseDriverCardData(DddReport& report, const QDateTime& now);

// ---------------------------------------------------------------------------
// Shared rows and texts (ddd_card_records.cpp)

inline constexpr int cardEventRowLimit = 1000; // cap of events and of faults

// {description, value}
void appendDescriptionRow(QVariantList& rows, const QString& description, const QString& value);
// A row describing a whole elementary file (fileNumber, name, description,
// length, decodedText, hexData and, when not empty, fields).
void appendFileRow(QVariantList& rows, const DddBlock& block, const QString& description,
                   const QStringList& fields);
// The decimal number with at least four digits, zeros in front ("0042").
QString zeroPaddedNumber(quint32 value);
// Upper-case hexadecimal digits without separators.
QString cardHex(const QByteArray& bytes);
// Unsigned big-endian 16- and 24-bit values; 0 when the field does not fit.
quint32 readBe16(const QByteArray& data, int offset);
quint32 readBe24(const QByteArray& data, int offset);
// True for a code-page byte in front of a card text field (0x00..0x0F: the
// parts of ISO/IEC 8859, 0x01 Latin-1 and 0x05 Cyrillic among them).
bool isCodePageByte(quint8 byte);

// "dd.MM.yyyy H:mm:ss" in UTC; 0 gives "01.01.1970 00:00:00"; no range test.
QString formatEventTime(quint32 seconds);
// English twin of eventName().
QString englishEventTypeName(quint8 code);

void decodeCardEvents(DddReport& report, const DddBlock& block);
// The 4 bytes at offset as a card time: the big-endian reading (UTC) when its
// year is 2000..2100, else the little-endian reading (local time) when its year
// is; invalid when neither is or the field does not fit. Event records, which
// share the layout of fault records, are always big-endian; the little-endian
// reading only rescues a time that is not plausible the standard way.
QDateTime readCardTimeEitherOrder(const QByteArray& data, int offset);

void decodeCardFaults(DddReport& report, const DddBlock& block);

// ---------------------------------------------------------------------------
// Daily activity (ddd_card_activity.cpp)

// BCD presence counter as at least four digits, or the two bytes as hex when a
// low nibble is above 9.
QString presenceCounterText(quint8 high, quint8 low);
// The sort key the activity decoder notes beside each activityChanges row it
// appends, in the rows' order: the integer of the row's `day` (0 when it is
// none) and its `minutes`.
struct ActivityChangeKey {
    int day = 0;
    int minutes = 0;
};
using ActivityChangeKeys = std::vector<ActivityChangeKey>;

// Orders the activityChanges rows by day, then minute, by the keys noted
// while decoding (one per row); equal keys keep their order.
void sortActivityChanges(QVariantList& rows, const ActivityChangeKeys& keys);

// Walks the cyclic buffer of 0504 from the oldest day record to the newest,
// wrapping at the end of the buffer, noting the sort key of every change row.
void decodeCardActivity(DddReport& report, const DddBlock& block, ActivityChangeKeys& keys);

// ---------------------------------------------------------------------------
// Vehicles used and places (ddd_card_vehicles.cpp)

// "НЕТ ДАННЫХ" for 0 and 0xFFFFFFFF, else formatUnix(seconds, false).
QString formatVehicleUseTime(quint32 seconds);
// False for 0x00, 0x20 and 0xFF.
bool isRegistrationCharacter(quint8 byte);

void decodeCardVehicles(DddReport& report, const DddBlock& block);
void decodeCardPlaces(DddReport& report, const DddBlock& block);

// ---------------------------------------------------------------------------
// Identification (ddd_card_identification.cpp)

// "12 марта 1985 г."; "Invalid date" for an invalid date.
QString formatGenitiveDate(const QDate& date);
// The date of readCardTimeEitherOrder(); invalid when that is.
QDate readPlausibleDate(const QByteArray& data, int offset);

void decodeCardIcc(DddReport& report, const DddBlock& block);
void decodeCardIc(DddReport& report, const DddBlock& block);
void decodeApplicationIdentification(DddReport& report, const DddBlock& block);
void decodeCardIdentification(DddReport& report, const DddBlock& block, const QDateTime& now);
void decodeDrivingLicence(DddReport& report, const DddBlock& block);
void decodeCardDownload(DddReport& report, const DddBlock& block);

// ---------------------------------------------------------------------------
// Current usage, control activity, specific conditions (ddd_card_usage.cpp)

// The 4 bytes at offset big-endian as local "dd.MM.yyyy H:mm:ss"; empty when
// they do not fit, for 0 and 0xFFFFFFFF, and for a local year outside 2000..2100.
QString formatControlPeriodTime(const QByteArray& data, int offset);

void decodeCurrentUsage(DddReport& report, const DddBlock& block);
void decodeControlActivity(DddReport& report, const DddBlock& block);
void decodeSpecificConditions(DddReport& report, const DddBlock& block);

} // namespace ovrant::ddd::detail
