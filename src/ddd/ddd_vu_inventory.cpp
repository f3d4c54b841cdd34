/*
 * Lists the sections of each vehicle-unit block 7601 to 7605 as rows with name, offset, length,
 * record counts and bytes, without decoding the fields. buildTachographChildInventory makes one
 * ChildInventory per block; run() picks the walk by block number, and the walk passes sections to
 * list(), which adds a row and moves the shared position m_pos on. The order of calls is therefore
 * the order of the layout. Lengths are measured against the payload end, and the signature behind
 * it is listed last.
 */
#include "bytes/byte_reader.h"
#include "ddd/ddd_decoder.h"
#include "ddd/ddd_keys.h"
#include "ddd/ddd_vu_internal.h"

#include <QStringList>

#include <algorithm>

namespace ovrant::ddd {

namespace {

using detail::vuMaxDailyCount;
using detail::vuPayloadEnd;
using detail::vuSignatureLength;

constexpr int calibrationLength = 167;
// The first 2 bytes, 116 of identification and 20 of the paired sensor come before it.
constexpr int standardCalibrationCountPosition = 138;

// The byte at pos as 0..255, -1 outside the data.
int byteAt(const QByteArray& data, int pos)
{
    return bytes::ByteReader(data).byteAt(pos);
}

int be16At(const QByteArray& data, int pos)
{
    const int high = byteAt(data, pos);
    const int low = byteAt(data, pos + 1);
    // The bytes 01 02 give 258; one missing byte makes the result -1. The bound is the data's end
    // and not the payload's, so callers test the position against m_end first.
    return high < 0 || low < 0 ? -1 : high * 256 + low;
}

// `count` records of `recordLength` bytes behind a count byte fit in `available`
// bytes (counted from the count byte).
bool recordsFit(int count, int available, int recordLength)
{
    // One byte is taken off for the count. With 200 bytes available, 199 / 98 allows 2 records, so
    // a count of 3 is refused. The max keeps a record length of 0 from dividing by zero.
    return count >= 0 && count <= 255 && recordLength >= 0 &&
           count <= (available - 1) / std::max(1, recordLength);
}

bool fitsBefore(qint64 pos, qint64 length, int end)
{
    // 64-bit sums, so a length worked out from a count cannot overflow before it is compared.
    return pos >= 0 && length >= 0 && pos + length <= end;
}

class ChildInventory {
public:
    ChildInventory(const DddBlock& block, QVariantList& rows)
        : m_block(block), m_data(block.data), m_rows(rows), m_end(vuPayloadEnd(block.data))
    {
    }

    void run()
    {
        const QString& id = m_block.fileNumber;
        if (id == QLatin1String("7601")) {
            overview();
        } else if (id == QLatin1String("7602")) {
            activities();
        } else if (id == QLatin1String("7603")) {
            eventsAndFaults();
        } else if (id == QLatin1String("7604")) {
            detailedSpeed();
        } else if (id == QLatin1String("7605")) {
            technicalData();
        }
        // Placed by m_end, not by m_pos, so it is listed however far the walk came.
        appendSignature();
    }

private:
    // Lists one sub-record; moves the position past it when its length is not 0.
    void list(const QString& name, int length, int records, int recordLength)
    {
        appendChildSection(name, m_pos, length, records, recordLength);
        if (length > 0) {
            m_pos += length;
        }
    }

    void appendChildSection(const QString& name, int position, int length, int records,
                            int recordLength)
    {
        if (position < 0 || position > m_data.size()) {
            return;
        }
        const int cut = std::clamp(length, 0, int(m_data.size()) - position);
        const QString hex = detail::vuUpperHex(m_data.constData() + position, cut);
        m_rows.append(
            QVariantMap{{keys::fileNumber, m_block.fileNumber},
                        {keys::name, name},
                        {keys::fileType, m_block.fileType},
                        {keys::occurrence, m_block.occurrence},
                        {keys::offset, m_block.offset + position},
                        {keys::length, cut},
                        {keys::recordCount, records},
                        {keys::recordLength, recordLength},
                        {keys::blockStartPosition, 0},
                        {keys::sourceBlock, m_block.fileNumber},
                        {keys::data, QVariantMap{{keys::length, qint64(cut)}, {keys::hex, hex}}},
                        {keys::payloadHex, hex}});
    }

    void appendSignature()
    {
        // The same limit as in vuPayloadEnd: from 130 bytes on, the payload ends 128 bytes before
        // the data does. A shorter block is payload throughout and gets no such row.
        if (m_data.size() >= vuSignatureLength + 2) {
            appendChildSection(QStringLiteral("Signature"), m_end, vuSignatureLength, 1,
                               vuSignatureLength);
        }
    }

    void overview()
    {
        static const QList<std::pair<QString, int>> fixed{
            {QStringLiteral("MemberStateCertificate"), 194}, {QStringLiteral("VUCertificate"), 194},
            {QStringLiteral("VehicleIdentification"), 32},   {QStringLiteral("CurrentDateTime"), 4},
            {QStringLiteral("VUDownloadablePeriod"), 8},     {QStringLiteral("CardSlotsStatus"), 1},
            {QStringLiteral("VUDownloadActivityData"), 58}};
        for (const auto& [name, length] : fixed) {
            if (!fitsBefore(m_pos, length, m_end)) {
                // The counted records follow the fixed ones: a block cut
                // before them holds none.
                return;
            }
            list(name, length, 1, length);
        }
        countedOrEmpty(QStringLiteral("VUCompanyLocksData"), 98);
        if (m_pos < m_end) {
            countedOrEmpty(QStringLiteral("VUControlActivityData"), 31);
        }
    }

    // A count byte and its records, or (inside the payload) a row of the count
    // byte alone.
    void countedOrEmpty(const QString& name, int recordLength)
    {
        const int count = byteAt(m_data, m_pos);
        // With m_pos at m_end, the count read may be a byte of the signature, but 0 bytes
        // available allow no record, and the second test then adds no row.
        if (count >= 1 && recordsFit(count, m_end - m_pos, recordLength)) {
            list(name, 1 + recordLength * count, count, recordLength);
        } else if (m_pos < m_end) {
            // Also taken when the records do not fit: the position moves past the count byte
            // alone.
            list(name, 1, 0, recordLength);
        }
    }

    void activities()
    {
        if (fitsBefore(m_pos, 7, m_end)) {
            list(QStringLiteral("DayInformation"), 7, 1, 7);
        }

        // Card insertions: a 2-byte count (or 0x20 and a 1-byte count).
        if (m_pos + 1 < m_end) {
            const int first = byteAt(m_data, m_pos);
            const int count = first == 0x20 ? byteAt(m_data, m_pos + 1) : be16At(m_data, m_pos);
            if (count >= 0 && count <= vuMaxDailyCount &&
                fitsBefore(m_pos, 2 + 129LL * count, m_end)) {
                list(QStringLiteral("VUCardIWData"), 2 + 129 * count, count, 129);
            } else {
                list(QStringLiteral("VUCardIWData"), 0, 0, 129);
            }
        }

        // Activity changes: the first 2-byte count whose words fit.
        bool found = false;
        // A count at m_pos that fits is taken at once, 0 included. Bytes passed over in the search
        // appear in no row. decodeVuActivities does not search but reads the count at its place.
        for (int p = m_pos; p + 1 < m_end; ++p) {
            const int count = be16At(m_data, p);
            if (count >= 0 && count <= vuMaxDailyCount && fitsBefore(p, 2 + 2LL * count, m_end)) {
                m_pos = p;
                list(QStringLiteral("VUActivityDailyData"), 2 + 2 * count, count, 2);
                found = true;
                break;
            }
        }
        if (!found) {
            list(QStringLiteral("VUActivityDailyData"), 0, 0, 2);
        }

        // Places: a count byte and that many 28-byte records.
        bool placesHeld = false;
        // The test against m_end keeps a signature byte from being read as a count.
        const int places = m_pos < m_end ? byteAt(m_data, m_pos) : -1;
        if (places == 0) {
            m_pos += 1;
            list(QStringLiteral("VUPlaceDailyWorkPeriodData"), 0, 0, 28);
            placesHeld = true;
        } else if (places >= 1 && fitsBefore(m_pos + 1, 28LL * places, m_end)) {
            // The count byte stays outside the row, unlike for VUCardIWData; the row starts at the
            // first record.
            m_pos += 1;
            if (placeTest(m_pos)) {
                list(QStringLiteral("VUPlaceDailyWorkPeriodData"), 28 * places, places, 28);
                placesHeld = true;
            } else {
                list(QStringLiteral("VUPlaceDailyWorkPeriodData"), 0, 0, 28);
            }
        } else {
            list(QStringLiteral("VUPlaceDailyWorkPeriodData"), 0, 0, 28);
        }

        // Specific conditions: a 2-byte count and 5-byte records.
        const int conditions = m_pos + 1 < m_end ? be16At(m_data, m_pos) : -1;
        // Without a place section that was accepted, the position of this count is unknown, so
        // nothing is read from it.
        if (placesHeld && conditions >= 0 && fitsBefore(m_pos, 2 + 5LL * conditions, m_end)) {
            list(QStringLiteral("VUSpecificConditionData"), 2 + 5 * conditions, conditions, 5);
        } else {
            list(QStringLiteral("VUSpecificConditionData"), 0, 0, 5);
        }
    }

    // Keeps stray bytes from being listed as places: the first record must have a card type 1..5,
    // a digit or capital Latin letter in its 16 number bytes and a time that is not four zero
    // bytes.
    bool placeTest(int pos) const
    {
        if (!fitsBefore(pos, 28, m_end)) {
            return false;
        }
        const int cardType = byteAt(m_data, pos);
        if (cardType < 1 || cardType > 5) {
            return false;
        }
        bool letterOrDigit = false;
        for (int i = pos + 2; i <= pos + 17; ++i) {
            const int b = byteAt(m_data, i);
            letterOrDigit = letterOrDigit || (b >= 0x30 && b <= 0x39) || (b >= 0x41 && b <= 0x5A);
        }
        bool timeSet = false;
        for (int i = pos + 18; i <= pos + 21; ++i) {
            timeSet = timeSet || byteAt(m_data, i) != 0;
        }
        return letterOrDigit && timeSet;
    }

    void countedIfFits(const QString& name, int recordLength)
    {
        const int count = byteAt(m_data, m_pos);
        // A count of 0 still gives a row of one byte. When the records do not fit there is no row
        // and the position stays, so the next section is tried at the same byte.
        if (count >= 0 && fitsBefore(m_pos, 1 + qint64(recordLength) * count, m_end)) {
            list(name, 1 + recordLength * count, count, recordLength);
        }
    }

    void eventsAndFaults()
    {
        countedIfFits(QStringLiteral("VUFaultData"), 82);
        countedIfFits(QStringLiteral("VUEventData"), 83);
        if (fitsBefore(m_pos, 9, m_end)) {
            list(QStringLiteral("VUOverSpedingControlData"), 9, 1, 9);
        }
        countedIfFits(QStringLiteral("VUOverSpedingEventData"), 31);
        const int adjustments = byteAt(m_data, m_pos);
        if (adjustments >= 0 && adjustments <= (m_end - m_pos - 1) / 98) {
            list(QStringLiteral("VUTimeAdjustmentData"), 1 + 98 * adjustments, adjustments, 98);
        }
    }

    void detailedSpeed()
    {
        if (m_pos + 1 < m_end) {
            const int count = be16At(m_data, m_pos);
            if (count >= 0 && fitsBefore(m_pos, 2 + 64LL * count, m_end)) {
                list(QStringLiteral("VUDetailedSpeedData"), 2 + 64 * count, count, 64);
            }
        }
    }

    static bool isPurpose(int byte) { return byte >= 1 && byte <= 5; }

    void technicalData()
    {
        if (fitsBefore(m_pos, 116, m_end)) {
            list(QStringLiteral("VUIdentification"), 116, 1, 116);
        }
        if (fitsBefore(m_pos, 20, m_end)) {
            list(QStringLiteral("SensorPaired"), 20, 1, 20);
        }

        // Standard layout: the count byte and the records right after it.
        int first = -1;
        const int count = byteAt(m_data, m_pos);
        // Holds when the two sections before were both listed, the counted records fit and the
        // first begins with a purpose; otherwise the search below runs.
        if (m_pos == standardCalibrationCountPosition && count >= 1 &&
            fitsBefore(m_pos + 1, qint64(calibrationLength) * count, m_end) &&
            isPurpose(byteAt(m_data, m_pos + 1))) {
            first = m_pos + 1;
        }
        // The pair of a purpose and the code-page byte 0x05 marks a possible record start; the
        // first such place with 167 bytes left wins.
        for (int p = m_pos; first < 0 && fitsBefore(p, calibrationLength, m_end); ++p) {
            if (isPurpose(byteAt(m_data, p)) && byteAt(m_data, p + 1) == 0x05) {
                first = p;
            }
        }
        if (first < 0) {
            return;
        }
        int records = 0;
        // Counts by stepping 167 bytes while a whole record fits and starts with a purpose. The
        // count byte has no say here, so the number listed can differ from it.
        while (fitsBefore(first + qint64(calibrationLength) * records, calibrationLength, m_end) &&
               isPurpose(byteAt(m_data, first + calibrationLength * records))) {
            ++records;
        }
        m_pos = first;
        list(QStringLiteral("VUCalibrationData"), calibrationLength * records, records,
             calibrationLength);
    }

    const DddBlock& m_block;
    const QByteArray& m_data;
    QVariantList& m_rows;
    const int m_end;
    // Behind the first two bytes; the caller passes no block shorter than that.
    int m_pos = 2;
};

} // namespace

void Decoder::buildTachographChildInventory(DddReport& report)
{
    // Cleared before the type test, so a repeated call adds no rows twice and a report of another
    // type ends up with none.
    report.tachoChildSections.clear();
    if (report.fileType != DddFileType::Tachograph) {
        return;
    }
    static const QStringList inventoried{QStringLiteral("7601"), QStringLiteral("7602"),
                                         QStringLiteral("7603"), QStringLiteral("7604"),
                                         QStringLiteral("7605")};
    for (const DddBlock& block : std::as_const(report.blocks)) {
        if (block.data.size() > 1 && inventoried.contains(block.fileNumber)) {
            ChildInventory(block, report.tachoChildSections).run();
        }
    }
}

} // namespace ovrant::ddd
