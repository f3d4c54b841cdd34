/*
 * Turns the payload of one day's vehicle-unit block into report rows: the day's time and midnight
 * odometer, card insertions, activity changes and places. One cursor walks these sections in the
 * order of the layout, and a card or activity count whose records do not fit ends the walk, since
 * the place of what follows depends on it. Card insertions become finished maps at once. Activity
 * changes and places go into compact tables that keep raw values and build a row's cells when
 * asked.
 */
#include "ddd/ddd_compact_rows.h"
#include "ddd/ddd_fields.h"
#include "ddd/ddd_keys.h"
#include "ddd/ddd_names.h"
#include "ddd/ddd_vu_internal.h"

#include <algorithm>
#include <vector>

namespace ovrant::ddd::detail {

namespace {

constexpr int cardIwRecordLength = 129;
constexpr int placeRecordLength = 28;
constexpr quint32 noOdometer = 0xFFFFFF;

const QString dateFormat = QStringLiteral("dd.MM.yyyy");
const QString timeFormat = QStringLiteral("dd.MM.yyyy H:mm:ss");

// A result of 0 can mean a reading of 0 as well as no reading. The cast cannot overflow, as the
// callers pass three-byte numbers of at most 16777215.
int odometerValue(quint32 raw)
{
    return raw == noOdometer ? 0 : int(raw);
}

QString readTrimmedCalibrationText(const QByteArray& data, int offset, int length)
{
    return readCalibrationText(data, offset, length).trimmed();
}

QString cardIwTypeText(quint8 type)
{
    return type == 2 ? QStringLiteral("Мастерская") : QStringLiteral("Водитель");
}

// The record in the standard layout: both names behind their code-page bytes
// (0..15), a card type 1..5 at 72 and a plausible insertion time at 94.
bool hasStandardCardIwLayout(const VuBytes& record)
{
    const int surnameCodePage = record.byteAt(0);
    const int firstNamesCodePage = record.byteAt(36);
    const int cardType = record.byteAt(72);
    // byteAt gives -1 outside the record, so the reads above may run before the length is checked.
    // A record with an insertion time of 0 fails here too, as 0 is no plausible time, and goes to
    // the walk.
    return record.end() == cardIwRecordLength && surnameCodePage >= 0 && surnameCodePage <= 0x0F &&
           firstNamesCodePage >= 0 && firstNamesCodePage <= 0x0F && cardType >= 1 &&
           cardType <= 5 && isPlausibleVuTime(record.be32(94));
}

// Needs a record that passed hasStandardCardIwLayout: its 129 bytes hold the fields up to the flag
// at 128. Names are a code-page byte and 35 characters, so the surname covers 0..35, the first
// names 36..71, and the card type comes at 72.
void readStandardCardIwRecord(const VuBytes& r, QVariantMap& row)
{
    const QByteArray& data = r.data();
    row.insert(keys::cardHolderSurname, r.codePageText(0, 35));
    row.insert(keys::cardHolderFirstNames, r.codePageText(36, 35));
    row.insert(keys::cardType, cardIwTypeText(r.u8(72)));
    row.insert(keys::cardIssuingMemberState, countryName(r.u8(73)));
    row.insert(keys::driverCardNumber, readTrimmedCalibrationText(data, 74, 16));
    row.insert(keys::cardExpiryDate, r.vuDate(90, dateFormat));
    row.insert(keys::cardInsertionDate, r.vuDate(94, timeFormat));
    row.insert(keys::vehicleOdometerValueAtInsertion, odometerValue(r.be24(98)));
    row.insert(keys::cardSlot, cardIwSlotName(r.u8(101)));
    row.insert(keys::cardSlotNumber, cardIwSlotName(r.u8(101)));
    row.insert(keys::cardWithdrawalTime, r.vuDate(102, timeFormat));
    row.insert(keys::vehicleOdometerValueAtWithdrawal, odometerValue(r.be24(106)));
    row.insert(keys::prevVehicleRegistrationNation, countryName(r.u8(109)));
    row.insert(keys::prevVehicleRegistrationNumber, r.codePageText(110, 13));
    row.insert(keys::prevCardWithdrawalTime, r.vuDate(124, timeFormat));
    row.insert(keys::manualInputFlag,
               r.u8(128) == 1 ? QStringLiteral("Да") : QStringLiteral("Нет"));
}

// The walk for records whose names carry the Cyrillic code page 0x05 in a
// layout that may be shifted: the names are found by their code-page bytes,
// everything after them is read by position.
void walkCardIwRecord(const VuBytes& r, QVariantMap& row)
{
    const QByteArray& data = r.data();
    const int size = r.end();
    int i = 0;
    // Takes up to length bytes and moves i past them. With i at 120 in a 129-byte record, a
    // 16-byte field gets the 9 bytes left. In a very short record i may already lie beyond the
    // end; the clamp turns the negative rest into 0. The key is inserted even then, unlike the
    // number and time keys, which are left out when their bytes do not fit.
    auto takeText = [&](const QString& key, int length) {
        const int taken = std::clamp(size - i, 0, length);
        row.insert(key, readTrimmedCalibrationText(data, i, taken));
        i += taken;
    };

    // Looks for the surname's code page from byte 0; i stops at 10 at the latest, and the test
    // below still looks at that byte. If it is not 0x05, no name key is inserted and the rest is
    // read from there on.
    while (r.byteAt(i) != 0x05 && i <= 9) {
        ++i;
    }
    if (r.byteAt(i) == 0x05) {
        ++i;
        int start = i;
        // The surname ends at a zero byte, at the next code-page byte, after 36 bytes or at the
        // end of the record, where byteAt gives -1.
        while (r.byteAt(i) > 0x00 && r.byteAt(i) != 0x05 && i - start < 36) {
            ++i;
        }
        row.insert(keys::cardHolderSurname, readTrimmedCalibrationText(data, start, i - start));
        while (r.byteAt(i) == 0x00) {
            ++i;
        }
        if (r.byteAt(i) == 0x05) {
            ++i;
            start = i;
            // Bytes 1 and 2 end the first names as well, so that a card type of 1 or 2 standing
            // right behind a name without padding is not taken into the name.
            auto nameByte = [&](int value) { return value > 0x02 && value != 0x05; };
            while (nameByte(r.byteAt(i)) && i - start < 36) {
                ++i;
            }
            row.insert(keys::cardHolderFirstNames,
                       readTrimmedCalibrationText(data, start, i - start));
        }
    }
    while (r.byteAt(i) == 0x00) {
        ++i;
    }
    if (i < size) {
        row.insert(keys::cardType, cardIwTypeText(r.u8(i)));
        ++i;
    }
    if (i < size) {
        row.insert(keys::cardIssuingMemberState, countryName(r.u8(i)));
        ++i;
    }
    takeText(keys::driverCardNumber, 16);
    if (r.fits(i, 4)) {
        row.insert(keys::cardExpiryDate, r.vuDate(i, dateFormat));
        i += 4;
    }
    if (r.fits(i, 4)) {
        row.insert(keys::cardInsertionDate, r.vuDate(i, timeFormat));
        i += 4;
    }
    if (r.fits(i, 3)) {
        row.insert(keys::vehicleOdometerValueAtInsertion, odometerValue(r.be24(i)));
        i += 3;
    }
    if (i < size) {
        row.insert(keys::cardSlot, cardIwSlotName(r.u8(i)));
        row.insert(keys::cardSlotNumber, cardIwSlotName(r.u8(i)));
        ++i;
    }
    if (r.fits(i, 4)) {
        row.insert(keys::cardWithdrawalTime, r.vuDate(i, timeFormat));
        i += 4;
    }
    if (r.fits(i, 3)) {
        row.insert(keys::vehicleOdometerValueAtWithdrawal, odometerValue(r.be24(i)));
        i += 3;
    }
    // A 0x05 here is taken as the code page of the registration number, not as a nation, and stays
    // for the 14 bytes read next: the code page and 13 characters.
    if (i < size && r.u8(i) != 0x05) {
        row.insert(keys::prevVehicleRegistrationNation, countryName(r.u8(i)));
        ++i;
    }
    takeText(keys::prevVehicleRegistrationNumber, 14);
    if (r.fits(i, 4)) {
        row.insert(keys::prevCardWithdrawalTime, r.vuDate(i, timeFormat));
        i += 4;
    }
    if (i < size) {
        row.insert(keys::manualInputFlag,
                   r.u8(i) == 1 ? QStringLiteral("Да") : QStringLiteral("Нет"));
    }
}

// A vehicle unit's activity changes, each kept as its day, its word and its
// minute (8 bytes), read as the rows of either activityDaily or
// activityChanges (the same change with the card status and activity in
// English, the day also as the presence counter and the time of day as
// "time").
struct VuActivityChange {
    qint32 day;
    quint16 word;
    // Below 1440: decodeVuActivities drops other words before they get here.
    quint16 minute;
};

class VuActivityChangeTable final : public CompactValueTable<VuActivityChange> {
public:
    enum class Form { Daily, Change };

    explicit VuActivityChangeTable(Form form) : m_form(form) {}

    Form form() const { return m_form; }

    // The slot alone (the analysis splits the changes by it).
    QVariant value(qint32 index, QLatin1StringView key) const override
    {
        // Answers without building the whole row. cells() uses slotText too, so both ways give the
        // same text.
        if (key == keys::slot)
            return slotText(valueAt(index).word);
        return CompactRowTable::value(index, key);
    }

    void cells(qint32 index, CompactCells& out) const override
    {
        // The index is the two-bit activity code 0..3, so both arrays need four entries in the
        // order of the codes.
        static const QString activities[] = {QStringLiteral("Перерыв/отдых"),
                                             QStringLiteral("Доступность"),
                                             QStringLiteral("Работа"), QStringLiteral("Вождение")};
        static const QString englishActivities[] = {
            QStringLiteral("Rest"), QStringLiteral("Availability"), QStringLiteral("Work"),
            QStringLiteral("Drive")};
        static const QString crewText = QStringLiteral("Экипаж");
        static const QString singleText = QStringLiteral("Одиночный режим");
        static const QString notInsertedText = QStringLiteral("Не вставлена");
        static const QString insertedText = QStringLiteral("Вставлена");
        static const QString englishNotInserted = QStringLiteral("Not Inserted");
        static const QString englishInserted = QStringLiteral("Inserted");

        const VuActivityChange& change = valueAt(index);
        // For 0x19E0 the top three bits are clear: driver slot, single mode, card inserted. 0x19E0
        // >> 11 is 3, driving, and the low 11 bits, 0x1E0, are minute 480.
        const bool crew = (change.word & 0x4000) != 0;
        const bool notInserted = (change.word & 0x2000) != 0;
        const int activity = (change.word >> 11) & 0x03;
        const int minute = change.minute;
        const QString minuteText = formatMinutes(minute);
        const bool english = m_form == Form::Change;
        out.append({keys::dayNo, change.day});
        out.append({keys::slot, slotText(change.word)});
        out.append({keys::drivingStatus, crew ? crewText : singleText});
        out.append({keys::cardStatus, english ? (notInserted ? englishNotInserted : englishInserted)
                                              : (notInserted ? notInsertedText : insertedText)});
        out.append({keys::activity, english ? englishActivities[activity] : activities[activity]});
        out.append({keys::timeOfChange, minuteText});
        out.append({keys::day, change.day});
        out.append({keys::minutes, minute});
        if (english) {
            out.append({keys::activityDailyPresenceCounter1, change.day});
            out.append({keys::time, minuteText});
        }
    }

private:
    static QString slotText(quint16 word)
    {
        static const QString driverSlot = QStringLiteral("Водитель");
        return (word & 0x8000) != 0 ? vuCoDriverSlotText() : driverSlot;
    }

    const Form m_form;
};

// Stores one change twice, once per form, so the two lists gain a row each in the same order.
// append returns the row value that goes into the list.
void appendActivityChange(DddReport& report, int day, quint16 word, int minute)
{
    using Form = VuActivityChangeTable::Form;
    const VuActivityChange change{day, word, quint16(minute)};
    report.activityDaily.append(QVariant::fromValue(
        tableForAppending<VuActivityChangeTable>(report.activityDaily, Form::Daily)
            .append(change)));
    report.activityChanges.append(QVariant::fromValue(
        tableForAppending<VuActivityChangeTable>(report.activityChanges, Form::Change)
            .append(change)));
}

QString entryTypeText(quint8 type)
{
    static const QStringList names{QStringLiteral("Begin"), QStringLiteral("Start"),
                                   QStringLiteral("End"), QStringLiteral("Complete"),
                                   QStringLiteral("Intermediate")};
    return type < names.size() ? names.at(type)
                               : upperHexCodeText(QStringLiteral("Unknown (0x%1)"), type);
}

QString regionText(quint8 region)
{
    if (region == 0) {
        return QStringLiteral("No information available");
    }
    if (region == 0x2B) {
        return QStringLiteral("Moscow Region");
    }
    return upperHexCodeText(QStringLiteral("Region 0x%1"), region);
}

// The places of a vehicle unit's days: of each, the bytes of its block
// (shared with the block), where it lies, its day and the two texts the
// decode read to judge it; the rest is read from the bytes when the row is.
struct VuPlace {
    // VuBytes keeps a reference and no bytes, so the row needs a QByteArray of its own to read
    // from later.
    QByteArray data;
    int end;
    int pos;
    int day;
    QString entryTime;
    QString cardNumber;
};

class VuPlaceTable final : public CompactValueTable<VuPlace> {
public:
    void cells(qint32 index, CompactCells& out) const override
    {
        const VuPlace& place = valueAt(index);
        const VuBytes in(place.data, place.end);
        // The 28 bytes are card type 0, nation 1, card number 2..17, entry time 18..21, entry type
        // 22, country 23, region 24 and odometer 25..27, counted from pos.
        const int pos = place.pos;
        out.append({keys::dayNo, place.day});
        out.append({keys::cardType, cardTypeName(in.u8(pos))});
        out.append({keys::cardIssuingMemberState, countryName(in.u8(pos + 1))});
        out.append({keys::driverCardNumber, place.cardNumber});
        out.append({keys::entryTime, place.entryTime});
        out.append({keys::entryTypeDailyWorkPeriod, entryTypeText(in.u8(pos + 22))});
        out.append({keys::dailyWorkPeriodCountry, countryName(in.u8(pos + 23))});
        out.append({keys::dailyWorkPeriodRegion, regionText(in.u8(pos + 24))});
        out.append({keys::vehicleOdometerValue, int(in.be24(pos + 25))});
        out.append({keys::hexData, in.hex(pos, placeRecordLength)});
    }
};

// Appends one place, or nothing when the record is not plausible. The caller has checked that the
// 28 bytes fit and moves on by 28 either way, so a dropped record does not shift the ones after
// it.
void decodePlaceRecord(const VuBytes& in, int pos, int day, DddReport& report, const QDateTime& now)
{
    const int cardType = in.u8(pos);
    // The entry time is read in the decode's zone and moment: it is kept as
    // read.
    QString entryTime = in.vuTime(pos + 18, now);
    QString cardNumber = in.fixedText(pos + 2, 16);
    // The time test refuses the placeholder that vuTime gives for unreadable bytes. The card
    // number must have at least five characters, none of them a space or a hyphen.
    const bool plausible = cardType >= 1 && cardType <= 5 &&
                           !entryTime.startsWith(QLatin1String("01.01.0001")) &&
                           cardNumber.size() >= 5 && !cardNumber.contains(QLatin1Char(' ')) &&
                           !cardNumber.contains(QLatin1Char('-'));
    if (!plausible) {
        return;
    }
    VuPlaceTable* table = tableOfLastRow<VuPlaceTable>(report.placeDailyWorkPeriod);
    if (!table)
        table = new VuPlaceTable;
    report.placeDailyWorkPeriod.append(QVariant::fromValue(table->append(
        {in.data(), in.end(), pos, day, std::move(entryTime), std::move(cardNumber)})));
}

} // namespace

const QString& vuCoDriverSlotText()
{
    // A static, because callers get a reference that has to stay valid after the return.
    static const QString text = QStringLiteral("Сопряжённый водитель");
    return text;
}

void decodeVuCardIwRecord(const QByteArray& record, int dayNo, DddReport& report)
{
    const VuBytes r(record, int(record.size()));
    QVariantMap row{{keys::dayNo, dayNo},
                    {keys::blockNumber, 0},
                    {keys::recordInBlock, 0},
                    {keys::hexData, r.hex(0, r.end())}};
    // The order matters: the walk finds names by code page 0x05 alone, so a standard record with
    // another code page, such as 1, could lose its names there.
    if (hasStandardCardIwLayout(r)) {
        readStandardCardIwRecord(r, row);
    } else {
        walkCardIwRecord(r, row);
    }
    report.cardIwData.append(row);
}

void decodeVuActivities(const DddBlock& block, int end, DddReport& report, const QDateTime& now)
{
    const VuBytes in(block.data, end);
    const int day = block.occurrence;
    int cursor = 2;

    // The day and the odometer at its midnight.
    if (in.fits(cursor, 7)) {
        const QString timeReal = in.vuTime(cursor, now);
        const QDateTime parsed = parseVuDateTime(timeReal);
        const int year = parsed.date().year();
        // The placeholder for an unreadable time has the year 1 and is refused here. The cursor
        // moves on by 7 regardless, since the sections behind keep their place even when the time
        // is bad.
        if (parsed.isValid() && year >= 2000 && year <= 2100) {
            report.dayInformation.append(
                QVariantMap{{keys::dayNo, day},
                            {keys::timeReal, timeReal},
                            {keys::odometerValueMidnight, odometerValue(in.be24(cursor + 4))},
                            {keys::hexData, in.hex(cursor, 7)}});
        }
        cursor += 7;
    }

    // Card insertions and withdrawals: a 2-byte count (or 0x20 and a 1-byte count).
    // Every count sits at its place in the layout: a count whose records do
    // not fit ends the walk, as nothing after it can be placed.
    if (!in.fits(cursor, 2)) {
        return;
    }
    // The bytes 20 03 mean 3 insertions. Read as one big-endian number they would be 8195, and any
    // number starting with 0x20 is at least 8192, far above the limit of 1440, so the two forms
    // cannot be confused.
    const int insertions = in.u8(cursor) == 0x20 ? int(in.u8(cursor + 1)) : int(in.be16(cursor));
    if (insertions > vuMaxDailyCount || !in.fits(cursor + 2, cardIwRecordLength * insertions)) {
        return;
    }
    cursor += 2;
    for (int i = 0; i < insertions; ++i) {
        decodeVuCardIwRecord(in.bytes(cursor, cardIwRecordLength), day, report);
        cursor += cardIwRecordLength;
    }

    // Activity changes: a 2-byte count, then that many words (0 is a day
    // without changes).
    if (!in.fits(cursor, 2)) {
        return;
    }
    const int changes = int(in.be16(cursor));
    if (changes > vuMaxDailyCount || !in.fits(cursor + 2, 2 * changes)) {
        return;
    }
    cursor += 2;
    for (int j = 0; j < changes; ++j) {
        const auto word = quint16(in.be16(cursor + 2 * j));
        const int minute = word & 0x07FF;
        // Eleven bits reach 2047, but a day ends at minute 1439: a word with a later minute is
        // skipped and the others are kept.
        if (minute < 1440) {
            appendActivityChange(report, day, word, minute);
        }
    }
    cursor += 2 * changes;

    // Places: a count byte and that many 28-byte records.
    if (in.fits(cursor, 1)) {
        const int places = in.u8(cursor);
        // Three places need 84 bytes after the count byte. A count of 0, or one that does not fit,
        // adds no rows.
        if (places >= 1 && in.fits(cursor + 1, placeRecordLength * places)) {
            cursor += 1;
            for (int i = 0; i < places; ++i) {
                decodePlaceRecord(in, cursor, day, report, now);
                cursor += placeRecordLength;
            }
        }
    }
    // The specific conditions after the places are not decoded.
}

} // namespace ovrant::ddd::detail
