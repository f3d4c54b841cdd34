#pragma once

#include "protocol/link_result.h"

#include <QByteArray>
#include <QDate>
#include <QString>

namespace ovrant::download {

// How the link to the tachograph is made for one download.
struct DownloadSettings {
    DownloadSettings() = default;
    DownloadSettings(const DownloadSettings&) = default;
    DownloadSettings(DownloadSettings&&) = default;
    DownloadSettings& operator=(const DownloadSettings&) = default;
    DownloadSettings& operator=(DownloadSettings&&) = default;
    // The PIN leaves no trace in freed memory: the last holder of its bytes
    // overwrites them (a copy that still shares them gets zeros of its own).
    ~DownloadSettings() { cardPin.fill('\0'); }

    QString port;                  // tachograph link when the adapter is not used
    int startBaud = 9600;          // first rate tried when the link is opened
    int maxBaud = 115200;          // last rate tried, and the ceiling of the rate raise
    bool usePelrin = false;        // the link goes through the calibration adapter (pelrinPort)
    bool androidBluetooth = false; // Bluetooth link: no rate raise
    QString pelrinPort;
    QString cardReader;   // PC/SC reader of the external workshop card
    QByteArray cardPin;   // 8 bytes: the PIN's Latin-1 bytes, then 0xFF
    QString fileBaseName; // first part of the file name; "download-" when empty
};

// What one download fetches.
struct DownloadOptions {
    bool newNkm = true; // false: the certification-centre certificate (0x82) too
    bool needTacho = true;
    bool needNkm = false;
    bool needCard = false;
    bool externalCard = false;
    bool onlyCard = false; // carried from the page; not consulted
    bool requestOverview = true;
    bool requestActivities = true;
    bool requestEvents = true;
    bool requestDetailedSpeed = true;
    bool requestTechnicalData = true;
    QDate fromDate;
    QDate toDate;
    QDate lastDownloadDate;
    int downloadMode = 2; // 0 all data, 1 from the last download, 2 fromDate..toDate
};

// The outcome of one download.
struct DownloadResult {
    bool success = false;
    QString output; // full path of the written file, on success only
    QString vehicle;
    QString nkm;
    QString card;
    QString error;
    // The activity days asked for one by one, those the tachograph refused,
    // and those it answered with data.
    int dayRequests = 0;
    int dayRefusals = 0;
    int daysReceived = 0;
    // Why it failed: Cancelled for a stop, Timeout when the tachograph did not
    // answer, Io for a port, card or file, Negative or Protocol for an answer.
    protocol::LinkFailure failure = protocol::LinkFailure::None;
};

// The text a user reads for a failed download: a silent tachograph and a
// stop by their kind (the workflow's text, with the transport's detail, goes
// to the log), one text for a stop wherever it came; any other failure by the
// workflow's text, which names the step or the file and its cause.
QString userFailureText(const DownloadResult& result);
// The one text of a stopped download.
QString stoppedText();

// Vehicle registration bytes (Windows-1251) as a file-name text: trimmed,
// upper case, Cyrillic look-alikes of Latin capitals turned into them.
QString registrationForFileName(const QByteArray& bytes);

} // namespace ovrant::download
