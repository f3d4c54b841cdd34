/*
 * Feeds byte streams to the two frame readers one byte at a time and compares the raw frames they
 * cut out with the expected list. The streams are put together from frames made by the codecs,
 * mixed with noise, echoes and cut pieces. The template feed() drives either reader through the
 * same three calls: push for a byte, gap for a quiet line, frame for the result. Frames found by
 * the service reader must also decode as complete.
 */
#include "protocol/pelrin_frame.h"
#include "protocol/pelrin_frame_reader.h"
#include "protocol/service_frame.h"
#include "protocol/service_frame_reader.h"
#include "test_main.h"

using ovrant::protocol::PelrinFrame;
using ovrant::protocol::PelrinFrameCodec;
using ovrant::protocol::PelrinFrameReader;
using ovrant::protocol::ServiceFrame;
using ovrant::protocol::ServiceFrameCodec;
using ovrant::protocol::ServiceFrameReader;

namespace {

QByteArray service(quint8 format, quint8 target, quint8 source, quint8 sid, const QByteArray& data)
{
    ServiceFrame frame;
    frame.format = format;
    frame.target = target;
    frame.source = source;
    frame.sid = sid;
    frame.data = data;
    return ServiceFrameCodec::encode(frame);
}

// Addressed to the program (F0) from the tachograph (EE), the direction the reader is expected to
// deliver. request() swaps the two addresses, which makes frames to be passed over.
QByteArray answer(quint8 sid, const QByteArray& data = {})
{
    return service(0x80, 0xF0, 0xEE, sid, data);
}

QByteArray request(quint8 sid, const QByteArray& data = {})
{
    return service(0x80, 0xEE, 0xF0, sid, data);
}

// Feeds the chunks, with a quiet line between two chunks.
template <typename Reader> QList<QByteArray> feed(Reader& reader, const QList<QByteArray>& chunks)
{
    QList<QByteArray> frames;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        // No gap follows the last chunk, so a frame still open there simply stays unfinished.
        if (i > 0)
            reader.gap();
        // The frame is fetched as soon as push reports it, before the next byte goes in, so two
        // frames without a pause between them are both kept.
        for (const char c : chunks[i])
            if (reader.push(quint8(c)) == Reader::Step::Frame)
                frames.append(reader.frame());
    }
    return frames;
}

} // namespace

class TestFrameReaders : public QObject {
    Q_OBJECT

private slots:
    void serviceStream_data()
    {
        QTest::addColumn<QByteArray>("echo");
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<QByteArray>>("frames");
        const QByteArray positive = answer(0x62, QByteArray::fromHex("F19041"));
        // The data of this request look like the start of an answer. A reader that searched inside
        // the echo would begin a false frame there and lose the real one.
        const QByteArray asked = request(0x31, QByteArray::fromHex("80F0EE0262"));
        // 301 bytes with the service byte do not fit a one-byte length, so this needs the long
        // form. The data byte 80 is also a format byte and must not be taken for a new start.
        const QByteArray longAnswer = service(0xF0, 0xF0, 0xEE, 0x76, QByteArray(300, '\x80'));
        QTest::newRow("one answer")
            << QByteArray() << QList<QByteArray>{positive} << QList<QByteArray>{positive};
        QTest::newRow("noise before the answer")
            << QByteArray() << QList<QByteArray>{QByteArray::fromHex("0012EE") + positive}
            << QList<QByteArray>{positive};
        QTest::newRow("a frame to the tachograph is passed over")
            << QByteArray() << QList<QByteArray>{service(0x80, 0xEE, 0xF1, 0x22, "ab") + positive}
            << QList<QByteArray>{positive};
        QTest::newRow("our echo holding a frame's beginning is passed over whole")
            << asked << QList<QByteArray>{asked + positive} << QList<QByteArray>{positive};
        // The echo ends in 80, the answer's own format byte: its next byte is
        // where the answer's target stands.
        QTest::newRow("an echo cut short hands its last format byte on")
            << request(0x31, QByteArray::fromHex("80"))
            << QList<QByteArray>{request(0x31, QByteArray::fromHex("80")).chopped(1) +
                                 positive.mid(1)}
            << QList<QByteArray>{positive};
        // After 80 EE F0 03 the echo should go on with 22, but 80 arrives. That byte must not be
        // lost with the broken echo, because it opens the answer.
        QTest::newRow("an echo cut short by the answer's format byte")
            << request(0x22, QByteArray::fromHex("F190"))
            << QList<QByteArray>{QByteArray::fromHex("80EEF003") + positive}
            << QList<QByteArray>{positive};
        QTest::newRow("long form")
            << QByteArray() << QList<QByteArray>{longAnswer} << QList<QByteArray>{longAnswer};
        QTest::newRow("short form without length")
            << QByteArray() << QList<QByteArray>{service(0x81, 0xF0, 0xEE, 0xC1, {})}
            << QList<QByteArray>{service(0x81, 0xF0, 0xEE, 0xC1, {})};
        // The length includes the service byte, so it is at least 1. After a 0 the reader must
        // start afresh and catch the frame right behind it.
        QTest::newRow("a zero length is no frame")
            << QByteArray() << QList<QByteArray>{QByteArray::fromHex("80F0EE00") + positive}
            << QList<QByteArray>{positive};
        // The rest after the pause begins with F1, which is itself a format byte. It must not
        // swallow the whole answer that follows.
        QTest::newRow("a frame cut short by a quiet line is dropped")
            << QByteArray() << QList<QByteArray>{positive.left(5), positive.mid(5) + positive}
            << QList<QByteArray>{positive};
        QTest::newRow("a frame cut short at the end gives nothing")
            << QByteArray() << QList<QByteArray>{longAnswer.left(200)} << QList<QByteArray>{};
        // A response-pending answer is an ordinary frame to the reader. Waiting for the final one
        // is left to the caller.
        QTest::newRow("two answers")
            << QByteArray()
            << QList<QByteArray>{answer(0x7F, QByteArray::fromHex("2278")) + positive}
            << QList<QByteArray>{answer(0x7F, QByteArray::fromHex("2278")), positive};
    }

    void serviceStream()
    {
        QFETCH(QByteArray, echo);
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<QByteArray>, frames);
        // The reader learns the expected echo when it is made. An empty one means that there is
        // nothing to skip.
        ServiceFrameReader reader(echo);
        const QList<QByteArray> found = feed(reader, chunks);
        QCOMPARE(found, frames);
        for (const QByteArray& raw : found) {
            ServiceFrame frame;
            QString error;
            QCOMPARE(ServiceFrameCodec::decode(raw, frame, &error), ServiceFrameCodec::Complete);
        }
    }

    void pelrinStream_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<QByteArray>>("frames");
        PelrinFrame probe;
        probe.code = 0x87;
        probe.data = QByteArray("Yes!");
        const QByteArray yes = PelrinFrameCodec::encode(probe);
        QTest::newRow("one answer") << QList<QByteArray>{yes} << QList<QByteArray>{yes};
        // The stream begins 55 55 AA. The second 55 has to count as a new start, or the prefix
        // would be missed.
        QTest::newRow("a repeated prefix byte")
            << QList<QByteArray>{QByteArray::fromHex("55") + yes} << QList<QByteArray>{yes};
        QTest::newRow("our command is passed over")
            << QList<QByteArray>{QByteArray::fromHex("55AA07F8") + yes} << QList<QByteArray>{yes};
        // Only five of the eight bytes come before the pause. Without a reset the reader would
        // fill the missing three from the start of the next answer and lose both.
        QTest::newRow("an answer cut short by a quiet line")
            << QList<QByteArray>{yes.left(5), yes} << QList<QByteArray>{yes};
        // AA before 55 is not a prefix, and neither is 55 followed by 12.
        QTest::newRow("noise only")
            << QList<QByteArray>{QByteArray::fromHex("00AA5512")} << QList<QByteArray>{};
    }

    void pelrinStream()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<QByteArray>, frames);
        PelrinFrameReader reader;
        QCOMPARE(feed(reader, chunks), frames);
    }
};

OVRANT_TEST_MAIN(TestFrameReaders)
#include "tst_frame_readers.moc"
