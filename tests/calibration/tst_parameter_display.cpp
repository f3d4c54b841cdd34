/*
 * Checks how calibration values turn into text and how number text turns back into a value. Data
 * slots supply identifiers, values and expected texts; the matching test builds a parameter with
 * row(), sets or decodes its value and compares what Codec::displayValue() returns. The outcome
 * depends on two pieces of process-wide state, the default QLocale and the TZ variable. init() and
 * cleanup() reset the locale, while the one test that changes the time zone handles it itself.
 * parseDecimal() is tested apart from parameters, because it works on bare text.
 */
#include "calibration_test_rows.h"
#include "test_main.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <ctime>
#include <limits>

using ovrant::calibration::CalibrationParameter;
using Codec = ovrant::calibration::CalibrationParameterCodec;
using ovrant::calibration::test::hex;
using ovrant::calibration::test::row;

namespace {

// The refusals are compared with the codec's error text letter by letter, so rewording a message
// in the codec means changing it here as well.
const QString kSpeedMessage =
    QStringLiteral("требуется скорость от 0 до 250,996 км/ч, например 90,000");
const QString kOdometerMessage =
    QStringLiteral("требуется неотрицательное число до 21474836,475 км, например 123456,789");

} // namespace

class TestParameterDisplay : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void showsEachValueKind_data();
    void showsEachValueKind();
    void timeDateShowsUtcWhateverTheLocalZone();
    void localeNumbersUseTheUserLocale_data();
    void localeNumbersUseTheUserLocale();
    void localeNumbersReadBackThroughTheInputRules_data();
    void localeNumbersReadBackThroughTheInputRules();
    void parsesDecimalTexts_data();
    void parsesDecimalTexts();
    void failedParseLeavesTheTargetAlone_data();
    void failedParseLeavesTheTargetAlone();
};

// Qt Test runs this before each data row, not just once per test function, so a row that selects
// ru_RU cannot make the next one print decimal commas.
void TestParameterDisplay::init()
{
    QLocale::setDefault(QLocale::c());
}

void TestParameterDisplay::cleanup()
{
    QLocale::setDefault(QLocale::c());
}

void TestParameterDisplay::showsEachValueKind_data()
{
    QTest::addColumn<int>("did");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");

    // Verify dates are seconds since 01.01.1970 reduced to whole days: 86399 still shows
    // 01.01.1970, and 86400 shows 02.01.1970. The largest 32-bit value is not treated as a date
    // but as the mark that no verification took place.
    QTest::newRow("verify none") << int(Codec::VERIFY) << QVariant(uint(0xFFFFFFFF))
                                 << "не проводилась";
    QTest::newRow("verify epoch") << int(Codec::VERIFY) << QVariant(uint(0)) << "01.01.1970";
    QTest::newRow("verify one day") << int(Codec::VERIFY) << QVariant(uint(86400)) << "02.01.1970";
    QTest::newRow("verify one second less")
        << int(Codec::VERIFY) << QVariant(uint(86399)) << "01.01.1970";
    // One more than 32 bits can hold. It must appear as a plain number; wrapped to 32 bits it
    // would become 0 and look like 01.01.1970.
    QTest::newRow("verify beyond 32 bits as number")
        << int(Codec::VERIFY) << QVariant(qulonglong(0x100000000ull)) << "4294967296";
    QTest::newRow("verify text") << int(Codec::VERIFY) << QVariant(QStringLiteral("нет")) << "нет";
    // Year-first text is reordered to day/month/year with slashes, while text in another order
    // passes through with its points intact.
    QTest::newRow("manufacturing date")
        << int(Codec::ECUMD) << QVariant(QStringLiteral("2023.05.17")) << "17/05/2023";
    QTest::newRow("manufacturing date other form")
        << int(Codec::ECUMD) << QVariant(QStringLiteral("17.05.2023")) << "17.05.2023";
    QTest::newRow("TimeDate invalid") << int(Codec::TD) << QVariant(QDateTime()) << "";
    QTest::newRow("next date") << int(Codec::NEXT_DATE) << QVariant(QDate(2029, 9, 29))
                               << "29.09.2029";
    QTest::newRow("next date unusable") << int(Codec::NEXT_DATE) << QVariant(QDate()) << "";
    // A null QVariant stands for a value that was not read. The identifier decides how it looks:
    // empty for the VIN, but 0.000 for speed and odometer.
    QTest::newRow("never read") << int(Codec::VIN) << QVariant() << "";
    QTest::newRow("speed never read") << int(Codec::SPEED) << QVariant() << "0.000";
    QTest::newRow("odometer never read") << int(Codec::ODOMETER) << QVariant() << "0.000";
    // Circumference has no fixed count of decimals, unlike speed: 2136.0 loses its fraction and
    // 3127.5 keeps one digit.
    QTest::newRow("circumference whole") << int(Codec::L) << QVariant(2136.0) << "2136";
    QTest::newRow("circumference fraction") << int(Codec::L) << QVariant(3127.5) << "3127.5";
    QTest::newRow("workshop code") << int(Codec::WORKSHOP) << QVariant(19) << "19";
    QTest::newRow("unsigned k") << int(Codec::K) << QVariant(uint(64255)) << "64255";
    QTest::newRow("list") << int(Codec::B6) << QVariant(QStringLiteral("1;1;3600")) << "1;1;3600";
    QTest::newRow("VIN untrimmed")
        << int(Codec::VIN) << QVariant(QStringLiteral(" WVW ")) << " WVW ";
    QTest::newRow("outside the table") << 0x1234 << QVariant(QByteArray("ab01")) << "ab01";
}

void TestParameterDisplay::showsEachValueKind()
{
    QFETCH(int, did);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);

    CalibrationParameter parameter = row(quint16(did));
    parameter.value = value;
    QCOMPARE(Codec::displayValue(parameter), expected);
}

void TestParameterDisplay::timeDateShowsUtcWhateverTheLocalZone()
{
    // Vladivostok is ten hours ahead of UTC, so a conversion to local time would show 22:30:00
    // instead of 12:30:00. tzset() makes the C library reread TZ after each change.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Asia/Vladivostok");
    tzset();
    CalibrationParameter parameter = row(Codec::TD);
    // The bytes read as second 0, minute 0x1E = 30, hour 0x0C = 12, month 9, day 0x74 = 116
    // quarters = 29, and year 0x29 = 41 counted from 1985, which is 2026. The last two bytes do
    // not shift the displayed time.
    QVERIFY(Codec::decode(parameter, hex("001E0C0974290080"), nullptr));
    // The text is kept in a variable so that the zone can be put back before QCOMPARE, which
    // leaves the function when it fails.
    const QString shown = Codec::displayValue(parameter);
    qputenv("TZ", zone);
    tzset();
    QCOMPARE(shown, QStringLiteral("12:30:00 29/09/2026"));
}

void TestParameterDisplay::localeNumbersUseTheUserLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("did");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ru speed") << "ru_RU" << int(Codec::SPEED) << 90.0 << "90,000";
    QTest::newRow("ru never read") << "ru_RU" << int(Codec::SPEED) << 0.0 << "0,000";
    // Group separators differ by locale and look like ordinary blanks: Russian uses U+00A0 and
    // French U+202F, so the escapes make the expected character visible.
    QTest::newRow("ru odometer") << "ru_RU" << int(Codec::ODOMETER) << 123456.789
                                 << QStringLiteral("123\u00A0456,789");
    QTest::newRow("fr odometer") << "fr_FR" << int(Codec::ODOMETER) << 1000.0
                                 << QStringLiteral("1\u202F000,000");
    QTest::newRow("C odometer") << "C" << int(Codec::ODOMETER) << 21474836.475 << "21474836.475";
    QTest::newRow("en odometer") << "en_US" << int(Codec::ODOMETER) << 1234.5 << "1,234.500";
}

void TestParameterDisplay::localeNumbersUseTheUserLocale()
{
    QFETCH(QString, locale);
    QFETCH(int, did);
    QFETCH(double, value);
    QFETCH(QString, expected);

    QLocale::setDefault(QLocale(locale));
    CalibrationParameter parameter = row(quint16(did));
    // A value of 0.0 in the table means "leave the QVariant null", so the "never read" row tests
    // the default text under a Russian locale and not a stored zero.
    if (value != 0.0)
        parameter.value = value;
    QCOMPARE(Codec::displayValue(parameter), expected);
}

void TestParameterDisplay::localeNumbersReadBackThroughTheInputRules_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("did");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("refusal");

    // The locales cover the separator styles that can be confused: de_DE groups with points and
    // uses a decimal comma, en_US does the reverse, and C does not group.
    for (const char* locale : {"ru_RU", "C", "fr_FR", "de_DE", "en_US"}) {
        const QString name = QString::fromLatin1(locale);
        QTest::addRow("%s speed 90", locale) << name << int(Codec::SPEED) << 90.0 << QString();
        QTest::addRow("%s speed maximum", locale)
            << name << int(Codec::SPEED) << 250.996 << QString();
        // Guards against reading a group separator as the decimal one: "1,000.000" or "1.000,000"
        // taken as 1 would pass the 250.996 limit and hide the excess.
        QTest::addRow("%s speed 1000", locale)
            << name << int(Codec::SPEED) << 1000.0 << kSpeedMessage;
        QTest::addRow("%s speed 1234.5", locale)
            << name << int(Codec::SPEED) << 1234.5 << kSpeedMessage;
        QTest::addRow("%s odometer 1000", locale)
            << name << int(Codec::ODOMETER) << 1000.0 << QString();
        QTest::addRow("%s odometer 123456.789", locale)
            << name << int(Codec::ODOMETER) << 123456.789 << QString();
        QTest::addRow("%s odometer maximum", locale)
            << name << int(Codec::ODOMETER) << 21474836.475 << QString();
        QTest::addRow("%s odometer above maximum", locale)
            << name << int(Codec::ODOMETER) << 21474837.0 << kOdometerMessage;
    }
}

void TestParameterDisplay::localeNumbersReadBackThroughTheInputRules()
{
    QFETCH(QString, locale);
    QFETCH(int, did);
    QFETCH(double, value);
    QFETCH(QString, refusal);

    QLocale::setDefault(QLocale(locale));
    CalibrationParameter parameter = row(quint16(did));
    parameter.value = value;
    const QString shown = Codec::displayValue(parameter);
    QString error;
    QCOMPARE(Codec::validate(parameter, &error), refusal.isEmpty());
    QCOMPARE(error, refusal);
    // A refused value has no valid text to type back, so the round trip applies to accepted rows
    // alone.
    if (!refusal.isEmpty())
        return;
    // A fresh row receives the shown text, so the number compared below must come from parsing and
    // cannot be left over from the first parameter.
    CalibrationParameter edited = row(quint16(did));
    QVERIFY(Codec::setDisplayValue(edited, shown, &error));
    QCOMPARE(edited.value.toDouble(), value);
    QCOMPARE(Codec::displayValue(edited), shown);
}

void TestParameterDisplay::parsesDecimalTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    QTest::newRow("comma decimals") << "90,000" << 90.0;
    // A single separator counts as the decimal one, so this is 90 and not 90000. When both kinds
    // occur, the later one marks the decimals, as the two mixed rows below show.
    QTest::newRow("point decimals") << "90.000" << 90.0;
    QTest::newRow("space group") << "1 234,5" << 1234.5;
    QTest::newRow("no-break space group") << QStringLiteral("1\u00A0234,5") << 1234.5;
    QTest::newRow("narrow no-break space group") << QStringLiteral("1\u202F234,5") << 1234.5;
    QTest::newRow("thin space group") << QStringLiteral("1\u2009234,5") << 1234.5;
    QTest::newRow("point groups, comma decimals") << "1.234,5" << 1234.5;
    QTest::newRow("comma groups, point decimals") << "1,234.5" << 1234.5;
    QTest::newRow("single comma") << "1,5" << 1.5;
    QTest::newRow("blanks around") << "  42 " << 42.0;
    QTest::newRow("negative") << "-1" << -1.0;
    QTest::newRow("odometer with blanks") << "123 456,789" << 123456.789;
}

void TestParameterDisplay::parsesDecimalTexts()
{
    QFETCH(QString, text);
    QFETCH(double, expected);

    // None of the rows expects -7, so a parse that reports success without writing its result is
    // caught.
    double result = -7.0;
    QVERIFY(Codec::parseDecimal(text, &result));
    QCOMPARE(result, expected);
    // The target is optional: a caller may pass nullptr just to ask whether the text is a number.
    QVERIFY(Codec::parseDecimal(text, nullptr));
}

void TestParameterDisplay::failedParseLeavesTheTargetAlone_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << QStringLiteral(" \u00A0 ");
    // Repeated commas with no point leave the decimal place unclear, so the text is refused
    // instead of being read as 1234567.
    QTest::newRow("two commas") << "1,234,567";
    QTest::newRow("letters") << "abc";
    QTest::newRow("infinite") << "inf";
    QTest::newRow("not a number") << "nan";
    QTest::newRow("overflow") << "1e999";
    QTest::newRow("tab inside") << "1\t234";
}

void TestParameterDisplay::failedParseLeavesTheTargetAlone()
{
    QFETCH(QString, text);

    double result = -7.0;
    QVERIFY(!Codec::parseDecimal(text, &result));
    QCOMPARE(result, -7.0);
}

OVRANT_TEST_MAIN(TestParameterDisplay)
#include "tst_parameter_display.moc"
