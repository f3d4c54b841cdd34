/*
 * Checks PelrinFrameCodec on byte arrays alone, with no port involved: encoding against shared
 * golden vectors, decoding of whole, short and malformed answers. A command without data is four
 * bytes and an answer is eight: prefix 55 AA, code, four data bytes, checksum. The checksum is the
 * inverted code XORed with each data byte. Decoding ends as Complete, NeedMoreBytes or Invalid,
 * and the tests also fix what happens to the frame and the error text in each case.
 */
#include "frame_vectors.h"
#include "protocol/pelrin_frame.h"
#include "test_main.h"

using ovrant::protocol::PelrinFrame;
using ovrant::protocol::PelrinFrameCodec;

class TestPelrinFrame : public QObject {
    Q_OBJECT

private slots:
    void encodesGoldenVectors_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("wire");
        for (const auto& v : ovrant::test::pelrinVectors())
            QTest::newRow(v.name) << int(v.code) << v.data << v.wire;
    }

    void encodesGoldenVectors()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, wire);
        PelrinFrame frame;
        frame.code = quint8(code);
        frame.data = data;
        // A deliberately odd value: encode() must compute the checksum itself, and the check
        // further down shows that it does not write the result back into the frame.
        frame.checksum = 0x42; // ignored
        QCOMPARE(PelrinFrameCodec::encode(frame).toHex(' '), wire.toHex(' '));
        QCOMPARE(frame.checksum, quint8(0x42));
        QCOMPARE(PelrinFrameCodec::checksum(frame), quint8(wire.back()));
    }

    void decodesAnswers_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("data");
        // Worked checksum: ~0x87 = 78, then 78^59 = 21, ^65 = 44, ^73 = 37, ^21 = 16, the last
        // byte of the frame.
        QTest::newRow("identification Yes!")
            << QByteArray::fromHex("55AA875965732116") << 0x87 << QByteArray("Yes!");
        QTest::newRow("K-line") << QByteArray::fromHex("55AA82000000007D") << 0x82
                                << QByteArray::fromHex("00000000");
        // The checksum is computed in place: ~0x86 is an int with its high bits set, and the cast
        // to char keeps the low byte, 79^12^34^56^78 = 71.
        QTest::newRow("counter") << QByteArray::fromHex("55AA8612345678") +
                                        char(~0x86 ^ 0x12 ^ 0x34 ^ 0x56 ^ 0x78)
                                 << 0x86 << QByteArray::fromHex("12345678");
    }

    void decodesAnswers()
    {
        QFETCH(QByteArray, raw);
        QFETCH(int, code);
        QFETCH(QByteArray, data);
        PelrinFrame frame;
        QString error;
        QCOMPARE(PelrinFrameCodec::decode(raw, frame, &error), PelrinFrameCodec::Complete);
        QCOMPARE(int(frame.code), code);
        QCOMPARE(frame.data, data);
        QCOMPARE(frame.checksum, quint8(raw.back()));
        QVERIFY(error.isEmpty());
    }

    void decodeNeedsMoreBytes_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::newRow("empty") << QByteArray();
        // 12 34 can never begin a frame, yet three bytes are too few to be judged at all.
        QTest::newRow("three bytes, even with a bad prefix") << QByteArray::fromHex("1234AA");
        QTest::newRow("prefix and code") << QByteArray::fromHex("55AA87");
        // Everything but the checksum, one byte short of a full answer.
        QTest::newRow("seven bytes") << QByteArray::fromHex("55AA8759657321");
    }

    void decodeNeedsMoreBytes()
    {
        QFETCH(QByteArray, raw);
        PelrinFrame frame;
        // A marker: the value must survive, as an incomplete input may not touch the caller's
        // frame.
        frame.code = 0x11;
        QString error;
        QCOMPARE(PelrinFrameCodec::decode(raw, frame, &error), PelrinFrameCodec::NeedMoreBytes);
        QVERIFY(error.isEmpty());
        QCOMPARE(frame.code, quint8(0x11));
    }

    void decodeRejects_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("text");
        // Nine bytes long as well, but the prefix is what gets reported, ahead of the surplus
        // length.
        QTest::newRow("doubled 55")
            << QByteArray::fromHex("5555AA875965732116") << "invalid Pelrin prefix";
        QTest::newRow("AA 55") << QByteArray::fromHex("AA55875965732116")
                               << "invalid Pelrin prefix";
        // Four bytes are enough to refuse a command: 0x07 has bit 7 clear, so waiting for more
        // would be pointless.
        QTest::newRow("command frame")
            << QByteArray::fromHex("55AA07F8") << "Pelrin response code must have bit 7 set";
        // The first eight bytes form a good answer; the extra one still makes the whole input
        // invalid.
        QTest::newRow("nine bytes")
            << QByteArray::fromHex("55AA87596573211600") << "trailing bytes after Pelrin frame";
        QTest::newRow("bad checksum")
            << QByteArray::fromHex("55AA82000000007E") << "Pelrin checksum mismatch";
    }

    void decodeRejects()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, text);
        PelrinFrame frame;
        QString error;
        QCOMPARE(PelrinFrameCodec::decode(raw, frame, &error), PelrinFrameCodec::Invalid);
        QCOMPARE(error, text);
        // The error pointer is optional, and leaving it out must not change the verdict.
        QCOMPARE(PelrinFrameCodec::decode(raw, frame, nullptr), PelrinFrameCodec::Invalid);
    }

    void checksumMismatchKeepsTheReceivedFields()
    {
        PelrinFrame frame;
        // The right checksum would be 7D^01^02^03^04 = 79, so the received 00 is refused. The
        // fields are filled in all the same, with the checksum as received rather than as
        // computed.
        PelrinFrameCodec::decode(QByteArray::fromHex("55AA820102030400"), frame, nullptr);
        QCOMPARE(frame.code, quint8(0x82));
        QCOMPARE(frame.data, QByteArray::fromHex("01020304"));
        QCOMPARE(frame.checksum, quint8(0));
    }
};

OVRANT_TEST_MAIN(TestPelrinFrame)
#include "tst_pelrin_frame.moc"
