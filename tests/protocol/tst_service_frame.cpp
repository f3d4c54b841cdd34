/*
 * Checks the service frame codec in both directions: byte layout and checksums on encoding, then
 * acceptance, waiting and rejection on decoding. Qt Test runs a slot ending in _data first, then
 * calls the slot of the same name once per row, so column names and types must match the QFETCH
 * calls. Encoder tests build frames through makeFrame, while decoder tests mostly start from
 * literal hex. The round trip joins the two halves, with addresses chosen so that the decoder
 * accepts what the encoder wrote.
 */
#include "frame_vectors.h"
#include "protocol/service_frame.h"
#include "test_main.h"

using ovrant::protocol::ServiceFrame;
using ovrant::protocol::ServiceFrameCodec;

namespace {

// Leaves length and checksum at the struct's defaults. Tests that call the checksum functions
// directly must set length themselves if it matters.
ServiceFrame makeFrame(quint8 format, quint8 target, quint8 source, quint8 sid,
                       const QByteArray& data)
{
    ServiceFrame frame;
    frame.format = format;
    frame.target = target;
    frame.source = source;
    frame.sid = sid;
    frame.data = data;
    return frame;
}

} // namespace

class TestServiceFrame : public QObject {
    Q_OBJECT

private slots:
    void encodesGoldenVectors_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("sid");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("wire");
        for (const auto& v : ovrant::test::serviceVectors())
            QTest::newRow(v.name) << int(v.format) << int(v.target) << int(v.source) << int(v.sid)
                                  << v.data << v.wire;
    }

    void encodesGoldenVectors()
    {
        QFETCH(int, format);
        QFETCH(int, target);
        QFETCH(int, source);
        QFETCH(int, sid);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, wire);
        // The int columns narrow to quint8 here, so table values have to stay within 0 to 255.
        ServiceFrame frame = makeFrame(format, target, source, sid, data);
        frame.length = 0x1234; // ignored by the encoder
        frame.checksum = 0x55; // ignored by the encoder
        // Comparing hex text instead of raw bytes makes a failed vector readable in the log.
        QCOMPARE(ServiceFrameCodec::encode(frame).toHex(' '), wire.toHex(' '));
        // The caller's frame is untouched.
        QCOMPARE(frame.length, quint16(0x1234));
        QCOMPARE(frame.checksum, quint8(0x55));
    }

    void defaultFrameAddressesTheTachograph()
    {
        // Only sid and data are set, so the expected bytes pin the defaults: format 80, target EE,
        // source F0. The length is 02 for SID plus one data byte, and the sum 0x29F is cut to 9F.
        ServiceFrame frame;
        frame.sid = 0x3E;
        frame.data = QByteArray::fromHex("01");
        QCOMPARE(ServiceFrameCodec::encode(frame), QByteArray::fromHex("80EEF0023E019F"));
    }

    void encodeSetsLengthByFormat_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("dataSize");
        QTest::addColumn<int>("wireSize");
        QTest::addColumn<QByteArray>("lengthField");
        // Length counts the SID as well as the data, so 254 data bytes give FF, the largest value
        // one length byte can hold. The wire size is 3 header bytes + 1 length + 1 SID + 254 data
        // + 1 checksum = 260.
        QTest::newRow("80 with 254 data bytes") << 0x80 << 254 << 260 << QByteArray::fromHex("FF");
        // One more data byte makes the length 256, which needs the two-byte field, high byte
        // first: 3 + 2 + 1 + 255 + 1 = 262.
        QTest::newRow("F0 with 255 data bytes")
            << 0xF0 << 255 << 262 << QByteArray::fromHex("0100");
        QTest::newRow("F0 with 1000 data bytes")
            << 0xF0 << 1000 << 1007 << QByteArray::fromHex("03E9");
        // The encoder does not refuse an unknown format, whereas decode reports 0x83 as invalid.
        QTest::newRow("unknown format laid out as 80")
            << 0x83 << 2 << 8 << QByteArray::fromHex("03");
    }

    void encodeSetsLengthByFormat()
    {
        QFETCH(int, format);
        QFETCH(int, dataSize);
        QFETCH(int, wireSize);
        QFETCH(QByteArray, lengthField);
        QByteArray data(dataSize, '\0');
        // The step 7 is odd, so values repeat only after 256 bytes and a shifted or dropped byte
        // shows up in the comparison.
        for (int i = 0; i < dataSize; ++i)
            data[i] = char(i * 7 + 1);
        const QByteArray wire =
            ServiceFrameCodec::encode(makeFrame(format, 0xEE, 0xF0, 0x2E, data));
        QCOMPARE(wire.size(), wireSize);
        QCOMPARE(wire.mid(3, lengthField.size()), lengthField);
        // The quint8 sum wraps modulo 256, as the checksum does. The loop stops before the last
        // byte because that is the checksum itself.
        quint8 sum = 0;
        for (qsizetype i = 0; i + 1 < wire.size(); ++i)
            sum += quint8(wire.at(i));
        QCOMPARE(quint8(wire.back()), sum);
        // The extra 1 skips the SID between the length field and the data.
        QCOMPARE(wire.mid(3 + lengthField.size() + 1, dataSize), data);
    }

    void checksumRulesCoverTheirFields()
    {
        // 0x81: data ignored; 0xF1 the same with checksum16; 0xF0 counts the high length byte.
        ServiceFrame f = makeFrame(0x81, 0xEE, 0xF0, 0x81, QByteArray::fromHex("FF"));
        // 81 + EE + F0 + 81 = 0x2E0, which leaves E0; the data byte FF would have changed it.
        QCOMPARE(ServiceFrameCodec::checksum8(f), quint8(0xE0));
        f.format = 0xF1;
        QCOMPARE(ServiceFrameCodec::checksum16(f), quint8(0x50));
        ServiceFrame g = makeFrame(0xF0, 0xEE, 0xF0, 0x3E, QByteArray::fromHex("01"));
        // The length deliberately disagrees with the single data byte, showing that the checksum
        // functions read the field and do not recompute it. The other bytes sum to 0x30D;
        // checksum16 adds 03 and 02 to reach 0x312, while checksum8 adds only the low byte 02 to
        // reach 0x30F.
        g.length = 0x0302;
        QCOMPARE(ServiceFrameCodec::checksum16(g), quint8(0x12));
        QCOMPARE(ServiceFrameCodec::checksum8(g), quint8(0x0F));
    }

    void classifiesFormatAndTargetBytes()
    {
        // The counter is an int because a quint8 would wrap at 255 and the loop would never end.
        for (int b = 0; b < 256; ++b) {
            const bool format = b == 0x80 || b == 0x81 || b == 0xF0 || b == 0xF1;
            // EE is not a valid target here: decoding accepts frames sent to F0 or to FF, not
            // those sent to the tachograph.
            const bool target = b == 0xF0 || b == 0xFF;
            QCOMPARE(ServiceFrameCodec::isFormat(quint8(b)), format);
            QCOMPARE(ServiceFrameCodec::isTarget(quint8(b)), target);
        }
    }

    void decodesCompleteFrames_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("sid");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("StartCommunication answer")
            << QByteArray::fromHex("80F0EE03C1EA8F9B") << 0x80 << 0xF0 << 0xEE << 3 << 0xC1
            << QByteArray::fromHex("EA8F");
        // F1 and 81 frames carry no length field, so they are five bytes long and decode with
        // length 0 and empty data.
        QTest::newRow("F1 to the tester") << QByteArray::fromHex("F1F0EE8150") << 0xF1 << 0xF0
                                          << 0xEE << 0 << 0x81 << QByteArray();
        QTest::newRow("81 to broadcast") << QByteArray::fromHex("81FFEE81EF") << 0x81 << 0xFF
                                         << 0xEE << 0 << 0x81 << QByteArray();
        QTest::newRow("F0 long form") << QByteArray::fromHex("F0F0EE000362123479") << 0xF0 << 0xF0
                                      << 0xEE << 3 << 0x62 << QByteArray::fromHex("1234");
        QTest::newRow("SID only") << QByteArray::fromHex("80F0EE017EDD") << 0x80 << 0xF0 << 0xEE
                                  << 1 << 0x7E << QByteArray();
    }

    void decodesCompleteFrames()
    {
        QFETCH(QByteArray, raw);
        QFETCH(int, format);
        QFETCH(int, target);
        QFETCH(int, source);
        QFETCH(int, length);
        QFETCH(int, sid);
        QFETCH(QByteArray, data);
        ServiceFrame frame;
        // The preset text proves that a successful decode leaves the error string alone.
        QString error = QStringLiteral("untouched");
        QCOMPARE(ServiceFrameCodec::decode(raw, frame, &error), ServiceFrameCodec::Complete);
        QCOMPARE(int(frame.format), format);
        QCOMPARE(int(frame.target), target);
        QCOMPARE(int(frame.source), source);
        QCOMPARE(int(frame.length), length);
        QCOMPARE(int(frame.sid), sid);
        QCOMPARE(frame.data, data);
        QCOMPARE(frame.checksum, quint8(raw.back()));
        QCOMPARE(error, QStringLiteral("untouched"));
    }

    void decodeNeedsMoreBytes_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("two bytes") << QByteArray::fromHex("80F0");
        QTest::newRow("80 header without length") << QByteArray::fromHex("80F0EE");
        QTest::newRow("80 with length, no SID") << QByteArray::fromHex("80F0EE03");
        QTest::newRow("F0 with one length byte") << QByteArray::fromHex("F0F0EE0003");
        QTest::newRow("one byte short") << QByteArray::fromHex("80F0EE03C1EA8F");
        QTest::newRow("81 four bytes") << QByteArray::fromHex("81F0EE81");
        QTest::newRow("F0 one byte short") << QByteArray::fromHex("F0F0EE0003621234");
        // Two bytes are too few for a verdict even when the first is no known format; the
        // rejection starts at three bytes, as the 83F0EE row of decodeRejects shows.
        QTest::newRow("bad first byte but short") << QByteArray::fromHex("1234");
    }

    void decodeNeedsMoreBytes()
    {
        QFETCH(QByteArray, raw);
        ServiceFrame frame;
        // The marker value shows that an incomplete buffer does not overwrite the caller's SID.
        frame.sid = 0x99;
        QString error;
        QCOMPARE(ServiceFrameCodec::decode(raw, frame, &error), ServiceFrameCodec::NeedMoreBytes);
        QVERIFY(error.isEmpty());
        QCOMPARE(frame.sid, quint8(0x99));
    }

    void decodeRejects_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown format 83") << QByteArray::fromHex("83F0EE") << "unknown FMT 0x83";
        QTest::newRow("unknown format 0a") << QByteArray::fromHex("0AF0EE01") << "unknown FMT 0x0a";
        // These are the bytes the encoder produces for a default frame, with a correct checksum,
        // so the target alone causes the rejection.
        QTest::newRow("addressed to the tachograph")
            << QByteArray::fromHex("80EEF0023E019F") << "unexpected TGT";
        QTest::newRow("F1 addressed to the tachograph")
            << QByteArray::fromHex("F1EEF08150") << "unexpected TGT";
        // Length includes the SID, so zero is impossible in a format that has the field.
        QTest::newRow("zero length 80")
            << QByteArray::fromHex("80F0EE0000") << "zero payload length";
        QTest::newRow("zero length 80 any byte")
            << QByteArray::fromHex("80F0EE00C1") << "zero payload length";
        QTest::newRow("zero length F0")
            << QByteArray::fromHex("F0F0EE000000") << "zero payload length";
        // Length 3 means 3 + 1 + 3 + 1 = 8 bytes, and the ninth makes the buffer invalid. A caller
        // must therefore pass one frame at a time.
        QTest::newRow("one byte too many")
            << QByteArray::fromHex("80F0EE03C1EA8F9B00") << "trailing bytes after frame";
        QTest::newRow("81 with six bytes")
            << QByteArray::fromHex("81F0EE81EF00") << "trailing bytes after frame";
        QTest::newRow("checksum 80")
            << QByteArray::fromHex("80F0EE03C1EA8F9C") << "checksum mismatch";
        QTest::newRow("checksum F0")
            << QByteArray::fromHex("F0F0EE00036212347A") << "checksum mismatch";
        QTest::newRow("checksum F1") << QByteArray::fromHex("F1F0EE8151") << "checksum mismatch";
    }

    void decodeRejects()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, text);
        ServiceFrame frame;
        QString error;
        QCOMPARE(ServiceFrameCodec::decode(raw, frame, &error), ServiceFrameCodec::Invalid);
        QCOMPARE(error, text);
        // A null error pointer is allowed.
        QCOMPARE(ServiceFrameCodec::decode(raw, frame, nullptr), ServiceFrameCodec::Invalid);
    }

    // Unlike an incomplete buffer, a bad checksum is found after the fields are filled in, so the
    // caller can still inspect them. The correct checksum would be 9B.
    void checksumMismatchKeepsTheReceivedFields()
    {
        ServiceFrame frame;
        QCOMPARE(ServiceFrameCodec::decode(QByteArray::fromHex("80F0EE03C1EA8F00"), frame, nullptr),
                 ServiceFrameCodec::Invalid);
        QCOMPARE(frame.sid, quint8(0xC1));
        QCOMPARE(frame.data, QByteArray::fromHex("EA8F"));
        QCOMPARE(frame.checksum, quint8(0x00));
    }

    void roundTripsLongFrames()
    {
        QByteArray data(1330, '\0');
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i);
        // The target is F0 because decode would refuse EE. Length 1331 is 0x0533, so both length
        // bytes are non-zero and a swapped order would fail.
        const QByteArray wire = ServiceFrameCodec::encode(makeFrame(0xF0, 0xF0, 0xEE, 0x56, data));
        ServiceFrame frame;
        QCOMPARE(ServiceFrameCodec::decode(wire, frame, nullptr), ServiceFrameCodec::Complete);
        QCOMPARE(frame.data, data);
        QCOMPARE(frame.length, quint16(1331));
    }
};

// Q_OBJECT is used in a .cpp file, so the moc output has to be included after the class, under a
// name that matches this source file.
OVRANT_TEST_MAIN(TestServiceFrame)
#include "tst_service_frame.moc"
