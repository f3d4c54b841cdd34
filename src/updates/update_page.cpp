/*
 * Picks the firmware version and the installer link out of the product page's text with regular
 * expressions, and converts between versions and file names. A match is not yet an answer: the
 * firmware digits must also parse to a number other than 0, and the link must lie on the site.
 * Otherwise the result is empty.
 */
#include "updates/update_page.h"

#include "updates/update_site.h"
#include "updates/update_versions.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace ovrant::updates {

namespace {

constexpr auto kCaseless = QRegularExpression::CaseInsensitiveOption;

} // namespace

QString findFirmwareVersion(const QString& page)
{
    // [\s\S] also crosses line breaks, and the lazy count stops at the image link nearest to the
    // heading.
    static const QRegularExpression pattern(
        QStringLiteral("Актуальная\\s+прошивка\\s+тахографа[\\s\\S]{0,8000}?"
                       "tacho_101_([0-9a-f]{8})\\.bin"),
        kCaseless);
    const QRegularExpressionMatch match = pattern.match(page);
    if (!match.hasMatch()) {
        return {};
    }
    const QString digits = match.captured(1);
    const auto number = parseFirmwareVersion(digits);
    // "00000000" fits the pattern, but 0 means "no version" to the comparisons.
    if (!number || *number == 0) {
        return {};
    }
    return digits.toUpper();
}

QString firmwareFileName(const QString& version)
{
    return QStringLiteral("tacho_101_%1.bin").arg(version.trimmed().toLower());
}

QUrl findInstallerLink(const QString& page, const QUrl& pageUrl, const QUrl& base)
{
    static const QRegularExpression pattern(
        QStringLiteral("href\\s*=\\s*[\"']([^\"']*Ovrant-Setup-[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+"
                       "\\.run)[\"']"),
        kCaseless);
    const QRegularExpressionMatch match = pattern.match(page);
    if (!match.hasMatch()) {
        return {};
    }
    // The pattern allows any folder or host before the file name, so a relative link is completed
    // here and the host is tested next.
    const QUrl link = pageUrl.resolved(QUrl(match.captured(1), QUrl::TolerantMode));
    if (!isOnSite(link, base)) {
        return {};
    }
    return link;
}

QString installerVersion(const QString& nameOrPath)
{
    static const QRegularExpression pattern(
        QStringLiteral("^Ovrant-Setup-([0-9]+(?:\\.[0-9]+){3})\\.run$"), kCaseless);
    const QRegularExpressionMatch match = pattern.match(QFileInfo(nameOrPath).fileName());
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace ovrant::updates
