/*
 * Checks the helpers that prepare a download and name its file, without a device or a link: dates
 * and periods from the options, texts from raw block bytes, the file name built from them, and the
 * crypto module's counter with its percentage. The table-driven tests take their rows from the
 * function of the same name ending in _data. Identities found in blocks gather in one
 * DownloadResult, from which the file name is then put together.
 */
#include "download/download_workflow.h"
#include "test_main.h"

using ovrant::download::DownloadOptions;
using ovrant::download::DownloadResult;
using ovrant::download::DownloadSettings;
using ovrant::download::DownloadWorkflow;
using ovrant::download::registrationForFileName;

class TestDownloadNames : public QObject {
    Q_OBJECT

private slots:
    void unixDateIsMidnightUtc_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("epoch") << QDate(1970, 1, 1) << quint32(0);
        QTest::newRow("second day") << QDate(1970, 1, 2) << quint32(86400);
        // 10957 days of 86400 seconds. Midnight in local time would miss these values by the
        // zone's offset, for example 10800 seconds in UTC+3.
        QTest::newRow("2000") << QDate(2000, 1, 1) << quint32(946684800);
        QTest::newRow("2024-03-05") << QDate(2024, 3, 5) << quint32(1709596800);
    }
    void unixDateIsMidnightUtc()
    {
        QFETCH(QDate, date);
        QFETCH(quint32, expected);
        QCOMPARE(DownloadWorkflow::unixDate(date), expected);
    }

    void dateRange_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QDate>("expectedFrom");
        QTest::addColumn<QDate>("expectedTo");
        // Must be the same day that dateRange() passes to resolveDateRange, since several rows
        // expect it as the end.
        const QDate today(2024, 3, 5);
        QTest::newRow("all data ignores the dates")
            << 0 << QDate(2023, 1, 1) << QDate(2023, 2, 1) << QDate() << QDate(2000, 1, 1) << today;
        // The last download date replaces the start of the period, and the null end becomes today.
        QTest::newRow("from the last download")
            << 1 << QDate(2023, 1, 1) << QDate() << QDate(2024, 2, 1) << QDate(2024, 2, 1) << today;
        QTest::newRow("from the last download without one keeps the period")
            << 1 << QDate(2024, 3, 1) << QDate(2024, 3, 3) << QDate() << QDate(2024, 3, 1)
            << QDate(2024, 3, 3);
        // Both ends count: 27, 28 and 29 February, as 2024 is a leap year, and 1 to 5 March make
        // eight days.
        QTest::newRow("both dates null: the last 8 days")
            << 2 << QDate() << QDate() << QDate() << QDate(2024, 2, 27) << today;
        QTest::newRow("from after to is swapped")
            << 2 << QDate(2024, 3, 4) << QDate(2024, 3, 1) << QDate() << QDate(2024, 3, 1)
            << QDate(2024, 3, 4);
    }
    void dateRange()
    {
        QFETCH(int, mode);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QDate, last);
        QFETCH(QDate, expectedFrom);
        QFETCH(QDate, expectedTo);
        DownloadOptions options;
        options.downloadMode = mode;
        options.fromDate = from;
        options.toDate = to;
        options.lastDownloadDate = last;
        const auto range = DownloadWorkflow::resolveDateRange(options, QDate(2024, 3, 5));
        QCOMPARE(range.first, expectedFrom);
        QCOMPARE(range.second, expectedTo);
    }

    void registration_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        // The bytes C0 C2 D1 are Cyrillic letters in Windows-1251 and come out as the Latin ones
        // of the same shape. The space survives because the NUL after it, turned into an
        // underscore, makes it no longer trailing.
        QTest::newRow("look-alikes, space and NUL")
            << QByteArray::fromHex("C0C2D12000") << QStringLiteral("ABC _");
        // а123вс77 and trailing spaces (Windows-1251)
        QTest::newRow("lower case, trimmed")
            << QByteArray::fromHex("E0313233E2F137372020202020") << QStringLiteral("A123BC77");
        QTest::newRow("zhe stays Cyrillic") << QByteArray::fromHex("E6") << QStringLiteral("Ж");
        // In Windows-1251 this letter lies outside the run C0 to FF that holds the rest of the
        // Russian alphabet, so it needs its own handling: A8 is the capital, B8 the small one.
        QTest::newRow("yo both cases") << QByteArray::fromHex("A8B8") << QStringLiteral("ЁЁ");
        // A0, the no-break space, is replaced like the control bytes 01 and 7F and not trimmed as
        // a trailing space.
        QTest::newRow("other bytes become underscores")
            << QByteArray::fromHex("4101A07F") << QStringLiteral("A___");
    }
    void registration()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(registrationForFileName(bytes), expected);
    }

    void printableAndSafeTexts()
    {
        // Bytes 20 to 7E pass unchanged; 00, 7F and C0 lie outside that range and each become a
        // question mark.
        QCOMPARE(DownloadWorkflow::asciiWithQuestionMarks(QByteArray::fromHex("41 00 20 7E 7F C0")),
                 QStringLiteral("A? ~??"));
        QCOMPARE(DownloadWorkflow::hexSafeName(QStringLiteral("A/B:C")), QStringLiteral("A_B_C"));
        QCOMPARE(DownloadWorkflow::hexSafeName(QStringLiteral("a\\b*c?d\"e<f>g|h")),
                 QStringLiteral("a_b_c_d_e_f_g_h"));
        // The NUL is built from a QChar because a plain string literal passed as text would end at
        // it. Each replaced character gives exactly one underscore, so the length stays the same.
        QCOMPARE(DownloadWorkflow::hexSafeName(QString(QChar(0)) + "x"), QStringLiteral("_x"));
    }

    void identityFields()
    {
        DownloadResult result;
        QByteArray overview = QByteArray::fromHex("7601") + QByteArray(430, '\0');
        // The offset counts the two leading bytes. The 13-byte field fills 409 to 421, so a block
        // needs at least 422 bytes to hold it.
        overview.replace(409, 13, QByteArray::fromHex("E0313233E2F137372020202020"));
        DownloadWorkflow::updateIdentity(0x01, overview, result);
        QCOMPARE(result.vehicle, QStringLiteral("A123BC77"));

        QByteArray nkm = QByteArray::fromHex("7684") + QByteArray(90, 'x');
        // Sixteen bytes from 76 reach exactly to the end of the 92-byte block. The literal is
        // split because A to F are hex digits and would otherwise be read as part of the \x02
        // escape. The two control bytes come out as underscores.
        nkm.replace(76, 16,
                    QByteArray("NKM-0001\x01\x02"
                               "ABCDEF",
                               16));
        DownloadWorkflow::updateIdentity(0x84, nkm, result);
        QCOMPARE(result.nkm, QStringLiteral("NKM-0001__ABCDEF"));

        // Ten filler bytes, a six-byte lead-in and the 16-byte card number make 32, so dropping
        // one byte below cuts the number itself.
        QByteArray card = QByteArray(10, '\x11') +
                          QByteArray::fromHex("05200000"
                                              "8F2B") +
                          QByteArray("RUD0000012345678");
        DownloadWorkflow::updateIdentity(0x06, card, result);
        QCOMPARE(result.card, QStringLiteral("RUD0000012345678"));

        // Short blocks leave what was found.
        DownloadWorkflow::updateIdentity(0x01, overview.left(421), result);
        DownloadWorkflow::updateIdentity(0x06, card.left(card.size() - 1), result);
        QCOMPARE(result.vehicle, QStringLiteral("A123BC77"));
        QCOMPARE(result.card, QStringLiteral("RUD0000012345678"));
    }

    void fileName_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("tacho");
        QTest::addColumn<bool>("nkm");
        QTest::addColumn<bool>("card");
        QTest::addColumn<QString>("expected");
        QTest::newRow("vehicle only")
            << "05_03_24_14_07_31-" << true << false << false
            << QStringLiteral("05_03_24_14_07_31-[A/B].ddd").replace('/', '_');
        // An empty prefix becomes "download-", and the parts follow in the order crypto module,
        // vehicle, card. The slash in the vehicle turns into an underscore.
        QTest::newRow("no prefix, every part")
            << "" << true << true << true << QStringLiteral("download-[N1][A_B][C1].ddd");
        QTest::newRow("empty parts stay")
            << "p-" << false << true << true << QStringLiteral("p-[N1][C1].ddd");
    }
    void fileName()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, tacho);
        QFETCH(bool, nkm);
        QFETCH(bool, card);
        QFETCH(QString, expected);
        DownloadSettings settings;
        settings.fileBaseName = prefix;
        DownloadOptions options;
        options.needTacho = tacho;
        options.needNkm = nkm;
        options.needCard = card;
        DownloadResult result;
        result.vehicle = QStringLiteral("A/B");
        result.nkm = QStringLiteral("N1");
        result.card = QStringLiteral("C1");
        QCOMPARE(DownloadWorkflow::outputFileName(settings, options, result), expected);
        result = DownloadResult();
        // True for the third row alone. With a fresh result the requested parts have no text, yet
        // each keeps its pair of brackets.
        if (nkm && card && !tacho)
            QCOMPARE(DownloadWorkflow::outputFileName(settings, options, result),
                     QStringLiteral("p-[][].ddd"));
    }

    void blockCounter()
    {
        // Starts at a value that no input yields, so the first comparison shows that the parser
        // wrote it. The bytes are big-endian: 00 00 01 2C is 256 + 44 = 300.
        quint32 count = 7;
        QVERIFY(DownloadWorkflow::parseNkmDownloadCount(QByteArray::fromHex("0000012C"), count));
        QCOMPARE(count, quint32(300));
        QVERIFY(DownloadWorkflow::parseNkmDownloadCount(QByteArray::fromHex("FFFFFFFE"), count));
        QCOMPARE(count, quint32(0xFFFFFFFE));
        // The counter is exactly four bytes long. Three or five are refused, and count keeps its
        // previous value.
        QVERIFY(!DownloadWorkflow::parseNkmDownloadCount(QByteArray::fromHex("00012C"), count));
        QVERIFY(!DownloadWorkflow::parseNkmDownloadCount(QByteArray::fromHex("000000012C"), count));
        QCOMPARE(count, quint32(0xFFFFFFFE));
        // A full count still gives 99, fractions are cut off, and a total of zero gives -1 instead
        // of a division.
        QCOMPARE(DownloadWorkflow::nkmDownloadPercent(300, 300), 99);
        QCOMPARE(DownloadWorkflow::nkmDownloadPercent(1, 3), 33);
        QCOMPARE(DownloadWorkflow::nkmDownloadPercent(5, 0), -1);
        // Counts above the total stay at 99 too. Multiplying by 100 must be done in more than 32
        // bits: wrapped, the product would be 4294967196, below the total, and give 0.
        QCOMPARE(DownloadWorkflow::nkmDownloadPercent(0xFFFFFFFF, 0xFFFFFFFE), 99);
    }
};

OVRANT_TEST_MAIN(TestDownloadNames)
#include "tst_names.moc"
