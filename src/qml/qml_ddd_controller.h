#pragma once

#include <QObject>

namespace ovrant::qml {

// The controller of the data-file page, published as a constant property of the
// application controller. It carries no state yet: its page shows only its
// frame.
class QmlDddController : public QObject {
    Q_OBJECT

public:
    explicit QmlDddController(QObject* parent);
    ~QmlDddController() override;
};

} // namespace ovrant::qml
