#pragma once

// Bounded, read-only view of bytes that came from outside (a device's answer, a
// data file, a card's record). Every read checks that the field lies inside the
// view before it touches memory; a field that does not fit reads as 0 (numbers),
// -1 (byteAt) or empty (bytes), so a short or hostile input can never read past
// its end. Positions and lengths are int; the sums are done in 64 bits.

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>

namespace ovrant::bytes {

class ByteReader {
public:
    // The whole array.
    explicit ByteReader(const QByteArray& data)
        : m_data(data.constData()), m_end(qsizetype(data.size()))
    {
    }
    // The array up to `end` (clamped to 0..size).
    ByteReader(const QByteArray& data, qsizetype end)
        : m_data(data.constData()), m_end(std::clamp<qsizetype>(end, 0, data.size()))
    {
    }
    ByteReader(const char* data, qsizetype size) : m_data(data), m_end(size < 0 ? 0 : size) {}

    qsizetype size() const { return m_end; }
    const char* constData() const { return m_data; }

    // The field [pos, pos + length) lies inside the view.
    bool fits(qint64 pos, qint64 length) const
    {
        return pos >= 0 && length >= 0 && pos <= qint64(m_end) && length <= qint64(m_end) - pos;
    }

    // The byte at pos as 0..255, or -1 outside the view.
    int byteAt(qint64 pos) const { return fits(pos, 1) ? int(raw(pos)) : -1; }
    // The byte at pos, 0 outside.
    quint8 u8(qint64 pos) const { return fits(pos, 1) ? raw(pos) : 0; }

    quint32 be16(qint64 pos) const
    {
        return fits(pos, 2) ? (quint32(raw(pos)) << 8) | raw(pos + 1) : 0;
    }
    quint32 le16(qint64 pos) const
    {
        return fits(pos, 2) ? (quint32(raw(pos + 1)) << 8) | raw(pos) : 0;
    }
    quint32 be24(qint64 pos) const
    {
        return fits(pos, 3)
                   ? (quint32(raw(pos)) << 16) | (quint32(raw(pos + 1)) << 8) | raw(pos + 2)
                   : 0;
    }
    quint32 be32(qint64 pos) const
    {
        return fits(pos, 4) ? (quint32(raw(pos)) << 24) | (quint32(raw(pos + 1)) << 16) |
                                  (quint32(raw(pos + 2)) << 8) | raw(pos + 3)
                            : 0;
    }
    quint32 le32(qint64 pos) const
    {
        return fits(pos, 4) ? (quint32(raw(pos + 3)) << 24) | (quint32(raw(pos + 2)) << 16) |
                                  (quint32(raw(pos + 1)) << 8) | raw(pos)
                            : 0;
    }

    // A copy of the field; empty when it does not fit.
    QByteArray bytes(qint64 pos, qint64 length) const
    {
        return fits(pos, length) ? QByteArray(m_data + pos, qsizetype(length)) : QByteArray();
    }

private:
    quint8 raw(qint64 pos) const { return quint8(m_data[pos]); }

    const char* m_data;
    qsizetype m_end;
};

// Writers of big-endian numbers, for the frames and records we build.
inline void appendBe16(QByteArray& out, quint32 value)
{
    out.append(char((value >> 8) & 0xFF));
    out.append(char(value & 0xFF));
}

inline void appendBe24(QByteArray& out, quint32 value)
{
    out.append(char((value >> 16) & 0xFF));
    appendBe16(out, value);
}

inline void appendBe32(QByteArray& out, quint32 value)
{
    appendBe16(out, value >> 16);
    appendBe16(out, value);
}

} // namespace ovrant::bytes
