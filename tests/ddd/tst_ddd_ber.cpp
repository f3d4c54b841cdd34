/*
 * Exercises a BER parser and the helpers that turn its nodes into text, rows and an outline. Input
 * bytes go through parseBerNode, which advances a position and fills a tree of BerNode; that tree
 * then feeds the naming, text, date and flattening functions. Well-formed and malformed cases sit
 * side by side in tables, and heap buffers without spare bytes expose reads past the end. The
 * tests share no state, so their order does not matter.
 */
#include "ddd/ddd_ber.h"
#include "test_main.h"

#include <QRandomGenerator>

#include <memory>

using namespace ovrant::ddd::detail;

namespace {

// Bytes in a heap buffer of exactly their size, seen through a raw-data
// QByteArray: a read one byte past the end is caught by the address sanitizer
// (a normal QByteArray keeps a terminating zero behind its bytes).
class ExactBytes {
public:
    explicit ExactBytes(const QByteArray& bytes)
        : m_size(bytes.size()), m_storage(new char[std::size_t(qMax<qsizetype>(1, m_size))])
    {
        std::copy(bytes.cbegin(), bytes.cend(), m_storage.get());
    }
    // The returned array borrows the storage and copies nothing, so the ExactBytes object has to
    // outlive it. Callers therefore keep it in a named local; calling view() on a temporary would
    // leave a dangling pointer.
    QByteArray view() const { return QByteArray::fromRawData(m_storage.get(), m_size); }

private:
    // Must stay declared before m_storage: members are initialised in declaration order, and the
    // allocation reads m_size.
    qsizetype m_size;
    std::unique_ptr<char[]> m_storage;
};

// Wraps `inner` in `levels` definite-length SEQUENCEs.
QByteArray nestedDefinite(const QByteArray& inner, int levels)
{
    QByteArray bytes = inner;
    for (int i = 0; i < levels; ++i) {
        // A length below 128 fits the one-octet short form. Each level adds two bytes, so a
        // three-byte leaf wrapped 25 times has 53 bytes and stays within it.
        Q_ASSERT(bytes.size() < 128);
        // Length before tag, because both go to the front and the tag has to end up first: 02 01
        // 05 becomes 30 03 02 01 05.
        bytes.prepend(char(bytes.size()));
        bytes.prepend('\x30');
    }
    return bytes;
}

// Wraps `inner` in `levels` indefinite-length SEQUENCEs.
QByteArray nestedIndefinite(const QByteArray& inner, int levels)
{
    QByteArray bytes = inner;
    // 80 announces an indefinite length and two zero octets close it, so no size has to be
    // computed: 02 01 05 becomes 30 80 02 01 05 00 00.
    for (int i = 0; i < levels; ++i)
        bytes = QByteArray("\x30\x80", 2) + bytes + QByteArray(2, '\0');
    return bytes;
}

// For tests whose input is known to be well formed. Without assertions a failed parse would go
// unnoticed and the node would come back as the parser left it, so malformed cases call
// parseBerNode directly.
BerNode parsed(const QByteArray& bytes)
{
    BerNode node;
    int pos = 0;
    // The call stays outside Q_ASSERT, which does not evaluate its argument in builds without
    // assertions; inside it, nothing would be parsed there.
    const bool ok = parseBerNode(bytes, pos, int(bytes.size()), node, 0);
    Q_ASSERT(ok);
    Q_UNUSED(ok);
    return node;
}

} // namespace

class TestDddBer : public QObject {
    Q_OBJECT

private slots:
    // Where ok is false the later columns are fillers, since parse() returns before it reads them.
    // The position is the index just after the node and counts a closing 00 00, while the content
    // column leaves that pair out.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("end"); // -1: the size of the bytes
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("tagClass");
        QTest::addColumn<bool>("constructed");
        QTest::addColumn<bool>("indefinite");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("children");

        const auto hex = [](const char* text) { return QByteArray::fromHex(text); };
        QTest::newRow("sequence with an integer") << hex("3003020105") << -1 << true << 5 << 16 << 0
                                                  << true << false << hex("020105") << 1;
        QTest::newRow("empty sequence")
            << hex("3000") << -1 << true << 2 << 16 << 0 << true << false << QByteArray() << 0;
        QTest::newRow("indefinite sequence")
            << hex("3080020105"
                   "0000")
            << -1 << true << 7 << 16 << 0 << true << true << hex("020105") << 1;
        QTest::newRow("indefinite sequence without end-of-contents")
            << hex("3080020105") << -1 << false << 0 << 0 << 0 << false << false << QByteArray()
            << 0;
        QTest::newRow("indefinite sequence with one 00 at the end")
            << hex("308002010500") << -1 << false << 0 << 0 << 0 << false << false << QByteArray()
            << 0;
        // The child claims 5 content bytes where 3 remain. An indefinite parent has no length of
        // its own to fall back on, so a child that cannot be read makes the parent fail too.
        QTest::newRow("indefinite sequence with a broken child")
            << hex("30800205010000") << -1 << false << 0 << 0 << 0 << false << false << QByteArray()
            << 0;
        QTest::newRow("indefinite primitive") << hex("048041420000") << -1 << true << 6 << 4 << 0
                                              << false << true << hex("4142") << 0;
        // The second zero sits at index 4, which the bound of 4 excludes. The parser has to obey
        // the bound it is given, not the size of the array.
        QTest::newRow("indefinite primitive, end-of-contents beyond the bound")
            << hex("0480410000") << 4 << false << 0 << 0 << 0 << false << false << QByteArray()
            << 0;
        QTest::newRow("indefinite primitive without end-of-contents")
            << hex("0480414200") << -1 << false << 0 << 0 << 0 << false << false << QByteArray()
            << 0;
        // 1F says that the tag number follows in octets of seven bits, with the top bit meaning
        // more to come. 81 80 01 gives 1 * 16384 + 0 * 128 + 1 = 16385, and the 00 after it is the
        // length.
        QTest::newRow("high tag number 16385") << hex("1F81800100") << -1 << true << 5 << 16385 << 0
                                               << false << false << QByteArray() << 0;
        // The finishing octet 01 comes fifth, after four that announce more, so the tag is refused
        // although it is complete.
        QTest::newRow("high tag number without a finishing byte within 4")
            << hex("1F8181818101"
                   "00")
            << -1 << false << 0 << 0 << 0 << false << false << QByteArray() << 0;
        QTest::newRow("high tag number cut by the end")
            << hex("1F8181") << -1 << false << 0 << 0 << 0 << false << false << QByteArray() << 0;
        QTest::newRow("no length octet")
            << hex("02") << -1 << false << 0 << 0 << 0 << false << false << QByteArray() << 0;
        // 82 announces two length octets, and 00 03 means three content bytes. The trailing 44
        // stays unread, so the position stops at 7.
        QTest::newRow("two length octets") << hex("0482000341424344") << -1 << true << 7 << 4 << 0
                                           << false << false << hex("414243") << 0;
        QTest::newRow("length octets missing")
            << hex("0482") << -1 << false << 0 << 0 << 0 << false << false << QByteArray() << 0;
        // The length is 2147483647, the largest signed 32-bit value. Added to the content start at
        // 6 it would overflow such an integer, so the check must not depend on that sum.
        QTest::newRow("length beyond the end") << hex("04847FFFFFFF00") << -1 << false << 0 << 0
                                               << 0 << false << false << QByteArray() << 0;
        // As a signed 32-bit number 80 00 00 00 is negative, and the FF FF FF FF of the next row
        // is -1. A plain "not greater than the remaining size" would accept both.
        QTest::newRow("negative length")
            << hex("048480000000"
                   "00")
            << -1 << false << 0 << 0 << 0 << false << false << QByteArray() << 0;
        QTest::newRow("30 84 FF FF FF FF") << hex("3084FFFFFFFF") << -1 << false << 0 << 0 << 0
                                           << false << false << QByteArray() << 0;
        // Five length octets are refused for their count, even though they spell the value 1 and
        // one content byte is present.
        QTest::newRow("length form 85")
            << hex("02850000000001"
                   "00")
            << -1 << false << 0 << 0 << 0 << false << false << QByteArray() << 0;
        QTest::newRow("content beyond the bound") << hex("0203010203") << 4 << false << 0 << 0 << 0
                                                  << false << false << QByteArray() << 0;
        // A definite length fixes the end without help from the children. FF FF cannot be parsed,
        // so the list stops after the integer, yet the node succeeds, its content keeps the stray
        // bytes and the position reaches 7.
        QTest::newRow("broken rest only ends the children")
            << hex("3005020105FFFF") << -1 << true << 7 << 16 << 0 << true << false
            << hex("020105FFFF") << 1;
        // 44 is 01 0 00100 in bits: class 1, primitive, number 4. A1 in the next row is 10 1
        // 00001: class 2, constructed, number 1.
        QTest::newRow("application primitive [4]") << hex("4403414243") << -1 << true << 5 << 4 << 1
                                                   << false << false << hex("414243") << 0;
        QTest::newRow("context constructed [1]")
            << hex("A1030201"
                   "07")
            << -1 << true << 5 << 1 << 2 << true << false << hex("020107") << 1;
        QTest::newRow("empty") << QByteArray() << -1 << false << 0 << 0 << 0 << false << false
                               << QByteArray() << 0;
    }

    void parse()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, end);
        QFETCH(bool, ok);
        const ExactBytes exact(bytes);
        const QByteArray data = exact.view();
        BerNode node;
        int pos = 0;
        // A negative end stands for the whole array. With a real bound the bytes behind it exist
        // but are off limits.
        QCOMPARE(parseBerNode(data, pos, end < 0 ? int(data.size()) : end, node, 0), ok);
        if (!ok)
            return;
        QFETCH(int, position);
        QFETCH(int, tag);
        QFETCH(int, tagClass);
        QFETCH(bool, constructed);
        QFETCH(bool, indefinite);
        QFETCH(QByteArray, content);
        QFETCH(int, children);
        QCOMPARE(pos, position);
        QCOMPARE(node.offset, 0);
        QCOMPARE(node.tag, tag);
        QCOMPARE(node.tagClass, tagClass);
        QCOMPARE(node.constructed, constructed);
        QCOMPARE(node.indefiniteLength, indefinite);
        QCOMPARE(node.content(), content);
        QCOMPARE(node.contentSize(), int(content.size()));
        QCOMPARE(int(node.children.size()), children);
    }

    // Offsets count from the start of the array, not from where parsing began: the sequence lies
    // at 2, its integer at 4, and the position stops at 7, before EE.
    void parsesAtAPositionInsideTheData()
    {
        const QByteArray data = QByteArray::fromHex("FFFF"
                                                    "3003020105"
                                                    "EE");
        BerNode node;
        int pos = 2;
        QVERIFY(parseBerNode(data, pos, int(data.size()), node, 0));
        QCOMPARE(pos, 7);
        QCOMPARE(node.offset, 2);
        QCOMPARE(node.children.at(0).offset, 4);
        QCOMPARE(berInteger(node.children.at(0)), QStringLiteral("5"));
    }

    // The root has depth 0, so a leaf wrapped in n sequences sits at depth n, and 24 is the
    // deepest depth accepted. One level more ends in two ways: a definite parent merely has no
    // child, while an indefinite parent cannot find its end, and that failure travels up to the
    // root.
    void depthLimit_data()
    {
        QTest::addColumn<int>("levels"); // levels below the root
        QTest::addColumn<bool>("indefinite");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("deepestKept");

        QTest::newRow("definite, 24 levels") << 24 << false << true << true;
        QTest::newRow("definite, 25 levels: the deepest is dropped")
            << 25 << false << true << false;
        QTest::newRow("indefinite, 24 levels") << 24 << true << true << true;
        QTest::newRow("indefinite, 25 levels fail") << 25 << true << false << false;
    }

    void depthLimit()
    {
        QFETCH(int, levels);
        QFETCH(bool, indefinite);
        QFETCH(bool, ok);
        QFETCH(bool, deepestKept);
        const QByteArray leaf = QByteArray::fromHex("020105");
        const QByteArray bytes =
            indefinite ? nestedIndefinite(leaf, levels) : nestedDefinite(leaf, levels);
        BerNode root;
        int pos = 0;
        QCOMPARE(parseBerNode(bytes, pos, int(bytes.size()), root, 0), ok);
        if (!ok)
            return;
        // A dropped leaf does not shorten what was consumed, because the definite lengths still
        // carry the position to the end.
        QCOMPARE(pos, int(bytes.size()));
        const BerNode* node = &root;
        int depth = 0;
        while (!node->children.isEmpty()) {
            node = &node->children.first();
            ++depth;
        }
        // The tag tells the INTEGER leaf from a sequence that lost its child. With 25 definite
        // levels the walk stops on a SEQUENCE at depth 24, hence levels - 1 below.
        QCOMPARE(depth == levels && node->tag == 2, deepestKept);
        if (!deepestKept)
            QCOMPARE(depth, levels - 1);
    }

    void rejectsADepthAboveTheLimit()
    {
        const QByteArray bytes = QByteArray::fromHex("020105");
        BerNode node;
        int pos = 0;
        QVERIFY(parseBerNode(bytes, pos, 3, node, 24));
        // The successful parse moved pos to 3. Without the reset the second call would fail for
        // lack of input and prove nothing about the depth.
        pos = 0;
        QVERIFY(!parseBerNode(bytes, pos, 3, node, 25));
    }

    // The loop opens 524,288 sequences and closes none. With one nested call per level an
    // unlimited parser could exhaust the stack; here the refusal at depth 25 passes up through the
    // indefinite parents and gives false.
    void deepHostileNestingEndsQuickly()
    {
        // A megabyte of "30 80": the recursion stops at the depth limit.
        QByteArray bytes;
        for (int i = 0; i < 512 * 1024; ++i)
            bytes.append("\x30\x80", 2);
        BerNode node;
        int pos = 0;
        QVERIFY(!parseBerNode(bytes, pos, int(bytes.size()), node, 0));
    }

    // Nodes refer to the input instead of copying their part of it, which keeps deep trees cheap.
    // Comparing data pointers proves this, since a copy would hold equal bytes at another address.
    void childrenShareTheParsedBuffer()
    {
        const QByteArray bytes = nestedDefinite(QByteArray::fromHex("0403414243"), 20);
        const BerNode root = parsed(bytes);
        const BerNode* node = &root;
        while (!node->children.isEmpty()) {
            QCOMPARE(node->source.constData(), bytes.constData());
            node = &node->children.first();
        }
        QCOMPARE(node->source.constData(), bytes.constData());
        QCOMPARE(node->contentView(), QByteArrayView("ABC"));
        // The offset counts from the start of the whole input even 20 levels down: 40 wrapper
        // bytes and a 5-byte leaf make 45, and ABC begins at 42.
        QCOMPARE(node->contentOffset, int(bytes.size()) - 3);
    }

    // The first parse leaves a child and both flags set, the second reads an empty primitive into
    // the same object. The parser has to clear the old values itself, otherwise a caller that
    // reuses a node would see leftovers.
    void reusedNodeStartsFresh()
    {
        const QByteArray first = QByteArray::fromHex("3080020105"
                                                     "0000");
        const QByteArray second = QByteArray::fromHex("0400");
        BerNode node;
        int pos = 0;
        QVERIFY(parseBerNode(first, pos, int(first.size()), node, 0));
        pos = 0;
        QVERIFY(parseBerNode(second, pos, int(second.size()), node, 0));
        QVERIFY(node.children.isEmpty());
        QVERIFY(!node.indefiniteLength);
        QVERIFY(!node.constructed);
    }

    // Each row holds the results of six functions for one node, because one may give text where
    // another gives none. A null QString compares equal to an empty one, so an empty column does
    // not tell the two apart.
    void texts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("unsignedText");
        QTest::addColumn<QString>("signedText");
        QTest::addColumn<QString>("oid");
        QTest::addColumn<QString>("scalar");

        const auto hex = [](const char* text) { return QByteArray::fromHex(text); };
        const QString none;
        const QString integer = QStringLiteral("INTEGER");
        const QString oidType = QStringLiteral("OBJECT IDENTIFIER");
        // FF 7F is 65407 unsigned and 65407 - 65536 = -129 signed. The scalar column follows the
        // unsigned reading.
        QTest::newRow("integer FF 7F") << hex("0202FF7F") << integer << none << "65407"
                                       << "-129" << none << "65407";
        QTest::newRow("integer FF") << hex("0201FF") << integer << none << "255"
                                    << "-1" << none << "255";
        QTest::newRow("integer 00 80") << hex("02020080") << integer << none << "128"
                                       << "128" << none << "128";
        QTest::newRow("integer 80 00") << hex("02028000") << integer << none << "32768"
                                       << "-32768" << none << "32768";
        // Eight bytes are the widest integer that gets a number, here 2^64 - 1 or -1. The row with
        // nine bytes expects the type name and no value.
        QTest::newRow("integer of 8 bytes FF")
            << hex("0208FFFFFFFFFFFFFFFF") << integer << none << "18446744073709551615"
            << "-1" << none << "18446744073709551615";
        QTest::newRow("integer of 8 bytes, sign only")
            << hex("02088000000000000000") << integer << none << "9223372036854775808"
            << "-9223372036854775808" << none << "9223372036854775808";
        QTest::newRow("integer of 9 bytes")
            << hex("0209FFFFFFFFFFFFFFFFFF") << integer << none << none << none << none << none;
        // Tag number 2 means INTEGER in the universal class alone; this node has class 2.
        QTest::newRow("context [2] is no integer")
            << hex("820180") << "context[2]" << none << none << none << none << none;
        // 2A is 42 = 1 * 40 + 2, which gives the arcs 1.2, and 86 48 is 6 * 128 + 72 = 840.
        QTest::newRow("oid 1.2.840")
            << hex("06032A8648") << oidType << none << none << none << "1.2.840" << none;
        // 86 announces another octet and none follows. The whole identifier is dropped, not just
        // its last arc.
        QTest::newRow("oid unfinished")
            << hex("06022A86") << oidType << none << none << none << none << none;
        // 27 is 39, below 40, so the arcs are 0.39; the 50 of the next row is 80 and gives 2.0.
        // The scalar does not use the OID text: these single bytes are printable and appear as an
        // apostrophe and a P.
        QTest::newRow("oid first arc 0")
            << hex("060127") << oidType << none << none << none << "0.39"
            << "'";
        QTest::newRow("oid first arc 2")
            << hex("060150") << oidType << none << none << none << "2.0"
            << "P";
        // One bit from 81, 56 from the eight FF octets and 7 from 7F make 64 set bits, the largest
        // value that fits. Beginning with 82, as in the next row, takes 65 bits and gives no text.
        QTest::newRow("oid arc of exactly 64 bits")
            << hex("060B2A81FFFFFFFFFFFFFFFF7F") << oidType << none << none << none
            << "1.2.18446744073709551615" << none;
        QTest::newRow("oid arc above 64 bits")
            << hex("060B2A82FFFFFFFFFFFFFFFF7F") << oidType << none << none << none << none << none;
        // The literal is split because a hex escape takes in all hex digits that follow; joined,
        // 0D would swallow the digits of the date.
        QTest::newRow("utc time 25 is 2025")
            << QByteArray("\x17\x0D"
                          "250101120000Z")
            << "UTC TIME"
            << "01.01.2025 12:00:00" << none << none << none << "01.01.2025 12:00:00";
        // The two-digit year turns at 50: 49 becomes 2049, and 50 in the next row becomes 1950.
        QTest::newRow("utc time 49 is 2049")
            << QByteArray("\x17\x0D"
                          "491231235959Z")
            << "UTC TIME"
            << "31.12.2049 23:59:59" << none << none << none << "31.12.2049 23:59:59";
        QTest::newRow("utc time 50 is 1950")
            << QByteArray("\x17\x0D"
                          "500101000000Z")
            << "UTC TIME"
            << "01.01.1950 00:00:00" << none << none << none << "01.01.1950 00:00:00";
        QTest::newRow("utc time without Z")
            << QByteArray("\x17\x0C"
                          "991231235959")
            << "UTC TIME"
            << "31.12.1999 23:59:59" << none << none << none << "31.12.1999 23:59:59";
        // Ten digits lack the seconds, so no date is formed and the raw text comes back. The
        // generalized time of 29 February 2023 further down ends the same way, because that day
        // does not exist.
        QTest::newRow("utc time too short") << QByteArray("\x17\x0A"
                                                          "2501011200")
                                            << "UTC TIME"
                                            << "2501011200" << none << none << none << "2501011200";
        QTest::newRow("generalized time")
            << QByteArray("\x18\x0F"
                          "20240229103000Z")
            << "GENERALIZED TIME"
            << "29.02.2024 10:30:00" << none << none << none << "29.02.2024 10:30:00";
        QTest::newRow("generalized time with fraction")
            << QByteArray("\x18\x11"
                          "20240101120000.5Z")
            << "GENERALIZED TIME"
            << "01.01.2024 12:00:00" << none << none << none << "01.01.2024 12:00:00";
        QTest::newRow("generalized time not a date")
            << QByteArray("\x18\x0F"
                          "20230229103000Z")
            << "GENERALIZED TIME"
            << "20230229103000Z" << none << none << none << "20230229103000Z";
        // The name context[n] also covers other classes than context: this tag is of class 1, and
        // the private one further down is of class 3.
        QTest::newRow("application [4] text") << hex("4403414243") << "context[4]"
                                              << "ABC" << none << none << none << "ABC";
        QTest::newRow("boolean true") << hex("0101FF") << "BOOLEAN"
                                      << "true" << none << none << none << "true";
        QTest::newRow("boolean false") << hex("010100") << "BOOLEAN"
                                       << "false" << none << none << none << "false";
        QTest::newRow("context [1] is no boolean")
            << hex("8101FF") << "context[1]" << none << none << none << none << none;
        QTest::newRow("octet string text") << QByteArray("\x04\x05 abc ") << "OCTET STRING"
                                           << "abc" << none << none << none << "abc";
        // C3 opens a two-byte UTF-8 sequence that 28 cannot continue. The result is no text at
        // all, not a text with replacement characters.
        QTest::newRow("octet string not UTF-8")
            << hex("0402C328") << "OCTET STRING" << none << none << none << none << none;
        QTest::newRow("utf8 string") << hex("0C04D090D091") << "UTF8 STRING"
                                     << "АБ" << none << none << none << "АБ";
        QTest::newRow("printable string trimmed")
            << QByteArray("\x13\x04 AB ") << "PRINTABLE STRING"
            << "AB" << none << none << none << "AB";
        QTest::newRow("ia5 string Latin-1") << hex("1602C4E9") << "IA5 STRING"
                                            << "Äé" << none << none << none << "Äé";
        QTest::newRow("null") << hex("0500") << "NULL" << none << none << none << none << none;
        // Four content bytes can be read as seconds since 1970: 38 6D 43 80 is 946684800, the
        // start of 2000. berText gives nothing for this type, so the date shows in the scalar
        // column alone.
        QTest::newRow("bit string of a time") << hex("0304386D4380") << "BIT STRING" << none << none
                                              << none << none << "01.01.2000 00:00:00";
        // Read as seconds, 31 32 33 34 would fall in 1996, yet no scalar is expected. Nor do these
        // four bytes fall back to characters, as the five of HELLO do in the next row.
        QTest::newRow("4 printable bytes that are no time")
            << QByteArray("\x03\x04"
                          "1234")
            << "BIT STRING" << none << none << none << none << none;
        QTest::newRow("printable bit string") << QByteArray("\x03\x05HELLO") << "BIT STRING" << none
                                              << none << none << none << "HELLO";
        QTest::newRow("unknown universal tag")
            << QByteArray("\x1E\x02hi") << "TAG 30" << none << none << none << none << "hi";
        QTest::newRow("private class")
            << hex("C100") << "context[1]" << none << none << none << none << none;
        // The NULL child has no scalar, so the search moves on to the integer, where 01 00 is 256.
        QTest::newRow("sequence takes its first scalar child")
            << hex("3006050002020100") << "SEQUENCE" << none << none << none << none << "256";
        QTest::newRow("sequence without scalar")
            << hex("30020500") << "SEQUENCE" << none << none << none << none << none;
        QTest::newRow("set") << hex("3103020101") << "SET" << none << none << none << none << "1";
    }

    void texts()
    {
        QFETCH(QByteArray, bytes);
        const BerNode node = parsed(bytes);
        QTEST(berTypeName(node), "typeName");
        QTEST(berText(node), "text");
        QTEST(berInteger(node), "unsignedText");
        QTEST(berSignedInteger(node), "signedText");
        QTEST(berOid(node), "oid");
        QTEST(asn1ScalarText(node), "scalar");
    }

    // A date wins if the node or a child holds one; otherwise plain scalar text is returned, and
    // an empty string if there is none either.
    void dateTexts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");

        const auto hex = [](const char* text) { return QByteArray::fromHex(text); };
        QTest::newRow("context primitive of 4 bytes")
            << hex("8404386D4380") << QStringLiteral("01.01.2000 00:00:00");
        QTest::newRow("octet string of 4 bytes in a constructed tag")
            << hex("A406"
                   "0404386D4380")
            << QStringLiteral("01.01.2000 00:00:00");
        // The explicit 18 is needed because the data contains a zero byte, where the constructor
        // without a length would stop. The NULL child is passed over in favour of the time behind
        // it.
        QTest::newRow("utc time inside a sequence") << QByteArray("\x30\x10\x05\x00\x17\x0C"
                                                                  "240102030405",
                                                                  18)
                                                    << QStringLiteral("02.01.2024 03:04:05");
        QTest::newRow("constructed takes its first child's text")
            << hex("A403020105") << QStringLiteral("5");
        // 38 is a constructed tag 24. Its content starts with 32 30, which reads as a tag with
        // length 48 where 13 bytes remain, so no child results and the node's own bytes supply the
        // time.
        QTest::newRow("constructed time without children falls back to the node")
            << QByteArray("\x38\x0F"
                          "20240229103000Z")
            << QStringLiteral("29.02.2024 10:30:00");
        QTest::newRow("text scalar") << hex("8403414243") << QStringLiteral("ABC");
        QTest::newRow("nothing") << hex("8400") << QString();
    }

    void dateTexts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(asn1DateText(parsed(bytes)), expected);
    }

    // Blank and tilde are the two ends of the accepted range, 20 to 7E, and 1F and 7F lie just
    // outside it. An empty array is not printable, although it holds no offending byte.
    void printableOctets_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("expected");
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("text") << QByteArray(" ~AZ") << true;
        QTest::newRow("control") << QByteArray("A\x1F") << false;
        QTest::newRow("DEL") << QByteArray("A\x7F") << false;
    }

    void printableOctets()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, expected);
        QCOMPARE(isPrintableOctets(bytes), expected);
    }

    // A parent comes before its children, and both outputs are appended to, so text already in the
    // outline has to survive. The path gains the child's index per level: 0, then 0.2, then 0.2.0.
    void flattensInPreOrder()
    {
        // SEQUENCE { INTEGER 5, [1] BOOLEAN-like FF, SEQUENCE { OID 1.2.840 } }
        const QByteArray bytes = QByteArray::fromHex("300D"
                                                     "020105"
                                                     "8101FF"
                                                     "3005"
                                                     "06032A8648");
        const BerNode root = parsed(bytes);
        QVariantList rows;
        QString outline = QStringLiteral("before\n");
        appendBerFields(root, rows, outline, QStringLiteral("0"), 0);

        QCOMPARE(rows.size(), 5);
        QStringList paths;
        for (const QVariant& row : rows)
            paths << row.toMap().value("path").toString();
        QCOMPARE(paths, (QStringList{"0", "0.0", "0.1", "0.2", "0.2.0"}));
        // The length is that of the content without its header. A constructed node shows the
        // scalar of a child: the root takes the 5, while the inner sequence shows nothing, because
        // this OID has no scalar even though its own line prints the identifier.
        QCOMPARE(outline, QStringLiteral("before\n"
                                         "SEQUENCE, offset 0, length 13: 5\n"
                                         "  INTEGER, offset 2, length 1: 5\n"
                                         "  context[1], offset 5, length 1\n"
                                         "  SEQUENCE, offset 8, length 5\n"
                                         "    OBJECT IDENTIFIER, offset 10, length 3: 1.2.840\n"));

        const QVariantMap integer = rows.at(1).toMap();
        // Fourteen keys are read below and path was read above, which makes 15. The count reveals
        // an added or dropped key; value() on a missing key gives an empty result, which the
        // checks for empty strings would accept.
        QCOMPARE(integer.size(), 15);
        QCOMPARE(integer.value("tag").toInt(), 2);
        QCOMPARE(integer.value("class").toString(), QStringLiteral("UNIVERSAL"));
        QCOMPARE(integer.value("constructed").toString(), QStringLiteral("Нет"));
        QCOMPARE(integer.value("type").toString(), QStringLiteral("INTEGER"));
        QCOMPARE(integer.value("offset").toInt(), 2);
        // toLongLong() would convert an int as well, so the stored type is checked separately.
        QCOMPARE(integer.value("length").typeId(), QMetaType::LongLong);
        QCOMPARE(integer.value("length").toLongLong(), 1);
        QCOMPARE(integer.value("value").toString(), QStringLiteral("5"));
        QCOMPARE(integer.value("integer").toString(), QStringLiteral("5"));
        QCOMPARE(integer.value("signedInteger").toString(), QStringLiteral("5"));
        QCOMPARE(integer.value("boolean").toString(), QString());
        QCOMPARE(integer.value("oid").toString(), QString());
        QCOMPARE(integer.value("rawTagClass").toInt(), 0);
        QCOMPARE(integer.value("isIndefiniteLength").toBool(), false);
        QCOMPARE(integer.value("hex").toString(), QStringLiteral("05"));

        const QVariantMap context = rows.at(2).toMap();
        QCOMPARE(context.value("class").toString(), QStringLiteral("CONTEXT[2]"));
        // The boolean field is filled for this context tag too, while the value stays empty, in
        // line with berText giving nothing for a context [1].
        QCOMPARE(context.value("boolean").toString(), QStringLiteral("true"));
        QCOMPARE(context.value("value").toString(), QString());
        QCOMPARE(context.value("hex").toString(), QStringLiteral("FF"));
        QCOMPARE(rows.at(0).toMap().value("constructed").toString(), QStringLiteral("Да"));
        QCOMPARE(rows.at(4).toMap().value("value").toString(), QStringLiteral("1.2.840"));
        QCOMPARE(rows.at(4).toMap().value("oid").toString(), QStringLiteral("1.2.840"));
    }

    // The limit of 5000 counts the rows already in the list, so trees appended to the same list
    // share it. The sample tree has three nodes, of which two still fit behind 4998 rows. A list
    // that is already longer must not grow either.
    void flatteningStopsAtTheRowCap_data()
    {
        QTest::addColumn<int>("present");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("outlineLines");
        QTest::newRow("cap reached") << 5000 << 0 << 0;
        QTest::newRow("above the cap") << 5003 << 0 << 0;
        QTest::newRow("room for one") << 4999 << 1 << 1;
        QTest::newRow("room for two") << 4998 << 2 << 2;
        QTest::newRow("room for all") << 0 << 3 << 3;
    }

    void flatteningStopsAtTheRowCap()
    {
        QFETCH(int, present);
        QFETCH(int, added);
        QFETCH(int, outlineLines);
        const BerNode root = parsed(QByteArray::fromHex("3006020101020102"));
        QVariantList rows;
        for (int i = 0; i < present; ++i)
            rows.append(QVariantMap());
        QString outline;
        appendBerFields(root, rows, outline, QStringLiteral("0"), 0);
        QCOMPARE(int(rows.size()), present + added);
        // A node that gets no row must leave no line in the outline either.
        QCOMPARE(int(outline.count(u'\n')), outlineLines);
    }

    void randomBytesNeverReadOutOfBounds()
    {
        // Sanitizers watch every parse and flattening of arbitrary input.
        QRandomGenerator random(20261221);
        for (int round = 0; round < 20000; ++round) {
            // The upper bound is exclusive, so the sizes run from 1 to 47. The fixed seed makes a
            // failing round repeatable.
            QByteArray bytes(random.bounded(1, 48), '\0');
            for (char& b : bytes) {
                // Favour the bytes that steer the parser.
                static const char interesting[] = {'\x30', '\x80', '\x00', '\x1F', '\x84',
                                                   '\xFF', '\x06', '\x17', '\xA1', '\x81'};
                b = random.bounded(2) ? interesting[random.bounded(int(sizeof interesting))]
                                      : char(random.bounded(256));
            }
            const ExactBytes exact(bytes);
            const QByteArray data = exact.view();
            int pos = 0;
            BerNode node;
            if (parseBerNode(data, pos, int(data.size()), node, 0)) {
                // A successful parse has consumed at least a tag and a length, so the position has
                // moved, but it must not pass the end. The row list starts empty in each round,
                // far below the cap, so the root has to appear.
                QVERIFY(pos > 0 && pos <= data.size());
                QVariantList rows;
                QString outline;
                appendBerFields(node, rows, outline, QStringLiteral("0"), 0);
                QVERIFY(!rows.isEmpty());
                asn1DateText(node);
            }
        }
    }
};

OVRANT_TEST_MAIN(TestDddBer)
#include "tst_ddd_ber.moc"
