/*
 * Builds the files of a workshop card as byte arrays and hands them to a card emulator. Plain
 * fields hold the values a test may vary, and the const methods encode them into fixed layouts
 * with big-endian numbers. The bytes are built when load() runs, so a field has to be changed
 * before that call, or load() called again.
 */
#pragma once

#include "card_emulator.h"

#include <QByteArray>

namespace ovrant::test {

// Contents of a workshop card, laid out as the tachograph application's
// files; loaded into the card emulator.
struct WorkshopCardFixture {
    // Repeats the default memberState (0x11) and cardNumber after a first byte 02. Nothing derives
    // it from them, so a test that changes one has to change the other to keep the card
    // consistent.
    QByteArray fullCardNumber = QByteArray::fromHex("0211") + QByteArray("RUW0000000012345");
    QByteArray caCertificate = certificate(0x1F0, 0x11);   // 500 bytes in all
    QByteArray certificateFile = certificate(0x110, 0x22); // 276 bytes in all
    QByteArray keyIdentifier = QByteArray::fromHex("A1A2A3A4A5A6A7A8B1B2B3B4B5B6B7B8");
    quint8 memberState = 0x11;
    QByteArray cardNumber = QByteArray("RUW0000000012345");
    QByteArray authority = QByteArray("Issuing authority of the workshop");
    quint32 expiry = 0x6A000000u;
    int vehicleRecords = 3;
    int newestRecord = 1;
    QByteArray pinBlock = QByteArray::fromHex("31323334FFFFFFFF");

    // A certificate file: 30 82, the big-endian length, then that many bytes.
    static QByteArray certificate(int length, int seed)
    {
        QByteArray out = QByteArray::fromHex("3082");
        out.append(char(length >> 8));
        out.append(char(length & 0xFF));
        for (int i = 0; i < length; ++i)
            out.append(char((i + seed) & 0xFF));
        return out;
    }

    QByteArray applicationIdentification() const
    {
        QByteArray out = QByteArray::fromHex("02"
                                             "0100"
                                             "1122"
                                             "3344");
        // Offsets 7 and 8 hold the record count: 3 gives 00 03. It comes from the same field that
        // vehiclesUsed() loops over, so the two files agree.
        out.append(char(vehicleRecords >> 8));
        out.append(char(vehicleRecords & 0xFF));
        out.append(QByteArray::fromHex("0008"));
        return out; // 11 bytes
    }

    QByteArray cardIdentification() const
    {
        QByteArray out;
        out.append(char(memberState));
        out.append(cardNumber.left(16));
        // Cut or padded to exactly 36 bytes, because the fields after it are found by offset: the
        // default text has 33 characters and gets 3 spaces.
        QByteArray name = authority.left(36);
        name.append(QByteArray(36 - name.size(), ' '));
        out.append(name);                      // 17..52
        out.append(QByteArray(8, char(0x01))); // 53..60 issue and validity dates
        out.append(char(expiry >> 24));
        out.append(char(expiry >> 16));
        out.append(char(expiry >> 8));
        out.append(char(expiry)); // 61..64
        // 65 bytes are filled by now with a 16-character card number, so 146 spaces bring the file
        // to 211.
        out.append(QByteArray(211 - out.size(), char(0x20)));
        return out;
    }

    static QByteArray vehicleRecord(int index)
    {
        // Bytes 10 to 13 hold the time of use, 14 the code page, 15 to 28 the registration padded
        // with spaces; the rest stays zero. Index 2 gives the time 0x5F000002 and "A102BC77".
        QByteArray record(31, '\0');
        const quint32 use = 0x5F000000u + quint32(index);
        record[10] = char(use >> 24);
        record[11] = char(use >> 16);
        record[12] = char(use >> 8);
        record[13] = char(use);
        record[14] = char(0x01); // code page of the registration
        const QByteArray registration =
            QByteArray("A") + QByteArray::number(100 + index) + QByteArray("BC77");
        for (int i = 0; i < 14; ++i)
            record[15 + i] = i < registration.size() ? registration.at(i) : ' ';
        return record;
    }

    QByteArray vehiclesUsed() const
    {
        QByteArray out;
        out.append(char(newestRecord >> 8));
        out.append(char(newestRecord & 0xFF));
        for (int i = 0; i < vehicleRecords; ++i)
            out.append(vehicleRecord(i));
        return out;
    }

    void load(CardEmulator& card) const
    {
        card.setFullCardNumber(fullCardNumber);
        card.setFile(0xC208, caCertificate);
        card.setFile(0xC200, certificateFile);
        card.setFile(0xC201, keyIdentifier);
        card.setFile(0x0501, applicationIdentification());
        card.setFile(0x0520, cardIdentification());
        card.setFile(0x0505, vehiclesUsed());
        card.setPin(pinBlock, 3);
        card.clearReadFailures();
        card.setShortReadsSucceed(false);
    }
};

} // namespace ovrant::test
