/*
 * Picks answer frames out of a byte stream with a small state machine that falls back to hunting
 * for 0x55 when a prefix or code byte does not fit. It checks no checksum, so a found frame still
 * has to be decoded.
 */
#include "protocol/pelrin_frame_reader.h"

namespace ovrant::protocol {

PelrinFrameReader::Step PelrinFrameReader::push(quint8 b)
{
    switch (m_state) {
    case State::Hunt:
        if (b == 0x55) {
            m_raw = QByteArray(1, char(0x55));
            m_state = State::Prefix;
        }
        return Step::NeedMore;
    case State::Prefix:
        if (b == 0xAA) {
            m_raw.append(char(b));
            m_state = State::Code;
        } else if (b == 0x55) {
            m_raw = QByteArray(1, char(0x55)); // a repeated 0x55 may itself begin the answer
        } else {
            m_state = State::Hunt;
        }
        return Step::NeedMore;
    case State::Code:
        if ((b & 0x80) == 0) {
            m_state = State::Hunt; // a command, not an answer
            return Step::NeedMore;
        }
        m_raw.append(char(b));
        m_need = 5; // four data bytes and the checksum
        m_state = State::Data;
        return Step::NeedMore;
    case State::Data:
        m_raw.append(char(b));
        // The fifth byte brings the count to zero. m_raw then holds all eight bytes and keeps them
        // until the next 0x55 starts a new frame.
        if (--m_need > 0)
            return Step::NeedMore;
        m_state = State::Hunt;
        return Step::Frame;
    }
    return Step::NeedMore;
}

} // namespace ovrant::protocol
