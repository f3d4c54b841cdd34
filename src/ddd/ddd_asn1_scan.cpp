#include "ddd/ddd_decoder.h"

#include "ddd/ddd_asn1_identity.h"
#include "ddd/ddd_ber.h"
#include "ddd/ddd_fields.h"
#include "ddd/ddd_keys.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace ovrant::ddd {

namespace {

constexpr int maxCandidates = 64;

// One candidate structure of the scan: only its span is kept while the
// structures are chosen. A tree is held for one candidate at a time, so nested
// structures (each level a candidate holding all the levels below it) take
// memory in proportion to the file, not to the file times the nesting depth.
struct ParsedRoot {
    qint32 start = 0; // the identifier octet
    qint32 end = 0;   // just after the last octet
};

// Parses the element at `start` as a candidate root; true when it is a
// structure (a universal SEQUENCE or SET with children or more than 3 content
// octets), with `node` and `end` set.
bool parseRoot(const QByteArray& data, int start, detail::BerNode& node, int& end)
{
    end = start;
    if (!detail::parseBerNode(data, end, int(data.size()), node, 0))
        return false;
    return node.constructed && node.tagClass == 0 && (node.tag == 16 || node.tag == 17) &&
           (!node.children.isEmpty() || node.contentLength > 3);
}

// Compiled once, on first use, and only read afterwards (from any thread).
QRegularExpression compiled(const QString& pattern, bool ignoreCase = false)
{
    QRegularExpression expression(pattern, ignoreCase ? QRegularExpression::CaseInsensitiveOption
                                                      : QRegularExpression::NoPatternOption);
    expression.optimize();
    return expression;
}

const QRegularExpression& vinExpression()
{
    static const QRegularExpression expression =
        compiled(QStringLiteral("^[A-HJ-NPR-Z0-9]{17}$"), true);
    return expression;
}

QString semanticCandidateFor(const QVariantMap& row)
{
    static const QRegularExpression cardNumber = compiled(QStringLiteral("^[0-9]{14,19}$"));
    static const QRegularExpression identifier =
        compiled(QStringLiteral("^[A-Z0-9]{10,20}$"), true);
    static const QRegularExpression digit = compiled(QStringLiteral("[0-9]"));
    static const QRegularExpression dateTime =
        compiled(QStringLiteral("^\\d{2}\\.\\d{2}\\.\\d{4}"));

    const QString value = row.value(keys::value).toString().trimmed();
    const QString hex = row.value(keys::hex).toString();
    if (vinExpression().match(value).hasMatch())
        return QStringLiteral("candidate.vin");
    if (cardNumber.match(value).hasMatch())
        return QStringLiteral("candidate.cardNumber");
    if (identifier.match(value).hasMatch() && digit.match(value).hasMatch())
        return QStringLiteral("candidate.identifier");
    if (dateTime.match(value).hasMatch())
        return QStringLiteral("candidate.dateTime");
    if (hex.size() == 34) {
        const QString text = QString::fromLatin1(QByteArray::fromHex(hex.toLatin1())).trimmed();
        if (vinExpression().match(text).hasMatch())
            return QStringLiteral("candidate.vin");
    }
    if (row.contains(keys::rawTagClass) && row.value(keys::rawTagClass).toInt() == 2)
        return QStringLiteral("vendor.context[%1]").arg(row.value(keys::tag).toInt());
    return QString();
}

void annotateAsn1Fields(QVariantList& rows)
{
    for (QVariant& entry : rows) {
        QVariantMap row = entry.toMap();
        const QString candidate = semanticCandidateFor(row);
        if (!candidate.isEmpty())
            row.insert(keys::semanticField, candidate);
        row.insert(keys::normalizedValue, row.value(keys::value));
        entry = row;
    }
}

} // namespace

void Decoder::parseAsn1Data(DddReport& report, const QByteArray& data)
{
    if (data.isEmpty())
        return;

    QList<int> candidates;
    const bool mainData =
        data.size() >= 2 && quint8(data.at(0)) == 0x76 && quint8(data.at(1)) == 0x81;
    candidates.append(mainData ? 2 : 0);
    for (qsizetype p = data.indexOf('\x30', 1); p >= 0 && candidates.size() < maxCandidates;
         p = data.indexOf('\x30', p + 1))
        candidates.append(int(p));

    // Where each candidate ends, without its tree; only a structure of at most
    // 3 content octets is read whole, to see whether it holds a child.
    QList<ParsedRoot> roots;
    for (const int candidate : candidates) {
        detail::BerNode header;
        int end = candidate;
        if (!detail::parseBerSpan(data, end, int(data.size()), header, 0) || !header.constructed ||
            header.tagClass != 0 || (header.tag != 16 && header.tag != 17))
            continue;
        detail::BerNode node;
        int wholeEnd = 0;
        if (header.contentLength > 3 || parseRoot(data, candidate, node, wholeEnd))
            roots.append(ParsedRoot{header.offset, end});
    }

    // Largest first; among equal spans the earlier candidate wins.
    std::stable_sort(roots.begin(), roots.end(), [](const ParsedRoot& a, const ParsedRoot& b) {
        return qint64(a.end) - a.start > qint64(b.end) - b.start;
    });
    QList<ParsedRoot> chosen;
    for (const ParsedRoot& root : std::as_const(roots)) {
        const bool clashes = std::any_of(chosen.cbegin(), chosen.cend(), [&](const ParsedRoot& c) {
            const bool inside = root.start >= c.start && root.end <= c.end;
            const bool overlaps = root.start < c.end && root.end > c.start;
            return inside || overlaps;
        });
        if (!clashes)
            chosen.append(root);
    }
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const ParsedRoot& a, const ParsedRoot& b) { return a.start < b.start; });

    // Each chosen structure is parsed again (the reader gives the same tree
    // for the same bytes) and dropped once its rows and identity are taken.
    const QString rootPath = QStringLiteral("0");
    for (const ParsedRoot& root : std::as_const(chosen)) {
        detail::BerNode node;
        int end = 0;
        if (!parseRoot(data, root.start, node, end) || end != root.end)
            continue; // cannot happen: the bytes are the same
        QString scratchOutline;
        if (report.asn1Fields.size() < detail::asn1FieldsRowLimit)
            detail::appendBerFields(node, report.asn1Fields, scratchOutline, rootPath, 0);
        detail::extractAsn1Identity(report, node, rootPath);
    }

    annotateAsn1Fields(report.asn1Fields);

    QSet<QString> known(report.printableStrings.cbegin(), report.printableStrings.cend());
    for (const QVariant& entry : std::as_const(report.asn1Fields)) {
        const QString value = entry.toMap().value(keys::value).toString();
        if (value.isEmpty() || known.contains(value))
            continue;
        known.insert(value);
        report.printableStrings.append(value);
    }
}

} // namespace ovrant::ddd
