/*
 * Runs ExternalCardAuth against a simulated card behind pcscd and checks the card data it returns,
 * the exact commands it sends, its error texts and what reaches the log. One rig serves the whole
 * class: initTestCase starts it, and init reloads the default workshop fixture and clears the
 * command log before each test and data row. A test then alters the card, reads it through a new
 * ExternalCardAuth and compares the results with the fixture. Most readings go through readCard,
 * which waits for pcscd to notice the card.
 */
#include "card_rig.h"
#include "cards/external_card_auth.h"
#include "logging/application_logger.h"
#include "test_main.h"
#include "workshop_card_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using ovrant::cards::ExternalCardAuth;
using ovrant::test::CardRig;
using ovrant::test::WorkshopCardFixture;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Counts matching commands wherever they stand in the log, so a check for repeated selections does
// not depend on their position.
int countPrefix(const QList<QByteArray>& log, const QByteArray& prefix)
{
    int n = 0;
    for (const QByteArray& apdu : log)
        if (apdu.startsWith(prefix))
            ++n;
    return n;
}

} // namespace

class TestCardReading : public QObject {
    Q_OBJECT

private:
    // The simulated card keeps its state between tests, which is why init has to restore it.
    CardRig rig;
    QTemporaryDir logDir;

    // pcscd notices the card on a poll; the first reading waits for it.
    bool readCard(ExternalCardAuth& auth, const QByteArray& pin, QString* error)
    {
        // Retries every 50 ms for up to 10 s, but just while the error starts with the "card not
        // connected" text. Any other failure returns at once, so a rejected PIN is not presented
        // again by this loop and the try counters stay predictable.
        QDeadlineTimer deadline(10000);
        while (true) {
            const bool ok = auth.readForAuth(rig.daemon.readerName(0), pin, error);
            if (ok || !error->startsWith(QStringLiteral("НЕ ПОДКЛЮЧЕНА КАРТА")) ||
                deadline.hasExpired())
                return ok;
            QThread::msleep(50);
        }
    }

    QByteArray logText() const
    {
        QFile file(ovrant::logging::ApplicationLogger::currentFilePath());
        // A log that cannot be opened gives an empty array, which satisfies any "does not contain"
        // check.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QString reason;
        if (!rig.start(&reason))
            OVRANT_RIG_UNAVAILABLE(QStringLiteral("pcscd with the virtual reader cannot run: ") +
                                   reason);
        // Sends the log to the temporary directory, where logText reads it back.
        ovrant::logging::ApplicationLogger::initialize(logDir.path(), true);
    }

    void init()
    {
        // Tests replace the PIN, files and card number on the shared card, so each one starts from
        // a fresh load.
        WorkshopCardFixture().load(rig.card);
        // Tests index the log from 0 or count its entries, so commands of earlier tests must be
        // gone.
        rig.card.clearLog();
    }

    void bigEndianHelpers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("offset");
        QTest::addColumn<quint32>("value");
        QTest::newRow("start") << hex("01020304") << 0 << 0x01020304u;
        // Starts at the second byte and has the top bit set, so a sign error in the assembly would
        // show.
        QTest::newRow("inside") << hex("00FFEEDDCC") << 1 << 0xFFEEDDCCu;
        // Offset 1 in four bytes leaves three, too few for a 32-bit value, and the result is 0
        // instead of a partial number.
        QTest::newRow("three left") << hex("00010203") << 1 << 0u;
        QTest::newRow("negative") << hex("01020304") << -1 << 0u;
    }

    void bigEndianHelpers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, offset);
        QFETCH(quint32, value);
        QCOMPARE(ExternalCardAuth::readBigEndian32(bytes, offset), value);
        // The existing AA must survive: the four bytes are appended, high byte first.
        QByteArray out = hex("AA");
        ExternalCardAuth::appendBigEndian32(out, 0x8A0B0C0Du);
        QCOMPARE(out, hex("AA8A0B0C0D"));
    }

    void readsAWorkshopCard()
    {
        const WorkshopCardFixture fixture;
        ExternalCardAuth auth;
        QString error;
        QVERIFY2(readCard(auth, "1234", &error), qPrintable(error));
        QVERIFY(auth.isConnected());

        const ExternalCardAuth::CardData& card = auth.cardData();
        QCOMPARE(card.fullCardNumber, fixture.fullCardNumber);
        QCOMPARE(card.cardCaCertificate, fixture.caCertificate);
        QCOMPARE(card.cardCaCertificate.size(), 500);
        QCOMPARE(card.cardCertificate, fixture.certificateFile);
        // 276 is the 4-byte header plus the 0x110 = 272 bytes it declares.
        QCOMPARE(card.cardCertificate.size(), 276);
        QCOMPARE(card.cardKeyIdentifier, fixture.keyIdentifier);
        QCOMPARE(card.cardType, quint8(0x02));
        QCOMPARE(card.issuingMemberState, quint8(0x11));
        QCOMPARE(card.cardNumber, fixture.cardNumber);
        // Padding is kept: 33 characters of text and 3 trailing spaces.
        QCOMPARE(card.issuingAuthorityName, QByteArray("Issuing authority of the workshop   "));
        QCOMPARE(card.expiryDate, fixture.expiry);
        // The number read from the file begins with the type 02 and the member state 11, the same
        // two values checked separately above.
        QCOMPARE(card.fileFullCardNumber, hex("0211") + fixture.cardNumber);
        QCOMPARE(card.lastVehicleUse, 0x5F000001);
        // The literal is split because the hex escape would otherwise swallow A101BC77, whose
        // characters are all hex digits. The 15 bytes kept are 01, eight characters and six
        // spaces.
        QCOMPARE(card.lastVehicleRegistration, QByteArray("\x01"
                                                          "A101BC77         ")
                                                   .left(15));

        const QList<QByteArray> log = rig.card.apduLog();
        // The PIN travels as ASCII, 31 32 33 34, filled with FF to eight bytes.
        QCOMPARE(log.at(0), hex("002000000831323334FFFFFFFF"));
        // Asks for 0x12 = 18 bytes; a shorter number is an error, see failuresGiveTheirText.
        QCOMPARE(log.at(1), hex("00CA004512"));
        QCOMPARE(log.at(2), hex("00A4040C06FF544143484F"));
        QCOMPARE(log.at(3), hex("00A4020C02C208"));
        // Header, then the whole 500-byte certificate in 240/240/20.
        QCOMPARE(log.mid(4, 4), (QList<QByteArray>{hex("00B0000004"), hex("00B00000F0"),
                                                   hex("00B000F0F0"), hex("00B001E014")}));
        QCOMPARE(log.at(8), hex("00A4020C02C200"));
        // The first read fetches the 4-byte header to learn the length. Reading then restarts at
        // offset 0 and takes 276 bytes as 240 + 36 (F0, 24).
        QCOMPARE(log.mid(9, 3),
                 (QList<QByteArray>{hex("00B0000004"), hex("00B00000F0"), hex("00B000F024")}));
        QCOMPARE(log.at(12), hex("00A4020C02C201"));
        QCOMPARE(log.at(13), hex("00B0000010"));
        // The last read asks for 0x5F = 95 bytes: a 2-byte pointer and three records of 31 bytes.
        QCOMPARE(log.mid(14),
                 (QList<QByteArray>{hex("00A4020C020501"), hex("00B000000B"), hex("00A4020C020520"),
                                    hex("00B00000D3"), hex("00A4020C020505"), hex("00B000005F")}));
        // Each file selected once, the application once.
        QCOMPARE(countPrefix(log, hex("00A4040C")), 1);
        QCOMPARE(countPrefix(log, hex("00A4020C02C208")), 1);
    }

    void pinBlockIsPaddedOrCut_data()
    {
        QTest::addColumn<QByteArray>("pin");
        QTest::addColumn<QByteArray>("block");
        QTest::newRow("four digits") << QByteArray("1234") << hex("31323334FFFFFFFF");
        QTest::newRow("eight digits") << QByteArray("12345678") << hex("3132333435363738");
        QTest::newRow("ten digits cut") << QByteArray("1234567890") << hex("3132333435363738");
        // An empty PIN is still sent, as eight FF bytes.
        QTest::newRow("empty") << QByteArray() << hex("FFFFFFFFFFFFFFFF");
    }

    void pinBlockIsPaddedOrCut()
    {
        QFETCH(QByteArray, pin);
        QFETCH(QByteArray, block);
        // The card accepts just the expected block, so a wrongly padded PIN already fails the
        // reading.
        rig.card.setPin(block, 3);
        ExternalCardAuth auth;
        QString error;
        QVERIFY2(readCard(auth, pin, &error), qPrintable(error));
        QCOMPARE(rig.card.apdusWithIns(0x20), QList<QByteArray>{hex("0020000008") + block});
    }

    void wrongPinIsPresentedOnce_data()
    {
        QTest::addColumn<int>("tries");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("left");
        // One wrong attempt takes the counter from 3 to 2, and the last digit of 63C2 carries that
        // number into the text.
        QTest::newRow("two tries left")
            << 3 << QStringLiteral("НЕВЕРНЫЙ PIN КАРТЫ: 0X63C2 (осталось попыток: 2)") << 2;
        // When the counter reaches 0 the card answers 6983, so the text reports a blocked PIN
        // instead of a number of tries.
        QTest::newRow("last try used")
            << 1 << QStringLiteral("НЕВЕРНЫЙ PIN КАРТЫ: 0X6983 (PIN заблокирован)") << 0;
        QTest::newRow("already blocked")
            << 0 << QStringLiteral("НЕВЕРНЫЙ PIN КАРТЫ: 0X6983 (PIN заблокирован)") << 0;
    }

    void wrongPinIsPresentedOnce()
    {
        QFETCH(int, tries);
        QFETCH(QString, text);
        QFETCH(int, left);
        // The card now holds 9999, so the 1234 presented below is wrong.
        rig.card.setPin(hex("39393939FFFFFFFF"), tries);
        ExternalCardAuth auth;
        QString error;
        QVERIFY(!readCard(auth, "1234", &error));
        QCOMPARE(error, text);
        QVERIFY(auth.pinRejected());
        QVERIFY(auth.isConnected());

        // The download's second attempt: disconnect and read again.
        auth.disconnect();
        // Cleared so that the text compared next must come from the second call.
        error.clear();
        QVERIFY(!auth.readForAuth(rig.daemon.readerName(0), "1234", &error));
        QCOMPARE(error, text);
        // The rejection outlives disconnect(): the second reading fails with the same text without
        // sending VERIFY again. Otherwise three tries would drop to 1 instead of 2, and a repeated
        // download could block the card.
        QCOMPARE(rig.card.apdusWithIns(0x20).size(), 1);
        QCOMPARE(rig.card.triesLeft(), left);
        QVERIFY(!logText().contains("1234"));
    }

    void pinNeverReachesTheLog()
    {
        ExternalCardAuth auth;
        QString error;
        QVERIFY(readCard(auth, "1234", &error));
        rig.card.setPin(hex("39393939FFFFFFFF"), 3);
        ExternalCardAuth wrong;
        QVERIFY(!wrong.readForAuth(rig.daemon.readerName(0), "4321", &error));
        const QByteArray log = logText();
        // These lines prove that the log was written and read; without them the search for secrets
        // below would also pass on an empty log.
        QVERIFY(log.contains("Начато чтение карты для авторизации"));
        QVERIFY(log.contains("Данные карты прочитаны"));
        QVERIFY(log.contains("\"card-operation\""));
        // Looks for the PINs as plain text and as hex, and for 1234 also as spaced hex, the forms
        // a logged command could take.
        for (const char* secret : {"1234", "4321", "31323334", "34333231", "31 32 33 34"})
            QVERIFY2(!log.contains(secret), secret);
    }

    void driverCardStopsAfterTheKeyIdentifier()
    {
        WorkshopCardFixture fixture;
        // The first byte of the full card number is the card type. With 01 in place of the
        // workshop's 02 the reading ends successfully after C201.
        fixture.fullCardNumber[0] = 0x01;
        fixture.load(rig.card);
        ExternalCardAuth auth;
        QString error;
        QVERIFY2(readCard(auth, "1234", &error), qPrintable(error));
        const QList<QByteArray> log = rig.card.apduLog();
        QCOMPARE(log.last(), hex("00B0000010"));
        for (const char* file : {"00A4020C020501", "00A4020C020520", "00A4020C020505"})
            QCOMPARE(countPrefix(log, hex(file)), 0);
        QVERIFY(auth.cardData().fileFullCardNumber.isEmpty());
        QVERIFY(auth.cardData().issuingAuthorityName.isEmpty());
        // -1 stands for "no vehicle use known", since the vehicle file was not read.
        QCOMPARE(auth.cardData().lastVehicleUse, -1);
    }

    void certificateLengthFromItsHeader_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("length");
        QTest::newRow("30 82 01 10") << WorkshopCardFixture::certificate(0x110, 1) << 276;
        // Just 30 82 is taken as a header with a two-byte length; with any other start tested
        // here, the four bytes already read are the whole result.
        QTest::newRow("30 81 header") << (hex("3081FF") + QByteArray(300, 'x')) << 4;
        QTest::newRow("no header") << QByteArray(300, 'y') << 4;
        // A declared length of 3 gives three bytes; the header's 4 are not added as they are for
        // 0x110.
        QTest::newRow("30 82 00 03") << (hex("30820003") + QByteArray(10, 'z')) << 3;
    }

    void certificateLengthFromItsHeader()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, length);
        rig.card.setFile(0xC200, file);
        ExternalCardAuth auth;
        QString error;
        QVERIFY2(readCard(auth, "1234", &error), qPrintable(error));
        QCOMPARE(auth.cardData().cardCertificate, file.left(length));
    }

    void noVehicleRecords()
    {
        WorkshopCardFixture fixture;
        // With no records, a pointer of 0 is accepted although there is no record 0.
        fixture.vehicleRecords = 0;
        fixture.newestRecord = 0;
        fixture.load(rig.card);
        ExternalCardAuth auth;
        QString error;
        QVERIFY2(readCard(auth, "1234", &error), qPrintable(error));
        QCOMPARE(auth.cardData().lastVehicleUse, -1);
        // The registration is blank at its full width of 15, not empty.
        QCOMPARE(auth.cardData().lastVehicleRegistration, QByteArray(15, ' '));
        // The size follows the record count: 2 + 0 * 31 = 2 bytes, the pointer alone.
        QCOMPARE(rig.card.apduLog().last(), hex("00B0000002"));
    }

    void failuresGiveTheirText_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("text");
        QTest::newRow("pointer equal to N")
            << 0 << QStringLiteral("Указатель последней записи карты выходит за границы");
        QTest::newRow("record beyond the bytes")
            << 1 << QStringLiteral("Повреждена история транспортных средств карты");
        QTest::newRow("short 0501") << 2 << QStringLiteral("Файл 0501 карты имеет неверную длину");
        QTest::newRow("short 0520") << 3 << QStringLiteral("Файл 0520 карты имеет неверную длину");
        QTest::newRow("two failed reads")
            << 4 << QStringLiteral("НЕ ПРОЧИТАН ФАЙЛ КАРТЫ 0XC201: 0X6581");
        QTest::newRow("missing file") << 5 << QStringLiteral("НЕ ВЫБРАН ФАЙЛ КАРТЫ 0XC200: 0X6A82");
        QTest::newRow("no card number")
            << 6 << QStringLiteral("НЕ ПРОЧИТАН ПОЛНЫЙ НОМЕР КАРТЫ: 0X6A88");
        QTest::newRow("short card number")
            << 7 << QStringLiteral("НЕ ПРОЧИТАН ПОЛНЫЙ НОМЕР КАРТЫ: 0X9000");
    }

    void failuresGiveTheirText()
    {
        QFETCH(int, fault);
        QFETCH(QString, text);
        WorkshopCardFixture fixture;
        fixture.load(rig.card);
        switch (fault) {
        case 0:
            // The fixture has three records, numbered 0 to 2, so 3 is the first pointer out of
            // range.
            fixture.newestRecord = 3;
            fixture.load(rig.card);
            break;
        case 1:
            // Lets the card answer a read past the end of the file with success, so the length
            // check under test is the reader's own and not the card's.
            rig.card.setShortReadsSucceed(true);
            // Leaves 53 of 95 bytes: the pointer, one whole record and 20 bytes of the next.
            rig.card.setFile(0x0505, fixture.vehiclesUsed().left(2 + 31 + 20));
            break;
        case 2:
            rig.card.setShortReadsSucceed(true);
            rig.card.setFile(0x0501, fixture.applicationIdentification().left(8));
            break;
        case 3:
            rig.card.setShortReadsSucceed(true);
            rig.card.setFile(0x0520, fixture.cardIdentification().left(64));
            break;
        case 4:
            // A failed read is repeated once, so it takes two failures to reach the caller.
            rig.card.failReads(0xC201, 2, 0x6581);
            break;
        case 5:
            rig.card.removeFile(0xC200);
            break;
        case 6:
            rig.card.setFullCardNumber(QByteArray());
            break;
        case 7:
            // 17 of 18 bytes come back with a good status, which is why the expected text ends in
            // 9000.
            rig.card.setFullCardNumber(fixture.fullCardNumber.left(17));
            break;
        }
        ExternalCardAuth auth;
        QString error;
        QVERIFY(!readCard(auth, "1234", &error));
        QCOMPARE(error, text);
        // These faults appear after connecting and after the PIN was accepted, so neither state
        // may change.
        QVERIFY(auth.isConnected());
        QVERIFY(!auth.pinRejected());
        QVERIFY(logText().contains(text.toUtf8()));
    }

    void oneFailedReadIsRepeated()
    {
        rig.card.failReads(0xC201, 1, 0x6581);
        ExternalCardAuth auth;
        QString error;
        QVERIFY2(readCard(auth, "1234", &error), qPrintable(error));
        // The read is sent twice but the select once: the repeat relies on the file still being
        // selected.
        QCOMPARE(countPrefix(rig.card.apduLog(), hex("00B0000010")), 2);
        QCOMPARE(countPrefix(rig.card.apduLog(), hex("00A4020C02C201")), 1);
    }

    void disconnectForgetsTheSelection()
    {
        ExternalCardAuth auth;
        QString error;
        QVERIFY(readCard(auth, "1234", &error));
        auth.disconnect();
        QVERIFY(!auth.isConnected());
        QVERIFY(auth.readForAuth(rig.daemon.readerName(0), "1234", &error));
        // A new connection must select the application and files again, and present the PIN again.
        // An accepted PIN is not remembered, unlike a rejected one.
        QCOMPARE(countPrefix(rig.card.apduLog(), hex("00A4040C")), 2);
        QCOMPARE(countPrefix(rig.card.apduLog(), hex("00A4020C02C208")), 2);
        QCOMPARE(rig.card.apdusWithIns(0x20).size(), 2);
    }

    void emptyReaderIsNotConnected()
    {
        ExternalCardAuth auth;
        QString error;
        // Called directly because readCard would retry this very error until its 10 s deadline.
        QVERIFY(!auth.readForAuth(rig.daemon.readerName(1), "1234", &error));
        QCOMPARE(error, QStringLiteral("НЕ ПОДКЛЮЧЕНА КАРТА: 0X0001"));
        QVERIFY(!auth.isConnected());
        QVERIFY(!auth.pinRejected());
    }
};

// The class is declared in a .cpp file, so its moc output has to be included after it.
OVRANT_TEST_MAIN(TestCardReading)
#include "tst_card_reading.moc"
