#include "ddd/ddd_decoder.h"

#include "ddd/ddd_block_names.h"
#include "ddd/ddd_fields.h"
#include "ddd/ddd_keys.h"

#include <QRegularExpression>

#include <algorithm>

namespace ovrant::ddd {

namespace {

// Compiled once, on first use, and only read afterwards (from any thread).
QRegularExpression compiled(const QString& pattern, bool ignoreCase)
{
    QRegularExpression expression(pattern, ignoreCase ? QRegularExpression::CaseInsensitiveOption
                                                      : QRegularExpression::NoPatternOption);
    expression.optimize();
    return expression;
}

const QRegularExpression& vinExpression()
{
    static const QRegularExpression e = compiled(QStringLiteral("\\b[A-HJ-NPR-Z0-9]{17}\\b"), true);
    return e;
}
const QRegularExpression& registrationExpression()
{
    static const QRegularExpression e =
        compiled(QStringLiteral("\\b(?=[A-Z0-9]{6,12}\\b)(?=[A-Z0-9]*[A-Z])(?=[A-Z0-9]*[0-9])"
                                "[A-Z0-9-]+\\b"),
                 true);
    return e;
}
const QRegularExpression& anchoredVinExpression()
{
    static const QRegularExpression e = compiled(QStringLiteral("^[A-HJ-NPR-Z0-9]{17}$"), true);
    return e;
}

// What a text must hold for an expression to have a chance of matching in it:
// a run of at least `run` letters and digits (digits only when `digitsOnly`),
// with a letter and a digit in the same run when `letterAndDigit`. Every
// expression here needs one; the test is cheap and rejects nearly every text
// of a binary file, so the expression runs on few texts.
struct Need {
    int run = 0;
    bool digitsOnly = false;
    bool letterAndDigit = false;
};

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

char16_t codeUnit(QChar c)
{
    return c.unicode();
}

char16_t codeUnit(char c)
{
    return static_cast<uchar>(c);
}

// Exact for texts of Latin-1 characters, for which the bracket classes above,
// ignoring case or not, match only ASCII letters and digits. Texts with other
// characters are always tried: ignoring case, [A-Z] also matches characters
// such as U+212A KELVIN SIGN.
template <typename Text> bool mayMatch(const Need& need, const Text& text)
{
    int run = 0;
    bool letter = false;
    bool digit = false;
    for (const auto unit : text) {
        const char16_t c = codeUnit(unit);
        if (c > 0xFF)
            return true;
        const bool isDigit = isAsciiDigit(c);
        const bool isLetter = !need.digitsOnly && isAsciiLetter(c);
        if (!isDigit && !isLetter) {
            run = 0;
            letter = digit = false;
            continue;
        }
        ++run;
        letter = letter || isLetter;
        digit = digit || isDigit;
        if (run >= need.run && (!need.letterAndDigit || (letter && digit)))
            return true;
    }
    return false;
}

// The window bytes' test: a run of need.run letters or digits covers one of
// the positions need.run - 1, 2 * need.run - 1, ...; when none of them holds
// one, there is no such run (nearly every window of a binary file), else the
// bytes are tested whole.
bool mayMatchBytes(const Need& need, QByteArrayView bytes)
{
    for (qsizetype i = need.run - 1; i < bytes.size(); i += need.run) {
        const char16_t c = codeUnit(bytes.at(i));
        if (isAsciiDigit(c) || (!need.digitsOnly && isAsciiLetter(c)))
            return mayMatch(need, bytes);
    }
    return false;
}

// One expression searched over the candidate list: the matched part of the
// first text in which it matches.
using Shape = bool (*)(const QString&);

bool anyShape(const QString&)
{
    return true;
}

// A VIN: 17 characters of the ISO 3779 alphabet (upper-case letters without
// I, O and Q, and digits). The expression ignores case; the shape does not.
bool hasVinShape(const QString& text)
{
    if (text.size() != 17)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool digit = u >= u'0' && u <= u'9';
        const bool letter = u >= u'A' && u <= u'Z' && u != u'I' && u != u'O' && u != u'Q';
        if (!digit && !letter)
            return false;
    }
    return true;
}

// A registration: letters and digits (and dashes), at least one letter and
// one digit, and no run of two or more lower-case letters (a piece of a word
// or an address, not a plate).
bool hasRegistrationShape(const QString& text)
{
    bool letter = false;
    bool digit = false;
    int lowerRun = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool lower = u >= u'a' && u <= u'z';
        lowerRun = lower ? lowerRun + 1 : 0;
        if (lowerRun >= 2)
            return false;
        digit = digit || (u >= u'0' && u <= u'9');
        letter = letter || lower || (u >= u'A' && u <= u'Z');
    }
    return letter && digit;
}

struct Search {
    Search(const QRegularExpression* e, Need n, bool wanted = true, Shape s = anyShape)
        : expression(e), need(n), shape(s), done(!wanted)
    {
    }
    const QRegularExpression* expression;
    Need need;
    Shape shape;
    QString match;
    bool done;
};

constexpr int windowLength = 16; // the longest window text

// The candidate list is the report's printable strings, then the texts of the
// file's 16-byte windows that are not among them. It is walked once, lazily,
// for all searches together: a file has nearly one window text per byte.
// A text met a second time is not tried again by the list; trying it again
// would change nothing either, as it did not match the first time. So the
// window texts equal to a printable string need not be left out, and windows
// in which no open search can match are passed over before their text is
// built.
void searchCandidates(const QStringList& printable, const QByteArray& data, QList<Search>& searches)
{
    qsizetype open = std::count_if(searches.cbegin(), searches.cend(),
                                   [](const Search& search) { return !search.done; });
    if (open == 0)
        return;
    const auto visit = [&](const QString& text) {
        for (Search& search : searches) {
            if (search.done || !mayMatch(search.need, text))
                continue;
            // Every match of the text is tried: a candidate without the
            // field's shape is passed over.
            QRegularExpressionMatchIterator matches = search.expression->globalMatch(text);
            while (matches.hasNext()) {
                const QString found = matches.next().captured(0);
                if (search.shape(found)) {
                    search.match = found;
                    search.done = true;
                    --open;
                    break;
                }
            }
        }
        return open > 0;
    };
    for (const QString& text : printable) {
        if (!visit(text))
            return;
    }
    // A run in a window is a run in the file: a file without one is not walked.
    const bool windowsMayMatch =
        std::any_of(searches.cbegin(), searches.cend(), [&](const Search& search) {
            return !search.done && search.need.run <= windowLength &&
                   mayMatch(search.need, QByteArrayView(data));
        });
    if (!windowsMayMatch)
        return;
    detail::forEachKnownHexCandidate(
        data,
        [&](QByteArrayView bytes) {
            return std::any_of(searches.cbegin(), searches.cend(), [&](const Search& search) {
                return !search.done && mayMatchBytes(search.need, bytes);
            });
        },
        visit);
}

} // namespace

void Decoder::extractMetadata(DddReport& report, const QByteArray& data)
{
    const bool card = report.fileType == DddFileType::DriverCard;

    // A search whose result could not be used is not run: the outcome is the
    // same, and an unused search would walk every window of the file. A
    // card's vehicle texts come from its own records only: a card holds
    // certificates and addresses whose pieces look like them. Its number
    // comes from its identification file only: a certificate's registration
    // number looks like one, so without that file the number stays empty.
    QList<Search> searches{
        Search(&vinExpression(), Need{17}, !card && report.vin.isEmpty(), hasVinShape),
        Search(&registrationExpression(), Need{6, false, true},
               !card && report.registrationNumber.isEmpty(), hasRegistrationShape)};
    searchCandidates(report.printableStrings, data, searches);
    const QString vin = searches.at(0).match;
    const QString registration = searches.at(1).match;

    if (!card && report.vin.isEmpty())
        report.vin = vin;
    if (!card && report.registrationNumber.isEmpty() && registration != report.vin &&
        registration != report.cardNumber)
        report.registrationNumber = registration;

    if (card || !report.vin.isEmpty())
        return;
    for (const QVariant& entry : std::as_const(report.asn1Fields)) {
        const QVariantMap row = entry.toMap();
        const QString hex = row.value(keys::hex).toString();
        if (row.value(keys::length).toLongLong() != 17 || hex.size() != 34)
            continue;
        const QString text = QString::fromLatin1(QByteArray::fromHex(hex.toLatin1())).trimmed();
        if (anchoredVinExpression().match(text).hasMatch()) {
            report.vin = text;
            return;
        }
    }
}

} // namespace ovrant::ddd
