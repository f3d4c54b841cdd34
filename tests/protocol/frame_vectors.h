#pragma once

// Golden wire bytes of service frames and adapter frames, worked out by hand.
// Both the production codecs and the simulators' own encoders are checked
// against this one table, so a fault in either cannot hide behind the other.

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace ovrant::test {

struct ServiceVector {
    const char* name;
    quint8 format;
    quint8 target;
    quint8 source;
    quint8 sid;
    QByteArray data; // data handed to the encoder (0x81/0xF1 drop it)
    QByteArray wire; // expected wire bytes
};

inline QList<ServiceVector> serviceVectors()
{
    return {
        {"TesterPresent 80", 0x80, 0xEE, 0xF0, 0x3E, QByteArray::fromHex("01"),
         QByteArray::fromHex("80EEF0023E019F")},
        {"StartCommunication 81 drops data", 0x81, 0xEE, 0xF0, 0x81, QByteArray::fromHex("0102"),
         QByteArray::fromHex("81EEF081E0")},
        {"TesterPresent F0", 0xF0, 0xEE, 0xF0, 0x3E, QByteArray::fromHex("01"),
         QByteArray::fromHex("F0EEF000023E010F")},
        {"StartCommunication F1", 0xF1, 0xEE, 0xF0, 0x81, QByteArray(),
         QByteArray::fromHex("F1EEF08150")},
        {"identification request", 0x80, 0xEE, 0xF0, 0x16, QByteArray(),
         QByteArray::fromHex("80EEF0011675")},
        {"StartCommunication answer", 0x80, 0xF0, 0xEE, 0xC1, QByteArray::fromHex("EA8F"),
         QByteArray::fromHex("80F0EE03C1EA8F9B")},
        {"negative answer 22 31", 0x80, 0xF0, 0xEE, 0x7F, QByteArray::fromHex("2231"),
         QByteArray::fromHex("80F0EE037F223133")},
        {"response pending 22 78", 0x80, 0xF0, 0xEE, 0x7F, QByteArray::fromHex("2278"),
         QByteArray::fromHex("80F0EE037F22787A")},
    };
}

struct PelrinVector {
    const char* name;
    quint8 code;
    QByteArray data;
    QByteArray wire;
};

inline QList<PelrinVector> pelrinVectors()
{
    return {
        {"identification command", 0x07, QByteArray(), QByteArray::fromHex("55AA07F8")},
        {"K-line command", 0x02, QByteArray(), QByteArray::fromHex("55AA02FD")},
        {"identification answer Yes!", 0x87, QByteArray("Yes!"),
         QByteArray::fromHex("55AA875965732116")},
        {"K-line answer", 0x82, QByteArray::fromHex("00000000"),
         QByteArray::fromHex("55AA82000000007D")},
    };
}

} // namespace ovrant::test
