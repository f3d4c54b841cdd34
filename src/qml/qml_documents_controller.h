#pragma once

#include <QObject>

namespace ovrant::qml {

// The controller of the documents page (certificate, sticker), published as a constant property of
// the application controller. It carries no state yet: its page shows only its frame.
class QmlDocumentsController : public QObject {
    Q_OBJECT

public:
    explicit QmlDocumentsController(QObject* parent);
    ~QmlDocumentsController() override;
};

} // namespace ovrant::qml
