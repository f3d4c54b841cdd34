/*
 * Runs the external gpgv program to decide whether a detached signature fits a file or a block of
 * bytes under a given keyring. The in-memory check writes data and signature to a temporary folder
 * and passes their paths to the file check, so the verdict is formed in one place. Failures return
 * false with a Russian sentence for the caller; a gpgv that cannot start, a refused signature and
 * a temporary folder that cannot be made are logged as well.
 */
#include "updates/signature_check.h"

#include "logging/application_logger.h"
#include "storage/safe_save.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace ovrant::updates {

namespace {

void setError(QString* error, const QString& text)
{
    if (error) {
        *error = text;
    }
}

} // namespace

QUrl signatureUrl(const QUrl& url)
{
    QUrl signature = url;
    // The suffix joins the path, not the whole address, so a query keeps its place: "/a.bin?x=1"
    // becomes "/a.bin.sig?x=1".
    signature.setPath(url.path() + QStringLiteral(".sig"));
    return signature;
}

bool verifyFileSignature(const QString& keyring, const QString& filePath,
                         const QString& signaturePath, QString* error)
{
    // A relative path would leave the choice of keyring to the working directory or to gpgv's own
    // home folder, so it is refused before gpgv starts.
    if (!QFileInfo(keyring).isAbsolute() || !QFileInfo(keyring).isFile()) {
        setError(error, QStringLiteral("нет связки ключей %1").arg(keyring));
        return false;
    }
    if (!QFileInfo(signaturePath).isFile()) {
        setError(error, QStringLiteral("нет файла подписи"));
        return false;
    }
    QProcess gpgv;
    // Kept apart so that gpgv's messages on stderr cannot mix with the status lines searched
    // below. In the arguments, "--" ends the options: a path beginning with a dash stays a path.
    gpgv.setProcessChannelMode(QProcess::SeparateChannels);
    // The status lines come on stdout; only "VALIDSIG" from gpgv itself counts.
    gpgv.start(QStringLiteral("gpgv"),
               {QStringLiteral("--status-fd"), QStringLiteral("1"), QStringLiteral("--keyring"),
                keyring, QStringLiteral("--"), signaturePath, filePath});
    if (!gpgv.waitForStarted(kSignatureCheckTimeoutMs)) {
        setError(error, QStringLiteral("программа проверки подписи gpgv не запускается"));
        logging::ApplicationLogger::write(logging::Level::Error, QStringLiteral("updates"),
                                          QStringLiteral("gpgv не запускается"),
                                          QStringLiteral("gpgv; text=") + gpgv.errorString());
        return false;
    }
    // Counted from the moment gpgv runs; the wait for its start has a limit of its own.
    const QDeadlineTimer deadline(kSignatureCheckTimeoutMs);
    gpgv.closeWriteChannel();
    if (!gpgv.waitForFinished(int(deadline.remainingTime()))) {
        gpgv.kill();
        // Gives the killed process a moment to end, so that the QProcess is not destroyed while it
        // still runs.
        gpgv.waitForFinished(1000);
        setError(error, QStringLiteral("gpgv не ответил вовремя"));
        return false;
    }
    const QByteArray status = gpgv.readAllStandardOutput();
    const QString diagnostic = QString::fromUtf8(gpgv.readAllStandardError()).trimmed();
    // All conditions must hold together. GOODSIG is asked for besides VALIDSIG because gpgv
    // reports a signature by an expired key under another word, EXPKEYSIG. With several
    // signatures, one BADSIG or ERRSIG refuses the file even if another is good.
    const bool good = gpgv.exitStatus() == QProcess::NormalExit && gpgv.exitCode() == 0 &&
                      status.contains("[GNUPG:] VALIDSIG ") &&
                      status.contains("[GNUPG:] GOODSIG ") &&
                      !status.contains("[GNUPG:] BADSIG ") && !status.contains("[GNUPG:] ERRSIG ");
    if (!good) {
        // gpgv's own words (English) are the log's.
        setError(error, QStringLiteral("подпись не подтверждена"));
        logging::ApplicationLogger::write(
            logging::Level::Warning, QStringLiteral("updates"),
            QStringLiteral("Подпись не подтверждена"),
            QStringLiteral("gpgv; exit=%1; text=%2").arg(gpgv.exitCode()).arg(diagnostic));
        return false;
    }
    return true;
}

bool verifyDetachedSignature(const QString& keyring, const QByteArray& data,
                             const QByteArray& signature, QString* error)
{
    if (signature.isEmpty()) {
        setError(error, QStringLiteral("нет подписи"));
        return false;
    }
    // Deletes the folder with both files when the function returns, which is after gpgv has ended,
    // since the file check blocks until then.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        setError(error, QStringLiteral("не удалось создать временную папку для проверки подписи"));
        logging::ApplicationLogger::write(logging::Level::Error, QStringLiteral("updates"),
                                          QStringLiteral("Временная папка не создана"),
                                          QStringLiteral("folder; text=") + folder.errorString());
        return false;
    }
    const QString dataPath = folder.filePath(QStringLiteral("data"));
    const QString signaturePath = folder.filePath(QStringLiteral("data.sig"));
    // The second file is not written once the first has failed, and `error` is handed to the save
    // itself, so no text is set here.
    if (!storage::saveFileContents(dataPath, data, error) ||
        !storage::saveFileContents(signaturePath, signature, error)) {
        return false;
    }
    return verifyFileSignature(keyring, dataPath, signaturePath, error);
}

} // namespace ovrant::updates
