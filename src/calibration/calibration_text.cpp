/*
 * Converts between the byte fields of calibration payloads and text, and reads plain decimal
 * numbers. Decoding for display, the fixed-width field and the registration number each have their
 * own character set, so the functions are not interchangeable. No state is kept between calls.
 */
#include "calibration/calibration_internal.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace ovrant::calibration::detail {

namespace {

constexpr char kRegistrationCodePage[] = "ISO-8859-5";

} // namespace

bool need(const QByteArray& bytes, qsizetype n, QString* error)
{
    if (bytes.size() >= n)
        return true;
    return fail(error, QStringLiteral("DID payload is too short: %1, expected at least %2 bytes")
                           .arg(bytes.size())
                           .arg(n));
}

QString localString(const QByteArray& bytes)
{
    // The tachograph's texts are in the workshop PCs' ANSI code page; Linux's
    // own 8-bit encoding is UTF-8 and would turn them into U+FFFD.
    QStringDecoder decoder("windows-1251");
    QString text = decoder.decode(bytes);
    // NULs go before the trimming, because trimmed() doesn't treat them as blanks: "AB", a blank
    // and a NUL would otherwise keep the blank.
    text.remove(QChar(u'\0'));
    return text.trimmed();
}

QString printableAscii(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<quint8>(c);
        if (byte >= 0x20 && byte <= 0x7E)
            text.append(QChar(byte));
    }
    return text.trimmed();
}

QByteArray paddedAscii(const QString& text, qsizetype n)
{
    // Cuts first, then pads: "AB" with n = 4 becomes "AB" and two blanks, and "ABCDE" becomes
    // "ABCD".
    QByteArray bytes = text.toLatin1().left(n);
    if (bytes.size() < n)
        bytes.append(n - bytes.size(), ' ');
    return bytes;
}

QByteArray registrationBytes(const QString& text)
{
    QStringEncoder encoder(kRegistrationCodePage);
    return encoder.encode(text);
}

QString registrationText(const QByteArray& bytes)
{
    QStringDecoder decoder(kRegistrationCodePage);
    return decoder.decode(bytes);
}

// The result is written only on success, so a caller's initial value survives a refusal.
bool readUnsigned(QStringView text, quint32* result)
{
    if (text.isEmpty())
        return false;
    quint64 number = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        number = number * 10 + quint64(c.unicode() - u'0');
        // Checked after each digit, so number is at most 4294967295 before the next multiplication
        // and the 64-bit product can't wrap, however long the text is. "4294967295" is accepted
        // and "4294967296" is refused.
        if (number > 0xFFFFFFFFull)
            return false;
    }
    if (result)
        *result = quint32(number);
    return true;
}

} // namespace ovrant::calibration::detail
