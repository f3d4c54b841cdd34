/*
 * Orders firmware versions, read as hexadecimal numbers, and program versions, read as dotted
 * numbers, and turns the order into status words. Text that cannot be read has no order: it ends
 * as an empty word, false or no value, not as "older".
 */
#include "updates/update_versions.h"

#include <QVersionNumber>

namespace ovrant::updates {

namespace {

// The sign is that of the installed version against the offered one, so a negative number means an
// update.
QString wordFor(int comparison)
{
    if (comparison == 0) {
        return QString::fromUtf8(kVersionCurrent);
    }
    return QString::fromUtf8(comparison < 0 ? kVersionUpdate : kVersionNewer);
}

std::optional<QVersionNumber> parseProgramVersion(const QString& text)
{
    qsizetype suffix = 0;
    const QVersionNumber version = QVersionNumber::fromString(text, &suffix);
    if (version.isNull() || suffix != text.size()) {
        return std::nullopt;
    }
    return version;
}

} // namespace

std::optional<quint64> parseFirmwareVersion(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // Tested by hand because toULongLong() in base 16 would also take a prefix, as in "0x10".
    for (const QChar c : trimmed) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const quint64 value = trimmed.toULongLong(&ok, 16);
    // Digits alone can still overflow 64 bits, as "10000000000000000" does.
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

bool firmwareVersionsMatch(const QString& a, const QString& b)
{
    const auto left = parseFirmwareVersion(a);
    const auto right = parseFirmwareVersion(b);
    // Numbers are compared, so "0A" matches "a"; two unreadable texts do not match.
    return left && right && *left == *right;
}

QString firmwareStatusWord(const QString& installed, quint64 available)
{
    const auto version = parseFirmwareVersion(installed);
    if (!version || available == 0) {
        return {};
    }
    // Installed "0000000A" is 10; against an available 11 it gives -1, the update word.
    return wordFor(*version < available ? -1 : (*version == available ? 0 : 1));
}

bool firmwareUpdateNeeded(const QString& installed, quint64 available)
{
    const auto version = parseFirmwareVersion(installed);
    return version && available != 0 && *version < available;
}

std::optional<int> compareProgramVersions(const QString& a, const QString& b)
{
    const auto left = parseProgramVersion(a);
    const auto right = parseProgramVersion(b);
    if (!left || !right) {
        return std::nullopt;
    }
    return QVersionNumber::compare(*left, *right);
}

QString programStatusWord(const QString& running, const QString& found)
{
    if (found.isEmpty()) {
        return {};
    }
    const auto comparison = compareProgramVersions(running, found);
    return comparison ? wordFor(*comparison) : QString();
}

} // namespace ovrant::updates
