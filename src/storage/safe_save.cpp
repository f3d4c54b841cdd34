#include "storage/safe_save.h"

#include <QBuffer>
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

bool saveFileContents(const QString& path, const QByteArray& contents, QString* error,
                      SaveFailure* failure)
{
    const auto failAt = [&](SaveFailure where, const QString& text) {
        if (failure)
            *failure = where;
        return fail(error, text);
    };
    if (failure)
        *failure = SaveFailure::None;
    QSaveFile file(path);
    // Unbuffered: every write reaches the system at once and its failure is
    // seen where it happens.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failAt(SaveFailure::Open, QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(),
                                                                      deviceError(file, errno)));
    errno = 0;
    // A file-size limit or a full disk can make the system take only part of
    // the bytes without Qt noting an error: the count is what tells.
    const qint64 written = file.write(contents);
    const int writeErrno = errno;
    if (written != contents.size() || file.error() != QFileDevice::NoError) {
        const QString text = deviceError(file, writeErrno != 0 ? writeErrno : ENOSPC);
        file.cancelWriting();
        return failAt(SaveFailure::Write, text);
    }
    errno = 0;
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        const QString text = deviceError(file, errno);
        file.cancelWriting();
        return failAt(SaveFailure::Write, text);
    }
    errno = 0;
    if (!file.commit())
        return failAt(SaveFailure::Commit, deviceError(file, errno));
    return true;
}

bool saveFileWith(const QString& path, const SaveWriter& write, QString* error,
                  SaveFailure* failure)
{
    // Writers such as QPdfWriter ignore what their device did with each write,
    // so the whole file is made in memory first and then written in one
    // checked step.
    QByteArray contents;
    QBuffer buffer(&contents);
    buffer.open(QIODevice::WriteOnly);
    QString writeError;
    if (!write(buffer, &writeError)) {
        if (failure)
            *failure = SaveFailure::Write;
        return fail(error,
                    writeError.isEmpty()
                        ? QStringLiteral("%1: запись прервана").arg(QFileInfo(path).fileName())
                        : writeError);
    }
    buffer.close();
    return saveFileContents(path, contents, error, failure);
}

} // namespace ovrant::storage
