/*
 * Checks PcscCardReader one command at a time: the bytes it sends, the status words and data it
 * returns, and how it splits long transfers. The rig and its card live as long as the test class,
 * while init creates a new reader for each test and cleanup deletes it. Tests that talk to the
 * card call connectCard first, then compare the card's command log with the expected bytes. Long
 * transfers are checked block by block and again as a whole.
 */
#include "card_rig.h"
#include "cards/pcsc_card_reader.h"
#include "test_main.h"

#include <QTest>

using ovrant::cards::PcscCardReader;
using ovrant::test::CardRig;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

QByteArray pattern(int size, int seed = 0)
{
    QByteArray out;
    // Neighbouring bytes differ by 7 and the sequence repeats after 256 bytes, so a block taken
    // from the wrong offset, such as 0 instead of 240, does not match. Seed 3 gives 03, 0A, 11 and
    // so on.
    for (int i = 0; i < size; ++i)
        out.append(char((i * 7 + seed) & 0xFF));
    return out;
}

} // namespace

class TestPcscCardReader : public QObject {
    Q_OBJECT

private:
    CardRig rig;
    // Owned here without a parent: created in init, deleted in cleanup.
    PcscCardReader* reader = nullptr;

    void connectCard()
    {
        QString atr;
        QCOMPARE(CardRig::connectWhenPresent(*reader, rig.daemon.readerName(0), atr), 0u);
    }

private slots:
    void initTestCase()
    {
        QString reason;
        if (!rig.start(&reason))
            OVRANT_RIG_UNAVAILABLE(QStringLiteral("pcscd with the virtual reader cannot run: ") +
                                   reason);
        // Set once for the whole class; statusWordsOfTheCardComeBack reads these 16 bytes back.
        rig.card.setFile(0xC201, pattern(16));
    }

    void init() { reader = new PcscCardReader; }

    void cleanup()
    {
        // Connections are exclusive, so the reader has to go before the next test can connect to
        // the same card.
        delete reader;
        reader = nullptr;
        // Some tests expect an empty log or exactly one entry without clearing it themselves.
        rig.card.clearLog();
    }

    void statusWordSplitsTheAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<quint32>("word");
        QTest::addColumn<QByteArray>("data");
        // Two bytes are a complete answer with no data, so the output is emptied; AA in the rows
        // below means it was left alone.
        QTest::newRow("status only") << hex("6A82") << 0x6A82u << QByteArray();
        QTest::newRow("data and status") << hex("0102039000") << 0x9000u << hex("010203");
        QTest::newRow("one byte") << hex("90") << PcscCardReader::kInvalidValue << hex("AA");
        QTest::newRow("empty") << QByteArray() << PcscCardReader::kInvalidValue << hex("AA");
    }

    void statusWordSplitsTheAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(quint32, word);
        QFETCH(QByteArray, data);
        QByteArray out = hex("AA"); // untouched when the answer is too short
        QCOMPARE(PcscCardReader::statusWord(answer, &out), word);
        QCOMPARE(out, data);
        // The data output is optional; the status word is the same without it.
        QCOMPARE(PcscCardReader::statusWord(answer, nullptr), word);
    }

    void listsBothVirtualSlots()
    {
        // The stale entry must disappear: the list is replaced, not extended.
        QList<QString> readers{QStringLiteral("stale")};
        QCOMPARE(reader->cardGetListReaders(readers), 0u);
        QCOMPARE(readers, (QList<QString>{rig.daemon.readerName(0), rig.daemon.readerName(1)}));
    }

    void commandsBeforeConnectAnswerInvalidHandle()
    {
        QByteArray data = hex("01");
        QVERIFY(!reader->isConnected());
        // The cast picks the overload that takes a number; another one takes the two bytes of the
        // identifier.
        QCOMPARE(reader->cardSelectFileId(quint16(0xC201)), PcscCardReader::kInvalidHandle);
        QCOMPARE(reader->cardVerifyPin(hex("31323334FFFFFFFF")), PcscCardReader::kInvalidHandle);
        QCOMPARE(reader->cardReadBinary2B(0, 0, 500, data), PcscCardReader::kInvalidHandle);
        // The output is emptied even when the read is refused, so old bytes cannot pass for card
        // data.
        QVERIFY(data.isEmpty());
        QCOMPARE(reader->cardVerifyCert(pattern(300)), PcscCardReader::kInvalidHandle);
        QCOMPARE(reader->transmit(hex("00A4040C"), data), PcscCardReader::kInvalidHandle);
        // The refusal happens before anything is sent.
        QVERIFY(rig.card.apduLog().isEmpty());
    }

    void emptyReaderDoesNotConnect()
    {
        QString atr = QStringLiteral("old");
        // A failed connection is reported as plain 1, not as a PC/SC code, and the old answer to
        // reset is cleared. An unknown reader name gives the same 1.
        QCOMPARE(reader->cardConnect(rig.daemon.readerName(1), atr), 1u);
        QVERIFY(atr.isEmpty());
        QVERIFY(!reader->isConnected());
        QCOMPARE(reader->cardConnect(QStringLiteral("No Such Reader 00 00"), atr), 1u);
    }

    void connectsAndGivesTheAnswerToReset()
    {
        QString atr;
        QCOMPARE(CardRig::connectWhenPresent(*reader, rig.daemon.readerName(0), atr), 0u);
        QVERIFY(reader->isConnected());
        QCOMPARE(atr, QStringLiteral("3B 02 14 50"));
        QCOMPARE(reader->cardDisconnect(), 0u);
        QVERIFY(!reader->isConnected());
        // Disconnecting twice is allowed and again returns 0.
        QCOMPARE(reader->cardDisconnect(), 0u);
    }

    void connectionIsExclusive()
    {
        connectCard();
        PcscCardReader other;
        QString atr;
        // While the first reader holds the card a second one is turned away; once the first
        // disconnects, the second can connect.
        QCOMPARE(other.cardConnect(rig.daemon.readerName(0), atr), 1u);
        reader->cardDisconnect();
        QCOMPARE(CardRig::connectWhenPresent(other, rig.daemon.readerName(0), atr), 0u);
    }

    void commandsCarryTheirApdu_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("apdu");
        QTest::newRow("select file C201") << 0 << hex("00A4020C02C201");
        QTest::newRow("select application") << 1 << hex("00A4040C06FF544143484F");
        QTest::newRow("full card number") << 2 << hex("00CA004512");
        QTest::newRow("card version") << 3 << hex("00CADF0602");
        QTest::newRow("challenge") << 4 << hex("0084000010");
        QTest::newRow("get response") << 5 << hex("00C0000080");
        // The length 0x12 = 18 covers the two bytes 83 10 and the 16 bytes passed in.
        QTest::newRow("mse set") << 6 << (hex("0022C1B6128310") + pattern(16, 3));
        QTest::newRow("mutual auth") << 7 << (hex("0082000050") + pattern(80, 5));
        QTest::newRow("verify pin") << 8 << hex("002000000831323334FFFFFFFF");
        QTest::newRow("unblock pin second first")
            << 9 << hex("002C0000103132333435363738AAAAAAAAAAAAAAAA");
        // The two offset arguments 01 and 02 form the offset 0x0102 = 258, and F0 asks for 240
        // bytes.
        QTest::newRow("read binary") << 10 << hex("00B00102F0");
        QTest::newRow("update binary") << 11 << hex("00D6000003010203");
        QTest::newRow("select file bytes") << 12 << hex("00A4020C020520");
    }

    void commandsCarryTheirApdu()
    {
        QFETCH(int, command);
        QFETCH(QByteArray, apdu);
        connectCard();
        QByteArray data;
        switch (command) {
        case 0:
            reader->cardSelectFileId(quint16(0xC201));
            break;
        case 1:
            reader->cardSelectCatalog(hex("FF544143484F"));
            break;
        case 2:
            reader->cardGetFullCardNumber(data);
            break;
        case 3:
            reader->cardGetVersionCard(data);
            break;
        case 4:
            reader->cardGetChallenge(data);
            break;
        case 5:
            reader->cardGetResponse(0x80, data);
            break;
        case 6:
            reader->cardMseSet(pattern(16, 3));
            break;
        case 7:
            reader->cardMutualAuth(pattern(80, 5));
            break;
        case 8:
            reader->cardVerifyPin(hex("31323334FFFFFFFF"));
            break;
        case 9:
            // The first argument goes out last: the command carries 31 to 38 and then the AA
            // bytes, 16 in all. Swapping the arguments at a call would swap the two halves on the
            // card.
            reader->cardUnblockPin(hex("AAAAAAAAAAAAAAAA"), hex("3132333435363738"));
            break;
        case 10:
            reader->cardReadBinary(0x01, 0x02, 0xF0, data);
            break;
        case 11:
            reader->cardUpdateBinary(0x00, 0x00, 0x03, hex("010203"));
            break;
        case 12:
            reader->cardSelectFileId(hex("0520"));
            break;
        }
        // Just the bytes sent are compared, so the status words are ignored and no file needs to
        // be selected first. The single entry also shows that connecting adds nothing to the log.
        QCOMPARE(rig.card.apduLog(), QList<QByteArray>{apdu});
    }

    void statusWordsOfTheCardComeBack()
    {
        connectCard();
        // Differs from the application's name in the last byte, 4E instead of 4F, and so is not
        // found.
        QCOMPARE(reader->cardSelectCatalog(hex("FF544143484E")), 0x6A82u);
        QCOMPARE(reader->cardSelectCatalog(hex("FF544143484F")), 0x9000u);
        QCOMPARE(reader->cardSelectFileId(quint16(0xC2FF)), 0x6A82u);
        QCOMPARE(reader->cardSelectFileId(quint16(0xC201)), 0x9000u);
        QByteArray data;
        QCOMPARE(reader->cardReadBinary(0, 0, 16, data), 0x9000u);
        QCOMPARE(data, pattern(16));
        // Error status words are ordinary answers and do not end the connection.
        QVERIFY(reader->isConnected());
    }

    void certificatesAreChained_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<QByteArray>>("headers");
        QTest::newRow("200 bytes") << 200 << QList<QByteArray>{hex("002A00AEC8")};
        // 255 bytes is the most one block carries, so this still goes out with class 00 and no
        // chaining.
        QTest::newRow("255 bytes") << 255 << QList<QByteArray>{hex("002A00AEFF")};
        QTest::newRow("256 bytes")
            << 256 << QList<QByteArray>{hex("102A00AEFF"), hex("002A00AE01")};
        QTest::newRow("300 bytes")
            << 300 << QList<QByteArray>{hex("102A00AEFF"), hex("002A00AE2D")};
        QTest::newRow("510 bytes")
            << 510 << QList<QByteArray>{hex("102A00AEFF"), hex("002A00AEFF")};
        // Nothing is sent for an empty certificate, yet the call below still returns 9000.
        QTest::newRow("empty") << 0 << QList<QByteArray>{};
    }

    void certificatesAreChained()
    {
        QFETCH(int, size);
        QFETCH(QList<QByteArray>, headers);
        const QByteArray certificate = pattern(size, 11);
        // The card has to know this key, because cardMseSet selects it below before the
        // certificate is verified.
        rig.card.addKnownKey(pattern(16, 1));
        rig.card.addCertificate(certificate, pattern(16, 1), pattern(16, 2));
        connectCard();
        QCOMPARE(reader->cardMseSet(pattern(16, 1)), 0x9000u);
        // Drops the key selection from the log, leaving the certificate blocks alone.
        rig.card.clearLog();

        QCOMPARE(reader->cardVerifyCert(certificate), 0x9000u);
        const QList<QByteArray> log = rig.card.apduLog();
        // Comparing the sizes first keeps headers[i] within its list in the loop.
        QCOMPARE(log.size(), headers.size());
        QByteArray sent;
        for (int i = 0; i < log.size(); ++i) {
            QCOMPARE(log[i].left(5), headers[i]);
            // Joins the blocks without their 5-byte headers; equality with the certificate then
            // shows that no byte was lost, doubled or moved.
            sent += log[i].mid(5);
        }
        QCOMPARE(sent, certificate);
        // The empty row sends nothing, so it gives the card no certificate to remember.
        if (size > 0)
            QCOMPARE(rig.card.lastCertificateVerified(), certificate);
    }

    void rejectedCertificateGivesTheCardsWord()
    {
        connectCard();
        // This certificate was not registered with the card, and the card's own 6A80 must reach
        // the caller.
        QCOMPARE(reader->cardVerifyCert(pattern(300, 99)), 0x6A80u);
    }

    void chunkedReadsAndUpdates_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QList<QByteArray>>("headers");
        QTest::newRow("500 bytes")
            << 500 << QList<QByteArray>{hex("00B00000F0"), hex("00B000F0F0"), hex("00B001E014")};
        QTest::newRow("480 bytes")
            << 480 << QList<QByteArray>{hex("00B00000F0"), hex("00B000F0F0")};
        QTest::newRow("20 bytes") << 20 << QList<QByteArray>{hex("00B0000014")};
    }

    void chunkedReadsAndUpdates()
    {
        QFETCH(int, length);
        QFETCH(QList<QByteArray>, headers);
        // The file is longer than any length read here, so reading or writing too far would show.
        const QByteArray content = pattern(600, length);
        rig.card.setFile(0x0505, content);
        connectCard();
        QCOMPARE(reader->cardSelectCatalog(hex("FF544143484F")), 0x9000u);
        QCOMPARE(reader->cardSelectFileId(quint16(0x0505)), 0x9000u);
        rig.card.clearLog();

        // Must be replaced by the content, not kept in front of it.
        QByteArray data = hex("EE");
        QCOMPARE(reader->cardReadBinary2B(0, 0, length, data), 0x9000u);
        QCOMPARE(data, content.left(length));
        QCOMPARE(rig.card.apduLog(), headers);

        // Writing mirrors it: the same chunks, INS D6, each with its bytes.
        rig.card.clearLog();
        // The seed differs from the content's in each row, so the write changes each byte it
        // covers.
        const QByteArray written = pattern(length, 77);
        QCOMPARE(reader->cardUpdateBinary2B(0, 0, length, written), 0x9000u);
        const QList<QByteArray> log = rig.card.apduLog();
        QCOMPARE(log.size(), headers.size());
        for (int i = 0; i < log.size(); ++i) {
            QByteArray expected = headers[i];
            // A write header differs from the read header just in its second byte: 00 B0 00 F0 F0
            // becomes 00 D6 00 F0 F0.
            expected[1] = char(0xD6);
            QCOMPARE(log[i].left(5), expected);
        }
        QCOMPARE(rig.card.file(0x0505).left(length), written);
        // The bytes behind the written range must stay as they were.
        QCOMPARE(rig.card.file(0x0505).mid(length), content.mid(length));
    }

    void chunkedReadStartsAtTheOffsetAndStopsAtAFailure()
    {
        rig.card.setFile(0x0505, pattern(300));
        connectCard();
        reader->cardSelectCatalog(hex("FF544143484F"));
        reader->cardSelectFileId(quint16(0x0505));
        rig.card.clearLog();
        QByteArray data;
        // Offset 0x0010: 240 bytes fit, the remaining 260 - 240 = 44 do not.
        QCOMPARE(reader->cardReadBinary2B(0x00, 0x10, 300, data), 0x6282u);
        // The first block covers offsets 16 to 255. The second asks for 60 bytes at 256, where the
        // file has 300 - 256 = 44 left. That failure ends the reading, and the result keeps the
        // first block alone.
        QCOMPARE(data, pattern(300).mid(0x10, 240));
        QCOMPARE(rig.card.apduLog(), (QList<QByteArray>{hex("00B00010F0"), hex("00B001003C")}));
        // A length of 0 returns 0, not 9000, and empties the output.
        QCOMPARE(reader->cardReadBinary2B(0, 0, 0, data), 0u);
        QVERIFY(data.isEmpty());
    }

    void updateRefusesDataShorterThanTheLength()
    {
        // Connected first, so the refusal comes from the two bytes given for a length of 10 and
        // not from a missing handle. Nothing may be written in part.
        connectCard();
        rig.card.clearLog();
        QCOMPARE(reader->cardUpdateBinary2B(0, 0, 10, hex("0102")), PcscCardReader::kInvalidValue);
        QVERIFY(rig.card.apduLog().isEmpty());
    }
};

OVRANT_TEST_MAIN(TestPcscCardReader)
#include "tst_pcsc_card_reader.moc"
