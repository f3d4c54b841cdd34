/*
 * Builds command frames and checks answer frames for the adapter, with one checksum routine
 * serving both directions. Encoding accepts data of any length, while decoding accepts only the
 * fixed answer size.
 */
#include "protocol/pelrin_frame.h"

namespace ovrant::protocol {
namespace {

void fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

quint8 PelrinFrameCodec::checksum(const PelrinFrame& frame)
{
    // The cast brings ~ back from int to one byte. For code 0x87 with the data "Yes!" the sum runs
    // 0x78, 0x21, 0x44, 0x37, 0x16.
    quint8 sum = static_cast<quint8>(~frame.code);
    for (const char c : frame.data)
        sum ^= static_cast<quint8>(c);
    return sum;
}

QByteArray PelrinFrameCodec::encode(PelrinFrame frame)
{
    frame.checksum = checksum(frame);
    QByteArray out;
    out.reserve(frame.data.size() + 4);
    out.append(char(0x55));
    out.append(char(0xAA));
    out.append(static_cast<char>(frame.code));
    out.append(frame.data);
    out.append(static_cast<char>(frame.checksum));
    return out;
}

int PelrinFrameCodec::decode(const QByteArray& raw, PelrinFrame& frame, QString* error)
{
    // Below four bytes even a wrong prefix is not reported yet.
    if (raw.size() < 4)
        return NeedMoreBytes;
    if (static_cast<quint8>(raw.at(0)) != 0x55 || static_cast<quint8>(raw.at(1)) != 0xAA) {
        fail(error, QStringLiteral("invalid Pelrin prefix"));
        return Invalid;
    }
    const quint8 code = static_cast<quint8>(raw.at(2));
    if ((code & 0x80) == 0) {
        fail(error, QStringLiteral("Pelrin response code must have bit 7 set"));
        return Invalid;
    }
    // The prefix and code are checked before the length, so a bad start fails at four bytes
    // instead of waiting for eight.
    if (raw.size() < answerSize)
        return NeedMoreBytes;
    if (raw.size() > answerSize) {
        fail(error, QStringLiteral("trailing bytes after Pelrin frame"));
        return Invalid;
    }
    // The frame is filled before the checksum test, so its contents count only when Complete is
    // returned.
    frame.code = code;
    frame.data = raw.mid(3, 4);
    frame.checksum = static_cast<quint8>(raw.at(7));
    if (checksum(frame) != frame.checksum) {
        fail(error, QStringLiteral("Pelrin checksum mismatch"));
        return Invalid;
    }
    return Complete;
}

} // namespace ovrant::protocol
