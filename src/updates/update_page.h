#pragma once

#include <QString>
#include <QUrl>

namespace ovrant::updates {

// The maker's product page, where the newest firmware and program are linked.
inline constexpr char kProductPagePath[] = "/tachographs/zephal-product-page/";
// The product page is read whole into memory: a page larger than this is
// refused with its own text.
inline constexpr qint64 kProductPageMaxBytes = 2LL * 1024 * 1024;
inline constexpr char kProductPageTooLarge[] =
    "страница продукта больше 2 МиБ, проверка обновлений пропущена";
// Where firmware images lie on the site.
inline constexpr char kFirmwareFolderPath[] = "/userfiles/tachographs/";

// The firmware version linked under the heading "Актуальная прошивка
// тахографа" (the first image link at most 8000 characters after it), in
// capitals; empty when there is none or it is 0.
QString findFirmwareVersion(const QString& page);

// The file name of a firmware image on the site, digits in lower case.
QString firmwareFileName(const QString& version);

// The first installer link of the page, resolved against the page's address;
// invalid when there is none or the result is not https on the site.
QUrl findInstallerLink(const QString& page, const QUrl& pageUrl, const QUrl& base);

// The program version that an installer's file name (or a path ending in one)
// carries; empty when the name is not an installer's.
QString installerVersion(const QString& nameOrPath);

} // namespace ovrant::updates
