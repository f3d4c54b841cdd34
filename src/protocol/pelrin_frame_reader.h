#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace ovrant::protocol {

// Finds the adapter's answers (55 AA code data... checksum, 8 bytes, bit 7 set
// in the code) in a stream of received bytes, one byte at a time, without a
// port or a clock. gap(): the line was quiet too long inside an answer.
class PelrinFrameReader {
public:
    enum class Step { NeedMore, Frame };

    Step push(quint8 byte);
    void gap()
    {
        if (m_state == State::Data)
            m_raw.clear();
        m_state = State::Hunt;
    }
    bool inFrame() const { return m_state != State::Hunt; }
    const QByteArray& frame() const { return m_raw; }

private:
    enum class State { Hunt, Prefix, Code, Data };

    QByteArray m_raw;
    State m_state = State::Hunt;
    int m_need = 0;
};

} // namespace ovrant::protocol
