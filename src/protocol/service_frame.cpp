/*
 * Turns service frames into wire bytes and back, with the format byte deciding the layout: 0x80
 * has one length byte, 0xF0 has two, and 0x81 and 0xF1 have neither length nor data. The length
 * counts the SID plus the data. encode works out length and checksum itself, and decode checks
 * both, using the same checksum functions. decode keeps input that is too short apart from input
 * that is wrong, so a caller can tell the two cases apart.
 */
#include "protocol/service_frame.h"

namespace ovrant::protocol {
namespace {

void fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

bool hasNoLengthField(quint8 format)
{
    return format == 0x81 || format == 0xF1;
}

bool usesChecksum16(quint8 format)
{
    return format == 0xF0 || format == 0xF1;
}

quint8 byteAt(const QByteArray& raw, qsizetype index)
{
    // The cast keeps bytes from 0x80 up from turning negative where char is signed. The index must
    // lie inside the array.
    return static_cast<quint8>(raw.at(index));
}

} // namespace

bool ServiceFrameCodec::isFormat(quint8 byte)
{
    return byte == 0x80 || byte == 0x81 || byte == 0xF0 || byte == 0xF1;
}

bool ServiceFrameCodec::isTarget(quint8 byte)
{
    return byte == 0xF0 || byte == 0xFF;
}

// Adds header, SID and data modulo 256. frame.length must already be set; 0x81 skips the data
// because they are not sent.
quint8 ServiceFrameCodec::checksum8(const ServiceFrame& frame)
{
    unsigned sum = frame.format + frame.target + frame.source + (frame.length & 0xFFu) + frame.sid;
    if (frame.format != 0x81) {
        for (const char c : frame.data)
            sum += static_cast<quint8>(c);
    }
    return static_cast<quint8>(sum & 0xFFu);
}

// Differs from checksum8 by adding the high length byte too: a length of 0x0102 contributes 1 + 2
// = 3. The result is still a single byte.
quint8 ServiceFrameCodec::checksum16(const ServiceFrame& frame)
{
    unsigned sum = frame.format + frame.target + frame.source + ((frame.length >> 8) & 0xFFu) +
                   (frame.length & 0xFFu) + frame.sid;
    if (frame.format != 0xF1) {
        for (const char c : frame.data)
            sum += static_cast<quint8>(c);
    }
    return static_cast<quint8>(sum & 0xFFu);
}

QByteArray ServiceFrameCodec::encode(ServiceFrame frame)
{
    const bool noLength = hasNoLengthField(frame.format);
    // Must precede the checksum, which includes the length. Three data bytes give a length of 4.
    // With 0x80 the data must not exceed 254 bytes, the most that one length byte can describe.
    frame.length = noLength ? 0 : static_cast<quint16>(frame.data.size() + 1);
    frame.checksum = usesChecksum16(frame.format) ? checksum16(frame) : checksum8(frame);

    QByteArray out;
    out.reserve(frame.data.size() + 6);
    out.append(static_cast<char>(frame.format));
    out.append(static_cast<char>(frame.target));
    out.append(static_cast<char>(frame.source));
    if (frame.format == 0xF0) {
        out.append(static_cast<char>((frame.length >> 8) & 0xFF));
        out.append(static_cast<char>(frame.length & 0xFF));
    } else if (!noLength) {
        out.append(static_cast<char>(frame.length & 0xFF));
    }
    out.append(static_cast<char>(frame.sid));
    if (!noLength)
        out.append(frame.data);
    out.append(static_cast<char>(frame.checksum));
    return out;
}

// Fills `frame` only once the size fits, but before the checksum is compared, so its content
// counts only on Complete. NeedMoreBytes leaves the error text untouched.
int ServiceFrameCodec::decode(const QByteArray& raw, ServiceFrame& frame, QString* error)
{
    const qsizetype size = raw.size();
    if (size < 3)
        return NeedMoreBytes;
    const quint8 format = byteAt(raw, 0);
    if (!isFormat(format)) {
        fail(error, QStringLiteral("unknown FMT 0x%1").arg(format, 2, 16, QLatin1Char('0')));
        return Invalid;
    }
    if (!isTarget(byteAt(raw, 1))) {
        fail(error, QStringLiteral("unexpected TGT"));
        return Invalid;
    }

    qint64 length = 0;
    qint64 sidIndex = 3;
    if (format == 0x80) {
        if (size < 5)
            return NeedMoreBytes;
        length = byteAt(raw, 3);
        sidIndex = 4;
    } else if (format == 0xF0) {
        if (size < 6)
            return NeedMoreBytes;
        length = (qint64(byteAt(raw, 3)) << 8) | byteAt(raw, 4);
        sidIndex = 5;
    }
    // The length includes the SID, so zero is impossible here, and it would make the data size
    // below -1.
    if (length == 0 && !hasNoLengthField(format)) {
        fail(error, QStringLiteral("zero payload length"));
        return Invalid;
    }

    // For 0x80 with length 4 this is 4 + 4 + 1 = 9: four header bytes, the SID, three data bytes
    // and the checksum.
    const qint64 total = hasNoLengthField(format) ? 5 : length + sidIndex + 1;
    if (size < total)
        return NeedMoreBytes;
    if (size > total) {
        fail(error, QStringLiteral("trailing bytes after frame"));
        return Invalid;
    }

    frame.format = format;
    frame.target = byteAt(raw, 1);
    frame.source = byteAt(raw, 2);
    frame.length = static_cast<quint16>(length);
    frame.sid = byteAt(raw, sidIndex);
    frame.data = hasNoLengthField(format) ? QByteArray() : raw.mid(sidIndex + 1, length - 1);
    frame.checksum = byteAt(raw, total - 1);

    const quint8 expected = usesChecksum16(format) ? checksum16(frame) : checksum8(frame);
    if (expected != frame.checksum) {
        fail(error, QStringLiteral("checksum mismatch"));
        return Invalid;
    }
    return Complete;
}

} // namespace ovrant::protocol
