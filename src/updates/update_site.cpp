/*
 * Reads the update site's address and keyring path from the settings, builds addresses on that
 * site and tests whether an address belongs to it. An invalid base means there is no site:
 * httpsBase() returns it for an unfit setting, siteUrl() passes it on and isOnSite() answers
 * false.
 */
#include "updates/update_site.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace ovrant::updates {

namespace {

// Makes an address without a port equal to one that names 443.
int effectivePort(const QUrl& url)
{
    return url.port(443);
}

} // namespace

QUrl httpsBase(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() ||
        !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment() ||
        (!url.path().isEmpty() && url.path() != QLatin1String("/"))) {
        return {};
    }
    // Built anew from three parts, so a closing "/" is dropped and siteUrl() can set the whole
    // path.
    QUrl base;
    base.setScheme(QStringLiteral("https"));
    base.setHost(url.host());
    base.setPort(url.port());
    return base;
}

UpdateSite loadUpdateSite(const QString& iniPath, const QString& keyringDirectory)
{
    const QSettings ini(iniPath, QSettings::IniFormat);
    UpdateSite site;
    site.baseUrl = httpsBase(
        ini.value(QLatin1String(kBaseUrlKey), QString::fromLatin1(kDefaultBaseUrl)).toString());
    QString keyring =
        ini.value(QLatin1String(kKeyringKey), QString::fromLatin1(kDefaultKeyring)).toString();
    // The default given to value() covers only a missing key; this covers one left blank.
    if (keyring.trimmed().isEmpty()) {
        keyring = QString::fromLatin1(kDefaultKeyring);
    }
    site.keyringPath = QFileInfo(QDir(keyringDirectory), keyring).absoluteFilePath();
    return site;
}

QUrl siteUrl(const QUrl& base, const QString& path)
{
    if (!base.isValid()) {
        return {};
    }
    // `path` must begin with "/", or the URL becomes invalid.
    QUrl url = base;
    url.setPath(path);
    return url;
}

bool isOnSite(const QUrl& url, const QUrl& base)
{
    return base.isValid() && url.isValid() && url.scheme() == QLatin1String("https") &&
           url.host().compare(base.host(), Qt::CaseInsensitive) == 0 &&
           effectivePort(url) == effectivePort(base) && url.userInfo().isEmpty();
}

} // namespace ovrant::updates
