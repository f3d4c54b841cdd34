#include "storage/safe_save.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace ovrant::storage {
namespace {

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// The device's own text; Qt's "Unknown error" is replaced by the system's text
// of the last failed call, which is what the user needs to see (a full disk, a
// file-size limit, a missing right).
QString deviceError(const QSaveFile& file, int savedErrno)
{
    const QString text = file.errorString();
    if (!text.isEmpty() && text != QLatin1String("Unknown error"))
        return text;
    if (savedErrno != 0)
        return QString::fromLocal8Bit(std::strerror(savedErrno));
    return text;
}

} // namespace

bool saveFileWith(const QString& path, const SaveWriter& write, QString* error)
{
    QSaveFile file(path);
    // Unbuffered: every write reaches the system at once and its failure is
    // seen where it happens.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(error, QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(),
                                                        deviceError(file, errno)));
    QString writeError;
    errno = 0;
    const bool written = write(file, &writeError);
    const int writeErrno = errno;
    if (!written || file.error() != QFileDevice::NoError) {
        const QString text = !writeError.isEmpty() ? writeError : deviceError(file, writeErrno);
        file.cancelWriting();
        return fail(error, text);
    }
    errno = 0;
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        const QString text = deviceError(file, errno);
        file.cancelWriting();
        return fail(error, text);
    }
    errno = 0;
    if (!file.commit())
        return fail(error, deviceError(file, errno));
    return true;
}

bool saveFileContents(const QString& path, const QByteArray& contents, QString* error)
{
    return saveFileWith(
        path,
        [&contents](QIODevice& device, QString*) {
            return device.write(contents) == contents.size();
        },
        error);
}

} // namespace ovrant::storage
