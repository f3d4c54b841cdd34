/*
 * Turns calibration values into text for display and reads typed decimals back into numbers.
 * displayValue tries the rules tied to a parameter name first, then those for the value's type,
 * and ends with the plain string; a value that does not suit its named rule falls through to the
 * later ones. parseDecimal takes a comma or a point, whatever the current locale.
 */
#include "calibration/calibration_parameter_codec.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace ovrant::calibration {

namespace {

// All 32 bits set stand for "never verified" and must be tested before the number is taken as a
// time.
constexpr quint64 kNoVerification = 0xFFFFFFFFull;

bool isLocaleNumber(const QString& name)
{
    return name == u"SpeedAuthorised" || name == u"HighResOdometer";
}

} // namespace

QString CalibrationParameterCodec::displayValue(const CalibrationParameter& parameter)
{
    const QVariant& value = parameter.value;
    if (parameter.name == u"vuManufacturingDate") {
        const QDate date = QDate::fromString(value.toString(), QStringLiteral("yyyy.MM.dd"));
        if (date.isValid())
            return date.toString(QStringLiteral("dd/MM/yyyy"));
    }
    if (parameter.name == u"VerifyDate") {
        bool ok = false;
        const quint64 seconds = value.toULongLong(&ok);
        if (ok && seconds == kNoVerification)
            return QStringLiteral("не проводилась");
        // Seconds since 1970 in UTC, so the day does not depend on the local time zone.
        if (ok && seconds < kNoVerification)
            return QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC)
                .date()
                .toString(QStringLiteral("dd.MM.yyyy"));
    }
    if (isLocaleNumber(parameter.name))
        return QLocale().toString(value.toDouble(), 'f', 3);
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime moment = value.toDateTime();
        return moment.isValid() ? moment.toString(QStringLiteral("HH:mm:ss dd/MM/yyyy"))
                                : QString();
    }
    if (value.metaType().id() == QMetaType::QDate) {
        const QDate date = value.toDate();
        return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    }
    return value.toString();
}

// On failure result is left untouched; it may be null when only the check is wanted.
bool CalibrationParameterCodec::parseDecimal(const QString& text, double* result)
{
    // Every space separator goes, not only U+0020 and U+00A0: some locales
    // group digits with U+202F, and our own display texts must read back.
    QString digits;
    for (const QChar c : text.trimmed()) {
        if (c.category() != QChar::Separator_Space)
            digits.append(c);
    }
    if (digits.isEmpty())
        return false;
    const qsizetype lastComma = digits.lastIndexOf(u',');
    const qsizetype lastPoint = digits.lastIndexOf(u'.');
    // With one kind of separator, a comma is the decimal mark: "1,234" gives 1.234. With both, the
    // last one is: "1.234,5" and "1,234.5" both give 1234.5.
    if (lastComma < 0 || lastPoint < 0) {
        digits.replace(u',', u'.');
    } else if (lastComma > lastPoint) {
        digits.remove(u'.');
        digits.replace(u',', u'.');
    } else {
        digits.remove(u',');
    }
    bool ok = false;
    // The C locale expects the point that the steps above have left.
    const double number = QLocale::c().toDouble(digits, &ok);
    if (!ok || !std::isfinite(number))
        return false;
    if (result)
        *result = number;
    return true;
}

} // namespace ovrant::calibration
