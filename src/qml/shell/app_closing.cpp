// The application controller's close: refused while a write into the
// tachograph, a package import or the merge of a USB session runs.

#include "qml/settings/settings_controller.h"
#include "qml/shell/app_controller.h"

#include <QCoreApplication>

namespace ovrant::qml {

const QString QmlAppController::kCloseBlockedText =
    QStringLiteral("Идёт запись в тахограф. Дождитесь её завершения, затем закройте программу.");

QString QmlAppController::closeBlockedReason() const
{
    for (const WriteInProgress& writing : m_writeSources) {
        if (writing && writing())
            return kCloseBlockedText;
    }
    // Left half-way, an import leaves merged databases without the files.
    if (m_settings)
        return m_settings->syncCloseBlockedReason();
    return QString();
}

void QmlAppController::quit()
{
    // Leaving in the middle of a write can leave the tachograph unusable.
    const QString reason = closeBlockedReason();
    if (!reason.isEmpty()) {
        updateStatus(reason);
        return;
    }
    QCoreApplication::quit();
}

void QmlAppController::addWriteInProgressSource(WriteInProgress source)
{
    m_writeSources.append(std::move(source));
}

} // namespace ovrant::qml
