// The application controller's updates: the program's own and the
// tachograph's firmware.

#include "qml/qml_app_controller.h"

namespace ovrant::qml {

void QmlAppController::startOvrantUpdate()
{
    // The program's self-update comes with its own service.
}

void QmlAppController::startTachographFirmwareUpdate()
{
    // The firmware update comes with its own service.
}

} // namespace ovrant::qml
