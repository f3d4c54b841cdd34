/*
 * Lays out vehicle-unit records as raw bytes and wraps finished bytes in the report structures the
 * decoder reads. The records carry no field tags or lengths, so the order and width of the appends
 * are the format itself: one byte too many shifts every later field. Numbers go in most
 * significant byte first through the shared helpers, and text goes through fitted to keep its
 * width constant.
 */
#include "ddd_vu_builders.h"

#include "ddd_builders.h"

namespace ovrant::test::ddd {

using ovrant::ddd::DddBlock;
using ovrant::ddd::DddFileType;
using ovrant::ddd::DddReport;

// DddBlock is filled by position, so reordering its members changes what these values mean. The
// size is taken from bytes and cannot disagree with them.
DddBlock vuTestBlock(const QString& fileNumber, const QByteArray& bytes, int occurrence, int offset)
{
    return DddBlock{
        fileNumber, QStringLiteral("test"), occurrence, offset, int(bytes.size()), -1, -1, bytes,
        0};
}

// Blocks are stored as given. A caller with several must number their occurrences and offsets
// itself.
DddReport vuTestReport(const QList<DddBlock>& blocks)
{
    DddReport report;
    report.fileType = DddFileType::Tachograph;
    report.blocks = blocks;
    return report;
}

// The result is length + 1 bytes: a 35-character name takes 36.
QByteArray codePageText(quint8 codePage, const QByteArray& text, int length)
{
    QByteArray out(1, char(codePage));
    out.append(fitted(text, length, ' '));
    return out;
}

// The widths add up to 129: two names of 36, then 38 up to the withdrawal time, 4 for that time, 3
// for its odometer, 1 + 14 + 4 for the previous vehicle and 1 for the manual input.
QByteArray vuCardIwRecord(const VuCardIw& r)
{
    QByteArray out = codePageText(r.namesCodePage, r.surname, 35);
    out.append(codePageText(r.namesCodePage, r.firstNames, 35));
    out.append(char(r.cardType));
    out.append(char(r.nation));
    out.append(fitted(r.cardNumber, 16, ' '));
    out.append(be32(r.expiry));
    out.append(be32(r.insertion));
    out.append(be24(r.odometerInsertion));
    out.append(char(r.slot));
    out.append(be32(r.withdrawal));
    out.append(be24(r.odometerWithdrawal));
    out.append(char(r.previousNation));
    out.append(codePageText(0x01, r.previousRegistration, 13));
    out.append(be32(r.previousWithdrawal));
    out.append(char(r.manualInput));
    return out;
}

// 1 + 1 + 16 + 4 + 3 × 1 + 3 = 28 bytes. The card nation is fixed at 15.
QByteArray vuPlaceRecord(quint8 cardType, const QByteArray& cardNumber, quint32 entryTime,
                         quint8 entryType, quint8 country, quint8 region, quint32 odometer)
{
    QByteArray out(1, char(cardType));
    out.append(char(15));
    out.append(fitted(cardNumber, 16, ' '));
    out.append(be32(entryTime));
    out.append(char(entryType));
    out.append(char(country));
    out.append(char(region));
    out.append(be24(odometer));
    return out;
}

// Only the first of four 18-byte card slots can be set; the 54 zeros are the other three. 10 + 18
// + 54 = 82.
QByteArray vuFaultRecord(quint8 type, quint8 purpose, quint32 begin, quint32 end,
                         const QByteArray& driverBeginCard)
{
    QByteArray out(1, char(type));
    out.append(char(purpose));
    out.append(be32(begin));
    out.append(be32(end));
    out.append(fitted(driverBeginCard, 18));
    out.append(QByteArray(54, '\0'));
    return out;
}

// An event is a fault record plus one byte, so a change to vuFaultRecord changes this layout too.
QByteArray vuEventRecord(quint8 type, quint8 purpose, quint32 begin, quint32 end, quint8 similar,
                         const QByteArray& driverBeginCard)
{
    QByteArray out = vuFaultRecord(type, purpose, begin, end, driverBeginCard);
    out.append(char(similar));
    return out;
}

QByteArray vuOverSpeedingRecord(quint8 type, quint8 purpose, quint32 begin, quint32 end,
                                quint8 maxSpeed, quint8 averageSpeed, const QByteArray& card)
{
    QByteArray out(1, char(type));
    out.append(char(purpose));
    out.append(be32(begin));
    out.append(be32(end));
    out.append(char(maxSpeed));
    out.append(char(averageSpeed));
    out.append(fitted(card, 18));
    out.append(char(1));
    return out;
}

// The card takes 17 bytes after the fixed byte 2, so the caller leaves out the leading type byte
// that the 18-byte cards include.
QByteArray vuTimeAdjustmentRecord(quint32 oldTime, quint32 newTime, const QByteArray& name,
                                  const QByteArray& address, const QByteArray& card)
{
    QByteArray out = be32(oldTime);
    out.append(be32(newTime));
    out.append(codePageText(0x01, name, 35));
    out.append(codePageText(0x01, address, 35));
    out.append(char(2));
    out.append(fitted(card, 17, ' '));
    return out;
}

QByteArray vuSpeedBlock(quint32 begin, const QByteArray& speeds)
{
    return be32(begin) + fitted(speeds, 60);
}

// The card type is fixed at 0x02 and has no field in the struct. Names take 36 bytes each and the
// registration 14, code page included, which brings the total to 167.
QByteArray vuCalibrationRecord(const VuCalibration& r)
{
    QByteArray out(1, char(r.purpose));
    out.append(codePageText(r.nameCodePage, r.workshopName, 35));
    out.append(codePageText(r.addressCodePage, r.workshopAddress, 35));
    out.append(char(0x02));
    out.append(char(r.cardNation));
    out.append(fitted(r.cardNumber, 16, ' '));
    out.append(be32(r.cardExpiry));
    out.append(fitted(r.vin, 17, ' '));
    out.append(char(r.registrationNation));
    out.append(codePageText(r.registrationCodePage, r.registration, 13));
    out.append(be16(r.w));
    out.append(be16(r.k));
    out.append(be16(r.l));
    out.append(fitted(r.tyreSize, 15, ' '));
    out.append(char(r.authorisedSpeed));
    out.append(be24(r.oldOdometer));
    out.append(be24(r.newOdometer));
    out.append(be32(r.oldTime));
    out.append(be32(r.newTime));
    out.append(be32(r.nextCalibration));
    return out;
}

} // namespace ovrant::test::ddd
