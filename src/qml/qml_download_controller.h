#pragma once

#include <QObject>

namespace ovrant::qml {

class QmlSettingsController;

// The controller of the download page, published as a constant property of the
// application controller. It carries no state yet: its page shows only its
// frame.
class QmlDownloadController : public QObject {
    Q_OBJECT

public:
    QmlDownloadController(QmlSettingsController* settings, QObject* parent);
    ~QmlDownloadController() override;

private:
    QmlSettingsController* m_settings;
};

} // namespace ovrant::qml
