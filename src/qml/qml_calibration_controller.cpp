/*
 * Builds the calibration controller around a borrowed settings pointer, which it does not delete.
 */
#include "qml/qml_calibration_controller.h"

namespace ovrant::qml {

QmlCalibrationController::QmlCalibrationController(QmlSettingsController* settings, QObject* parent)
    : QObject(parent), m_settings(settings)
{
}

QmlCalibrationController::~QmlCalibrationController() = default;

} // namespace ovrant::qml
