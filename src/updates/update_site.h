#pragma once

#include <QString>
#include <QUrl>

namespace ovrant::updates {

// The maker's web site and the keyring its files are signed for. Both live in
// "Settings.ini" of this machine ("Updates/BaseUrl", "Updates/Keyring"), never
// in the workshop databases, so no synchronisation package can change them.
inline constexpr char kDefaultBaseUrl[] = "https://zephal.ru";
inline constexpr char kDefaultKeyring[] = "update-keyring.gpg";
inline constexpr char kBaseUrlKey[] = "Updates/BaseUrl";
inline constexpr char kKeyringKey[] = "Updates/Keyring";

struct UpdateSite {
    // An https address without path (scheme, host and port only); invalid
    // when the setting is not such an address, and then nothing is fetched.
    QUrl baseUrl;
    // Absolute path of the OpenPGP keyring that signatures are checked against.
    QString keyringPath;
};

// Reads the two settings from the INI file; a relative keyring path is taken
// relative to `keyringDirectory`, the executable's folder (gpgv looks a bare
// name up in ~/.gnupg).
UpdateSite loadUpdateSite(const QString& iniPath, const QString& keyringDirectory);

// The base address if it is https with a host; otherwise an invalid URL.
QUrl httpsBase(const QString& text);

// `path` on the site; invalid when the site is.
QUrl siteUrl(const QUrl& base, const QString& path);

// True for an https URL on exactly the configured host and port.
bool isOnSite(const QUrl& url, const QUrl& base);

} // namespace ovrant::updates
