#pragma once

#include <QObject>

namespace ovrant::qml {

class QmlSettingsController;

// The controller of the calibration page (tachograph parameters, workshop tests), published as a
// constant property of the application controller. It carries no state yet: its page shows only its
// frame.
class QmlCalibrationController : public QObject {
    Q_OBJECT

public:
    QmlCalibrationController(QmlSettingsController* settings, QObject* parent);
    ~QmlCalibrationController() override;

private:
    QmlSettingsController* m_settings;
};

} // namespace ovrant::qml
