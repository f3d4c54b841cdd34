#pragma once

// Shared by the download's source files only.

#include "download/download_workflow.h"
#include "logging/application_logger.h"
#include "protocol/service_ids.h"

#include <QStringList>

namespace ovrant::protocol {
class TachographClient;
}

namespace ovrant::download {

namespace wire {
using namespace protocol;
constexpr quint8 kStartCommunication = sid::kStartCommunication;
constexpr quint8 kStopCommunication = sid::kStopCommunication;
constexpr quint8 kStartDiagnosticSession = sid::kStartDiagnosticSession;
constexpr quint8 kLinkControl = sid::kLinkControl;
constexpr quint8 kRequestUpload = sid::kRequestUpload;
constexpr quint8 kTransferData = sid::kTransferData;
constexpr quint8 kRequestTransferExit = sid::kRequestTransferExit;
constexpr quint8 kAcknowledgeSubMessage = sid::kAcknowledgeSubMessage;
constexpr quint8 kNegativeResponse = sid::kNegativeResponse;
constexpr quint8 kStartCommunicationPositive = sid::positive(sid::kStartCommunication);
constexpr quint8 kStartDiagnosticPositive = sid::positive(sid::kStartDiagnosticSession);
constexpr quint8 kLinkControlPositive = sid::positive(sid::kLinkControl);
constexpr quint8 kRequestUploadPositive = sid::positive(sid::kRequestUpload);
constexpr quint8 kTransferDataPositive = sid::positive(sid::kTransferData);
constexpr quint8 kRequestTransferExitPositive = sid::positive(sid::kRequestTransferExit);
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
constexpr quint8 kDataNotAvailable = nrc::kDataNotAvailable;
constexpr quint8 kSidDk = sid::kDk;
constexpr quint8 kSidDkPositive = sid::kDkPositive;
constexpr quint16 kGetEventsCountForDownload = 0x1051;
constexpr quint8 kRefusedCode = nrc::kRequestOutOfRange; // LinkControl: rate not allowed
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
