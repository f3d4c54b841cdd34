#pragma once

// The state one USB synchronisation session shares between its start, its
// host steps and its peer steps.

#include "sync/mtp_sync_transport.h"
#include "sync/synchronization_manager.h"
#include "sync/usb_sync_session.h"

#include <QSet>
#include <QString>

#include <functional>

namespace ovrant::sync::usbsync {

inline const QString kCategory = QStringLiteral("sync.mtp");
inline const QString kCancelledText = QStringLiteral("Синхронизация отменена");

// The four names of one exchange of packages.
struct ExchangeNames {
    QString request;
    QString response;
    QString result;
    QString ack;
    static ExchangeNames forId(const QString& id);
};

class Session {
public:
    Session(bool host, UsbSyncControl& control, const UsbSyncSetup& setup,
            MtpSyncTransport& transport)
        : m_host(host), m_control(control), m_setup(setup), m_transport(transport)
    {
    }

    UsbSyncResult run();

private:
    UsbSyncResult runHost(const SyncResult& exported);
    UsbSyncResult runPeer(const SyncResult& exported);
    bool confirmPeer(QString* error);
    bool findHost(QString* hostId, QString* error);
    bool acceptedHost(const QStringList& names, QSet<QString>* staleLogged, QString* hostId,
                      QString* error);

    // Writes an info entry with operation "stage" and hands text to progress.
    void report(const QString& text) const;
    // The failure routine: logged, the host's markers removed, closed.
    UsbSyncResult fail(const QString& text);
    UsbSyncResult succeed(const QString& importMessage);
    void takeCounts(const SyncResult& imported);
    // The import of the other side's package, with UsbSyncControl::merging
    // set while it runs.
    SyncResult importMerging(const QString& package);
    bool cancelled() const { return m_control.cancel.load(); }
    QDateTime now() const;
    // One poll interval, ended early by a cancel.
    void pause() const;
    // Looks with look() each poll until it finds, the limit ends (limitMs < 0:
    // none) or cancel is set.
    bool wait(int limitMs, const QString& status, const QString& timeoutText,
              const std::function<bool(bool* found, QString* error)>& look, QString* error);
    bool waitForFile(const QString& name, int limitMs, const QString& status, QString* error);
    bool removeIfPresent(const QString& name);
    // A scratch file of the session in the synchronisation folder; a failure
    // removes the packages among those handed out.
    QString scratch(const QString& id, const QString& name);
    // Writes text into the scratch file and uploads it (to every folder when
    // everywhere); the scratch file is removed when removeAfter.
    bool sendText(const QString& id, const QString& file, const QString& text, const QString& name,
                  bool everywhere, bool removeAfter, QString* error);

    bool m_host;
    UsbSyncControl& m_control;
    const UsbSyncSetup& m_setup;
    MtpSyncTransport& m_transport;
    UsbSyncResult m_result;
    QString m_hostMarker;
    QString m_joinMarker;
    QString m_id;
    ExchangeNames m_names;
    QStringList m_scratchFiles;
};

bool writeText(const QString& path, const QString& text, QString* error);
QString readText(const QString& path);

} // namespace ovrant::sync::usbsync
