/*
 * Parses BER elements into BerNode trees and turns nodes into text, numbers, hex and report rows.
 * parseBerNode and parseBerSpan share readBerNode, which moves a position forward and recurses up
 * to berMaxDepth. Nodes hold offsets into one shared byte array, and the converters reach the
 * content through contentView, which checks the range. berText decodes by tag, asn1ScalarText and
 * asn1DateText add fallbacks for untyped content, and appendBerFields writes a node and its
 * descendants as rows and outline lines. The recursive converters have no depth limit of their own
 * and rely on the parser's.
 */
#include "ddd/ddd_ber.h"
#include "bytes/byte_reader.h"
#include "ddd/ddd_fields.h"

#include <QDate>
#include <QTime>
#include <QVariantMap>

#include <limits>

// A tolerant BER (X.690) reader for the certificates and other structures
// found in data files. Malformed input never raises an error: the parser
// answers false and the caller drops what it read.

namespace ovrant::ddd::detail {

namespace {

// Callers check the range first; outside it the shared reader gives 0.
uchar byteAt(const QByteArray& data, qsizetype index)
{
    return bytes::ByteReader(data).u8(index);
}

QString timeText(const QDate& date, const QTime& time)
{
    // Catches digits that form no real date or time, such as 31 February; berText then shows the
    // raw text instead.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// Reads `count` decimal digits of text from `at`; -1 when any is not a digit.
int digitsAt(const QString& text, int at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        // at() needs an index inside the text, so callers compare the size with the full digit
        // count before the first call.
        const QChar c = text.at(at + i);
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// GeneralizedTime: "yyyyMMddhhmmss" at the start (the 'Z' or fraction after it
// is not needed for the display text).
QString generalizedTimeText(const QString& text)
{
    if (text.size() < 14)
        return {};
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 4, 2);
    const int day = digitsAt(text, 6, 2);
    const int hour = digitsAt(text, 8, 2);
    const int minute = digitsAt(text, 10, 2);
    const int second = digitsAt(text, 12, 2);
    // A negative part marks a character that is not a digit. "20240315093000Z" passes and gives
    // "15.03.2024 09:30:00".
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return {};
    return timeText(QDate(year, month, day), QTime(hour, minute, second));
}

// UTCTime: "yyMMddhhmmss" at the start; two-digit years 00..49 are 2000..2049
// and 50..99 are 1950..1999 (X.690, RFC 5280).
QString utcTimeText(const QString& text)
{
    // The seconds are required: "2403150930Z" has 11 characters and gives an empty result, so
    // berText shows it unchanged.
    if (text.size() < 12)
        return {};
    const int yy = digitsAt(text, 0, 2);
    const int month = digitsAt(text, 2, 2);
    const int day = digitsAt(text, 4, 2);
    const int hour = digitsAt(text, 6, 2);
    const int minute = digitsAt(text, 8, 2);
    const int second = digitsAt(text, 10, 2);
    if (yy < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return {};
    const int year = yy < 50 ? 2000 + yy : 1900 + yy;
    return timeText(QDate(year, month, day), QTime(hour, minute, second));
}

QString utf8TextOrEmpty(QByteArrayView bytes)
{
    // fromUtf8 puts U+FFFD in place of invalid bytes, so finding that character means the octets
    // are not text.
    const QString text = QString::fromUtf8(bytes).trimmed();
    if (text.isEmpty() || text.contains(QChar(QChar::ReplacementCharacter)))
        return {};
    return text;
}

bool isUniversalInteger(const BerNode& node)
{
    // Eight octets are the most unsignedContent can hold in 64 bits; a longer INTEGER gets no
    // decimal text and remains visible as hex.
    return node.tagClass == 0 && node.tag == 2 && node.contentLength >= 1 &&
           node.contentLength <= 8;
}

quint64 unsignedContent(const BerNode& node)
{
    quint64 value = 0;
    // Most significant octet first: 01 2C gives 1 * 256 + 44 = 300. The cast to uchar keeps octets
    // from 80 up from being widened as negative numbers.
    for (const char c : node.contentView())
        value = (value << 8) | static_cast<uchar>(c);
    return value;
}

} // namespace

QByteArrayView BerNode::contentView() const
{
    // The sum is taken in 64 bits so that a large offset plus length can't overflow. The view
    // points into source and must not outlive that array.
    if (contentOffset < 0 || contentLength <= 0 ||
        qint64(contentOffset) + qint64(contentLength) > qint64(source.size()))
        return {};
    return QByteArrayView(source.constData() + contentOffset, contentLength);
}

QByteArray BerNode::content() const
{
    return contentView().toByteArray();
}

namespace {

// parseBerNode and parseBerSpan: without `keepChildren` no child is kept, and
// the children of a definite-length node (which cannot fail it) are not read.
bool readBerNode(const QByteArray& data, int& pos, int end, BerNode& node, int depth,
                 bool keepChildren)
{
    // Clamping the bound here lets the range tests below use `end` alone. On failure pos may
    // already have moved, so callers should not go on from it.
    if (end > data.size())
        end = static_cast<int>(data.size());
    if (depth > berMaxDepth || pos < 0 || pos >= end)
        return false;

    // Clears whatever a reused node held, its children above all.
    node = BerNode{};
    node.source = data; // shared, not copied
    node.offset = pos;
    // The top two bits are the class, the next one marks a constructed element and the low five
    // are the tag: 30 is a universal SEQUENCE (16), A2 a constructed context tag [2].
    const uchar identifier = byteAt(data, pos++);
    node.tagClass = identifier >> 6;
    node.constructed = (identifier & 0x20) != 0;
    node.tag = identifier & 0x1F;
    if (node.tag == 31) {
        // High-tag-number form: at most 4 octets of 7 bits (28 bits fit an int).
        quint32 tag = 0;
        bool finished = false;
        for (int i = 0; i < 4 && pos < end; ++i) {
            const uchar b = byteAt(data, pos++);
            // The top bit says that another octet follows: 81 00 gives 1 * 128 + 0 = 128.
            tag = (tag << 7) | (b & 0x7F);
            if (b < 0x80) {
                finished = true;
                break;
            }
        }
        // Reached when the data ran out or the fourth octet still announced another.
        if (!finished)
            return false;
        node.tag = static_cast<qint32>(tag);
    }

    if (pos >= end)
        return false;
    const uchar lengthOctet = byteAt(data, pos++);
    const int contentStart = pos;

    if (lengthOctet == 0x80) {
        node.indefiniteLength = true;
        node.contentOffset = contentStart;
        if (node.constructed) {
            int c = contentStart;
            for (;;) {
                // The end marker takes two octets, so both must lie before the bound.
                if (qint64(c) + 1 >= end)
                    return false;
                if (byteAt(data, c) == 0 && byteAt(data, c + 1) == 0)
                    break;
                // Depth is checked here, before recursing: a child too deep
                // fails this node, as a broken child does in the indefinite form.
                if (depth + 1 > berMaxDepth)
                    return false;
                BerNode child;
                const int before = c;
                // Children are read even without keepChildren, because stepping over them is the
                // way to find the end marker. The test on c rules out an endless loop.
                if (!readBerNode(data, c, end, child, depth + 1, keepChildren) || c <= before)
                    return false;
                if (keepChildren)
                    node.children.append(std::move(child));
            }
            // The content length leaves out the two marker octets, while pos moves past them.
            node.contentLength = c - contentStart;
            pos = c + 2;
            return true;
        }
        // Primitive: the content runs to the first 00 00 that lies wholly
        // before the bound.
        const QByteArrayView window(data.constData() + contentStart, end - contentStart);
        const qsizetype terminator = window.indexOf(QByteArrayView("\0\0", 2));
        if (terminator < 0)
            return false;
        node.contentLength = static_cast<qint32>(terminator);
        pos = contentStart + static_cast<int>(terminator) + 2;
        return true;
    }

    // Definite form. Announced lengths are taken in 64 bits and compared with
    // the octets left before the bound; no sum is formed before that check.
    quint64 length = lengthOctet;
    // Long form: the low seven bits count the length octets that follow, so 82 01 2C announces 300
    // content octets. The count is compared with the octets left before any is read.
    if (lengthOctet & 0x80) {
        const int count = lengthOctet & 0x7F;
        if (count == 0 || count > 4 || count > end - pos)
            return false;
        length = 0;
        for (int i = 0; i < count; ++i)
            length = (length << 8) | byteAt(data, pos++);
    }
    // Passing both tests means the length fits an int and pos + length stays within the bound,
    // which the lines below depend on.
    if (length > quint64(std::numeric_limits<qint32>::max()) || length > quint64(end - pos))
        return false;
    const int contentLength = static_cast<int>(length);
    node.contentOffset = pos;
    node.contentLength = contentLength;
    pos += contentLength;
    // By now the node's span and pos are final, so nothing found among the children can change
    // them.
    if (!node.constructed || !keepChildren)
        return true;

    // A broken child, or one too deep, only ends the list of children.
    const int contentEnd = node.contentOffset + contentLength;
    int c = node.contentOffset;
    while (c < contentEnd && depth + 1 <= berMaxDepth) {
        BerNode child;
        const int before = c;
        // The bound is this node's content end, not `end`, so a child with too large a length
        // can't run into the parent's next sibling.
        if (!parseBerNode(data, c, contentEnd, child, depth + 1) || c <= before)
            break;
        node.children.append(std::move(child));
    }
    return true;
}

} // namespace

bool parseBerNode(const QByteArray& data, int& pos, int end, BerNode& node, int depth)
{
    return readBerNode(data, pos, end, node, depth, true);
}

// Accepts the same elements as parseBerNode and ends at the same position, but leaves children
// empty. That lets a caller compare spans first and build a tree just for those it keeps.
bool parseBerSpan(const QByteArray& data, int& pos, int end, BerNode& node, int depth)
{
    return readBerNode(data, pos, end, node, depth, false);
}

QString berTypeName(const BerNode& node)
{
    // Any class but universal is labelled this way, application and private included; the row's
    // class and rawTagClass tell them apart.
    if (node.tagClass != 0)
        return QStringLiteral("context[%1]").arg(node.tag);
    switch (node.tag) {
    case 1:
        return QStringLiteral("BOOLEAN");
    case 2:
        return QStringLiteral("INTEGER");
    case 3:
        return QStringLiteral("BIT STRING");
    case 4:
        return QStringLiteral("OCTET STRING");
    case 5:
        return QStringLiteral("NULL");
    case 6:
        return QStringLiteral("OBJECT IDENTIFIER");
    case 12:
        return QStringLiteral("UTF8 STRING");
    case 16:
        return QStringLiteral("SEQUENCE");
    case 17:
        return QStringLiteral("SET");
    case 19:
        return QStringLiteral("PRINTABLE STRING");
    case 22:
        return QStringLiteral("IA5 STRING");
    case 23:
        return QStringLiteral("UTC TIME");
    case 24:
        return QStringLiteral("GENERALIZED TIME");
    default:
        return QStringLiteral("TAG %1").arg(node.tag);
    }
}

QString berClassName(const BerNode& node)
{
    // The number in brackets is the class, not the tag: a context tag [5] has class "CONTEXT[2]"
    // and type "context[5]".
    return node.tagClass == 0 ? QStringLiteral("UNIVERSAL")
                              : QStringLiteral("CONTEXT[%1]").arg(node.tagClass);
}

// The keys that structure rows and identity rows have in common; each caller adds its own.
// "constructed" holds display text, not a boolean.
QVariantMap berNodeRow(const BerNode& node, const QString& path, const QString& type)
{
    return QVariantMap{
        {QStringLiteral("path"), path},
        {QStringLiteral("tag"), node.tag},
        {QStringLiteral("class"), berClassName(node)},
        {QStringLiteral("constructed"),
         node.constructed ? QStringLiteral("Да") : QStringLiteral("Нет")},
        {QStringLiteral("type"), type},
    };
}

QString berText(const BerNode& node)
{
    const QByteArrayView bytes = node.contentView();
    // Chosen by tag number whatever the class, except for BOOLEAN. A context tag [4] is therefore
    // tried as UTF-8 text, while [2] gives nothing here and is left to the fallbacks in
    // asn1ScalarText.
    switch (node.tag) {
    case 12:
        return QString::fromUtf8(bytes).trimmed();
    case 19:
    case 22:
        return QString::fromLatin1(bytes).trimmed();
    case 23:
    case 24: {
        const QString text = QString::fromLatin1(bytes).trimmed();
        const QString time = node.tag == 24 ? generalizedTimeText(text) : utcTimeText(text);
        // A time that can't be read is still shown, as its raw text.
        return time.isEmpty() ? text : time;
    }
    case 1:
        if (node.tagClass == 0 && !bytes.isEmpty())
            return bytes.front() != 0 ? QStringLiteral("true") : QStringLiteral("false");
        return {};
    case 4:
        return utf8TextOrEmpty(bytes);
    default:
        return {};
    }
}

QString berInteger(const BerNode& node)
{
    if (!isUniversalInteger(node))
        return {};
    // The octets are taken as unsigned: FF gives 255 here and -1 in berSignedInteger.
    return QString::number(unsignedContent(node));
}

QString berSignedInteger(const BerNode& node)
{
    if (!isUniversalInteger(node))
        return {};
    const quint64 raw = unsignedContent(node);
    const int bits = node.contentLength * 8;
    qint64 value = static_cast<qint64>(raw);
    // A set top bit means a negative number, so the bits above the content are filled with ones:
    // FF becomes -1, while 00 FF stays 255. With 8 octets nothing is left to fill, and shifting by
    // 64 would be undefined.
    if (bits < 64 && (raw >> (bits - 1)) != 0)
        value = static_cast<qint64>(raw | (~quint64(0) << bits)); // extend the sign
    return QString::number(value);
}

bool isPrintableOctets(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return false;
    for (const char c : bytes) {
        const uchar b = static_cast<uchar>(c);
        if (b < 0x20 || b > 0x7E)
            return false;
    }
    return true;
}

QString asn1ScalarText(const BerNode& node)
{
    // The order of the attempts decides the result: typed text, then a universal INTEGER, then the
    // first child that gives text, and last guesses from the raw octets.
    QString text = berText(node);
    if (!text.isEmpty())
        return text;
    text = berInteger(node);
    if (!text.isEmpty())
        return text;
    // Stops here for a constructed node, since its octets start with a child's tag and length and
    // would be misread as a value.
    if (node.constructed) {
        for (const BerNode& child : node.children) {
            text = asn1ScalarText(child);
            if (!text.isEmpty())
                return text;
        }
        return {};
    }
    const QByteArrayView bytes = node.contentView();
    // Four octets count as a time before they are tried as text, so a primitive context tag [7]
    // holding "ABCD" does not come out as those letters.
    if (bytes.size() == 4)
        return formatUnix(readBe32(node.content(), 0), false);
    if (isPrintableOctets(bytes))
        return QString::fromLatin1(bytes).trimmed();
    return utf8TextOrEmpty(bytes);
}

QString asn1DateText(const BerNode& node)
{
    // Children go first because berText works on the octets as they stand: for a constructed [4]
    // it could return the inner tag and length octets as part of the text.
    if (node.constructed) {
        for (const BerNode& child : node.children) {
            const QString text = asn1DateText(child);
            if (!text.isEmpty())
                return text;
        }
    }
    const QString text = berText(node);
    if (!text.isEmpty() && (node.tag == 23 || node.tag == 24))
        return text;
    // Tested before asn1ScalarText, which would give a universal INTEGER as a plain number: 65 F4
    // 1A 00 would become "1710496256" instead of a date.
    if (!node.constructed && node.contentLength == 4)
        return formatUnix(readBe32(node.content(), 0), false);
    return asn1ScalarText(node);
}

QString berOid(const BerNode& node)
{
    if (node.tagClass != 0 || node.tag != 6 || node.contentLength <= 0)
        return {};
    QStringList arcs;
    quint64 value = 0;
    bool first = true;
    for (const char c : node.contentView()) {
        const uchar b = static_cast<uchar>(c);
        // Tested before the shift, which would otherwise push the top bits out unnoticed.
        if (value > (std::numeric_limits<quint64>::max() >> 7))
            return {}; // the arc does not fit 64 bits
        // Seven bits per octet, with the top bit set on all but the last of a number: 86 48 gives
        // 6 * 128 + 72 = 840.
        value = (value << 7) | (b & 0x7F);
        if (b & 0x80)
            continue;
        // The first number packs two arcs as 40 * first + second. 2A is 42 and gives 1.2; 55 is 85
        // and gives 2.5, because from 80 up the first arc is 2 however large the second gets.
        if (first) {
            first = false;
            if (value < 40) {
                arcs << QStringLiteral("0") << QString::number(value);
            } else if (value < 80) {
                arcs << QStringLiteral("1") << QString::number(value - 40);
            } else {
                arcs << QStringLiteral("2") << QString::number(value - 80);
            }
        } else {
            arcs << QString::number(value);
        }
        value = 0;
    }
    if (value != 0)
        return {}; // the content ends inside a subidentifier
    return arcs.join(u'.');
}

QString berHex(const BerNode& node)
{
    // Two digits per octet without separators, so a 17-octet VIN gives 34 characters, the length
    // semanticCandidateFor looks for.
    return QString::fromLatin1(node.contentView().toByteArray().toHex().toUpper());
}

void appendBerFields(const BerNode& node, QVariantList& rows, QString& outline, const QString& path,
                     int depth)
{
    // Tested again for each node, so a large tree stops partway, in rows and outline alike.
    // Parents come before their children, so a listed node has its ancestors listed too.
    if (rows.size() >= asn1FieldsRowLimit)
        return;

    const QString typeName = berTypeName(node);
    outline += QString(2 * depth, u' ');
    outline += typeName;
    outline += QStringLiteral(", offset %1, length %2").arg(node.offset).arg(node.contentLength);

    QString display = berText(node);
    // The identifier must come before asn1ScalarText, which would take the octets of a four-octet
    // OBJECT IDENTIFIER for a time.
    if (display.isEmpty())
        display = berOid(node);
    if (display.isEmpty())
        display = asn1ScalarText(node);
    if (!display.isEmpty()) {
        outline += QStringLiteral(": ");
        outline += display;
    }

    const QByteArrayView bytes = node.contentView();
    QString boolean;
    // Goes by the tag number alone, so a context tag [1] fills this key as well, although berText
    // gives it no text.
    if (node.tag == 1 && !bytes.isEmpty())
        boolean = bytes.front() != 0 ? QStringLiteral("true") : QStringLiteral("false");

    QVariantMap row = berNodeRow(node, path, typeName);
    row.insert(QStringLiteral("offset"), node.offset);
    row.insert(QStringLiteral("length"), static_cast<qint64>(node.contentLength));
    row.insert(QStringLiteral("value"), display);
    // This key and the two number and identifier keys near it stay in the row as empty text when
    // the node is of another type, so readers find the same set of keys in each structure row.
    row.insert(QStringLiteral("integer"), berInteger(node));
    row.insert(QStringLiteral("signedInteger"), berSignedInteger(node));
    row.insert(QStringLiteral("boolean"), boolean);
    row.insert(QStringLiteral("oid"), berOid(node));
    row.insert(QStringLiteral("rawTagClass"), node.tagClass);
    row.insert(QStringLiteral("isIndefiniteLength"), node.indefiniteLength);
    row.insert(QStringLiteral("hex"), berHex(node));
    rows.append(row);

    outline += u'\n';

    // Child indexes start at 0: the second child of "0.2" has the path "0.2.1".
    for (qsizetype i = 0; i < node.children.size(); ++i)
        appendBerFields(node.children.at(i), rows, outline, path + u'.' + QString::number(i),
                        depth + 1);
}

} // namespace ovrant::ddd::detail
