/*
 * Checks the workshop's details before they are saved and yields the message for the first rule
 * they break. The main check trims copies of the fields, looks for empty ones, then matches each
 * against a pattern or, for the phone, a hand-written scan. The patterns are built on first use
 * and kept for later calls. Nothing here changes the caller's data, so accepted fields still carry
 * their outer blanks.
 */
#include "qml/settings/workshop_validation.h"

#include <QRegularExpression>

namespace ovrant::qml {
namespace {

constexpr int kMaxPhoneLength = 32;

// The letters, the blank and the fourteen signs a workshop name may use.
const QString kNameCharacters =
    QStringLiteral("A-Za-z\u0410-\u042F\u0430-\u044F\u0401\u0451 .,'\u2019\"\u00AB\u00BB()&"
                   "\u2116+/\\-");

const QRegularExpression& namePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[") + kNameCharacters +
                                            QStringLiteral("]{1,100}$"));
    return pattern;
}

const QRegularExpression& addressPattern()
{
    // The shared characters end in an escaped hyphen, so the appended 0-9 starts a range of its
    // own.
    static const QRegularExpression pattern(QStringLiteral("^[") + kNameCharacters +
                                            QStringLiteral("0-9]{1,150}$"));
    return pattern;
}

const QRegularExpression& letterPattern()
{
    // U+0401 and U+0451 lie outside the two Cyrillic ranges and have to be named separately.
    static const QRegularExpression pattern(
        QStringLiteral("[A-Za-z\u0410-\u042F\u0430-\u044F\u0401\u0451]"));
    return pattern;
}

const QRegularExpression& postalCodePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{6}$"));
    return pattern;
}

const QRegularExpression& workshopMarkPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,5}$"));
    return pattern;
}

// The pattern allows up to 150 characters, so a shorter limit such as the city's 100 needs the
// size test. The letter test refuses a text like "12/3", which the pattern alone would accept.
bool isAddress(const QString& text, int maxLength)
{
    return text.size() <= maxLength && addressPattern().match(text).hasMatch() &&
           letterPattern().match(text).hasMatch();
}

// ASCII digits only; QChar::isDigit() would also take the digits of other scripts.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

bool isValidRussianPhone(const QString& p)
{
    if (p.isEmpty() || p.size() > kMaxPhoneLength)
        return false;
    const bool plus = p.front() == QLatin1Char('+');
    // A number that opens with a bracket, such as "(495) 123-45-67", is refused here.
    if (!plus && !isDigit(p.front()))
        return false;
    QString digits;
    int depth = 0;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p.at(i);
        if (isDigit(c)) {
            digits.append(c);
        } else if (c == QLatin1Char('+')) {
            if (i != 0)
                return false;
        } else if (c == QLatin1Char('(')) {
            // A second "(" before the first is closed makes the depth 2 and fails; a ")" without
            // its "(" makes it -1 and fails below. Separate groups one after another pass.
            if (++depth != 1)
                return false;
        } else if (c == QLatin1Char(')')) {
            if (--depth != 0)
                return false;
        } else if (c != QLatin1Char(' ') && c != QLatin1Char('-') && c != QLatin1Char('.')) {
            return false;
        }
    }
    if (depth != 0 || !isDigit(p.back()))
        return false;
    // Ten digits carry no country code, so a "+" before them is refused.
    if (digits.size() == 10)
        return !plus;
    if (digits.size() == 11) {
        const QChar first = digits.front();
        // "+7 (495) 123-45-67" gives 11 digits led by 7 and passes; with 8 in place of 7 it passes
        // only without the "+".
        return plus ? first == QLatin1Char('7')
                    : (first == QLatin1Char('7') || first == QLatin1Char('8'));
    }
    return false;
}

QString workshopDataError(const WorkshopData& data)
{
    const QString name = data.name.trimmed();
    const QString post = data.post.trimmed();
    const QString city = data.city.trimmed();
    const QString street = data.street.trimmed();
    const QString phone = data.phone.trimmed();
    const QString mark = data.mark.trimmed();

    // The order of the rows decides which empty field is reported first.
    const std::pair<const QString*, const char*> required[] = {
        {&name, "Наименование мастерской"},
        {&post, "Индекс"},
        {&city, "Город"},
        {&street, "Улица"},
        {&phone, "Телефон"},
        {&mark, "Допуск РФ №"},
    };
    for (const auto& [value, label] : required) {
        if (value->isEmpty())
            return QStringLiteral(
                       "Заполните обязательное поле «%1». Обязательны все данные мастерской.")
                .arg(QString::fromUtf8(label));
    }
    // The second match refuses a name made of signs alone, such as "...".
    if (!namePattern().match(name).hasMatch() || !letterPattern().match(name).hasMatch())
        return QStringLiteral("Наименование мастерской: используйте буквы и допустимые знаки "
                              "препинания, без цифр; не более 100 символов.");
    if (!postalCodePattern().match(post).hasMatch())
        return QStringLiteral("Индекс должен состоять ровно из 6 цифр.");
    if (!isAddress(city, 100))
        return QStringLiteral("Город: используйте название буквами и допустимые знаки адреса; не "
                              "более 100 символов.");
    if (!isAddress(street, 150))
        return QStringLiteral("Улица и номер дома: используйте буквы, цифры и знаки адреса; не "
                              "более 150 символов.");
    if (!isValidRussianPhone(phone))
        return QStringLiteral("Российский телефон должен содержать 10 цифр без кода страны или 11 "
                              "цифр с кодом 7/8. Допустимы только +, пробелы, скобки, точка и "
                              "дефис.");
    // Matched as text, so leading zeros count towards the five digits: "00123" passes, "000123"
    // does not.
    if (!workshopMarkPattern().match(mark).hasMatch())
        return QStringLiteral("Номер допуска / клеймо должен состоять из 1–5 цифр.");
    return QString();
}

} // namespace ovrant::qml
