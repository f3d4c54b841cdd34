#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace ovrant::protocol {

// One diagnostic message on the K-line: format, target, source, optional
// length field, service identifier, data and an 8-bit additive checksum.
struct ServiceFrame {
    quint8 format = 0x80; // 0x80, 0x81, 0xF0 or 0xF1
    quint8 target = 0xEE; // 0xEE the tachograph, 0xF0 the tester
    quint8 source = 0xF0; // sender's address
    quint16 length = 0;   // SID + data bytes; 0 for 0x81 and 0xF1
    quint8 sid = 0;       // service identifier
    QByteArray data;      // bytes between the SID and the checksum
    quint8 checksum = 0;  // set by the encoder, taken from the wire by the decoder
};

// Wire layouts:
//   0x80  80 TGT SRC LEN SID data CS           (LEN + 5 bytes)
//   0x81  81 TGT SRC SID CS                    (5 bytes, no data)
//   0xF0  F0 TGT SRC LENhi LENlo SID data CS   (LEN + 6 bytes)
//   0xF1  F1 TGT SRC SID CS                    (5 bytes, no data)
class ServiceFrameCodec {
public:
    ServiceFrameCodec() = delete;

    // Outcomes of decode().
    static constexpr int Complete = 0;
    static constexpr int NeedMoreBytes = 1;
    static constexpr int Invalid = 2;

    static bool isFormat(quint8 byte);
    // Addresses a received frame may be sent to: the tester (0xF0) and 0xFF.
    static bool isTarget(quint8 byte);

    // format + target + source + low(length) + sid (+ data unless 0x81), low 8 bits.
    static quint8 checksum8(const ServiceFrame& frame);
    // format + target + source + high(length) + low(length) + sid (+ data unless 0xF1).
    static quint8 checksum16(const ServiceFrame& frame);

    // Wire bytes; length and checksum are computed on the copy, the caller's
    // values of both are ignored. Sizes are not checked: choosing a format
    // that holds the data is the caller's task.
    static QByteArray encode(ServiceFrame frame);

    // Complete when raw is exactly one valid frame (frame filled), NeedMoreBytes
    // when raw is a valid beginning (frame untouched), Invalid otherwise (error set).
    static int decode(const QByteArray& raw, ServiceFrame& frame, QString* error);
};

} // namespace ovrant::protocol
