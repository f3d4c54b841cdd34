/*
 * Checks how raw .ddd bytes become text, numbers, dates and times, from single fields up to fields
 * read out of real download files. Qt Test pairs the slots by name: a slot ending in _data fills a
 * table, and the slot without that ending runs once for each row. The hand-written UTC and date
 * code is also compared with Qt's own results over wide ranges. The process's time zone is the
 * shared state: the expected texts assume UTC, and two tests switch to Moscow through LocalZone
 * for their own duration.
 */
#include "ddd/ddd_fields.h"
#include "test_main.h"
#include "time_zone.h"

#include <QFile>
#include <QRandomGenerator>

#include <ctime>

using namespace ovrant::ddd::detail;

namespace {

// Selects a text reader from inside a data row. The numeric value also becomes part of the row
// names built in textReaders_data, so reordering the enumerators renames those rows.
enum class Reader { Fixed, Ascii, Calibration, Windows1251 };

// Gives the four readers one call shape, so a single test body can run the same bounds cases
// against each of them.
QString readWith(Reader reader, const QByteArray& data, int offset, int length)
{
    switch (reader) {
    case Reader::Fixed:
        return readFixedText(data, offset, length);
    case Reader::Ascii:
        return readAsciiWithReplacement(data, offset, length);
    case Reader::Calibration:
        return readCalibrationText(data, offset, length);
    case Reader::Windows1251:
        return readWindows1251Text(data, offset, length);
    }
    // Reached just for a value that matches no enumerator. Without a default label, a compiler can
    // warn when an enumerator is added but not handled above.
    return {};
}

// Switches the process's local zone for one test and restores it afterwards.
class LocalZone {
public:
    // The initialiser saves the old value before the body overwrites it. The setting is
    // process-wide, so code running at the same time on another thread would see the changed zone
    // too.
    explicit LocalZone(const char* zone) : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // Changing the environment variable alone is not enough: tzset makes the C library read TZ
        // again.
        tzset();
    }
    ~LocalZone()
    {
        qputenv("TZ", m_old);
        tzset();
    }

private:
    QByteArray m_old;
};

} // namespace

// Lets Reader be stored in a QVariant, which the test table and QFETCH rely on. The macro
// specialises a Qt template, so it stands outside the unnamed namespace, and it comes before the
// first addColumn<Reader>.
Q_DECLARE_METATYPE(Reader)

class TestDddFields : public QObject {
    Q_OBJECT

    // The decoder shows its times in the local zone; the expected texts are UTC.
    const ovrant::test::ScopedTimeZone m_utc{"UTC"};

private slots:
    // The card's and the vehicle unit's month and year of manufacture: one
    // form for both, and bytes that name no month shown as stored.
    void monthYearTexts_data()
    {
        // Qt Test checks the type of each value against its column, so the rows below cast to
        // quint8; a plain literal would be an int.
        QTest::addColumn<quint8>("month");
        QTest::addColumn<quint8>("year");
        QTest::addColumn<QString>("text");
        // Both bytes are binary-coded decimal: 0x03 and 0x21 read as month 3 and year 21, with 20
        // put in front of the year.
        QTest::newRow("unit") << quint8(0x03) << quint8(0x21) << QStringLiteral("03.2021");
        QTest::newRow("card") << quint8(0x10) << quint8(0x18) << QStringLiteral("10.2018");
        QTest::newRow("December") << quint8(0x12) << quint8(0x99) << QStringLiteral("12.2099");
        // 0x00 is valid decimal coding but names no month, so both bytes appear as hex digits
        // without a dot. The next row does the same for 13, the first value past December.
        QTest::newRow("month 0") << quint8(0x00) << quint8(0x03) << QStringLiteral("0003");
        QTest::newRow("month 13") << quint8(0x13) << quint8(0x20) << QStringLiteral("1320");
        QTest::newRow("month not BCD") << quint8(0xFF) << quint8(0x10) << QStringLiteral("FF10");
        // The month is valid here, yet one bad digit in the year turns the whole text into stored
        // hex, not just the year half.
        QTest::newRow("year not BCD") << quint8(0x05) << quint8(0x2A) << QStringLiteral("052A");
    }
    void monthYearTexts()
    {
        QFETCH(quint8, month);
        QFETCH(quint8, year);
        // QTEST compares with the named column of the current row, so the expected text needs no
        // QFETCH.
        QTEST(monthYearText(month, year), "text");
    }

    void textReaders_data()
    {
        QTest::addColumn<Reader>("reader");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("expected");

        // Three bytes give valid offsets 0 to 2, so the boundary cases can be counted by hand.
        const QByteArray abc = QByteArray::fromHex("414243");
        // The bounds rules are the same for the four readers: a range that does not lie wholly
        // inside the data gives an empty text, not a shortened one.
        for (const Reader r :
             {Reader::Fixed, Reader::Ascii, Reader::Calibration, Reader::Windows1251}) {
            const QByteArray name = QByteArray::number(int(r));
            QTest::newRow(name + " zero length") << r << abc << 0 << 0 << QString();
            QTest::newRow(name + " negative offset") << r << abc << -1 << 2 << QString();
            // Offset 1 plus length 3 ends at 4, one more than the 3 bytes present, so even the two
            // readable bytes are withheld. With length 2 the range ends exactly at 3 and gives BC.
            QTest::newRow(name + " one past the end") << r << abc << 1 << 3 << QString();
            QTest::newRow(name + " ends at the end") << r << abc << 1 << 2 << QStringLiteral("BC");
            // 1 plus the largest int does not fit in an int. A bounds check that added the two
            // could turn negative and let the range through.
            QTest::newRow(name + " huge length does not wrap")
                << r << abc << 1 << std::numeric_limits<int>::max() << QString();
        }

        // 05 between two letters becomes a blank and stays, while the blanks made from the closing
        // zeros are trimmed away.
        QTest::newRow("fixed 05 and 00 are blanks")
            << Reader::Fixed << QByteArray::fromHex("414205430000") << 0 << 6
            << QStringLiteral("AB C");
        QTest::newRow("fixed only zero bytes")
            << Reader::Fixed << QByteArray::fromHex("000000") << 0 << 3 << QString();
        QTest::newRow("fixed Latin-1")
            << Reader::Fixed << QByteArray::fromHex("20C4E9") << 0 << 3 << QStringLiteral("Äé");
        // The two odd bytes are treated differently: 00 vanishes and shortens the text, while C4
        // keeps its place as a question mark. Five bytes therefore give four characters.
        QTest::newRow("ascii zero dropped, high byte replaced")
            << Reader::Ascii << QByteArray::fromHex("410042C443") << 0 << 5
            << QStringLiteral("AB?C");
        // B0 gives the capital letter, while E0 and F0 both give the same small one, so the
        // mapping cannot be reversed from the text.
        QTest::newRow("calibration Cyrillic")
            << Reader::Calibration << QByteArray::fromHex("B0E0F0") << 0 << 3
            << QStringLiteral("Арр");
        // Blanks at both ends go, and the two tabs (09 09) in the middle collapse into one blank.
        QTest::newRow("calibration simplified")
            << Reader::Calibration << QByteArray::fromHex("2020410909422020") << 0 << 8
            << QStringLiteral("A B");
        QTest::newRow("calibration Yo and unknown")
            << Reader::Calibration << QByteArray::fromHex("A180A2EF") << 0 << 4
            << QStringLiteral("Ё??я");
        // The closing 00 becomes a blank and is kept. This differs from the fixed reader, which
        // trims it.
        QTest::newRow("windows-1251 not trimmed")
            << Reader::Windows1251 << QByteArray::fromHex("C0FFA800") << 0 << 4
            << QStringLiteral("АяЁ ");
        // Byte 01 passes through as the control character itself, so the expected text is put
        // together with QChar(1). 80 and 98 become question marks.
        QTest::newRow("windows-1251 yo, controls kept, others replaced")
            << Reader::Windows1251 << QByteArray::fromHex("B8018098") << 0 << 4
            << QString(QStringLiteral("ё") + QChar(1) + QStringLiteral("??"));
    }

    void textReaders()
    {
        QFETCH(Reader, reader);
        QFETCH(QByteArray, data);
        QFETCH(int, offset);
        QFETCH(int, length);
        QFETCH(QString, expected);
        // QString's equality treats null and empty as equal, so the rows expecting QString()
        // accept either kind of empty text.
        QCOMPARE(readWith(reader, data, offset, length), expected);
    }

    void numberReaders_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("offset");
        QTest::addColumn<quint32>("be");
        QTest::addColumn<quint32>("le");

        QTest::newRow("byte order")
            << QByteArray::fromHex("12345678") << 0 << 0x12345678u << 0x78563412u;
        // With a signed intermediate, bytes of FF could widen to a negative number; all four set
        // must give the largest unsigned value in either order.
        QTest::newRow("no sign extension")
            << QByteArray::fromHex("FFFFFFFF") << 0 << 4294967295u << 4294967295u;
        QTest::newRow("at offset ending at the end")
            << QByteArray::fromHex("0012345678") << 1 << 0x12345678u << 0x78563412u;
        // Offset 2 of five bytes leaves three, one too few, and the result is 0. Zero is also what
        // four zero bytes give, so callers cannot tell the two apart from the value.
        QTest::newRow("size - 3") << QByteArray::fromHex("0012345678") << 2 << 0u << 0u;
        QTest::newRow("negative offset") << QByteArray::fromHex("12345678") << -1 << 0u << 0u;
        // Adding four to this offset overflows an int, so it guards the bounds check in the same
        // way as the huge length in textReaders_data.
        QTest::newRow("offset near int max")
            << QByteArray::fromHex("12345678") << std::numeric_limits<int>::max() - 1 << 0u << 0u;
    }

    void numberReaders()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, offset);
        QFETCH(quint32, be);
        QFETCH(quint32, le);
        QCOMPARE(readBe32(data, offset), be);
        QCOMPARE(readLe32(data, offset), le);
    }

    void printableRuns_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("expected");

        // ABC is too short at three characters, and the second DEFG is dropped as a repeat. The
        // last run counts as six characters with its blanks, so it is kept and then trimmed to xy:
        // length is judged before trimming.
        QTest::newRow("short, repeated and blank-padded runs")
            << QByteArray("ABC\x00"
                          "DEFG\x01"
                          "DEFG\xFF  xy  ",
                          20)
            << QStringList{QStringLiteral("DEFG"), QStringLiteral("xy")};
        QTest::newRow("run at the end")
            << QByteArray("\x01WXYZ", 5) << QStringList{QStringLiteral("WXYZ")};
        QTest::newRow("blank run trims to nothing") << QByteArray("      \x00", 7) << QStringList{};
        // The explicit length is needed because the data holds zero bytes. The literals are split
        // because a hex escape swallows following hex digits, and A would be taken as one. The
        // third run repeats the first and is left out.
        QTest::newRow("case-sensitive distinct")
            << QByteArray("abcd\x00"
                          "ABCD\x00"
                          "abcd",
                          14)
            << QStringList{QStringLiteral("abcd"), QStringLiteral("ABCD")};
        QTest::newRow("empty") << QByteArray() << QStringList{};
    }

    void printableRuns()
    {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, expected);
        QCOMPARE(printableStrings(data), expected);
    }

    void timeTexts_data()
    {
        QTest::addColumn<int>("formatter"); // 0 formatUnix, 1 CSharp, 2 specific condition
        QTest::addColumn<quint32>("seconds");
        QTest::addColumn<QString>("expected");

        // formatUnix shows nothing before the year 2000, and this is the last second it hides.
        // formatUnixCSharp has no such floor, as its 1970 row shows, but both treat 0 as no time.
        QTest::newRow("unix 1999 is empty") << 0 << 946684799u << QString();
        QTest::newRow("unix 2000") << 0 << 946684800u << QStringLiteral("01.01.2000 00:00:00");
        QTest::newRow("unix zero") << 0 << 0u << QString();
        QTest::newRow("unix limit") << 0 << 0xF0000000u << QStringLiteral("05.08.2097 09:04:00");
        QTest::newRow("unix above limit") << 0 << 0xF0000001u << QString();
        // The hour has no leading zero in this format, while minutes and seconds keep two digits.
        QTest::newRow("csharp 1970") << 1 << 1u << QStringLiteral("01.01.1970 0:00:01");
        QTest::newRow("csharp zero") << 1 << 0u << QString();
        QTest::newRow("csharp two-digit hour")
            << 1 << 1593835618u << QStringLiteral("04.07.2020 4:06:58");
        QTest::newRow("csharp above limit") << 1 << 0xF0000001u << QString();
        // The shown time is three hours behind the stored one. The stored second already lies in
        // 2000 and passes the year test, although the text then says 1999. Testing after the shift
        // would leave it empty.
        QTest::newRow("condition year tested before the shift")
            << 2 << 946684800u << QStringLiteral("31.12.1999 21:00:00");
        QTest::newRow("condition 1999 is empty") << 2 << 946684799u << QString();
        QTest::newRow("condition all ones") << 2 << 0xFFFFFFFFu << QString();
        // One second above the limit that blanks the other two formatters, this value still gives
        // a text, again three hours back from 09:04:01.
        QTest::newRow("condition 2097")
            << 2 << 0xF0000001u << QStringLiteral("05.08.2097 06:04:01");
    }

    void timeTexts()
    {
        QFETCH(int, formatter);
        QFETCH(quint32, seconds);
        QFETCH(QString, expected);
        const QString text = formatter == 0   ? formatUnix(seconds, false)
                             : formatter == 1 ? formatUnixCSharp(seconds, false)
                                              : formatSpecificConditionTime(seconds);
        QCOMPARE(text, expected);
    }

    // The hand-written UTC texts against the toolkit's, over the whole 32-bit
    // range: around every month boundary from 1970 to 2106 (leap days, 2000
    // and 2100 included) and at random seconds.
    void utcTextsMatchTheToolkit()
    {
        QList<quint32> samples{0u, 1u, 59u, 3599u, 36000u, 86399u, 0xF0000000u, 0xFFFFFFFFu};
        for (QDate month(1970, 1, 1); month.year() <= 2106; month = month.addMonths(1)) {
            const qint64 start = QDateTime(month, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
            for (const qint64 delta : {qint64(-1), qint64(0), qint64(1), qint64(86399)}) {
                // The four offsets give the last second of the month before, the first two of this
                // month and the last of its first day.
                const qint64 value = start + delta;
                // The first month's -1 falls below zero, and month starts after February 2106
                // exceed 32 bits. Dropping them keeps the cast from wrapping to an unrelated time.
                if (value >= 0 && value <= 0xFFFFFFFFll)
                    samples.append(quint32(value));
            }
        }
        // A fixed seed gives the same sequence on every run, so a failing sample can be
        // reproduced.
        QRandomGenerator generator(7);
        for (int i = 0; i < 20000; ++i)
            samples.append(generator.generate());
        for (const quint32 seconds : std::as_const(samples)) {
            const QDateTime utc = QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
            // For formatUtc the flag chooses a two-digit hour. In formatUnix and formatUnixCSharp
            // it asks for local time instead, so the two must not be mixed up.
            QCOMPARE(formatUtc(seconds, true), utc.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
            QCOMPARE(formatUtc(seconds, false), utc.toString(QStringLiteral("dd.MM.yyyy H:mm:ss")));
            const int year = utc.date().year();
            const bool inRange = seconds != 0 && seconds <= 0xF0000000u && year <= 2100;
            QCOMPARE(formatUnix(seconds, false),
                     inRange && year >= 2000 ? formatUtc(seconds, true) : QString());
            QCOMPARE(formatUnixCSharp(seconds, false),
                     inRange ? formatUtc(seconds, false) : QString());
        }
    }

    // The dates read back by hand against the toolkit's parser, for texts of
    // the decoder's shape and of others, or of no valid date.
    void dayTextsMatchTheToolkit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("byHand");
        QTest::newRow("leap day") << QStringLiteral("29.02.2024") << true;
        QTest::newRow("no leap day") << QStringLiteral("29.02.2023") << false;
        QTest::newRow("31 February") << QStringLiteral("31.02.2021") << false;
        QTest::newRow("day 0") << QStringLiteral("00.01.2021") << false;
        QTest::newRow("month 13") << QStringLiteral("01.13.2021") << false;
        QTest::newRow("one-digit day") << QStringLiteral("1.02.2021") << false;
        QTest::newRow("blank in front") << QStringLiteral(" 1.02.2021") << false;
        QTest::newRow("three-digit year") << QStringLiteral("01.02.0999") << false;
        // The hand reader accepts years from 1000 on; the row before shows 0999 refused although
        // it has four digits.
        QTest::newRow("year 1000") << QStringLiteral("01.02.1000") << true;
        QTest::newRow("dashes") << QStringLiteral("01-02-2021") << false;
        QTest::newRow("letter") << QStringLiteral("01.O2.2021") << false;
        QTest::newRow("time behind") << QStringLiteral("01.02.2021 10:00:00") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void dayTextsMatchTheToolkit()
    {
        QFETCH(QString, text);
        QFETCH(bool, byHand);
        const QString format = QStringLiteral("dd.MM.yyyy");
        QDate date;
        QCOMPARE(readDayMonthYear(text, &date), byHand);
        // The date is compared just when the hand reader accepted the text; nothing is required of
        // it after a refusal.
        if (byHand)
            QCOMPARE(date, QDate::fromString(text, format));
        // This holds for refused texts too: parseDayMonthYear must return what Qt returns,
        // including an invalid date.
        QCOMPARE(parseDayMonthYear(text), QDate::fromString(text, format));
    }

    void everyDayTextReadsByHand()
    {
        // The span includes 2000, a leap year, and 2100, which is not one, so both century cases
        // are covered.
        for (QDate day(1999, 1, 1); day.year() <= 2101; day = day.addDays(1)) {
            const QString text = day.toString(QStringLiteral("dd.MM.yyyy"));
            QDate date;
            QVERIFY(readDayMonthYear(text, &date));
            QCOMPARE(date, day);
            QCOMPARE(parseDayMonthYear(text), day);
        }
    }

    void localTimeConversion()
    {
        // QCOMPARE returns from the slot when it fails, and the destructor still puts the old zone
        // back for the tests that follow.
        const LocalZone zone("Europe/Moscow");
        QCOMPARE(formatUnix(946684800, true), QStringLiteral("01.01.2000 03:00:00"));
        QCOMPARE(formatUnix(946684800, false), QStringLiteral("01.01.2000 00:00:00"));
        QCOMPARE(formatUnixCSharp(946684800, true), QStringLiteral("01.01.2000 3:00:00"));
        // The year is tested in UTC: 23:59:59 of 1999 is 2000 in Moscow, still empty.
        QCOMPARE(formatUnix(946684799, true), QString());
    }

    void byteOrderGuess_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("offset");
        QTest::addColumn<qint64>("nowMs");
        QTest::addColumn<QString>("expected");

        // This is 0x60000000 seconds in milliseconds, the very moment the plausible rows encode,
        // so the correct reading lies at distance zero.
        const qint64 in2021 = 1610612736000;
        QTest::newRow("both 1970") << QByteArray::fromHex("00000000") << 0 << in2021 << QString();
        QTest::newRow("only little-endian plausible")
            << QByteArray::fromHex("00000060") << 0 << in2021
            << QStringLiteral("14.01.2021 8:25:36");
        QTest::newRow("only big-endian plausible") << QByteArray::fromHex("60000000") << 0 << in2021
                                                   << QStringLiteral("14.01.2021 8:25:36");
        // 5F 00 00 62: big-endian 04.07.2020 4:06:58, little-endian 06.02.2022 17:07:43.
        const QByteArray both = QByteArray::fromHex("AA5F000062");
        // The leading AA moves the four bytes to offset 1, which also checks that both readings
        // start at the offset.
        QTest::newRow("both, big-endian nearer")
            << both << 1 << qint64(1593835618000) << QStringLiteral("04.07.2020 4:06:58");
        QTest::newRow("both, little-endian nearer")
            << both << 1 << qint64(1644167263000) << QStringLiteral("06.02.2022 17:07:43");
        // The readings are 1593835618 and 1644167263 seconds, and their midpoint ends in half a
        // second. That is why the clock is given in milliseconds: whole seconds could not express
        // the tie.
        QTest::newRow("both, a tie takes little-endian")
            << both << 1 << qint64(1619001440500) << QStringLiteral("06.02.2022 17:07:43");
        QTest::newRow("out of range") << both << 2 << in2021 << QString();
        QTest::newRow("negative offset") << both << -1 << in2021 << QString();
    }

    void byteOrderGuess()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, offset);
        QFETCH(qint64, nowMs);
        QFETCH(QString, expected);
        // The clock is passed in, so the choice between the two readings does not depend on the
        // day the test runs.
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC);
        QCOMPARE(formatUnixUniversalCSharp(data, offset, QStringLiteral("dd.MM.yyyy H:mm:ss"), now),
                 expected);
    }

    void byteOrderGuessShowsLittleEndianInLocalTime()
    {
        const LocalZone zone("Europe/Moscow");
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1610612736000, Qt::UTC);
        QCOMPARE(formatUnixUniversalCSharp(QByteArray::fromHex("00000060"), 0,
                                           QStringLiteral("dd.MM.yyyy H:mm:ss"), now),
                 QStringLiteral("14.01.2021 11:25:36"));
        // Both byte strings encode the same second, but the big-endian reading stays in UTC at
        // 8:25 while the little-endian one above moves to 11:25.
        QCOMPARE(formatUnixUniversalCSharp(QByteArray::fromHex("60000000"), 0,
                                           QStringLiteral("dd.MM.yyyy H:mm:ss"), now),
                 QStringLiteral("14.01.2021 8:25:36"));
    }
    void realDownloads_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("length"); // 0: a 32-bit big-endian time
        QTest::addColumn<QString>("expected");

        const QString card = QStringLiteral("card-gen1-wrapped.ddd");
        const QString vu = QStringLiteral("vu-gen1-30days-activity.ddd");
        // Elementary file 0520 starts at 594: nation, card number, authority, dates, names.
        QTest::newRow("card number") << card << 595 << 16 << QStringLiteral("E00000000T000001");
        // The card number ends at 595 + 16 = 611, and one byte is skipped before this text. Its 35
        // bytes then end at 647, where the issue date starts.
        QTest::newRow("issuing authority")
            << card << 612 << 35 << QStringLiteral("ISSUING AUTHORITY");
        QTest::newRow("card issue date")
            << card << 647 << 0 << QStringLiteral("03.10.2018 00:00:00");
        QTest::newRow("card expiry") << card << 655 << 0 << QStringLiteral("05.10.2023 00:00:00");
        QTest::newRow("holder surname") << card << 660 << 35 << QStringLiteral("DRIVER 01");
        QTest::newRow("holder first names") << card << 696 << 35 << QStringLiteral("FIRSTNAME 01");
        QTest::newRow("vin") << vu << 390 << 17 << QStringLiteral("ZZZ00000000000002");
        QTest::newRow("registration") << vu << 409 << 13 << QStringLiteral("AA0030A");
        // The registration ends at 409 + 13 = 422, exactly where this time begins.
        QTest::newRow("overview current time")
            << vu << 422 << 0 << QStringLiteral("07.09.2022 10:09:25");
        QTest::newRow("first day") << vu << 723 << 0 << QStringLiteral("31.07.2022 23:59:59");
        QTest::newRow("second day") << vu << 1227 << 0 << QStringLiteral("01.08.2022 23:59:59");
    }

    void realDownloads()
    {
        QFETCH(QString, file);
        QFETCH(int, offset);
        QFETCH(int, length);
        QFETCH(QString, expected);
        const QByteArray data = ovrant::test::realFixture(file);
        // Without this check a missing file would show up as a wrong text, since the readers give
        // 0 or an empty text for ranges outside the data.
        QVERIFY(!data.isEmpty());
        const QString text = length == 0 ? formatUnix(readBe32(data, offset), false)
                                         : readFixedText(data, offset, length);
        QCOMPARE(text, expected);
    }

    void realDownloadTexts()
    {
        const QByteArray vu = ovrant::test::realFixture("vu-gen1-30days-activity.ddd");
        QVERIFY(!vu.isEmpty());
        const QStringList texts = printableStrings(vu);
        // value(0) gives an empty string for an empty list, so the comparison fails cleanly where
        // plain indexing would be out of range. Texts keep the order in which they are found.
        QCOMPARE(texts.value(0), QStringLiteral("ZZZ00000000000002"));
        QVERIFY(texts.contains(QStringLiteral("COMPANY 01")));
        QVERIFY(texts.contains(QStringLiteral("ADDRESS 04, SYNTHETIC STREET 1 TOWN")));
        QVERIFY(texts.contains(QStringLiteral("WORKSHOP 02")));
        QCOMPARE(texts.count(QStringLiteral("COMPANY 01")), 1);
    }
};

// The .moc include that follows must stay after the class: Q_OBJECT in a .cpp file needs the
// generated code compiled in the same unit.
OVRANT_TEST_MAIN(TestDddFields)
#include "tst_ddd_fields.moc"
