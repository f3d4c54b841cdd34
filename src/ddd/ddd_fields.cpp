#include "ddd/ddd_decoder_internal.h"

#include <QSet>
#include <QTimeZone>

#include <cstdlib>

namespace ovrant::ddd::detail {

namespace {

// True when [offset, offset + length) lies inside data; 64-bit so that no sum
// of two int values can wrap.
bool fieldInRange(const QByteArray& data, int offset, int length)
{
    return offset >= 0 && length >= 1 &&
           static_cast<qint64>(offset) + static_cast<qint64>(length) <=
               static_cast<qint64>(data.size());
}

uchar byteAt(const QByteArray& data, qsizetype index)
{
    return static_cast<uchar>(data.at(index));
}

QDateTime utcTime(quint32 seconds)
{
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds), Qt::UTC);
}

bool yearWithin(const QDateTime& time, int first, int last)
{
    const int year = time.date().year();
    return time.isValid() && year >= first && year <= last;
}

QString formatChecked(quint32 seconds, bool local, int firstYear, const QString& format)
{
    if (seconds == 0 || seconds > 0xF0000000u)
        return {};
    const QDateTime utc = utcTime(seconds);
    if (!yearWithin(utc, firstYear, 2100))
        return {};
    return (local ? utc.toLocalTime() : utc).toString(format);
}

} // namespace

QString readFixedText(const QByteArray& data, int offset, int length)
{
    if (!fieldInRange(data, offset, length))
        return {};
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i) {
        const uchar b = byteAt(data, offset + i);
        text.append(b == 0x00 || b == 0x05 ? QChar(u' ') : QChar(b));
    }
    return text.trimmed();
}

QString readAsciiWithReplacement(const QByteArray& data, int offset, int length)
{
    if (!fieldInRange(data, offset, length))
        return {};
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i) {
        const uchar b = byteAt(data, offset + i);
        if (b == 0x00)
            continue;
        text.append(b >= 0x20 && b <= 0x7E ? QChar(b) : QChar(u'?'));
    }
    return text.trimmed();
}

QString readCalibrationText(const QByteArray& data, int offset, int length)
{
    if (!fieldInRange(data, offset, length))
        return {};
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i) {
        const uchar b = byteAt(data, offset + i);
        if (b <= 0x20)
            text.append(QChar(u' '));
        else if (b <= 0x7F)
            text.append(QChar(b));
        else if (b == 0xA1)
            text.append(QChar(char16_t(0x0401)));
        else if (b >= 0xB0 && b <= 0xEF)
            text.append(QChar(char16_t(b + 0x360)));
        else if (b >= 0xF0)
            text.append(QChar(char16_t(b + 0x350)));
        else
            text.append(QChar(u'?'));
    }
    return text.simplified();
}

QString readWindows1251Text(const QByteArray& data, int offset, int length)
{
    if (!fieldInRange(data, offset, length))
        return {};
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i) {
        const uchar b = byteAt(data, offset + i);
        if (b == 0x00 || b == 0x20)
            text.append(QChar(u' '));
        else if (b < 0x80)
            text.append(QChar(b));
        else if (b == 0xA8)
            text.append(QChar(char16_t(0x0401)));
        else if (b == 0xB8)
            text.append(QChar(char16_t(0x0451)));
        else if (b >= 0xC0)
            text.append(QChar(char16_t(b + 0x350)));
        else
            text.append(QChar(u'?'));
    }
    return text;
}

quint32 readBe32(const QByteArray& data, int offset)
{
    if (!fieldInRange(data, offset, 4))
        return 0;
    return (quint32(byteAt(data, offset)) << 24) | (quint32(byteAt(data, offset + 1)) << 16) |
           (quint32(byteAt(data, offset + 2)) << 8) | quint32(byteAt(data, offset + 3));
}

quint32 readLe32(const QByteArray& data, int offset)
{
    if (!fieldInRange(data, offset, 4))
        return 0;
    return quint32(byteAt(data, offset)) | (quint32(byteAt(data, offset + 1)) << 8) |
           (quint32(byteAt(data, offset + 2)) << 16) | (quint32(byteAt(data, offset + 3)) << 24);
}

QStringList printableStrings(const QByteArray& data)
{
    QStringList result;
    QSet<QString> seen;
    qsizetype runStart = 0;
    qsizetype runLength = 0;
    const auto endRun = [&] {
        if (runLength >= 4) {
            const QString text =
                QString::fromLatin1(data.constData() + runStart, runLength).trimmed();
            if (!text.isEmpty() && !seen.contains(text)) {
                seen.insert(text);
                result.append(text);
            }
        }
        runLength = 0;
    };
    for (qsizetype i = 0; i < data.size(); ++i) {
        const uchar b = byteAt(data, i);
        if (b >= 0x20 && b <= 0x7E) {
            if (runLength == 0)
                runStart = i;
            ++runLength;
        } else {
            endRun();
        }
    }
    endRun();
    return result;
}

QString formatUnix(quint32 seconds, bool local)
{
    return formatChecked(seconds, local, 2000, QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString formatUnixCSharp(quint32 seconds, bool local)
{
    return formatChecked(seconds, local, 1970, QStringLiteral("dd.MM.yyyy H:mm:ss"));
}

QString formatSpecificConditionTime(quint32 seconds)
{
    if (seconds == 0 || seconds == 0xFFFFFFFFu)
        return {};
    const QDateTime utc = utcTime(seconds);
    if (!yearWithin(utc, 2000, 2100))
        return {};
    return utc.addSecs(-10800).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString formatUnixUniversalCSharp(const QByteArray& data, int offset, const QString& format)
{
    return formatUnixUniversalCSharp(data, offset, format, QDateTime::currentDateTimeUtc());
}

QString formatUnixUniversalCSharp(const QByteArray& data, int offset, const QString& format,
                                  const QDateTime& now)
{
    if (!fieldInRange(data, offset, 4))
        return {};
    const QDateTime little =
        QDateTime::fromSecsSinceEpoch(static_cast<qint64>(readLe32(data, offset)), Qt::LocalTime);
    const QDateTime big = utcTime(readBe32(data, offset));
    const bool littlePlausible = yearWithin(little, 2000, 2100);
    const bool bigPlausible = yearWithin(big, 2000, 2100);
    if (!littlePlausible && !bigPlausible)
        return {};
    if (littlePlausible && bigPlausible) {
        const qint64 toBig = std::llabs(now.msecsTo(big));
        const qint64 toLittle = std::llabs(now.msecsTo(little));
        return (toBig < toLittle ? big : little).toString(format);
    }
    return (bigPlausible ? big : little).toString(format);
}

} // namespace ovrant::ddd::detail
