#pragma once

#include "calibration/calibration_parameter.h"
#include "calibration/calibration_settings.h"
#include "protocol/download_detector.h"
#include "protocol/link_result.h"
#include "protocol/pelrin_client.h"
#include "protocol/tachograph_client.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <functional>

class QTimer;

namespace ovrant::calibration {

// What the last write sent and the journal columns it makes, kept also when
// the journal could not store them: the page shows the values, and a journal
// entry can be made from them later.
struct CalibrationWriteOutcome {
    // The list as it was written (TimeDate with the clock that went out).
    QList<CalibrationParameter> parameters;
    // Every column the journal row holds: the record's own, each written
    // parameter's and the card numbers.
    QVariantMap journalColumns;
    bool journalSaved = false;
    QString journalError; // the journal's first failure
};

// The session of one calibration on a connected tachograph: the link (direct
// or through the Pelrin adapter), the reading of every calibration parameter,
// the TesterPresent keep-alive, the write with its journal record, the
// workshop tests and the close. Every
// operation runs on the thread that owns the object (a CalibrationWorker's
// thread, or a probe's main thread); the keep-alive timer is a child and fires
// on that thread between operations. Only requestStop() may be called from
// another thread.
class CalibrationWorkflow : public QObject {
    Q_OBJECT

public:
    explicit CalibrationWorkflow(QObject* parent = nullptr);
    ~CalibrationWorkflow() override;

    void configure(const CalibrationSettings& settings);
    const CalibrationSettings& settings() const { return m_settings; }
    // The waits of the session; the defaults are the device's timings.
    void setTimings(const CalibrationTimings& timings);
    const CalibrationTimings& timings() const { return m_timings; }

    // Opens the link and reads every parameter in the standard session.
    bool readCalibration(QString* error);
    // StopCommunication when connected, then both ports closed.
    void stopCommunication();
    bool isConnected() const;
    bool isSessionRead() const { return m_sessionRead; }
    QList<CalibrationParameter>& parameters() { return m_parameters; }
    const QList<CalibrationParameter>& parameters() const { return m_parameters; }
    void replaceParameters(const QList<CalibrationParameter>& parameters);

    // The kind of the failure that ended the last failed operation, beside
    // its text: Cancelled for a stop, else the kind of the link's failure
    // (Timeout, Negative, ...), Protocol for an answer the workflow refused.
    // clearFailure() before an operation; read after one that failed.
    protocol::LinkFailure lastFailure() const;
    // The link's own failed result behind the last failed operation (with a
    // refusal's code), when the link failed; a success when the workflow
    // refused what came, or the failure was not the link's.
    protocol::LinkResult lastLinkFailure() const { return m_lastLink; }
    void clearFailure()
    {
        m_lastFailure = protocol::LinkFailure::None;
        m_lastLink = {};
    }

    // Any thread: the current and every later wait for an answer ends.
    void requestStop();
    void clearStopRequest();
    bool stopRequested() const { return m_stop.load(); }

    void startTesterPresent();
    void stopTesterPresent();
    bool testerPresentRunning() const;

    bool prepareTransport(QString* error);
    bool readParameter(CalibrationParameter& parameter, QString* error);

    // The tachograph's identification record, from a probe made before the
    // link was opened (the probe opens the port itself). The write goes ahead
    // only for the device of that record, and only when it permits
    // calibration; its master card and crypto-module numbers go to the
    // journal when the settings name none.
    void setDeviceInfo(const protocol::DownloadDeviceInfo& info) { m_device = info; }
    const protocol::DownloadDeviceInfo& deviceInfo() const { return m_device; }
    // Probes the direct link's port for that record; only while the link is
    // closed.
    bool identifyDevice(QString* error);

    // Writes every valid, writable parameter in the programming session and
    // records the calibration in the journal; the link is closed afterwards.
    bool writeCalibration(QString* error, bool skipRegistrationNumber);
    bool writeParameter(const CalibrationParameter& parameter, QString* error);
    // The local-time offsets carried by the TimeDate parameter.
    void setTimeDateCorrections(int hours, int minutes);
    int timeDateCorrectionHour() const;
    int timeDateCorrectionMinute() const;
    bool setDisplayValue(int index, const QString& text, QString* error);
    // Journal row of the current write; -1 none.
    int recordId() const { return m_recordId; }
    const CalibrationWriteOutcome& lastWrite() const { return m_lastWrite; }

    // Workshop tests on a connected tachograph.
    bool startAdjustmentSession(QString* error);
    bool startCountImpulses(QString* error);
    bool stopCountImpulses(quint32& count, QString* error);
    bool startSearchSourceSpeed(QString* error);
    bool readSourceSpeed(QByteArray& result, QString* error);
    bool findSourceSpeed(QByteArray& result, QString* error,
                         const std::function<void(quint8)>& onStatus);
    bool detectCanSpeed(quint8 can, QByteArray& result, QString* error);

    static constexpr quint8 StandardSession = 0x81;
    static constexpr quint8 ProgrammingSession = 0x85;
    static constexpr quint8 AdjustmentSession = 0x87;
    static constexpr quint8 SecurityAccessRequestSeed = 0x7D;
    static constexpr quint16 CountImpulses = 0xFD04;
    static constexpr quint16 SourceSpeed = 0xFD10;
    static constexpr quint16 AutoDetectCanSpeed = 0xFD12;

signals:
    void progress(const QString& message, int current, int total);
    void testerPresentFailed(const QString& message);

public slots:
    void sendTesterPresent();

private:
    // The one place where an identifier is read or written: the outcome of
    // this exchange alone, with its kind (a refusal of this very request is
    // Negative; "response pending" answers are followed by the client).
    struct IdentifierReply {
        protocol::LinkResult result;
        QByteArray payload; // the data after the echoed identifier, on success
        // The tachograph refused this request itself (7F 22 / 7F 2E and a code).
        bool refused = false;
    };
    IdentifierReply identifierExchange(quint8 service, const QByteArray& data, int answerMs);
    IdentifierReply readIdentifier(quint16 did);
    IdentifierReply writeIdentifier(quint16 did, const QByteArray& value);
    // The port the tachograph link runs on: the adapter's through the adapter.
    QString linkPort() const;
    // Refuses a write that the identified device does not permit.
    bool writePermitted(QString* error) const;
    // SecurityAccess without a key; a tachograph that asks for one stops here.
    bool unlockWithoutKey(QString* error);
    // Closes both ports, then waits closeSettleMs.
    void closePorts();
    // Keeps the kind of the failure that ends an operation, before the
    // close's own exchange follows: fallback when the link itself did not
    // fail.
    // linkStep: the operation was an exchange alone, so a link that did not
    // fail means the client refused the answer.
    void noteFailure(protocol::LinkFailure fallback = protocol::LinkFailure::Protocol,
                     bool linkStep = false);
    // Keeps a failed identifier exchange as the operation's failure and
    // passes its text on; true for a success.
    bool noteExchange(const protocol::LinkResult& result, QString* error);
    // Waits ms in steps of at most 50 ms; false when a stop was requested.
    bool slicedWait(int ms) const;

    CalibrationSettings m_settings;
    CalibrationTimings m_timings;
    QList<CalibrationParameter> m_parameters;
    protocol::TachographClient m_client;
    protocol::PelrinClient m_adapter;
    QTimer* m_testerPresentTimer = nullptr;
    bool m_sessionRead = false;
    bool m_connected = false;
    int m_recordId = -1;
    CalibrationWriteOutcome m_lastWrite;
    // Monotonic time since the TimeDate was read: the clock written back is
    // the one read, advanced by it.
    QElapsedTimer m_clockReadAt;
    protocol::DownloadDeviceInfo m_device;
    std::atomic<bool> m_stop{false};
    protocol::LinkFailure m_lastFailure = protocol::LinkFailure::None;
    protocol::LinkResult m_lastLink;
    // The last link preparation failed before the tachograph's port was open.
    bool m_portFailed = false;
};

} // namespace ovrant::calibration
