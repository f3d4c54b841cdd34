/*
 * Turns the blocks of a driver card into rows and summary fields of the report. The frame copies
 * the block list and runs over it twice, first for events, faults, activity, vehicles and places,
 * then for identification and usage. What depends on several decoders follows the passes: the
 * driver name, the sorting of activity changes, the data period and the vehicle registration,
 * which reads rows the second pass appended. The rest is the row builders, big-endian readers and
 * texts the card decoders share, and the decoders of events and faults.
 */
#include "ddd/ddd_card_internal.h"
#include "ddd/ddd_decoder.h"
#include "ddd/ddd_fields.h"
#include "ddd/ddd_keys.h"
#include "ddd/ddd_names.h"

#include <QVariantMap>

namespace ovrant::ddd {

void Decoder::parseDriverCardData(DddReport& report, const QDateTime& now)
{
    // The qualifier is needed: inside this member the bare name would find the member itself and
    // recurse without end.
    detail::parseDriverCardData(report, now);
}

namespace detail {

namespace {

// Events and faults share this layout: type code at byte 0, begin time at 1, end time at 5, nation
// at 9, code page at 10 and 13 characters of registration from 11, which ends the record at 24.
constexpr int eventRecordSize = 24;

// Given to readCodePageText as its reader argument by decodeCardEvents. Besides trimming both
// ends, simplified() reduces inner runs of whitespace to one space, so padding inside a number
// does not reach the row.
QString readSimplifiedWindows1251Text(const QByteArray& data, int offset, int length)
{
    return readWindows1251Text(data, offset, length).simplified();
}

// Only data records of the first generation are decoded: signature records
// (type 1, or 0x81 on the national variant) and second-generation records
// (types 2 and 3) are skipped.
bool isDataBlock(const DddBlock& block)
{
    return block.fileType == 0;
}

// The period a card's data cover: from the start of its first activity day to
// the end of its last, in the form the vehicle unit's period takes.
void setCardDataPeriod(DddReport& report)
{
    // Both bounds start invalid, so the first day that parses sets them both. Rows may come in any
    // order, and a row whose date does not parse is passed over. Days 05.03.2024 and 02.03.2024
    // give "02.03.2024 0:00:00" to "05.03.2024 23:59:59".
    QDate earliest;
    QDate latest;
    for (const QVariant& entry : std::as_const(report.activities)) {
        const QDate date =
            parseDayMonthYear(entry.toMap().value(keys::activityRecordDate).toString());
        if (!date.isValid()) {
            continue;
        }
        if (!earliest.isValid() || date < earliest) {
            earliest = date;
        }
        if (!latest.isValid() || date > latest) {
            latest = date;
        }
    }
    // The days are UTC days: as UTC times no local clock change (a midnight
    // that summer time skips) leaves a bound without a text.
    static const QString format = QStringLiteral("dd.MM.yyyy H:mm:ss");
    // A bound that already has a text is kept, and with no valid day both stay as they were.
    if (report.dataStartDate.isEmpty() && earliest.isValid()) {
        report.dataStartDate = QDateTime(earliest, QTime(0, 0), Qt::UTC).toString(format);
    }
    if (report.dataEndDate.isEmpty() && latest.isValid()) {
        report.dataEndDate = QDateTime(latest, QTime(23, 59, 59), Qt::UTC).toString(format);
    }
}

// The registration of the vehicle the card was last used in: the current-usage
// record's, else the newest vehicle record's (the 0505 pointer names it).
QString cardVehicleRegistration(const DddReport& report, const QList<DddBlock>& blocks)
{
    // Matches the description that decodeCurrentUsage writes, so this works only after the second
    // pass. A blank number does not end the search: it goes on to the vehicle records.
    for (const QVariant& entry : report.currentUsage) {
        const QVariantMap row = entry.toMap();
        if (row.value(keys::description).toString() == keys::vehicleRegistrationNumber) {
            const QString text = row.value(keys::value).toString().trimmed();
            if (!text.isEmpty()) {
                return text;
            }
        }
    }
    for (const DddBlock& block : blocks) {
        if (!isDataBlock(block) || block.fileNumber != QLatin1String("0505")) {
            continue;
        }
        // The pointer is a zero-based index of 31-byte records that start after the two pointer
        // bytes. Pointer 3 gives 2 + 3 * 31 = 95, so the block must hold at least 126 bytes,
        // otherwise it is skipped.
        const qint64 at = 2 + qint64(readBe16(block.data, 0)) * 31;
        if (block.data.size() < 2 || at + 31 > block.data.size()) {
            continue;
        }
        const QByteArray& data = block.data;
        bool present = false;
        for (int i = 0; i < 13; ++i) {
            // Within the record, byte 15 is the code page and bytes 16 to 28 are the text. One
            // character that is not filler is enough; a field of nothing but filler moves on to
            // the next 0505 block instead of returning an empty-looking number.
            present = present || isRegistrationCharacter(quint8(data[int(at) + 16 + i]));
        }
        if (present) {
            return readCodePageText(data, int(at) + 16, 13, quint8(data[int(at) + 15]));
        }
    }
    return QString();
}

} // namespace

// Blocks with an unlisted file number are ignored, and if a file number occurs more than once,
// each data block is decoded in list order.
void parseDriverCardData(DddReport& report, const QDateTime& now)
{
    // One key list serves all 0504 blocks, so that it stays parallel to report.activityChanges.
    // Code that appends, removes or reorders those rows before the sort must do the same to the
    // keys.
    ActivityChangeKeys changeKeys;
    // The records are decoded from a copy of the block list, so that a decoder
    // appending to the report can never invalidate the block it reads.
    const QList<DddBlock> blocks = report.blocks;

    for (const DddBlock& block : blocks) {
        if (!isDataBlock(block)) {
            continue;
        }
        const QString& id = block.fileNumber;
        if (id == QLatin1String("0502")) {
            decodeCardEvents(report, block);
        } else if (id == QLatin1String("0503")) {
            decodeCardFaults(report, block);
        } else if (id == QLatin1String("0504")) {
            decodeCardActivity(report, block, changeKeys);
        } else if (id == QLatin1String("0505")) {
            decodeCardVehicles(report, block);
        } else if (id == QLatin1String("0506")) {
            decodeCardPlaces(report, block);
        }
    }

    // Runs after the record pass has finished for the whole list, so the position of a block in
    // the download does not decide which group is decoded first.
    for (const DddBlock& block : blocks) {
        if (!isDataBlock(block)) {
            continue;
        }
        const QString& id = block.fileNumber;
        if (id == QLatin1String("0002")) {
            decodeCardIcc(report, block);
        } else if (id == QLatin1String("0005")) {
            decodeCardIc(report, block);
        } else if (id == QLatin1String("0501")) {
            decodeApplicationIdentification(report, block);
        } else if (id == QLatin1String("0521")) {
            decodeDrivingLicence(report, block);
        } else if (id == QLatin1String("050E")) {
            decodeCardDownload(report, block);
        } else if (id == QLatin1String("0520")) {
            decodeCardIdentification(report, block, now);
        } else if (id == QLatin1String("0507")) {
            decodeCurrentUsage(report, block);
        } else if (id == QLatin1String("0508")) {
            decodeControlActivity(report, block);
        } else if (id == QLatin1String("0522")) {
            decodeSpecificConditions(report, block);
        }
    }

    // A name set earlier wins. Trimming removes the separating space when one part is missing, and
    // with both missing the name stays empty.
    if (report.driverName.isEmpty()) {
        report.driverName =
            QStringLiteral("%1 %2").arg(report.driverSurname, report.driverFirstName).trimmed();
    }
    // Must wait until the last 0504 block is decoded, since the keys are matched to the rows by
    // position.
    sortActivityChanges(report.activityChanges, changeKeys);
    setCardDataPeriod(report);
    // Comes last because the current-usage rows it prefers exist only once 0507 has been decoded.
    if (report.registrationNumber.isEmpty()) {
        report.registrationNumber = cardVehicleRegistration(report, blocks);
    }
}

// ---------------------------------------------------------------------------
// Shared rows and texts

void appendDescriptionRow(QVariantList& rows, const QString& description, const QString& value)
{
    rows.append(QVariantMap{{keys::description, description}, {keys::value, value}});
}

// With no fields, decodedText is an empty string and the fields key is absent from the row, so a
// consumer has to test for the key before using it.
void appendFileRow(QVariantList& rows, const DddBlock& block, const QString& description,
                   const QStringList& fields)
{
    QVariantMap row{
        {keys::fileNumber, block.fileNumber},
        {keys::name, block.name},
        {keys::description, description},
        {keys::length, qint64(block.data.size())},
        {keys::decodedText, fields.join(QStringLiteral(" | "))},
        {keys::hexData, cardHex(block.data)},
    };
    if (!fields.isEmpty()) {
        row.insert(keys::fields, fields);
    }
    rows.append(row);
}

// Four digits are computed directly, which is why larger values leave first: 42 gives 0, 0, 4 and
// 2, hence "0042", while 10000 would lose its leading digit in the four-character form.
QString zeroPaddedNumber(quint32 value)
{
    if (value >= 10000) {
        return QString::number(value);
    }
    const QChar digits[] = {QChar(u'0' + value / 1000), QChar(u'0' + value / 100 % 10),
                            QChar(u'0' + value / 10 % 10), QChar(u'0' + value % 10)};
    return QString(digits, 4);
}

QString cardHex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// The cast to quint8 comes before widening because char may be signed, and a byte such as 0xFF
// would otherwise spread its sign over the upper bits. Bytes 01 2C give 300. A caller that must
// tell a stored 0 from a field that does not fit has to check the size itself.
quint32 readBe16(const QByteArray& data, int offset)
{
    if (offset < 0 || qint64(offset) + 2 > data.size()) {
        return 0;
    }
    return (quint32(quint8(data[offset])) << 8) | quint8(data[offset + 1]);
}

// Works as readBe16 does, with the same meaning of 0; bytes 01 00 00 give 65536. The offset is
// widened before the addition so that the bounds test cannot overflow.
quint32 readBe24(const QByteArray& data, int offset)
{
    if (offset < 0 || qint64(offset) + 3 > data.size()) {
        return 0;
    }
    return (quint32(quint8(data[offset])) << 16) | (quint32(quint8(data[offset + 1])) << 8) |
           quint8(data[offset + 2]);
}

bool isCodePageByte(quint8 byte)
{
    return byte <= 0x0F;
}

// Zero gets a fixed text with a two-digit hour, unlike the H:mm:ss form of other times.
QString formatEventTime(quint32 seconds)
{
    if (seconds == 0) {
        return QStringLiteral("01.01.1970 00:00:00");
    }
    return formatUtc(seconds, false);
}

QString englishEventTypeName(quint8 code)
{
    // Each table is indexed by the code minus the start of its range, so the range tests below
    // must match the table lengths: 11, 9, 6 and 6 entries. Code 0x17 gives vehicleUnit[7],
    // "Unauthorised case opening". Codes in the gaps, such as 0x0B or 0x41, fall through to the
    // reserved text.
    static const char* const general[] = {
        "General event - No further details",
        "General event - Insertion of a non-valid card",
        "General event - Card conflict",
        "General event - Time overlap",
        "General event - Driving without an appropriate card",
        "General event - Card insertion while driving",
        "General event - Last card session not correctly closed",
        "General event - Over speeding",
        "General event - Power supply interruption",
        "General event - Motion data error",
        "General event - Vehicle motion conflict",
    };
    static const char* const vehicleUnit[] = {
        "No further details",
        "Motion sensor authentication failure",
        "Tachograph card authentication failure",
        "Unauthorised change of motion sensor",
        "Card data input integrity error",
        "Stored user data integrity error",
        "Internal data transfer error",
        "Unauthorised case opening",
        "Hardware sabotage",
    };
    static const char* const sensor[] = {
        "No further details",           "Authentication failure",    "Stored data integrity error",
        "Internal data transfer error", "Unauthorised case opening", "Hardware sabotage",
    };
    if (code <= 0x0A) {
        return QString::fromLatin1(general[code]);
    }
    if (code >= 0x10 && code <= 0x18) {
        return QStringLiteral("Vehicle unit related security breach attempt event - ") +
               QString::fromLatin1(vehicleUnit[code - 0x10]);
    }
    if (code >= 0x20 && code <= 0x25) {
        return QStringLiteral("Sensor related security breach attempt event - ") +
               QString::fromLatin1(sensor[code - 0x20]);
    }
    static const char* const equipment[] = {
        "No further details", "VU internal fault", "Printer fault",
        "Display fault",      "Downloading fault", "Sensor fault",
    };
    if (code >= 0x30 && code <= 0x35) {
        return QStringLiteral("Recording equipment fault - ") +
               QString::fromLatin1(equipment[code - 0x30]);
    }
    if (code == 0x40) {
        return QStringLiteral("Card fault - No further details");
    }
    if (code >= 0x80) {
        return upperHexCodeText(QStringLiteral("Manufacturer-specific event (0x%1)"), code);
    }
    return QStringLiteral("Reserved for future use");
}

// ---------------------------------------------------------------------------
// Events (0502) and faults (0503): 24-byte records from byte 0

void decodeCardEvents(DddReport& report, const DddBlock& block)
{
    const QByteArray& data = block.data;
    // The row limit counts what the report already holds, so several 0502 blocks share it. A tail
    // shorter than a record is ignored: 50 bytes give records at 0 and 24, and the last two bytes
    // are not read.
    for (qint64 offset = 0;
         offset + eventRecordSize <= data.size() && report.events.size() < cardEventRowLimit;
         offset += eventRecordSize) {
        const int at = int(offset);
        const quint8 code = quint8(data[at]);
        // Every record that holds something is kept, whatever its type code:
        // codes without a name of their own show the code.
        const quint32 begin = readBe32(data, at + 1);
        const quint32 end = readBe32(data, at + 5);
        // Code 0 is itself a named event, so it marks an unused slot only when both times are zero
        // too. Skipping instead of stopping lets later slots still be read.
        if (code == 0 && begin == 0 && end == 0) {
            continue;
        }
        report.events.append(QVariantMap{
            {keys::eventType, eventName(code)},
            {keys::eventTypeEnglish, englishEventTypeName(code)},
            {keys::eventBeginTime, formatEventTime(begin)},
            {keys::eventEndTime, formatEventTime(end)},
            {keys::vehicleRegistrationNation, countryName(quint8(data[at + 9]))},
            {keys::vehicleRegistrationNumber,
             readCodePageText(data, at + 11, 13, quint8(data[at + 10]),
                              readSimplifiedWindows1251Text)},
        });
    }
}

// The standard reading is tried first, so a value plausible both ways is taken as big-endian.
// Bytes 00 00 00 65 read big-endian are 101 seconds, in 1970, so the little-endian 0x65000000, in
// September 2023, is used. All zeros lie in 1970 and all 0xFF in 2106 whichever way they are read,
// so both give an invalid time.
QDateTime readCardTimeEitherOrder(const QByteArray& data, int offset)
{
    if (offset < 0 || qint64(offset) + 4 > data.size()) {
        return QDateTime();
    }
    const auto plausible = [](const QDateTime& time) {
        const int year = time.date().year();
        return year >= 2000 && year <= 2100;
    };
    const QDateTime big = QDateTime::fromSecsSinceEpoch(qint64(readBe32(data, offset)), Qt::UTC);
    if (plausible(big)) {
        return big;
    }
    const QDateTime little =
        QDateTime::fromSecsSinceEpoch(qint64(readLe32(data, offset)), Qt::LocalTime);
    if (plausible(little)) {
        return little;
    }
    return QDateTime();
}

void decodeCardFaults(DddReport& report, const DddBlock& block)
{
    static const QString timeFormat = QStringLiteral("dd.MM.yyyy H:mm:ss");
    const QByteArray& data = block.data;
    for (qint64 offset = 0;
         offset + eventRecordSize <= data.size() && report.faults.size() < cardEventRowLimit;
         offset += eventRecordSize) {
        const int at = int(offset);
        const quint8 code = quint8(data[at]);
        // Stricter than the events: code 0 drops the slot even if it holds times, and both times
        // must be plausible, so a fault with a missing end is left out.
        if (code == 0) {
            continue;
        }
        const QDateTime beginTime = readCardTimeEitherOrder(data, at + 1);
        const QDateTime endTime = readCardTimeEitherOrder(data, at + 5);
        if (!beginTime.isValid() || !endTime.isValid()) {
            continue;
        }
        const QString begin = beginTime.toString(timeFormat);
        const QString end = endTime.toString(timeFormat);
        report.faults.append(QVariantMap{
            {keys::faultType, faultName(code)},
            {keys::faultTypeEnglish, faultTypeEnglishName(code)},
            {keys::faultBeginTime, begin},
            {keys::faultEndTime, end},
            {keys::faultVehicleRegistrationNation, countryName(quint8(data[at + 9]))},
            {keys::faultVehicleRegistrationNumber, readAsciiWithReplacement(data, at + 11, 13)},
        });
    }
}

} // namespace detail

} // namespace ovrant::ddd
