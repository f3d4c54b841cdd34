/*
 * Turns dates, identification bytes and settings into the values and file names a download works
 * with. updateIdentity takes the vehicle, nkm and card texts out of stored blocks and leaves them
 * in DownloadResult. outputFileName reads the same fields, so the blocks must have gone through
 * updateIdentity first or the brackets in the name stay empty.
 */
#include "bytes/byte_reader.h"
#include "download/download_internal.h"

namespace ovrant::download {
namespace {

// Header of the card's identification record (file 0520, type 00, length
// 143) followed by the first byte of its content.
const QByteArray& cardIdentificationMarker()
{
    static const QByteArray marker = QByteArray::fromHex("05200000"
                                                         "8F2B");
    return marker;
}

QString underscoresForQuestionMarks(const QByteArray& bytes)
{
    // A real question mark in the bytes ends up as an underscore too, so the result never holds a
    // character that hexSafeName would have to replace.
    QString text = DownloadWorkflow::asciiWithQuestionMarks(bytes);
    text.replace(QLatin1Char('?'), QLatin1Char('_'));
    return text;
}

} // namespace

QString registrationForFileName(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Bytes 0xC0 to 0xFF lie in the same order as U+0410 to U+044F, so one offset maps them:
        // 0xE0 becomes U+0430. The two forms of Ё sit outside that run and need their own cases.
        const quint8 b = bytes::ByteReader(bytes).u8(i);
        if (b >= 0x20 && b <= 0x7E)
            text.append(QChar(b));
        else if (b >= 0xC0)
            text.append(QChar(char16_t(0x0410 + (b - 0xC0))));
        else if (b == 0xA8)
            text.append(QChar(char16_t(0x0401)));
        else if (b == 0xB8)
            text.append(QChar(char16_t(0x0451)));
        else
            text.append(QLatin1Char('_'));
    }
    // Must come before the look-alike step, whose table holds capitals only: byte 0xE0 gives a
    // small Cyrillic а, then the capital, then Latin A.
    text = text.trimmed().toUpper();
    // Paired by index with the Latin table below; an entry added to one needs its partner at the
    // same place in the other.
    static const char16_t cyrillic[] = {u'А', u'В', u'Е', u'К', u'М', u'Н',
                                        u'О', u'Р', u'С', u'Т', u'У', u'Х'};
    static const char latin[] = {'A', 'B', 'E', 'K', 'M', 'H', 'O', 'P', 'C', 'T', 'Y', 'X'};
    for (QChar& c : text) {
        for (size_t k = 0; k < sizeof(latin); ++k) {
            if (c.unicode() == cyrillic[k]) {
                c = QLatin1Char(latin[k]);
                break;
            }
        }
    }
    return text;
}

quint32 DownloadWorkflow::unixDate(const QDate& date)
{
    static const QDate epoch(1970, 1, 1);
    // Midnight of the date in seconds, multiplied in 64 bits before narrowing: 2000-01-01 is day
    // 10957 and gives 946684800. The result fits for dates from 1970 to early 2106.
    return static_cast<quint32>(quint64(epoch.daysTo(date)) * 86400u);
}

std::pair<QDate, QDate> DownloadWorkflow::resolveDateRange(const DownloadOptions& options,
                                                           const QDate& today)
{
    const QDate& t = today;
    QDate from = options.fromDate.isValid() ? options.fromDate : t.addDays(-7);
    QDate to = options.toDate.isValid() ? options.toDate : t;
    // Mode 1 without a valid last date falls through to the chosen dates, and a missing start
    // there means seven days before today.
    if (options.downloadMode == 0) {
        from = QDate(2000, 1, 1);
        to = t;
    } else if (options.downloadMode == 1 && options.lastDownloadDate.isValid()) {
        from = options.lastDownloadDate;
        to = t;
    }
    // Callers always get the earlier day first, even when the dates were entered in reverse or the
    // last download lies after today.
    if (to < from)
        std::swap(from, to);
    return {from, to};
}

QString DownloadWorkflow::asciiWithQuestionMarks(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint8 b = bytes::ByteReader(bytes).u8(i);
        text.append(b >= 0x20 && b <= 0x7E ? QChar(b) : QLatin1Char('?'));
    }
    return text;
}

QString DownloadWorkflow::hexSafeName(const QString& text)
{
    QString safe = text;
    for (QChar& c : safe) {
        switch (c.unicode()) {
        case 0:
        case '/':
        case '\\':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            c = QLatin1Char('_');
            break;
        default:
            break;
        }
    }
    return safe;
}

QString DownloadWorkflow::outputFileName(const DownloadSettings& settings,
                                         const DownloadOptions& options,
                                         const DownloadResult& result)
{
    QString name =
        settings.fileBaseName.isEmpty() ? QStringLiteral("download-") : settings.fileBaseName;
    // The order of the brackets is fixed: nkm, vehicle, card. With only needTacho set, vehicle
    // A123BC and no base name, the result is "download-[A123BC].ddd".
    if (options.needNkm)
        name += QStringLiteral("[%1]").arg(hexSafeName(result.nkm));
    if (options.needTacho)
        name += QStringLiteral("[%1]").arg(hexSafeName(result.vehicle));
    if (options.needCard)
        name += QStringLiteral("[%1]").arg(hexSafeName(result.card));
    return name + QStringLiteral(".ddd");
}

QStringList DownloadWorkflow::temporaryFileNames()
{
    // Entries have the form appendTemp builds, request name plus ".tmp"; a spelling changed on one
    // side only would point at a different file.
    return {QStringLiteral("REQUEST_OVERVIEW.tmp"),
            QStringLiteral("REQUEST_ACTIVITIES.tmp"),
            QStringLiteral("REQUEST_EVENTS_FAULTS.tmp"),
            QStringLiteral("REQUEST_DETAILED_SPEED.tmp"),
            QStringLiteral("REQUEST_TECHNICAL_DATA.tmp"),
            QStringLiteral("REQUEST_SERTIFICAT_KEY_NKM.tmp"),
            QStringLiteral("REQUEST_SERTIFICAT_UC.tmp"),
            QStringLiteral("REQUEST_DATA_NKM.tmp"),
            QStringLiteral("REQUEST_ARHIV_NKM.tmp"),
            QStringLiteral("REQUEST_CARD_DOWNLOAD.tmp")};
}

void DownloadWorkflow::updateIdentity(quint8 trep, const QByteArray& stored, DownloadResult& result)
{
    if (trep == upload::kRequestOverview) {
        // The 13 registration bytes occupy offsets 409 to 421 counted from the SID, so the block
        // must still carry its SID and TREP in front.
        if (stored.size() > 421 &&
            bytes::ByteReader(stored).u8(0) == sid::positive(sid::kTransferData) &&
            bytes::ByteReader(stored).u8(1) == upload::kRequestOverview)
            result.vehicle = registrationForFileName(stored.mid(409, 13));
    } else if (trep == upload::kRequestDataNkm) {
        if (stored.size() > 91 &&
            bytes::ByteReader(stored).u8(0) == sid::positive(sid::kTransferData) &&
            bytes::ByteReader(stored).u8(1) == upload::kRequestDataNkm)
            result.nkm = underscoresForQuestionMarks(stored.mid(76, 16));
    } else if (trep == upload::kRequestCardDownload) {
        // Card data is searched because it has no fixed offset here. The marker's last byte
        // already belongs to the content, so the 16 bytes taken start at i + 6 and end at i + 21.
        // Without a match the earlier card text stays.
        const qsizetype i = stored.indexOf(cardIdentificationMarker());
        if (i >= 0 && i + 21 < stored.size())
            result.card = underscoresForQuestionMarks(stored.mid(i + 6, 16));
    }
}

} // namespace ovrant::download
