#include "documents/document_output.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace ovrant::documents {

PdfOutputFailure writePdfAtomically(const QString& path, const PdfFileSettings& settings,
                                    const std::function<void(QPainter&, QPdfWriter&)>& paint)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return PdfOutputFailure::Open;
    bool painted = false;
    {
        QPdfWriter writer(&file);
        writer.setTitle(settings.title);
        writer.setCreator(settings.creator);
        writer.setResolution(settings.resolution);
        writer.setPageLayout(settings.layout);
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            return PdfOutputFailure::Open;
        }
        paint(painter, writer);
        painted = painter.end();
    }
    if (!painted || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return PdfOutputFailure::Paint;
    }
    if (!file.commit())
        return PdfOutputFailure::Commit;
    return PdfOutputFailure::None;
}

bool isPathInside(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return target.startsWith(root) && target.size() > root.size();
}

} // namespace ovrant::documents
