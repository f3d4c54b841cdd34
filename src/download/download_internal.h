#pragma once

// Shared by the download's source files only.

#include "download/download_workflow.h"
#include "logging/application_logger.h"

#include <QStringList>

namespace ovrant::protocol {
class TachographClient;
}

namespace ovrant::download {

namespace wire {
constexpr quint8 kStartCommunication = 0x81;
constexpr quint8 kStopCommunication = 0x82;
constexpr quint8 kStartDiagnosticSession = 0x10;
constexpr quint8 kLinkControl = 0x87;
constexpr quint8 kRequestUpload = 0x35;
constexpr quint8 kTransferData = 0x36;
constexpr quint8 kRequestTransferExit = 0x37;
constexpr quint8 kAcknowledgeSubMessage = 0x83;
constexpr quint8 kNegativeResponse = 0x7F;
constexpr quint8 kResponsePending = 0x78;
constexpr quint8 kStartCommunicationPositive = 0xC1;
constexpr quint8 kStartDiagnosticPositive = 0x50;
constexpr quint8 kLinkControlPositive = 0xC7;
constexpr quint8 kRequestUploadPositive = 0x75;
constexpr quint8 kTransferDataPositive = 0x76;
constexpr quint8 kRequestTransferExitPositive = 0x77;
constexpr quint8 kRequestOverview = 0x01;
constexpr quint8 kRequestActivities = 0x02;
constexpr quint8 kRequestEventsFaults = 0x03;
constexpr quint8 kRequestDetailedSpeed = 0x04;
constexpr quint8 kRequestTechnicalData = 0x05;
constexpr quint8 kRequestCardDownload = 0x06;
constexpr quint8 kRequestCertificateKeyNkm = 0x81;
constexpr quint8 kRequestCertificateUc = 0x82;
constexpr quint8 kRequestDataNkm = 0x84;
constexpr quint8 kRequestArchiveNkm = 0x85;
constexpr quint8 kDataNotAvailable = 0xFA;
constexpr quint8 kSidDk = 0xC7;
constexpr quint8 kSidDkPositive = 0x67;
constexpr quint16 kGetEventsCountForDownload = 0x1051;
constexpr quint8 kRefusedCode = 0x31; // LinkControl: rate not allowed
} // namespace wire

// Everything one call of run() keeps while the blocks are fetched.
struct DownloadSession {
    const DownloadSettings& settings;
    const DownloadOptions& options;
    DownloadResult& result;
    protocol::TachographClient& client;
    const std::atomic<bool>& stop;
    DownloadWorkflow::LogCallback log;
    DownloadWorkflow::ProgressCallback progress;
    quint32 firstDay = 0;
    quint32 lastDay = 0;

    // Request names in the order a block was first stored under them.
    QStringList tempNames;

    // Crypto-module progress.
    quint32 nkmReceived = 0;
    quint32 nkmToDownload = 0;
    bool nkmCountAsked = false;
    bool nkmCountUnavailable = false;
    bool nkmCountKnown = false;
    bool nkmWarningWritten = false;

    void line(const QString& text) const
    {
        if (log)
            log(text);
    }
    void percent(int value) const
    {
        if (progress)
            progress(value);
    }
};

inline void downloadEntry(logging::Level level, const QString& message,
                          const QString& operation = QStringLiteral("run"))
{
    logging::ApplicationLogger::write(level, QStringLiteral("download"), message, operation);
}

// Removes the temporary block files of every request name; false when one of
// them stays.
bool removeTemporaryFiles(QString* error);

} // namespace ovrant::download
