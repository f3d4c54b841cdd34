/*
 * Builds the contents of a driver card's elementary files, without record headers or signatures.
 * Record functions return single entries; the file functions put a pointer in front of a list of
 * them or write one fixed layout. For the activity file, day records go through cardActivityRing,
 * whose two pointers and buffer are then passed to cardActivityFile. Pointers and record sizes are
 * written as given, so a test can also build inconsistent files.
 */
#include "ddd_card_builders.h"

#include "ddd_builders.h"

namespace ovrant::test::ddd {

namespace {

// Text is filled with blanks, where fitted alone would fill with zeros.
QByteArray blankPadded(const QByteArray& text, int size)
{
    return fitted(text, size, ' ');
}

} // namespace

ovrant::ddd::DddBlock cardBlock(const QString& fileNumber, const QByteArray& data, qint32 fileType)
{
    ovrant::ddd::DddBlock block;
    // The file number doubles as the name, and the occurrence is fixed at 1.
    block.fileNumber = fileNumber;
    block.name = fileNumber;
    block.occurrence = 1;
    block.length = qint32(data.size());
    block.data = data;
    block.fileType = fileType;
    return block;
}

QByteArray cardEventRecord(quint8 type, quint32 begin, quint32 end, quint8 nation, quint8 codePage,
                           const QByteArray& registration)
{
    QByteArray out;
    out.append(char(type));
    out.append(be32(begin));
    out.append(be32(end));
    out.append(char(nation));
    out.append(char(codePage));
    out.append(blankPadded(registration, 13));
    return out;
}

// Packs the word from the low bits up: minute in bits 0-10, activity in 11-12, then the three
// flags. Driving (3) at minute 480 is 0x1800 + 0x01E0 = 0x19E0, and 0x99E0 for the co-driver. The
// minute is masked to 11 bits, so 2048 turns into 0.
quint16 cardActivityChange(bool coDriver, bool crew, bool notInserted, int activity, int minute)
{
    quint16 word = quint16(minute & 0x07FF);
    word |= quint16((activity & 0x03) << 11);
    if (notInserted) {
        word |= 0x2000;
    }
    if (crew) {
        word |= 0x4000;
    }
    if (coDriver) {
        word |= 0x8000;
    }
    return word;
}

// The own length is computed: 12 bytes of fixed fields plus 2 per change, so three changes give
// 18. The previous length is the caller's to supply, since a record can't know its predecessor.
QByteArray cardDayRecord(quint16 previousLength, quint32 date, quint8 presenceHigh,
                         quint8 presenceLow, quint16 distance, const QList<quint16>& changes)
{
    QByteArray out = be16(previousLength);
    out.append(be16(quint16(12 + 2 * changes.size())));
    out.append(be32(date));
    out.append(char(presenceHigh));
    out.append(char(presenceLow));
    out.append(be16(distance));
    for (quint16 change : changes) {
        out.append(be16(change));
    }
    return out;
}

QByteArray cardDayRecordAnnounced(quint16 announcedLength, quint32 date, const QByteArray& tail)
{
    // The previous length is fixed at 0. The tail stands for everything after the date, so
    // presence counter, distance and changes must be in it if wanted.
    QByteArray out = be16(0);
    out.append(be16(announcedLength));
    out.append(be32(date));
    out.append(tail);
    return out;
}

QByteArray cardActivityFile(quint16 oldest, quint16 newest, const QByteArray& ring)
{
    return be16(oldest) + be16(newest) + ring;
}

QByteArray cardActivityRing(const QList<QByteArray>& days, int ringSize, int start, quint16* oldest,
                            quint16* newest)
{
    QByteArray ring(ringSize, '\0');
    // ringSize must be above 0. With no days both pointers stay at this start position.
    int position = start % ringSize;
    *oldest = quint16(position);
    *newest = quint16(position);
    // The newest pointer is set before each record is copied, so it ends on the start of the last
    // one, not on the free space behind it.
    for (const QByteArray& day : days) {
        *newest = quint16(position);
        for (int i = 0; i < day.size(); ++i) {
            // Wraps byte by byte, so a record may be split across the end. In a ring of 20, a
            // 12-byte day at 14 fills 14-19 and 0-5, and the next starts at 6. Days adding up to
            // more than ringSize overwrite the earliest bytes.
            ring[(position + i) % ringSize] = day[i];
        }
        position = (position + int(day.size())) % ringSize;
    }
    return ring;
}

QByteArray cardVehicleRecord(quint32 odometerBegin, quint32 odometerEnd, quint32 firstUse,
                             quint32 lastUse, quint8 nation, const QByteArray& registration,
                             quint16 blockCounter, quint8 codePage)
{
    QByteArray out = be24(odometerBegin);
    out.append(be24(odometerEnd));
    out.append(be32(firstUse));
    out.append(be32(lastUse));
    out.append(char(nation));
    out.append(char(codePage));
    // Both branches must yield 13 bytes, which keeps the block counter at offset 29 of the 31-byte
    // record.
    out.append(registration.size() == 13 ? registration : blankPadded(registration, 13));
    out.append(be16(blockCounter));
    return out;
}

// Records are joined unpadded, so each must already have its full 31 bytes for a reader to step
// through them.
QByteArray cardVehiclesFile(quint16 newest, const QList<QByteArray>& records)
{
    QByteArray out = be16(newest);
    for (const QByteArray& record : records) {
        out.append(record);
    }
    return out;
}

QByteArray cardPlaceRecord(quint32 entryTime, quint8 entryType, quint8 country, quint8 region,
                           quint32 odometer)
{
    QByteArray out = be32(entryTime);
    out.append(char(entryType));
    out.append(char(country));
    out.append(char(region));
    out.append(be24(odometer));
    return out;
}

QByteArray cardPlacesFile(quint8 newest, const QList<QByteArray>& records)
{
    // The pointer is one byte here but two in the vehicles file, so place records start at offset
    // 1.
    QByteArray out(1, char(newest));
    for (const QByteArray& record : records) {
        out.append(record);
    }
    return out;
}

QByteArray cardIccFile(const CardIccFields& fields)
{
    QByteArray out(1, char(fields.clockStop));
    out.append(fitted(fields.serialNumber, 4));
    out.append(char(fields.month));
    out.append(char(fields.year));
    out.append(char(fields.type));
    out.append(char(fields.manufacturerCode));
    // Short values are filled with zeros, not blanks; a caller who wants blanks must include them.
    out.append(fitted(fields.approvalNumber, 8));
    out.append(char(fields.personaliser));
    out.append(fitted(fields.embedder, 5));
    out.append(fitted(fields.icIdentifier, 2));
    return out;
}

QByteArray cardApplicationIdentificationFile(quint8 type, quint16 version, quint8 events,
                                             quint8 faults, const QByteArray& activityLength,
                                             const QByteArray& vehicleRecords, quint8 places)
{
    QByteArray out(1, char(type));
    out.append(be16(version));
    out.append(char(events));
    out.append(char(faults));
    // Both capacities are taken as raw bytes, leaving their byte order to the caller.
    out.append(fitted(activityLength, 2));
    out.append(fitted(vehicleRecords, 2));
    out.append(char(places));
    return out;
}

QByteArray cardIdentificationFile(const CardIdentificationFields& fields)
{
    QByteArray out(1, char(fields.nation));
    out.append(fitted(fields.cardNumber, 16, ' '));
    // The same code page is written three times, before the authority, the surname and the first
    // names. The card number has none, so the authority text starts at offset 18 and the surname
    // at 66.
    out.append(char(fields.codePage));
    out.append(blankPadded(fields.authority, 35));
    out.append(be32(fields.issueDate));
    out.append(be32(fields.validityBegin));
    out.append(be32(fields.expiryDate));
    out.append(char(fields.codePage));
    out.append(blankPadded(fields.surname, 35));
    out.append(char(fields.codePage));
    out.append(blankPadded(fields.firstNames, 35));
    out.append(fitted(fields.birthDate, 4));
    out.append(fitted(fields.language, 2, ' '));
    return out;
}

// The single code-page byte precedes the authority; the licence number follows the nation
// directly.
QByteArray cardDrivingLicenceFile(quint8 codePage, const QByteArray& authority, quint8 nation,
                                  const QByteArray& number)
{
    QByteArray out(1, char(codePage));
    out.append(blankPadded(authority, 35));
    out.append(char(nation));
    out.append(blankPadded(number, 16));
    return out;
}

QByteArray cardCurrentUsageFile(quint32 sessionOpenTime, quint8 nation,
                                const QByteArray& registration, quint8 codePage)
{
    QByteArray out = be32(sessionOpenTime);
    out.append(char(nation));
    out.append(char(codePage));
    out.append(blankPadded(registration, 13));
    return out;
}

QByteArray cardControlActivityFile(const CardControlActivityFields& fields)
{
    QByteArray out(1, char(fields.controlType));
    out.append(be32(fields.controlTime));
    out.append(char(fields.cardType));
    out.append(char(fields.cardNation));
    // The card number carries no code page, unlike the registration. That puts the vehicle nation
    // at offset 23, the registration at 25 and the control period at 38.
    out.append(fitted(fields.cardNumber, 16, ' '));
    out.append(char(fields.vehicleNation));
    out.append(char(fields.codePage));
    out.append(blankPadded(fields.registration, 13));
    out.append(be32(fields.periodBegin));
    out.append(be32(fields.periodEnd));
    return out;
}

QByteArray cardSpecificConditionRecord(quint32 entryTime, quint8 code)
{
    return be32(entryTime) + QByteArray(1, char(code));
}

} // namespace ovrant::test::ddd
