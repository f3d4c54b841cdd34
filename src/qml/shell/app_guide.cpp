// The application controller's user guide: copied out of the resources into
// the data folder and opened with the desktop's viewer.

#include "qml/shell/app_controller.h"

#include "logging/application_logger.h"
#include "storage/app_paths.h"
#include "storage/safe_save.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ovrant::qml {

using logging::ApplicationLogger;
using logging::Level;

namespace {

// Puts the built-in PDF where an outside viewer can reach it, since another process cannot read a
// path inside the resources. openUserGuide() reads, saves and opens in that order, and the first
// step that fails sets the status line and ends the call with false. The opening goes through the
// callback that setUrlOpener() stores, so that has to be set beforehand.
const QString kGuideResource = QStringLiteral(":/manuals/Ovrant_User_Manual_Windows.pdf");
const QString kGuideFileName = QStringLiteral("Ovrant_User_Manual_Windows.pdf");

} // namespace

bool QmlAppController::openUserGuide()
{
    QFile resource(kGuideResource);
    if (!resource.open(QIODevice::ReadOnly)) {
        updateStatus(QStringLiteral("Не удалось открыть PDF-инструкцию"));
        ApplicationLogger::write(Level::Error, QStringLiteral("help"),
                                 QStringLiteral("Не удалось прочитать встроенную инструкцию"),
                                 resource.errorString());
        return false;
    }
    const QByteArray content = resource.readAll();
    // An empty document ends the call here, before it could replace a copy saved earlier.
    if (content.isEmpty()) {
        updateStatus(QStringLiteral("PDF-инструкция пуста или повреждена"));
        return false;
    }

    const QString folder = QDir(storage::AppPaths::data()).filePath(QStringLiteral("Help"));
    // mkpath() also succeeds for a folder that is already there; isDir() confirms that the path
    // really is a folder.
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        updateStatus(QStringLiteral("Не удалось подготовить папку для инструкции"));
        return false;
    }

    const QString path = QDir(folder).filePath(kGuideFileName);
    QString saveError;
    // Written anew on each call, so after an upgrade the viewer gets the running program's guide
    // and not an older one of the same name.
    if (!storage::saveFileContents(path, content, &saveError)) {
        updateStatus(QStringLiteral("Не удалось сохранить PDF-инструкцию"));
        ApplicationLogger::write(Level::Error, QStringLiteral("help"),
                                 QStringLiteral("Не удалось скопировать инструкцию в папку данных"),
                                 saveError);
        return false;
    }

    // An unset opener takes the same exit as one that returns false; the saved copy stays in the
    // folder.
    if (!m_urlOpener || !m_urlOpener(QUrl::fromLocalFile(path))) {
        updateStatus(QStringLiteral("Не удалось открыть PDF. Проверьте наличие просмотрщика PDF."));
        return false;
    }
    updateStatus(QStringLiteral("Открыта инструкция по работе с программой"));
    return true;
}

void QmlAppController::setUrlOpener(UrlOpener opener)
{
    m_urlOpener = std::move(opener);
}

} // namespace ovrant::qml
