#pragma once

// The data-file decoder's BER/ASN.1 reader (ddd_ber.cpp): BerNode, the
// parser, node texts and flattening.
// Shared by the decoder's sources and by the tests. Nothing here throws or
// stops on bad bytes: a field that cannot be read gives an empty text or 0,
// and the caller decides what an empty value means. Every function is
// reentrant.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace ovrant::ddd::detail {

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

} // namespace ovrant::ddd::detail
