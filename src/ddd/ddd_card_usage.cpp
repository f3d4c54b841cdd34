/*
 * Decodes three card files into description or condition rows: current usage, control activity and
 * specific conditions. The first two walk one record field by field with a running offset that
 * moves on as fields are read, so the order of the reads is the layout of the record. The third
 * steps through fixed-size records. Control times pass through one reader that rejects unset and
 * implausible values, and two formatters differ in what they show for a rejected time.
 */
#include "ddd/ddd_card_internal.h"
#include "ddd/ddd_fields.h"
#include "ddd/ddd_keys.h"
#include "ddd/ddd_names.h"

#include <QVariantMap>

namespace ovrant::ddd::detail {

namespace {

// Four bytes of time followed by one byte of condition code.
constexpr int specificConditionRecordSize = 5;

// The sum is formed in 64 bits so that a large offset cannot overflow and pass the test.
bool fitsAt(const QByteArray& data, int offset, int width)
{
    return offset >= 0 && qint64(offset) + width <= data.size();
}

// The year is taken in the time's own zone, so callers convert to local time first. An invalid
// time has year 0 and fails.
bool isPlausibleLocalYear(const QDateTime& time)
{
    const int year = time.date().year();
    return year >= 2000 && year <= 2100;
}

QString controlTypeName(quint8 code)
{
    switch (code) {
    case 0:
        return QStringLiteral("No Activity");
    case 1:
        return QStringLiteral("Control");
    case 2:
        return QStringLiteral("Surveillance");
    case 3:
        return QStringLiteral("Technical Control");
    case 4:
        return QStringLiteral("Company Control");
    default:
        // Two lower-case hexadecimal digits, zero-filled: code 10 becomes "Unknown (0x0a)".
        return QStringLiteral("Unknown (0x%1)").arg(code, 2, 16, QLatin1Char('0'));
    }
}

// A control record time: big-endian seconds, as every time on the card, shown
// in local time; invalid when the field does not fit, for 0 and 0xFFFFFFFF,
// and for a local year outside 2000..2100.
QDateTime readControlTime(const QByteArray& data, int offset)
{
    if (!fitsAt(data, offset, 4)) {
        return QDateTime();
    }
    const quint32 seconds = readBe32(data, offset);
    if (seconds == 0 || seconds == 0xFFFFFFFF) {
        return QDateTime();
    }
    // Conversion comes before the year test, so the shown year decides. At UTC+3, 946681200
    // seconds is 23:00 on 31.12.1999 in UTC but 02:00 on 01.01.2000 locally, and is accepted.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC).toLocalTime();
    return isPlausibleLocalYear(local) ? local : QDateTime();
}

// Shows the day alone, and a rejected time becomes a fixed date, so the row still has a value;
// formatControlPeriodTime leaves it empty instead.
QString formatControlTime(const QByteArray& data, int offset)
{
    const QDateTime local = readControlTime(data, offset);
    return local.isValid() ? local.toString(QStringLiteral("dd.MM.yyyy"))
                           : QStringLiteral("01.01.1970");
}

} // namespace

QString formatControlPeriodTime(const QByteArray& data, int offset)
{
    const QDateTime local = readControlTime(data, offset);
    return local.isValid() ? local.toString(QStringLiteral("dd.MM.yyyy H:mm:ss")) : QString();
}

void decodeCurrentUsage(DddReport& report, const DddBlock& block)
{
    const QByteArray& data = block.data;
    QVariantList& rows = report.currentUsage;
    int offset = 0;
    if (fitsAt(data, offset, 4)) {
        const quint32 seconds = readBe32(data, offset);
        // A zero time still produces a row, with a text in place of the time, so the description
        // is present whenever the four bytes are.
        appendDescriptionRow(rows, keys::sessionOpenTime,
                             seconds == 0 ? QStringLiteral("Invalid timestamp")
                                          : formatUnix(seconds, false));
        offset += 4;
    }
    if (fitsAt(data, offset, 1)) {
        appendDescriptionRow(rows, keys::vehicleRegistrationNation,
                             countryName(quint8(data[offset])));
        offset += 1;
    }
    // The code-page byte is followed by the 13-character registration number,
    // read as far as the data holds it (at least nine characters).
    if (fitsAt(data, offset, 10)) {
        // With the preceding fields read, offset is 5. A block of 19 bytes or more gives the full
        // 13 characters, one of 16 bytes gives 10, and one of 15 gives the minimum of 9. The row's
        // description is the one cardVehicleRegistration looks for later.
        const int length = int(qMin<qint64>(13, data.size() - offset - 1));
        appendDescriptionRow(rows, keys::vehicleRegistrationNumber,
                             readCalibrationText(data, offset + 1, length));
    }
}

void decodeControlActivity(DddReport& report, const DddBlock& block)
{
    const QByteArray& data = block.data;
    QVariantList& rows = report.controlActivity;
    int offset = 0;
    // The value callback runs only after the width test, so its read stays inside the data as long
    // as it takes no more than the stated width. The offset is captured by reference and shared by
    // the calls below, which therefore must keep their order. A complete record is 46 bytes, with
    // the card number at 7, the registration at 24 and the period times at 38 and 42.
    const auto field = [&](const QString& description, int width, auto&& value) {
        if (!fitsAt(data, offset, width)) {
            return;
        }
        appendDescriptionRow(rows, description, value(offset));
        offset += width;
    };
    field(keys::controlType, 1, [&](int at) { return controlTypeName(quint8(data[at])); });
    field(keys::controlTime, 4, [&](int at) { return formatControlTime(data, at); });
    field(keys::cardType, 1, [&](int at) { return cardTypeName(quint8(data[at])); });
    field(keys::cardIssuingMemberState, 1, [&](int at) { return countryName(quint8(data[at])); });
    field(keys::cardNumber, 16, [&](int at) { return readFixedText(data, at, 16); });
    field(keys::vehicleRegistrationNation, 1,
          [&](int at) { return countryName(quint8(data[at])); });
    field(keys::vehicleRegistrationNumber, 14,
          [&](int at) { return readCalibrationText(data, at, 14); });
    field(keys::controlDownloadPeriodBegin, 4,
          [&](int at) { return formatControlPeriodTime(data, at); });
    field(keys::controlDownloadPeriodEnd, 4,
          [&](int at) { return formatControlPeriodTime(data, at); });
}

void decodeSpecificConditions(DddReport& report, const DddBlock& block)
{
    const QByteArray& data = block.data;
    // Rows are not capped here, and a tail of fewer than five bytes is ignored.
    for (qint64 offset = 0; offset + specificConditionRecordSize <= data.size();
         offset += specificConditionRecordSize) {
        const int at = int(offset);
        const QString entryTime = formatSpecificConditionTime(readBe32(data, at));
        // An empty text marks a slot without a usable time; it is skipped, and the records after
        // it are still read.
        if (entryTime.isEmpty()) {
            continue;
        }
        const quint8 code = quint8(data[at + 4]);
        // The numeric code and the five raw bytes are kept beside the name, so the entry can be
        // traced to its source.
        report.specificConditions.append(QVariantMap{
            {keys::entryTime, entryTime},
            {keys::specificConditionType, specificConditionName(code)},
            {keys::conditionCode, int(code)},
            {keys::hexData, cardHex(data.mid(at, specificConditionRecordSize))},
        });
    }
}

} // namespace ovrant::ddd::detail
