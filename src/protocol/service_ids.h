#pragma once

// The one table of the diagnostic link's numbers: addresses, service
// identifiers with their positive answers, and the negative-response codes.

#include <QString>
#include <QtGlobal>

namespace ovrant::protocol {

namespace address {
constexpr quint8 kTester = 0xF0;
constexpr quint8 kTachograph = 0xEE;
} // namespace address

namespace sid {
constexpr quint8 kExternalNkmCommand = 0x01; // the crypto-module tunnel
constexpr quint8 kStartDiagnosticSession = 0x10;
constexpr quint8 kReadDataByIdentifier = 0x22;
constexpr quint8 kReadMemoryByAddress = 0x23;
constexpr quint8 kSecurityAccess = 0x27;
constexpr quint8 kWriteDataByIdentifier = 0x2E;
constexpr quint8 kRequestUpload = 0x35;
constexpr quint8 kTransferData = 0x36;
constexpr quint8 kRequestTransferExit = 0x37;
constexpr quint8 kWriteMemoryByAddress = 0x3D;
constexpr quint8 kTesterPresent = 0x3E;
constexpr quint8 kNegativeResponse = 0x7F;
constexpr quint8 kStartCommunication = 0x81;
constexpr quint8 kStopCommunication = 0x82;
constexpr quint8 kAcknowledgeSubMessage = 0x83;
constexpr quint8 kLinkControl = 0x87;
constexpr quint8 kDeviceIdentification = 0x16;
// The download-progress counter of the crypto module.
constexpr quint8 kDk = 0xC7;

// A positive answer carries the request's identifier with bit 6 set.
constexpr quint8 positive(quint8 request)
{
    return quint8(request | 0x40);
}
// The counter service answers with 0x67, not by the rule above.
constexpr quint8 kDkPositive = 0x67;
} // namespace sid

namespace nrc {
constexpr quint8 kGeneralReject = 0x10;
constexpr quint8 kServiceNotSupported = 0x11;
constexpr quint8 kSubFunctionNotSupported = 0x12;
constexpr quint8 kIncorrectLength = 0x13;
constexpr quint8 kConditionsNotCorrect = 0x22;
constexpr quint8 kRequestOutOfRange = 0x31;
constexpr quint8 kSecurityAccessDenied = 0x33;
constexpr quint8 kInvalidKey = 0x35;
constexpr quint8 kExceededNumberOfAttempts = 0x36;
constexpr quint8 kRequiredTimeDelayNotExpired = 0x37;
constexpr quint8 kResponsePending = 0x78;
constexpr quint8 kDataNotAvailable = 0xFA;

// The text shown beside a negative answer's code; empty for codes whose
// number alone is shown.
inline QString description(quint8 code)
{
    switch (code) {
    case kIncorrectLength:
        return QStringLiteral("incorrect message length/format");
    default:
        return QString();
    }
}
} // namespace nrc

// What a download asks for after RequestUpload: the transfer-request
// parameter (TREP) of each TransferData request, and the crypto module's
// counter of the records still to come.
namespace upload {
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
// Asked through sid::kDk.
constexpr quint16 kGetEventsCountForDownload = 0x1051;
} // namespace upload

} // namespace ovrant::protocol
