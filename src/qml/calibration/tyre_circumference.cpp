/*
 * Turns a tyre marking into a circumference by trying an ordered list of forms. Each form pairs a
 * pattern with a reader that converts the captured numbers to one common shape: width in
 * millimetres, aspect in percent, rim in inches. A reader may still refuse a match whose numbers
 * are implausible, and the search then goes on with the next form. The first accepted reading goes
 * into one formula shared by all forms.
 */
#include "qml/calibration/tyre_circumference.h"

#include <QRegularExpression>

#include <cmath>
#include <functional>
#include <optional>

namespace ovrant::qml {
namespace {

// Section width W in mm, aspect ratio A in percent, rim diameter R in inches.
struct Tyre {
    double width = 0;
    double aspect = 0;
    double rim = 0;
};

constexpr double kInch = 25.4;

double number(const QRegularExpressionMatch& match, int group)
{
    return match.captured(group).toDouble();
}

// The last check of every form. It also catches numbers read in the wrong unit, since a rim of 508
// passes only after division by 25.4.
bool widthAndRimFit(const Tyre& tyre)
{
    return tyre.width >= 100 && tyre.width <= 800 && tyre.rim >= 12 && tyre.rim <= 30;
}

struct Form {
    QRegularExpression pattern;
    std::function<std::optional<Tyre>(const QRegularExpressionMatch&)> read;
};

const QList<Form>& forms()
{
    const auto re = [](const QString& pattern) {
        return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
    };
    const auto fitting = [](const Tyre& tyre) -> std::optional<Tyre> {
        if (!widthAndRimFit(tyre))
            return std::nullopt;
        return tyre;
    };
    // Built once, on the first call. The first two patterns have no end anchor, so text after the
    // rim, such as a load index, is ignored; the others must match the whole marking.
    static const QList<Form> kForms = {
        // 315/80 R22.5: width mm, aspect %, rim in.
        {re(QStringLiteral(R"(^(\d{2,4})/(\d{2,3})\s*R\s*(\d{2}(?:\.\d+)?))")),
         [fitting](const QRegularExpressionMatch& m) -> std::optional<Tyre> {
             const Tyre tyre{std::trunc(number(m, 1)), std::trunc(number(m, 2)), number(m, 3)};
             if (tyre.aspect < 30 || tyre.aspect > 100)
                 return std::nullopt;
             return fitting(tyre);
         }},
        // 31X10.5R15: overall diameter in, section width in, rim in.
        {re(QStringLiteral(
             R"(^(\d{1,2}(?:\.\d+)?)\s*[X×\*]\s*(\d{1,2}(?:\.\d+)?)\s*R\s*(\d{1,2}(?:\.\d+)?))")),
         [fitting](const QRegularExpressionMatch& m) -> std::optional<Tyre> {
             const double section = number(m, 2);
             // The sidewall is half the difference between overall and rim diameter: for
             // 31X10.5R15 it is 8 in, 8 / 10.5 gives 76 % after truncation, and the width is 266
             // mm.
             const double aspect = 100 * ((number(m, 1) - number(m, 3)) / 2 / section);
             // Written as a negation so that NaN is refused too: 15X0R15 divides 0 by 0, and every
             // comparison with NaN is false.
             if (!(aspect >= 30.0 && aspect <= 100.0))
                 return std::nullopt;
             return fitting({std::trunc(kInch * section), std::trunc(aspect), number(m, 3)});
         }},
        // 240-508: width mm, rim mm.
        {re(QStringLiteral(R"(^(\d{2,4})\s*-\s*(\d{3,4})(?:\s*\([^\)]+\))?$)")),
         [fitting](const QRegularExpressionMatch& m) {
             // The marking has no aspect ratio, so 85 % is assumed. 240-508 becomes 240 mm, 85 %
             // and 20 in, which gives 2878 mm.
             return fitting({std::trunc(number(m, 1)), 85, number(m, 2) / kInch});
         }},
        // 11 R22.5: width in, rim in.
        {re(QStringLiteral(R"(^(\d{1,2}(?:\.\d+)?)\s*R\s*(\d{2}(?:\.\d+)?)$)")),
         [fitting](const QRegularExpressionMatch& m) {
             return fitting({std::trunc(kInch * number(m, 1)), 85, number(m, 2)});
         }},
        // 1080X425-484: overall diameter mm, width mm, rim mm.
        {re(QStringLiteral(R"(^(\d{3,4})\s*[X×\*]\s*(\d{3,4})\s*[—-]\s*(\d{3,4})$)")),
         [fitting](const QRegularExpressionMatch& m) -> std::optional<Tyre> {
             const double diameter = std::trunc(number(m, 1));
             const double rim = number(m, 3);
             // A tyre smaller than its rim is no tyre.
             if (diameter <= rim)
                 return std::nullopt;
             const double width = std::trunc(number(m, 2));
             // For 1080X425-484 the sidewall is 298 mm, so the aspect is 70 % and the result 3390
             // mm. A width of 0 makes the aspect infinite, but the width limit then refuses it.
             return fitting({width, std::trunc(100 * ((diameter - rim) / 2 / width)), rim / kInch});
         }},
        // 6.15-13: width in, rim in.
        {re(QStringLiteral(R"(^(\d{1,2}(?:\.\d+)?)\s*[D\s-]\s*(\d{1,2}(?:\.\d+)?)$)")),
         [fitting](const QRegularExpressionMatch& m) {
             // Here the assumed aspect is 82 %: 6.15-13 becomes 156 mm and 13 in, which gives 1841
             // mm.
             return fitting({std::trunc(kInch * number(m, 1)), 82, number(m, 2)});
         }},
    };
    return kForms;
}

} // namespace

int tyreCircumference(const QString& marking)
{
    QString text = marking.trimmed().toUpper();
    if (text.isEmpty())
        return -1;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    text.replace(QChar(0x2014), QLatin1Char('-'));
    for (const Form& form : forms()) {
        const QRegularExpressionMatch match = form.pattern.match(text);
        if (!match.hasMatch())
            continue;
        if (const std::optional<Tyre> tyre = form.read(match)) {
            // Rim diameter plus two sidewalls, times pi. For 315/80 R22.5 that is 571.5 + 504 =
            // 1075.5 mm, so 3379 mm after rounding.
            const double length = M_PI * (tyre->rim * kInch + 2 * tyre->width * tyre->aspect / 100);
            return int(std::lround(length));
        }
    }
    return -1;
}

} // namespace ovrant::qml
