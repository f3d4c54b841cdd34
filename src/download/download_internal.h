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

namespace nrc = protocol::nrc;
namespace sid = protocol::sid;
namespace upload = protocol::upload;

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
    // A block came but could not be written: result.error holds the file's
    // reason, which the request's text must not replace.
    bool storeFailed = false;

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
