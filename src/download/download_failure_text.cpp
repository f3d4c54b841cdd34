/*
 * Picks the user's sentence by failure kind: a stop has fixed wording, a timeout is worded by the
 * link layer with the stored error passed along, anything else shows that error unchanged.
 */
#include "download/download_types.h"
#include "protocol/link_failure_text.h"

namespace ovrant::download {

QString stoppedText()
{
    return QStringLiteral("Выгрузка остановлена");
}

QString userFailureText(const DownloadResult& result)
{
    switch (result.failure) {
    case protocol::LinkFailure::Cancelled:
        return stoppedText();
    case protocol::LinkFailure::Timeout:
        return protocol::linkFailureText(protocol::LinkResult::failure(result.failure, {}),
                                         result.error);
    default:
        return result.error;
    }
}

} // namespace ovrant::download
