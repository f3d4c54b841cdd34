/*
 * Stores a borrowed settings pointer for the download controller and does not delete it.
 */
#include "qml/qml_download_controller.h"

namespace ovrant::qml {

QmlDownloadController::QmlDownloadController(QmlSettingsController* settings, QObject* parent)
    : QObject(parent), m_settings(settings)
{
}

QmlDownloadController::~QmlDownloadController() = default;

} // namespace ovrant::qml
