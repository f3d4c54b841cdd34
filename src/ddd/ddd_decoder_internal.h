#pragma once

// Internal services of the data-file decoder: field readers, time texts, name
// tables, block names and markers, the BER/ASN.1 reader and the ASN.1 identity.
// Shared by the decoder's sources (pipeline, driver-card and vehicle-unit record
// decoders) and by the tests. Nothing here throws or stops on bad bytes: a field
// that cannot be read gives an empty text or 0, and the caller decides what an
// empty value means. Every function is reentrant; the name tables are static
// read-only data built once with thread-safe initialisation.
//
// Sources:
//   ddd_fields.cpp          readers, time texts, printableStrings
//   ddd_names.cpp           name tables
//   ddd_block_names.cpp     block and file names, marker test, forEachKnownHexCandidate,
//                           the cutter for files that begin 76 81
//   ddd_ber.cpp             BerNode, BER parser, node texts, flattening
//   ddd_asn1_identity.cpp   identity of the context tags [1] .. [10]

#include "ddd/ddd_report.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

namespace ovrant::ddd::detail {

// ---------------------------------------------------------------------------
// Field readers (ddd_fields.cpp)
//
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

// ---------------------------------------------------------------------------
// Name tables (ddd_names.cpp)

// `pattern` with "%1" filled by the code as two hexadecimal digits, the whole
// text then upper-cased ("Неизвестное событие (0x%1)", 0x0B ->
// "НЕИЗВЕСТНОЕ СОБЫТИЕ (0X0B)").
QString upperHexCodeText(const QString& pattern, quint8 code);

QString countryName(quint8 code);           // NationNumeric, else "0X%1"
QString cardTypeName(quint8 code);          // English, else "Unknown type"
QString cardSlotStatusName(quint8 code);    // 0 "No card inserted", else cardTypeName
QString specificConditionName(quint8 code); // else "СПЕЦИАЛЬНОЕ УСЛОВИЕ 0X%1"
QString eventName(quint8 code);             // EventFaultType events
QString faultName(quint8 code);             // EventFaultType faults

// ---------------------------------------------------------------------------
// Block names and markers (ddd_block_names.cpp)

// Vehicle-unit block name of the two marker bytes (76 01 .. 76 05, 76 81),
// else "Блок DDD".
QString blockName(const QByteArray& id);
// Driver-card elementary file name of the two id bytes, else
// "Неизвестный блок %1" with the id as upper-case hexadecimal.
QString driverBlockName(const QByteArray& id);
// Second-generation files and records, recognised but not decoded: a
// vehicle-unit download of the second generation (76 21..76 25, 76 31..76 35)
// and, on a card, a record of the second-generation appendix (2 data, 3
// signature) or of a file only that generation has (0523, 0524).
bool isSecondGenerationVuHeader(const QByteArray& data);
bool isSecondGenerationCardBlock(const DddBlock& block);
// The ids of the report's second-generation card records, each once, in file
// order; empty for a file without any.
QStringList secondGenerationCardBlockIds(const DddReport& report);
// The name of the raw block kept for bytes behind the last vehicle-unit block
// that begin like card records but do not form whole ones.
const QString& trailingCardDataText();
// True for a block of a vehicle-unit file that holds a card record (the card
// data of a combined download).
bool isCardRecordBlock(const DddBlock& block);
// True when a vehicle-unit block header (76 01..05 or 76 81) starts at pos.
bool isTachographMarker(const QByteArray& data, int pos);

// The distinct trimmed Latin-1 texts of every overlapping 16-byte window that
// holds at least one printable byte, in order of their first window, each
// once: `visit` is called per text and returns false to stop the walk.
void forEachKnownHexCandidate(const QByteArray& data,
                              const std::function<bool(const QString&)>& visit);
// The same walk over only the texts whose trimmed window bytes (one byte per
// Latin-1 character of the text) `wanted` accepts: the others are passed over
// before any text is built or remembered. `wanted` must depend on the bytes
// alone; the visited texts are then those of the walk above, in its order,
// without the rejected ones.
void forEachKnownHexCandidate(const QByteArray& data,
                              const std::function<bool(QByteArrayView)>& wanted,
                              const std::function<bool(const QString&)>& visit);

// For a file that begins 76 81: appends the blocks "ASN1" (the certificate
// SEQUENCE after the two bytes, when there is one), "7684" and the 254-byte
// "7685" records to report.blocks. Does nothing for any other data.
void appendExtendedTachographBlocks(DddReport& report, const QByteArray& data);

// ---------------------------------------------------------------------------
// BER/ASN.1 reader (ddd_ber.cpp)

inline constexpr int berMaxDepth = 24;          // the root is depth 0: 25 levels
inline constexpr int asn1FieldsRowLimit = 5000; // cap of the asn1Fields dataset

// One node of a BER tree. The content is not copied: `source` shares the one
// buffer that was parsed (QByteArray's implicit sharing, no byte copy) and the
// content is the range [contentOffset, contentOffset + contentLength) of it.
// Children share the same buffer. When the parsed QByteArray is a raw-data view
// (QByteArray::fromRawData), the caller keeps those bytes alive with the nodes.
struct BerNode {
    qint32 tag = 0;      // low 5 bits of the identifier, or the high-tag-number value
    qint32 tagClass = 0; // 0 universal, 1 application, 2 context-specific, 3 private
    bool constructed = false;
    qint32 offset = 0; // position of the identifier octet in the parsed data
    bool indefiniteLength = false;
    QByteArray source; // the parsed buffer (shared)
    qint32 contentOffset = 0;
    qint32 contentLength = 0; // for the indefinite form: up to the end-of-contents octets
    QList<BerNode> children;

    QByteArrayView contentView() const;
    QByteArray content() const; // a copy of the content octets
    qint32 contentSize() const { return contentLength; }
};

// Reads one node at pos (advanced past it on success), bounded by end
// (exclusive). False for malformed input; the node and pos are then of no use.
bool parseBerNode(const QByteArray& data, int& pos, int end, BerNode& node, int depth);
// Reads the node at pos as parseBerNode does (the same result, pos and fields)
// but keeps no children: where a node ends, without building its tree.
bool parseBerSpan(const QByteArray& data, int& pos, int end, BerNode& node, int depth);

// "SEQUENCE", "INTEGER", ..., "TAG %1"; "context[%1]" for every non-universal class.
QString berTypeName(const BerNode& node);
// "UNIVERSAL" for class 0, else "CONTEXT[%1]" with the class number.
QString berClassName(const BerNode& node);
// The keys an asn1Fields row of a node starts with: path, tag, class,
// constructed ("Да"/"Нет") and type.
QVariantMap berNodeRow(const BerNode& node, const QString& path, const QString& type);
// Strings (UTF8, PRINTABLE, IA5, OCTET), UTC/GENERALIZED TIME as
// "dd.MM.yyyy HH:mm:ss" (UTCTime years 00..49 are 20xx, 50..99 are 19xx),
// universal BOOLEAN "true"/"false"; else empty.
QString berText(const BerNode& node);
// Universal INTEGER of 1..8 content bytes as unsigned / signed decimal; else empty.
QString berInteger(const BerNode& node);
QString berSignedInteger(const BerNode& node);
// Non-empty and every byte in 0x20..0x7E.
bool isPrintableOctets(QByteArrayView bytes);
QString asn1ScalarText(const BerNode& node);
QString asn1DateText(const BerNode& node);
// Dotted universal OBJECT IDENTIFIER; empty when unfinished or an arc overflows 64 bits.
QString berOid(const BerNode& node);
// The content bytes as upper-case hexadecimal without separators.
QString berHex(const BerNode& node);

// One 15-key row per node into `rows` and one outline line per node into
// `outline`, in pre-order; children get the paths path + "." + index. Adds
// nothing once rows holds asn1FieldsRowLimit rows.
void appendBerFields(const BerNode& node, QVariantList& rows, QString& outline, const QString& path,
                     int depth);

// ---------------------------------------------------------------------------
// ASN.1 identity (ddd_asn1_identity.cpp)

// The field name of a context tag 1..10 ("version", "vin", ...), else empty.
QString asn1SemanticFieldName(int tag);
// Walks the node and its children (paths path + "." + index): each context tag
// [1]..[10] with a valid value fills report.asn1Identity (first valid value
// wins) and the report's field of the same name while that is empty, and adds
// one identity row.
void extractAsn1Identity(DddReport& report, const BerNode& node, const QString& path);
bool validSemanticAsn1Value(int tag, const QString& value);
// Appends one 8-key identity row to report.asn1Fields unless value is empty or
// the dataset already holds asn1FieldsRowLimit rows.
void appendAsn1SemanticField(DddReport& report, const BerNode& node, const QString& path,
                             const QString& fieldName, const QString& value);
// A universal SEQUENCE or SET with a direct child that is a context tag [1]..[10].
bool isTypedIdentityRoot(const BerNode& node);

} // namespace ovrant::ddd::detail
