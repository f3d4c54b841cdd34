#include "storage/safe_save.h"

#include "storage/failure_texts.h"

#include <QBuffer>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

namespace ovrant::storage {
namespace {

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// The file's name and the cause in words; the system's own text and number go
// to the log. Qt's kind alone is often "unknown" for a failed write, so the
// system's number of the failed call decides first.
QString deviceError(const QString& path, const QSaveFile& file, int savedErrno)
{
    return fileFailureText(QFileInfo(path).fileName(), path, file.error(), savedErrno,
                           file.errorString());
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
        return failAt(SaveFailure::Open, deviceError(path, file, errno));
    errno = 0;
    // A file-size limit or a full disk can make the system take only part of
    // the bytes without Qt noting an error: the count is what tells.
    const qint64 written = file.write(contents);
    const int writeErrno = errno;
    if (written != contents.size() || file.error() != QFileDevice::NoError) {
        const QString text = deviceError(path, file, writeErrno != 0 ? writeErrno : ENOSPC);
        file.cancelWriting();
        return failAt(SaveFailure::Write, text);
    }
    errno = 0;
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        const QString text = deviceError(path, file, errno);
        file.cancelWriting();
        return failAt(SaveFailure::Write, text);
    }
    errno = 0;
    if (!file.commit())
        return failAt(SaveFailure::Commit, deviceError(path, file, errno));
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
