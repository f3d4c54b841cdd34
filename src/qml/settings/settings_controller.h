#pragma once

#include "qml/shell/device_sources.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <atomic>
#include <memory>

namespace ovrant::storage {
class SettingsRepository;
class MasterRepository;
class CustomerRepository;
} // namespace ovrant::storage

namespace ovrant::qml {

struct SyncActions;
struct SyncSeams;

// The interface's one settings object (app.settings). Edits change only this
// object; the settings store sees them on save(), or one row at a time through
// persistValue(). Lives on the interface thread.
class QmlSettingsController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList ports READ ports NOTIFY portsChanged)
    Q_PROPERTY(QStringList readers READ readers NOTIFY readersChanged)
    Q_PROPERTY(QStringList printers READ printers NOTIFY printersChanged)
    Q_PROPERTY(QVariantList masters READ masters NOTIFY mastersChanged)
    Q_PROPERTY(QVariantList customers READ customers NOTIFY customersChanged)
    // The directory dialogs' own lists (their search and removed entries);
    // masters and customers above always hold the active entries only.
    Q_PROPERTY(QVariantList masterDirectory READ masterDirectory NOTIFY masterDirectoryChanged)
    Q_PROPERTY(
        QVariantList customerDirectory READ customerDirectory NOTIFY customerDirectoryChanged)
    Q_PROPERTY(QString calibrationPort READ calibrationPort WRITE setCalibrationPort NOTIFY changed)
    Q_PROPERTY(int calibrationBaud READ calibrationBaud WRITE setCalibrationBaud NOTIFY changed)
    Q_PROPERTY(QString downloadPort READ downloadPort WRITE setDownloadPort NOTIFY changed)
    Q_PROPERTY(
        int downloadStartBaud READ downloadStartBaud WRITE setDownloadStartBaud NOTIFY changed)
    Q_PROPERTY(int downloadMaxBaud READ downloadMaxBaud WRITE setDownloadMaxBaud NOTIFY changed)
    Q_PROPERTY(QString pelrinPort READ pelrinPort WRITE setPelrinPort NOTIFY pelrinPortChanged)
    Q_PROPERTY(bool usePelrin READ usePelrin WRITE setUsePelrin NOTIFY changed)
    Q_PROPERTY(QString cardReader READ cardReader WRITE setCardReader NOTIFY changed)
    Q_PROPERTY(QString printerAct READ printerAct WRITE setPrinterAct NOTIFY changed)
    Q_PROPERTY(QString printerLabel READ printerLabel WRITE setPrinterLabel NOTIFY changed)
    Q_PROPERTY(QString theme READ theme WRITE setTheme NOTIFY changed)
    Q_PROPERTY(QString workshopName READ workshopName WRITE setWorkshopName NOTIFY changed)
    Q_PROPERTY(QString workshopPost READ workshopPost WRITE setWorkshopPost NOTIFY changed)
    Q_PROPERTY(QString workshopCity READ workshopCity WRITE setWorkshopCity NOTIFY changed)
    Q_PROPERTY(QString workshopStreet READ workshopStreet WRITE setWorkshopStreet NOTIFY changed)
    Q_PROPERTY(QString workshopPhone READ workshopPhone WRITE setWorkshopPhone NOTIFY changed)
    Q_PROPERTY(QString workshopMark READ workshopMark WRITE setWorkshopMark NOTIFY changed)
    Q_PROPERTY(QString workshopNumber READ workshopNumber WRITE setWorkshopNumber NOTIFY changed)
    Q_PROPERTY(bool logEnabled READ logEnabled WRITE setLogEnabled NOTIFY changed)
    Q_PROPERTY(bool scanPorts READ scanPorts WRITE setScanPorts NOTIFY changed)
    Q_PROPERTY(bool fullScreen READ fullScreen WRITE setFullScreen NOTIFY changed)
    Q_PROPERTY(int fontSize READ fontSize WRITE setFontSize NOTIFY changed)
    Q_PROPERTY(double uiScale READ uiScale NOTIFY changed)
    Q_PROPERTY(int uiPixelSize READ uiPixelSize NOTIFY changed)
    Q_PROPERTY(QString lastError READ lastError NOTIFY changed)
    Q_PROPERTY(QString syncDirectory READ syncDirectory CONSTANT)
    Q_PROPERTY(QStringList syncPackages READ syncPackages NOTIFY syncChanged)
    Q_PROPERTY(QString lastSyncPackage READ lastSyncPackage NOTIFY syncChanged)
    Q_PROPERTY(QString syncStatus READ syncStatus NOTIFY syncChanged)
    Q_PROPERTY(bool usbSyncActive READ usbSyncActive NOTIFY syncChanged)
    Q_PROPERTY(QString usbSyncStatus READ usbSyncStatus NOTIFY syncChanged)
    Q_PROPERTY(int usbSyncProgress READ usbSyncProgress NOTIFY syncChanged)
    Q_PROPERTY(QString usbSyncPeer READ usbSyncPeer NOTIFY syncChanged)
    Q_PROPERTY(bool usbSyncPeerPending READ usbSyncPeerPending NOTIFY syncChanged)
    Q_PROPERTY(bool syncBusy READ syncBusy NOTIFY syncChanged)

public:
    static constexpr int kMinFontSize = 8;
    static constexpr int kMaxFontSize = 30;

    explicit QmlSettingsController(QObject* parent = nullptr);
    // Tests hand in their own machine; the settings are loaded the same way.
    explicit QmlSettingsController(DeviceSources sources, QObject* parent = nullptr);
    ~QmlSettingsController() override;

    QStringList ports() const { return m_ports; }
    QStringList readers() const { return m_readers; }
    QStringList printers() const { return m_printers; }
    QVariantList masters() const { return m_masters; }
    QVariantList customers() const { return m_customers; }
    QVariantList masterDirectory() const { return m_masterDirectory; }
    QVariantList customerDirectory() const { return m_customerDirectory; }
    // A port that is not set reads as the first port found.
    QString calibrationPort() const { return portOrFirstFound(m_calibrationPort); }
    int calibrationBaud() const { return m_calibrationBaud; }
    QString downloadPort() const { return portOrFirstFound(m_downloadPort); }
    int downloadStartBaud() const { return m_downloadStartBaud; }
    int downloadMaxBaud() const { return m_downloadMaxBaud; }
    QString pelrinPort() const { return portOrFirstFound(m_pelrinPort); }
    bool usePelrin() const { return m_usePelrin; }
    QString cardReader() const { return m_cardReader; }
    QString printerAct() const { return m_printerAct; }
    QString printerLabel() const { return m_printerLabel; }
    QString theme() const { return m_theme; }
    QString workshopName() const { return m_workshopName; }
    QString workshopPost() const { return m_workshopPost; }
    QString workshopCity() const { return m_workshopCity; }
    QString workshopStreet() const { return m_workshopStreet; }
    QString workshopPhone() const { return m_workshopPhone; }
    QString workshopMark() const { return m_workshopMark; }
    QString workshopNumber() const { return m_workshopNumber; }
    bool logEnabled() const { return m_logEnabled; }
    bool scanPorts() const { return m_scanPorts; }
    bool fullScreen() const { return m_fullScreen; }
    int fontSize() const { return m_fontSize; }
    double uiScale() const;
    int uiPixelSize() const;
    QString lastError() const { return m_lastError; }
    QString syncDirectory() const;
    QStringList syncPackages() const { return m_syncPackages; }
    QString lastSyncPackage() const { return m_lastSyncPackage; }
    QString syncStatus() const { return m_syncStatus; }
    bool usbSyncActive() const { return m_usbSyncActive; }
    QString usbSyncStatus() const { return m_usbSyncStatus; }
    int usbSyncProgress() const { return m_usbSyncProgress; }
    // The synchronisation actions (settings_sync.cpp).
    QString usbSyncPeer() const;
    bool usbSyncPeerPending() const;
    bool syncBusy() const;
    Q_INVOKABLE void refreshSyncPackages();
    Q_INVOKABLE bool createSyncPackage();
    Q_INVOKABLE bool selectAndImportSyncPackage();
    Q_INVOKABLE bool importSyncPackage(const QString& path);
    Q_INVOKABLE bool shareSyncPackage(const QString& path = QString());
    Q_INVOKABLE bool startUsbSync();
    Q_INVOKABLE void cancelUsbSync();
    Q_INVOKABLE void confirmUsbSyncPeer(bool allowed);
    // Tests hand in their own dialog, folder opener and phone.
    void setSyncSeams(const SyncSeams& seams);
    // What must end before the program may close: a package import or the
    // merge of a USB session.
    enum class SyncInProgress { None, PackageImport, UsbMerge };
    SyncInProgress syncInProgress() const;
    // Why the program must not close now, after syncInProgress(); "" when
    // nothing stops it.
    QString syncCloseBlockedReason() const;

    void setCalibrationPort(const QString& value);
    void setCalibrationBaud(int value);
    void setDownloadPort(const QString& value);
    void setDownloadStartBaud(int value);
    void setDownloadMaxBaud(int value);
    void setPelrinPort(const QString& value);
    void setUsePelrin(bool value);
    void setCardReader(const QString& value);
    void setPrinterAct(const QString& value);
    void setPrinterLabel(const QString& value);
    void setTheme(const QString& value);
    void setWorkshopName(const QString& value);
    void setWorkshopPost(const QString& value);
    void setWorkshopCity(const QString& value);
    void setWorkshopStreet(const QString& value);
    void setWorkshopPhone(const QString& value);
    void setWorkshopMark(const QString& value);
    void setWorkshopNumber(const QString& value);
    void setLogEnabled(bool value);
    void setScanPorts(bool value);
    void setFullScreen(bool value);
    void setFontSize(int size);

    Q_INVOKABLE void reload();
    Q_INVOKABLE bool save();
    Q_INVOKABLE void refreshDevices();
    Q_INVOKABLE void findPelrin();

    // The masters and customers directories (settings_directories.cpp).
    // Listings never report; a change that fails leaves the list as it was and
    // its reason in lastError. refreshMasters and refreshCustomers reload the
    // active lists (the documents page's choices); the filtered forms fill the
    // dialogs' lists (refreshCustomers both), which a change reloads with the
    // dialog's last search.
    Q_INVOKABLE void refreshMasters();
    Q_INVOKABLE void refreshMastersFiltered(const QString& filter, bool includeInactive);
    Q_INVOKABLE bool addMaster(const QString& fullName);
    Q_INVOKABLE bool updateMaster(int id, const QString& fullName);
    Q_INVOKABLE bool removeMaster(int id);
    Q_INVOKABLE bool restoreMaster(int id);
    Q_INVOKABLE void refreshCustomers(const QString& filter = QString(),
                                      bool includeInactive = false);
    Q_INVOKABLE bool addCustomer(const QString& name, const QString& address, const QString& phone);
    Q_INVOKABLE bool updateCustomer(int id, const QString& name, const QString& address,
                                    const QString& phone);
    Q_INVOKABLE bool removeCustomer(int id);
    Q_INVOKABLE bool restoreCustomer(int id);

    // The log files of the log folder (settings_log.cpp). A path is
    // accepted only when it names a log file directly inside that folder.
    Q_INVOKABLE QVariantList logFiles() const;
    Q_INVOKABLE QVariantList logEntries(const QString& path) const;
    Q_INVOKABLE QString readLogFile(const QString& path) const;
    Q_INVOKABLE bool shareLogFile(const QString& path);
    Q_INVOKABLE void openLogFolder();
    Q_INVOKABLE bool clearLogFiles();

    // One row of the settings store at once, outside any transaction. False
    // without a store or when the store refuses; no signal, lastError untouched.
    bool persistValue(const QString& section, const QString& key, const QVariant& value,
                      const QString& valueType);
    // The stored text of one row, or defaultValue without a store or a row.
    QString persistedValue(const QString& section, const QString& key,
                           const QString& defaultValue) const;

    // A scan found a tachograph on port: it joins the port list (in front when
    // missing, or replacing an entry that differs only in letter case).
    void includeDetectedPort(const QString& port);
    // The lists the application controller's catalogue thread gathered.
    void applyStartupCatalogs(const QStringList& ports, const QStringList& readers,
                              const QStringList& printers, const QVariantList& masters,
                              const QVariantList& customers);

    // "Settings.ini" in the program folder.
    static QString iniPath();

    // One setting kept in the settings store: its row, the property that
    // holds it and the store's type label ("String", "Int" or "Bool").
    struct StoredKey {
        QString section;
        QString key;
        QString property;
        QString valueType;
    };
    // Every setting kept in the store, in the order save() writes them.
    static QList<StoredKey> storedKeys();

signals:
    void changed();
    void pelrinPortChanged();
    void portsChanged();
    void readersChanged();
    void printersChanged();
    void mastersChanged();
    void customersChanged();
    void masterDirectoryChanged();
    void customerDirectoryChanged();
    void syncChanged();
    // A package job ended: its final text for the page's status line.
    void syncJobFinished(const QString& message);

private:
    friend struct SyncActions;
    struct StoredSetting;
    // The one table of the stored settings (settings_keys.cpp).
    static const QList<StoredSetting>& storedSettings();
    void loadStoredSettings(const storage::SettingsRepository& store);
    QVariant storedForm(const StoredSetting& setting) const;

    void loadSettings(bool refreshLists);
    void ensureDirectoryRepositories();
    void refreshMasterLists();
    // The end of a directory change: failure empty refreshes and clears
    // lastError (true), else failure goes into lastError (false).
    bool finishChange(const QString& failure, const std::function<void()>& refresh);
    void setError(const QString& text);
    bool writeRows(QString* error);
    template <typename T> void assign(T& field, const T& value);

    DeviceSources m_sources;

    QString portOrFirstFound(const QString& held) const;
    QStringList m_ports;
    QStringList m_readers;
    QStringList m_printers;
    QVariantList m_masters;
    QVariantList m_customers;
    QVariantList m_masterDirectory;
    QVariantList m_customerDirectory;
    // The dialogs' last search: what a change lists again.
    QString m_masterFilter;
    bool m_mastersWithInactive = false;
    QString m_customerFilter;
    bool m_customersWithInactive = false;
    QString m_calibrationPort;
    int m_calibrationBaud = 115200;
    QString m_downloadPort;
    int m_downloadStartBaud = 9600;
    int m_downloadMaxBaud = 115200;
    QString m_pelrinPort;
    bool m_usePelrin = false;
    QString m_cardReader;
    QString m_printerAct;
    QString m_printerLabel;
    QString m_theme;
    QString m_workshopName;
    QString m_workshopPost;
    QString m_workshopCity;
    QString m_workshopStreet;
    QString m_workshopPhone;
    QString m_workshopMark;
    QString m_workshopNumber;
    bool m_logEnabled = true;
    bool m_scanPorts = true;
    bool m_fullScreen = false;
    int m_fontSize = 12;
    QString m_lastError;
    std::unique_ptr<storage::SettingsRepository> m_settingsRepository;
    std::unique_ptr<storage::MasterRepository> m_masterRepository;
    std::unique_ptr<storage::CustomerRepository> m_customerRepository;
    QStringList m_syncPackages;
    QString m_lastSyncPackage;
    QString m_syncStatus;
    bool m_usbSyncActive = false;
    QString m_usbSyncStatus;
    int m_usbSyncProgress = 0;
    // Last: its jobs are stopped before any other member goes.
    std::unique_ptr<SyncActions> m_sync;
};

} // namespace ovrant::qml
