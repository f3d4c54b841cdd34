#include "protocol/service_frame_reader.h"

#include "protocol/service_frame.h"

#include <utility>

namespace ovrant::protocol {

void ServiceFrameReader::startWith(quint8 format)
{
    m_raw = QByteArray(1, char(format));
    m_state = State::Target;
}

ServiceFrameReader::Step ServiceFrameReader::push(quint8 b)
{
    switch (m_state) {
    case State::Hunt:
        if (ServiceFrameCodec::isFormat(b))
            startWith(b);
        return Step::NeedMore;
    case State::Target: {
        if (ServiceFrameCodec::isTarget(b)) {
            m_raw.append(char(b));
            m_state = State::Source;
            return Step::NeedMore;
        }
        const quint8 format = quint8(m_raw.at(0));
        if (m_echo.size() > 2 && format == quint8(m_echo.at(0)) && b == quint8(m_echo.at(1))) {
            m_skipping = std::exchange(m_echo, QByteArray());
            m_echoPos = 2;
            m_state = State::Echo;
            return Step::NeedMore;
        }
        // Noise or a frame to the tachograph; a format byte here starts a new frame.
        if (ServiceFrameCodec::isFormat(b))
            startWith(b);
        else
            m_state = State::Hunt;
        return Step::NeedMore;
    }
    case State::Echo: {
        if (b == quint8(m_skipping.at(m_echoPos))) {
            if (++m_echoPos >= m_skipping.size())
                m_state = State::Hunt;
            return Step::NeedMore;
        }
        // Not our request after all (an echo cut short): the answer begins
        // with the byte before, when that is a format byte and this one a
        // valid target, or with this one.
        const quint8 previous = quint8(m_skipping.at(m_echoPos - 1));
        if (ServiceFrameCodec::isFormat(previous) && ServiceFrameCodec::isTarget(b)) {
            m_raw = QByteArray(1, char(previous));
            m_raw.append(char(b));
            m_state = State::Source;
        } else if (ServiceFrameCodec::isFormat(b)) {
            startWith(b);
        } else {
            m_state = State::Hunt;
        }
        return Step::NeedMore;
    }
    case State::Source: {
        m_raw.append(char(b));
        const quint8 format = quint8(m_raw.at(0));
        m_lengthBytes = format == 0xF0 ? 2 : (format == 0x80 ? 1 : 0);
        m_length = 0;
        if (m_lengthBytes > 0) {
            m_state = State::Length;
        } else {
            m_need = 2; // SID and checksum
            m_state = State::Body;
        }
        return Step::NeedMore;
    }
    case State::Length:
        m_raw.append(char(b));
        m_length = quint16((m_length << 8) | b);
        if (--m_lengthBytes > 0)
            return Step::NeedMore;
        if (m_length == 0) {
            m_raw.clear();
            m_state = State::Hunt;
        } else {
            m_need = qint64(m_length) + 1; // SID and data, then the checksum
            m_state = State::Body;
        }
        return Step::NeedMore;
    case State::Body:
        m_raw.append(char(b));
        if (--m_need > 0)
            return Step::NeedMore;
        m_state = State::Hunt;
        m_echo.clear();
        return Step::Frame;
    }
    return Step::NeedMore;
}

} // namespace ovrant::protocol
