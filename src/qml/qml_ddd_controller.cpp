/*
 * Passes the parent to QObject and adds no other behaviour.
 */
#include "qml/qml_ddd_controller.h"

namespace ovrant::qml {

QmlDddController::QmlDddController(QObject* parent) : QObject(parent) {}

QmlDddController::~QmlDddController() = default;

} // namespace ovrant::qml
