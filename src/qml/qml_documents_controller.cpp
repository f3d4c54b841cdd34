/*
 * Constructs and destroys the documents controller, forwarding only the QObject parent.
 */
#include "qml/qml_documents_controller.h"

namespace ovrant::qml {

QmlDocumentsController::QmlDocumentsController(QObject* parent) : QObject(parent) {}

QmlDocumentsController::~QmlDocumentsController() = default;

} // namespace ovrant::qml
