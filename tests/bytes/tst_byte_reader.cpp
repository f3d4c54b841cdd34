/*
 * Checks ByteReader against fixed byte arrays: reading numbers in both byte orders, refusing
 * fields that leave the view, and reading back what the append functions wrote. The two
 * table-driven tests take their rows from the slot of the same name ending in _data, so column
 * names and types must match what QTEST and QFETCH ask for.
 */
#include "bytes/byte_reader.h"
#include "test_main.h"

#include <QtTest>

#include <limits>

using ovrant::bytes::ByteReader;

class ByteReaderTest : public QObject {
    Q_OBJECT

private slots:
    void readsNumbersInsideTheView_data();
    void readsNumbersInsideTheView();
    void fieldsPastTheEndReadAsEmpty_data();
    void fieldsPastTheEndReadAsEmpty();
    void writersRoundTripThroughTheReader();
};

void ByteReaderTest::readsNumbersInsideTheView_data()
{
    QTest::addColumn<int>("pos");
    QTest::addColumn<uint>("be16");
    QTest::addColumn<uint>("le16");
    QTest::addColumn<uint>("be24");
    QTest::addColumn<uint>("be32");
    QTest::addColumn<uint>("le32");
    QTest::newRow("start") << 0 << 0x0102u << 0x0201u << 0x010203u << 0x01020304u << 0x04030201u;
    // Bytes of 0x80 and above show up sign extension where char is signed: FF FE must read as
    // 0xFEFF in little-endian order, with no stray upper bits.
    QTest::newRow("high bytes") << 4 << 0xFFFEu << 0xFEFFu << 0xFFFE80u << 0xFFFE8000u
                                << 0x0080FEFFu;
}

void ByteReaderTest::readsNumbersInsideTheView()
{
    const QByteArray data = QByteArray::fromHex("01020304FFFE800000");
    const ByteReader in(data);
    QFETCH(int, pos);
    QTEST(in.be16(pos), "be16");
    QTEST(in.le16(pos), "le16");
    QTEST(in.be24(pos), "be24");
    QTEST(in.be32(pos), "be32");
    QTEST(in.le32(pos), "le32");
}

void ByteReaderTest::fieldsPastTheEndReadAsEmpty_data()
{
    QTest::addColumn<qint64>("pos");
    QTest::addColumn<qint64>("length");
    QTest::newRow("one past the end") << qint64(4) << qint64(1);
    QTest::newRow("straddles the end") << qint64(2) << qint64(4);
    QTest::newRow("negative position") << qint64(-1) << qint64(2);
    QTest::newRow("negative length") << qint64(0) << qint64(-1);
    // Here position plus length exceeds what qint64 can hold, so a bounds check that simply adds
    // the two would overflow.
    QTest::newRow("length that overflows int")
        << qint64(1) << qint64(std::numeric_limits<qint64>::max());
}

void ByteReaderTest::fieldsPastTheEndReadAsEmpty()
{
    // The view ends at 4 although the array is longer: the bytes after the end
    // (a signature, another record) are never read.
    const QByteArray data = QByteArray::fromHex("0102030405060708");
    const ByteReader in(data, 4);
    QFETCH(qint64, pos);
    QFETCH(qint64, length);
    QVERIFY(!in.fits(pos, length));
    QVERIFY(in.bytes(pos, length).isEmpty());
    // A missing byte gives -1 from byteAt(), which no real byte can equal, while u8() gives 0 and
    // cannot tell the two apart.
    if (length == 1) {
        QCOMPARE(in.byteAt(pos), -1);
        QCOMPARE(in.u8(pos), quint8(0));
    }
    if (length == 4 || length == 2) {
        QCOMPARE(in.be32(pos), 0u);
    }
    // These start inside the view and end outside it: 3 + 2 is 5, past the end at 4. The last line
    // fits exactly, 0 + 4.
    QCOMPARE(in.be32(3), 0u);
    QCOMPARE(in.be16(3), 0u);
    QCOMPARE(in.be24(2), 0u);
    QCOMPARE(in.be32(0), 0x01020304u);
}

void ByteReaderTest::writersRoundTripThroughTheReader()
{
    QByteArray out;
    ovrant::bytes::appendBe16(out, 0xA1B2);
    ovrant::bytes::appendBe24(out, 0xC3D4E5);
    ovrant::bytes::appendBe32(out, 0xF6071829);
    QCOMPARE(out.toHex(), QByteArray("a1b2c3d4e5f6071829"));
    // The fields lie back to back, two, three and four bytes long, hence the offsets 0, 2 and 5.
    const ByteReader in(out);
    QCOMPARE(in.be16(0), 0xA1B2u);
    QCOMPARE(in.be24(2), 0xC3D4E5u);
    QCOMPARE(in.be32(5), 0xF6071829u);
    QCOMPARE(in.bytes(2, 3), QByteArray::fromHex("C3D4E5"));
}

OVRANT_TEST_MAIN(ByteReaderTest)
#include "tst_byte_reader.moc"
