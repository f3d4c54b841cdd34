#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace ovrant::protocol {

// One message to or from the Pelrin calibration adapter:
// 55 AA code data... checksum. Answers carry bit 7 in the code and exactly
// four data bytes (8 bytes on the wire).
struct PelrinFrame {
    quint8 code = 0;     // 0x01..0x07 in a command, 0x81..0x87 in an answer
    QByteArray data;     // none in our commands, 4 bytes in an answer
    quint8 checksum = 0; // set by the encoder, taken from the wire by the decoder
};

class PelrinFrameCodec {
public:
    PelrinFrameCodec() = delete;

    static constexpr int Complete = 0;
    static constexpr int NeedMoreBytes = 1;
    static constexpr int Invalid = 2;
    static constexpr int answerSize = 8;

    // ~code, combined by exclusive or with every data byte in turn.
    static quint8 checksum(const PelrinFrame& frame);
    // 55 AA code data checksum; the caller's checksum is ignored.
    static QByteArray encode(PelrinFrame frame);
    // Complete when raw is exactly one valid answer, NeedMoreBytes when more
    // bytes are needed, Invalid otherwise (error set).
    static int decode(const QByteArray& raw, PelrinFrame& frame, QString* error);
};

} // namespace ovrant::protocol
