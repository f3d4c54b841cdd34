#include "ddd/ddd_decoder.h"

#include "ddd/ddd_decoder_internal.h"
#include "ddd/ddd_keys.h"

#include <QRegularExpression>
#include <QSet>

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
const QRegularExpression& cardNumberExpression()
{
    static const QRegularExpression e = compiled(QStringLiteral("\\b[0-9]{14,19}\\b"), false);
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
const QRegularExpression& secondCardNumberExpression()
{
    static const QRegularExpression e = compiled(QStringLiteral("\\b[A-Z0-9]{10,20}\\b"), true);
    return e;
}
const QRegularExpression& anchoredVinExpression()
{
    static const QRegularExpression e = compiled(QStringLiteral("^[A-HJ-NPR-Z0-9]{17}$"), true);
    return e;
}

// One expression searched over the candidate list: the matched part of the
// first text in which it matches.
// `shortest` is the length of the shortest text the expression can match, so
// shorter texts (most 16-byte window texts) are passed over without a match.
struct Search {
    Search(const QRegularExpression* e, qsizetype minLength, bool wanted = true)
        : expression(e), shortest(minLength), done(!wanted)
    {
    }
    const QRegularExpression* expression;
    qsizetype shortest;
    QString match;
    bool done;
};

// The candidate list is the report's printable strings, then the texts of the
// file's 16-byte windows that are not among them. It is walked once, lazily,
// for all searches together: a file has nearly one window text per byte.
void searchCandidates(const QStringList& printable, const QByteArray& data, QList<Search>& searches)
{
    qsizetype open = std::count_if(searches.cbegin(), searches.cend(),
                                   [](const Search& search) { return !search.done; });
    if (open == 0)
        return;
    const auto visit = [&](const QString& text) {
        for (Search& search : searches) {
            if (search.done || text.size() < search.shortest)
                continue;
            const QRegularExpressionMatch match = search.expression->match(text);
            if (match.hasMatch()) {
                search.match = match.captured(0);
                search.done = true;
                --open;
            }
        }
        return open > 0;
    };
    for (const QString& text : printable) {
        if (!visit(text))
            return;
    }
    const QSet<QString> seen(printable.cbegin(), printable.cend());
    detail::forEachKnownHexCandidate(
        data, [&](const QString& text) { return seen.contains(text) ? true : visit(text); });
}

QString findCandidate(const QStringList& printable, const QByteArray& data,
                      const QRegularExpression& expression, qsizetype shortest)
{
    QList<Search> searches{Search(&expression, shortest)};
    searchCandidates(printable, data, searches);
    return searches.first().match;
}

} // namespace

void Decoder::extractMetadata(DddReport& report, const QByteArray& data)
{
    const bool card = report.fileType == DddFileType::DriverCard;

    // A search whose result could not be used is not run: the outcome is the
    // same, and an unused search would walk every window of the file.
    QList<Search> searches{
        Search(&vinExpression(), 17, report.vin.isEmpty()),
        Search(&cardNumberExpression(), 14, card && report.cardNumber.isEmpty()),
        Search(&registrationExpression(), 6, report.registrationNumber.isEmpty())};
    searchCandidates(report.printableStrings, data, searches);
    const QString vin = searches.at(0).match;
    const QString cardNumber = searches.at(1).match;
    const QString registration = searches.at(2).match;

    if (report.vin.isEmpty())
        report.vin = vin;
    if (card && report.cardNumber.isEmpty())
        report.cardNumber = cardNumber;
    if (report.registrationNumber.isEmpty() && registration != report.vin &&
        registration != report.cardNumber)
        report.registrationNumber = registration;
    if (card && report.cardNumber.isEmpty())
        report.cardNumber =
            findCandidate(report.printableStrings, data, secondCardNumberExpression(), 10);

    if (!report.vin.isEmpty())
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
