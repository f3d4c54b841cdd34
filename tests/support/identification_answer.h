#pragma once

// The tachograph's answer to the identification request (service 0x16), built
// byte by byte apart from the program's detector, for the detector's own tests
// and for every simulated tachograph that must identify itself (calibration
// write, firmware update).

#include <QByteArray>
#include <QtGlobal>

namespace ovrant::test {

// Offsets of the answer's fields; the short layout is the one at 9600 and
// 10400 baud.
struct IdentificationLayout {
    int partNumber, serial, mode, status, left, right, version;
};
IdentificationLayout identificationLayout(int baud);

// Writes bytes at offset, growing data when needed.
void putBytes(QByteArray& data, int offset, const QByteArray& bytes);

// An identification answer of `size` data bytes for the given baud rate:
// serial 0102030405060708, crypto-module status byte `status` (0x01 not
// activated, 0x0F activated, 0x1F expired), card mode `mode`, left and right
// slot types (2: a card, numbers "EB20000002000005" and "RIGHT0000000001"),
// software version 01020304, and from 276 bytes on the crypto-module number
// "SKZI12" "0042".
QByteArray identificationAnswer(int baud, int size, quint8 status = 0x01, quint8 mode = 2,
                                quint8 leftType = 0, quint8 rightType = 0,
                                const QByteArray& partNumber = "47.5190000-1    ");

} // namespace ovrant::test
