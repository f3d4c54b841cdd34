/*
 * Collects identity values (vehicle, driver, card and dates) from a parsed BER tree into the
 * report. extractAsn1Identity visits a node before its children; a context tag 1 to 10 is turned
 * into text, checked by validSemanticAsn1Value, stored if its field is still unset, and listed as
 * a row. The tag number ties the parts together: the field names, the value checks, the choice of
 * date reading and the member table are each picked by it, so a change to one tag's meaning has to
 * be made in all of them.
 */
#include "ddd/ddd_asn1_identity.h"
#include "ddd/ddd_ber.h"

#include <QVariantMap>

#include <array>

// Identity values of data files that carry them under the context-specific
// tags [1] .. [10] of a BER structure rather than at fixed byte positions.

namespace ovrant::ddd::detail {

namespace {

// Letter tests of the value checks; letters match without regard to case.
bool isLatinLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isCyrillicLetter(QChar c) // А..Я and а..я (Ё not included)
{
    return c.unicode() >= 0x0410 && c.unicode() <= 0x044F;
}

bool isYo(QChar c)
{
    return c.unicode() == 0x0401 || c.unicode() == 0x0451;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isPatternSpace(QChar c) // the white space of a regular-expression \s
{
    // Narrower than QChar::isSpace: a no-break space, for instance, does not count.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// True for an empty text, so the checks below also need a size test or a number that parses.
template <typename Predicate> bool all(const QString& text, Predicate predicate)
{
    for (const QChar c : text)
        if (!predicate(c))
            return false;
    return true;
}

template <typename Predicate> bool any(const QString& text, Predicate predicate)
{
    for (const QChar c : text)
        if (predicate(c))
            return true;
    return false;
}

bool isVersion(const QString& value)
{
    // Digits are tested first because toInt would also accept a sign: "+5" is refused here.
    // Leading zeros pass, so "007" is version 7, and a number too large for int leaves ok false.
    if (!all(value, isDigit))
        return false;
    bool ok = false;
    const int version = value.toInt(&ok);
    return ok && version >= 1 && version <= 255;
}

bool isVin(const QString& value)
{
    // 17 of A-H, J-N, P, R-Z and 0-9: no I, O or Q.
    return value.size() == 17 && all(value, [](QChar c) {
               if (isDigit(c))
                   return true;
               if (!isLatinLetter(c))
                   return false;
               // Folding the case first makes lower-case i, o and q fail too.
               const QChar upper = c.toUpper();
               return upper != u'I' && upper != u'O' && upper != u'Q';
           });
}

bool isRegistration(const QString& value)
{
    const auto letter = [](QChar c) { return isLatinLetter(c) || isCyrillicLetter(c); };
    // A letter and a digit must both occur: "А123ВС77" passes, while "12345" and "ABC" do not. Ё
    // is refused, unlike in isName.
    return value.size() >= 3 && value.size() <= 20 && any(value, letter) && any(value, isDigit) &&
           all(value,
               [&letter](QChar c) { return letter(c) || isDigit(c) || c == u' ' || c == u'-'; });
}

// Tests the shape, not the calendar: "14.03.2021 08:30:00" passes, and so would "99.99.2021". A
// text without leading zeros, such as "1.3.2021", fails.
bool isDate(const QString& value)
{
    // dd.MM.yyyy at the start, then white space or the end.
    if (value.size() < 10)
        return false;
    for (int i = 0; i < 10; ++i) {
        const bool dot = i == 2 || i == 5;
        if (dot ? value.at(i) != u'.' : !isDigit(value.at(i)))
            return false;
    }
    return value.size() == 10 || isPatternSpace(value.at(10));
}

bool isName(const QString& value)
{
    const auto letter = [](QChar c) { return isLatinLetter(c) || isCyrillicLetter(c) || isYo(c); };
    // The size test comes first so that at(0) has a character to read. A leading hyphen or space
    // is refused, as is a digit anywhere.
    return value.size() >= 2 && value.size() <= 80 && letter(value.at(0)) &&
           all(value, [&letter](QChar c) { return letter(c) || c == u' ' || c == u'-'; });
}

bool isCardNumber(const QString& value)
{
    return value.size() >= 10 && value.size() <= 20 && any(value, isDigit) &&
           all(value, [](QChar c) { return isLatinLetter(c) || isDigit(c) || c == u'-'; });
}

// Tags whose content is read with asn1DateText; the same four reach isDate in
// validSemanticAsn1Value, so the two must be changed together.
bool isDateTag(int tag)
{
    return tag == 4 || tag == 8 || tag == 9 || tag == 10;
}

// The identity's and the report's member of a tag 2..10.
struct IdentityMembers {
    QString DddAsn1Identity::*identity;
    QString DddReport::*report;
};

// The tag must be 2..10, since the index is tag - 2 and is not checked here. Tag 1 has no entry
// because the version is a number, not a QString. The order of the entries is the order of the
// tags.
IdentityMembers membersOf(int tag)
{
    static const std::array<IdentityMembers, 9> members{{
        {&DddAsn1Identity::vin, &DddReport::vin},
        {&DddAsn1Identity::registrationNumber, &DddReport::registrationNumber},
        {&DddAsn1Identity::vehicleFirstUseDate, &DddReport::vehicleFirstUseDate},
        {&DddAsn1Identity::driverSurname, &DddReport::driverSurname},
        {&DddAsn1Identity::driverFirstName, &DddReport::driverFirstName},
        {&DddAsn1Identity::cardNumber, &DddReport::cardNumber},
        {&DddAsn1Identity::dataStartDate, &DddReport::dataStartDate},
        {&DddAsn1Identity::dataEndDate, &DddReport::dataEndDate},
        {&DddAsn1Identity::cardWithdrawalTime, &DddReport::cardWithdrawalTime},
    }};
    return members[static_cast<std::size_t>(tag - 2)];
}

} // namespace

QString asn1SemanticFieldName(int tag)
{
    static const std::array<QString, 10> names{
        QStringLiteral("version"),
        QStringLiteral("vin"),
        QStringLiteral("registrationNumber"),
        QStringLiteral("vehicleFirstUseDate"),
        QStringLiteral("driverSurname"),
        QStringLiteral("driverFirstName"),
        QStringLiteral("cardNumber"),
        QStringLiteral("dataStartDate"),
        QStringLiteral("dataEndDate"),
        QStringLiteral("cardWithdrawalTime"),
    };
    if (tag < 1 || tag > 10)
        return {};
    return names[static_cast<std::size_t>(tag - 1)];
}

bool validSemanticAsn1Value(int tag, const QString& rawValue)
{
    // The trimmed copy serves the check alone; the caller keeps its own text.
    const QString value = rawValue.trimmed();
    if (value.isEmpty() || tag < 1 || tag > 10)
        return false;
    switch (tag) {
    case 1:
        return isVersion(value);
    case 2:
        return isVin(value);
    case 3:
        return isRegistration(value);
    case 5:
    case 6:
        return isName(value);
    case 7:
        return isCardNumber(value);
    // The range test above leaves tags 4, 8, 9 and 10 for this branch.
    default:
        return isDate(value);
    }
}

void appendAsn1SemanticField(DddReport& report, const BerNode& node, const QString& path,
                             const QString& fieldName, const QString& value)
{
    // Only the row is dropped at the limit; extractAsn1Identity has filled the identity by then.
    if (value.isEmpty() || report.asn1Fields.size() >= asn1FieldsRowLimit)
        return;
    QVariantMap row = berNodeRow(node, path, QStringLiteral("ASN.1: %1").arg(fieldName));
    row.insert(QStringLiteral("value"), value);
    row.insert(QStringLiteral("semanticField"), fieldName);
    row.insert(QStringLiteral("hex"), berHex(node));
    report.asn1Fields.append(row);
}

void extractAsn1Identity(DddReport& report, const BerNode& node, const QString& path)
{
    if (node.tagClass == 2 && node.tag >= 1 && node.tag <= 10) {
        const int tag = node.tag;
        const QString fieldName = asn1SemanticFieldName(tag);
        const QString value = isDateTag(tag) ? asn1DateText(node) : asn1ScalarText(node);
        if (validSemanticAsn1Value(tag, value)) {
            if (tag == 1) {
                bool ok = false;
                const int version = value.trimmed().toInt(&ok);
                // Zero means "not set yet", which works because a valid version is at least 1.
                if (ok && report.asn1Identity.version == 0) {
                    report.asn1Identity.version = version;
                    report.asn1Version = version;
                }
            } else {
                const IdentityMembers members = membersOf(tag);
                QString& identityField = report.asn1Identity.*members.identity;
                // The report's field is considered only when this value is the first for its tag,
                // so a later, different value can't slip into the report while the identity holds
                // the earlier one.
                if (identityField.isEmpty()) {
                    identityField = value;
                    QString& reportField = report.*members.report;
                    // A driver card's number is its identification file's.
                    const bool cardsOwn = report.fileType == DddFileType::DriverCard &&
                                          members.report == &DddReport::cardNumber;
                    if (reportField.isEmpty() && !cardsOwn)
                        reportField = value;
                }
            }
            // Added for repeated tags too: a second valid [2] leaves the stored VIN alone but
            // still gets its row.
            appendAsn1SemanticField(report, node, path, fieldName, value);
        }
    }
    // Children are walked even below an accepted tag. As the parent was handled first, an outer
    // value wins over an inner one with the same tag.
    for (qsizetype i = 0; i < node.children.size(); ++i)
        extractAsn1Identity(report, node.children.at(i), path + u'.' + QString::number(i));
}

// Looks at tags, not values, so true does not promise that extractAsn1Identity will find a valid
// value.
bool isTypedIdentityRoot(const BerNode& node)
{
    if (node.tagClass != 0 || (node.tag != 16 && node.tag != 17))
        return false;
    for (const BerNode& child : node.children)
        if (child.tagClass == 2 && child.tag >= 1 && child.tag <= 10)
            return true;
    return false;
}

} // namespace ovrant::ddd::detail
