#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace ovrant::protocol {

// Finds the service frames sent to the tester in a stream of received bytes,
// one byte at a time, without a port or a clock: the transport feeds it the
// bytes and says when the line was quiet for longer than a byte may lag
// inside a frame (gap()).
//
// Passed over: bytes before a format byte, frames to other addresses, frames
// announcing no bytes, and the echo of our own request (the single-wire line
// gives every byte sent back), which is skipped whole so that bytes inside
// it are not taken for the start of the answer. An echo that breaks off
// hands its last bytes on as the possible start of the answer.
class ServiceFrameReader {
public:
    enum class Step { NeedMore, Frame };

    // echo: the request just written, or empty.
    explicit ServiceFrameReader(QByteArray echo = {}) : m_echo(std::move(echo)) {}

    Step push(quint8 byte);
    // The line was quiet too long: a begun frame is dropped.
    void gap() { m_state = State::Hunt; }

    // Inside a frame or an echo: the next byte must come soon.
    bool inFrame() const { return m_state != State::Hunt; }
    // The frame completed by the last push() that returned Frame.
    const QByteArray& frame() const { return m_raw; }
    // Bytes of the frame begun last, for a time-out's text.
    qsizetype partialSize() const { return m_raw.size(); }
    // The echo still expected (emptied once it began to come or a frame came).
    const QByteArray& echo() const { return m_echo; }

private:
    enum class State { Hunt, Target, Echo, Source, Length, Body };

    void startWith(quint8 format);

    QByteArray m_echo;
    QByteArray m_skipping; // the echo being passed over
    QByteArray m_raw;
    State m_state = State::Hunt;
    qsizetype m_echoPos = 0;
    int m_lengthBytes = 0;
    quint16 m_length = 0;
    qint64 m_need = 0;
};

} // namespace ovrant::protocol
