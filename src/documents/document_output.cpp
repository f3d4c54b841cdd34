/*
 * Lets the storage layer open the device while a caller's callback draws the PDF on it, sorts a
 * failed save by the stage it reached, and tests by path text alone whether a file lies below a
 * folder.
 */
#include "documents/document_output.h"

#include "storage/safe_save.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>

namespace ovrant::documents {

PdfOutputFailure writePdfAtomically(const QString& path, const PdfFileSettings& settings,
                                    const std::function<void(QPainter&, QPdfWriter&)>& paint,
                                    QString* systemError)
{
    // Set once the painter has begun, so a failure that storage reports as neither Open nor Commit
    // can still be split into Open and Paint.
    bool painterStarted = false;
    storage::SaveFailure where = storage::SaveFailure::None;
    const bool saved = storage::saveFileWith(
        path,
        [&](QIODevice& device, QString*) {
            QPdfWriter writer(&device);
            writer.setTitle(settings.title);
            writer.setCreator(settings.creator);
            writer.setResolution(settings.resolution);
            writer.setPageLayout(settings.layout);
            QPainter painter;
            if (!painter.begin(&writer))
                return false;
            painterStarted = true;
            paint(painter, writer);
            return painter.end();
        },
        systemError, &where);
    if (saved)
        return PdfOutputFailure::None;
    switch (where) {
    case storage::SaveFailure::Open:
        return PdfOutputFailure::Open;
    case storage::SaveFailure::Commit:
        return PdfOutputFailure::Commit;
    default:
        return painterStarted ? PdfOutputFailure::Paint : PdfOutputFailure::Open;
    }
}

bool isPathInside(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The closing slash makes whole folder names count: "/data/docs2/a.pdf" does not start with
    // "/data/docs/". The root "/" already ends in one.
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return target.startsWith(root) && target.size() > root.size();
}

} // namespace ovrant::documents
