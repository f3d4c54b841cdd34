#include "reports/compact_json.h"

#include "ddd/ddd_compact_rows.h"

#include <QJsonDocument>

namespace ovrant::reports::store {

namespace {

// A compact JSON writer for the values that dataset rows hold, giving the
// very text of QJsonDocument::fromVariant(...).toJson(Compact) decoded from
// UTF-8, several times faster. A value of any other type makes it give up
// (false), and the caller takes the toolkit's own conversion.
class CompactJsonWriter {
public:
    explicit CompactJsonWriter(QString& out) : m_out(out) {}

    bool value(const QVariant& value)
    {
        switch (value.metaType().id()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            m_out += QLatin1String("null");
            return true;
        case QMetaType::Bool:
            m_out += value.toBool() ? QLatin1String("true") : QLatin1String("false");
            return true;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
            integer(value.toLongLong());
            return true;
        case QMetaType::ULongLong:
            if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                return false;
            integer(value.toLongLong());
            return true;
        case QMetaType::Double:
            number(value.toDouble());
            return true;
        case QMetaType::QString:
            string(*static_cast<const QString*>(value.constData()));
            return true;
        case QMetaType::QStringList: {
            const auto& list = *static_cast<const QStringList*>(value.constData());
            m_out += QLatin1Char('[');
            for (qsizetype i = 0; i < list.size(); ++i) {
                if (i > 0)
                    m_out += QLatin1Char(',');
                string(list.at(i));
            }
            m_out += QLatin1Char(']');
            return true;
        }
        case QMetaType::QVariantList:
            return array(*static_cast<const QVariantList*>(value.constData()));
        case QMetaType::QVariantMap:
            return object(*static_cast<const QVariantMap*>(value.constData()));
        default:
            // A compact row of a bulk dataset is written as its map.
            if (ddd::compactRow(value))
                return object(value.toMap());
            return false;
        }
    }

    bool array(const QVariantList& list)
    {
        m_out += QLatin1Char('[');
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                m_out += QLatin1Char(',');
            if (!value(list.at(i)))
                return false;
        }
        m_out += QLatin1Char(']');
        return true;
    }

    // Members in the map's own (ascending) key order, which is the order of
    // the toolkit's JSON objects as well.
    bool object(const QVariantMap& map)
    {
        m_out += QLatin1Char('{');
        bool first = true;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!first)
                m_out += QLatin1Char(',');
            first = false;
            string(it.key());
            m_out += QLatin1Char(':');
            if (!value(it.value()))
                return false;
        }
        m_out += QLatin1Char('}');
        return true;
    }

private:
    void integer(qint64 number)
    {
        char16_t digits[24];
        char16_t* end = digits + 24;
        char16_t* p = end;
        // Negative numbers are built negative so that the smallest one fits.
        const bool negative = number < 0;
        do {
            const int digit = static_cast<int>(number % 10);
            *--p = char16_t(u'0' + (negative ? -digit : digit));
            number /= 10;
        } while (number != 0);
        if (negative)
            *--p = u'-';
        m_out.append(reinterpret_cast<const QChar*>(p), end - p);
    }

    // A double that is a whole number of at most 53 bits is written as an
    // integer (QJsonValue keeps it as one); any other finite double in its
    // shortest form; infinities and NaN as null.
    void number(double d)
    {
        constexpr double exact = 9007199254740992.0; // 2^53
        if (!std::isfinite(d))
            m_out += QLatin1String("null");
        else if (std::trunc(d) == d && d >= -exact && d <= exact)
            integer(static_cast<qint64>(d));
        else
            m_out += QString::number(d, 'g', QLocale::FloatingPointShortest);
    }

    // Quote, backslash and control characters escaped as JSON has them, a
    // surrogate without its partner as a backslash-u escape with lower-case
    // digits, everything else (U+007F, all non-ASCII, valid surrogate pairs)
    // unchanged.
    void string(const QString& text)
    {
        static const char hexDigits[] = "0123456789abcdef";
        const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
        const qsizetype n = text.size();
        m_out += QLatin1Char('"');
        qsizetype run = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = s[i];
            if (u >= 0x20 && u != u'"' && u != u'\\' && !QChar::isSurrogate(u))
                continue;
            if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
                ++i;
                continue;
            }
            m_out.append(reinterpret_cast<const QChar*>(s + run), i - run);
            run = i + 1;
            m_out += QLatin1Char('\\');
            switch (u) {
            case u'"':
                m_out += QLatin1Char('"');
                break;
            case u'\\':
                m_out += QLatin1Char('\\');
                break;
            case 0x08:
                m_out += QLatin1Char('b');
                break;
            case 0x0C:
                m_out += QLatin1Char('f');
                break;
            case 0x0A:
                m_out += QLatin1Char('n');
                break;
            case 0x0D:
                m_out += QLatin1Char('r');
                break;
            case 0x09:
                m_out += QLatin1Char('t');
                break;
            default: {
                const char escape[] = {'u', hexDigits[(u >> 12) & 0xF], hexDigits[(u >> 8) & 0xF],
                                       hexDigits[(u >> 4) & 0xF], hexDigits[u & 0xF]};
                m_out += QLatin1String(escape, 5);
            }
            }
        }
        m_out.append(reinterpret_cast<const QChar*>(s + run), n - run);
        m_out += QLatin1Char('"');
    }

    QString& m_out;
};

QString toolkitJson(const QVariant& value)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}

} // namespace

QString jsonText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    const int type = value.metaType().id();
    if (type == QMetaType::QVariantMap || type == QMetaType::QVariantList) {
        QString text;
        CompactJsonWriter writer(text);
        const bool written =
            type == QMetaType::QVariantMap
                ? writer.object(*static_cast<const QVariantMap*>(value.constData()))
                : writer.array(*static_cast<const QVariantList*>(value.constData()));
        return written ? text : toolkitJson(value);
    }
    if (ddd::compactRow(value))
        return compactJson(value.toMap());
    return value.toString();
}

QString compactJson(const QVariantMap& map)
{
    QString text;
    text.reserve(256);
    if (CompactJsonWriter(text).object(map))
        return text;
    return toolkitJson(map);
}

} // namespace ovrant::reports::store
