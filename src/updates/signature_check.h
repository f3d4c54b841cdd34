#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace ovrant::updates {

// A detached signature is small; a larger answer is not one.
inline constexpr qint64 kSignatureMaxBytes = 65536;

// Where the detached signature of a file on the site lies: "<url>.sig".
QUrl signatureUrl(const QUrl& url);

// How long gpgv may take before the check counts as failed.
inline constexpr int kSignatureCheckTimeoutMs = 30000;

// Checks a detached OpenPGP signature over `data` with gpgv against the
// keyring at the absolute path `keyring`. True only when gpgv reports a good,
// valid signature of a key in that keyring; an unknown key, other bytes, a
// signature that is not detached, a missing keyring or gpgv give false with
// the reason (gpgv's own words) in `error`. Blocks the calling thread while
// gpgv runs (bounded by kSignatureCheckTimeoutMs).
bool verifyDetachedSignature(const QString& keyring, const QByteArray& data,
                             const QByteArray& signature, QString* error);

// The same for a file on disk and its signature file.
bool verifyFileSignature(const QString& keyring, const QString& filePath,
                         const QString& signaturePath, QString* error);

} // namespace ovrant::updates
