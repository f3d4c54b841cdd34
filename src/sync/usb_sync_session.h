#pragma once

#include "sync/mtp_backend.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace ovrant::sync {

class MtpSyncTransport;

// Outcome of one USB synchronisation session.
struct UsbSyncResult {
    bool ok = false;
    // The success or failure text for the user.
    QString message;
    // Rows added or changed and data files written by this side's import;
    // kept when the session fails after the import.
    int records = 0;
    int files = 0;
    // This side's import changed local data (also when it failed halfway).
    bool localChanged = false;

    // What the job host hands on when the session threw.
    static UsbSyncResult jobFailure(const QString& text)
    {
        UsbSyncResult result;
        result.message = text;
        return result;
    }
};

// The waits of a session, in milliseconds.
struct UsbSyncTimings {
    int waitForPeerMs = 180000;
    int waitForTransferMs = 600000;
    int pollMs = 500;
    int peerClockSkewAllowanceMs = 120000;
    // How often a wait repeats its status text.
    int statusEveryMs = 5000;
};

// The user's answer to "allow this phone?", kept by whoever runs the session
// (the job's own state), so that a session left running reaches nothing else.
enum class UsbSyncAnswer : int { Pending = 0, Accepted = 1, Refused = 2 };

struct UsbSyncControl {
    std::atomic<bool> cancel{false};
    // Set while the session merges a package into the local data: the
    // program must not close then.
    std::atomic<bool> merging{false};
    std::atomic<int> answer{int(UsbSyncAnswer::Pending)};
};

// What a session is run with besides its role.
struct UsbSyncSetup {
    UsbSyncTimings timings;
    // The current UTC time; the system clock when empty.
    std::function<QDateTime()> clock;
    // The transport to the phone; real phones through libmtp when empty.
    std::function<std::unique_ptr<MtpSyncTransport>()> transport;
    // Short Russian status texts, on the session's thread; may be empty.
    std::function<void(const QString&)> progress;
    // Host: asks the user to allow the phone that joined. The answer is read
    // from UsbSyncControl::answer. Empty: the phone is allowed unasked (the
    // peer role never asks).
    std::function<void(const MtpIdentity&)> confirm;
};

// One synchronisation with the companion build over the exchange folder of a
// phone in MTP mode. The host announces a session, accepts one phone, merges
// its package and sends back the merged state; the peer (the phone's side,
// never started by the program) sends its package, joins the newest
// announced session and merges what the host sent. Runs to its end on the
// caller's thread.
class UsbSyncSession {
public:
    UsbSyncSession() = delete;

    static UsbSyncResult run(bool host, UsbSyncControl& control, const UsbSyncSetup& setup);

    // "yyyyMMdd_HHmmss_zzz_" and 32 lower-case hex digits.
    static QString makeSessionId(const QDateTime& utcNow);
    static bool isValidSessionId(const QString& id);
    // The id's stamp lies at most the clock skew allowance ahead of now and
    // at most the peer wait plus that allowance behind it.
    static bool isRecentSessionId(const QString& id, const QDateTime& utcNow,
                                  const UsbSyncTimings& timings);
    // "Mtp_<id>_<name>" in the synchronisation folder.
    static QString localSyncFile(const QString& id, const QString& name);
    // The confirmation question for a phone; an empty field reads "не сообщён".
    static QString confirmationText(const MtpIdentity& identity);
};

} // namespace ovrant::sync
