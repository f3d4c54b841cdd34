#pragma once

#include <QPageLayout>
#include <QString>

#include <functional>

class QPainter;
class QPdfWriter;

namespace ovrant::documents {

// Shared by every PDF the program writes (calibration documents, reports).

struct PdfFileSettings {
    QString title;
    QString creator;
    int resolution = 72;
    QPageLayout layout;
};

enum class PdfOutputFailure {
    None,
    Open,   // the temporary file or the painter could not be started
    Paint,  // painting or writing the PDF data failed
    Commit, // the finished file could not replace the target
};

// Writes a PDF through a QSaveFile: the drawing goes to a temporary file beside
// `path`, which replaces `path` only when everything was written, so a failed
// write never leaves a cut file or destroys an older one. `paint` gets a painter
// that has begun on the writer (it may call writer.newPage()).
// `systemError`, when given, receives the system's text of a failed write.
PdfOutputFailure writePdfAtomically(const QString& path, const PdfFileSettings& settings,
                                    const std::function<void(QPainter&, QPdfWriter&)>& paint,
                                    QString* systemError = nullptr);

// Whether path, made absolute and cleaned of "." and ".." steps, lies inside
// folder (never the folder itself).
bool isPathInside(const QString& path, const QString& folder);

} // namespace ovrant::documents
