/*
 * Builds an identification answer by starting from zero bytes and writing each field at the offset
 * its baud rate calls for. A field that doesn't fit whole into the requested size is left out and
 * its bytes stay zero, so short answers can be made as well.
 */
#include "identification_answer.h"

namespace ovrant::test {

IdentificationLayout identificationLayout(int baud)
{
    if (baud == 9600 || baud == 10400)
        return {0, 16, 24, 25, 67, 85, 103};
    // The version ends at byte 1333 here, so a smaller answer lacks it; in the short layout 107
    // bytes hold all seven fields.
    return {76, 92, 146, 160, 311, 329, 1329};
}

void putBytes(QByteArray& data, int offset, const QByteArray& bytes)
{
    if (data.size() < offset + bytes.size())
        data.resize(offset + bytes.size(), '\0');
    data.replace(offset, bytes.size(), bytes);
}

QByteArray identificationAnswer(int baud, int size, quint8 status, quint8 mode, quint8 leftType,
                                quint8 rightType, const QByteArray& partNumber)
{
    const IdentificationLayout at = identificationLayout(baud);
    QByteArray data(size, '\0');
    auto within = [&](int offset, int length) { return offset + length <= size; };
    // Padded with spaces or cut to exactly 16 bytes, so it can't run into the serial number.
    if (within(at.partNumber, 16))
        putBytes(data, at.partNumber, partNumber.leftJustified(16, ' ', true));
    if (within(at.serial, 8))
        putBytes(data, at.serial, QByteArray::fromHex("0102030405060708"));
    if (within(at.mode, 1))
        putBytes(data, at.mode, QByteArray(1, char(mode)));
    if (within(at.status, 4))
        putBytes(data, at.status,
                 QByteArray::fromHex("00AABBCC").replace(0, 1, QByteArray(1, char(status))));
    if (within(at.left, 18)) {
        putBytes(data, at.left, QByteArray(1, char(leftType)));
        // The type byte is followed by one zero byte, then 16 characters, which makes up the 18
        // bytes checked above.
        putBytes(data, at.left + 2, "EB20000002000005");
    }
    if (within(at.right, 18)) {
        putBytes(data, at.right, QByteArray(1, char(rightType)));
        putBytes(data, at.right + 2, " RIGHT0000000001");
    }
    if (within(at.version, 4))
        putBytes(data, at.version, QByteArray::fromHex("04030201"));
    if (within(260, 16)) {
        putBytes(data, 244, QByteArray("SKZI12", 6) + QByteArray(10, '\0'));
        putBytes(data, 260, QByteArray("0042", 4) + QByteArray(12, '\0'));
    }
    return data;
}

} // namespace ovrant::test
