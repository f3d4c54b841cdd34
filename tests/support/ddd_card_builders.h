#pragma once

#include "ddd/ddd_report.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Builders of the data of a driver card's elementary files, laid out as a
// first-generation card stores them (all numbers big-endian unless a builder
// says otherwise; text fields behind a code-page byte are given without it).
namespace ovrant::test::ddd {

// A block as the card splitter makes it, for feeding the record decoder directly.
ovrant::ddd::DddBlock cardBlock(const QString& fileNumber, const QByteArray& data,
                                qint32 fileType = 0);

// 0502 / 0503: type, begin, end, nation, code page, 13-byte registration.
QByteArray cardEventRecord(quint8 type, quint32 begin, quint32 end, quint8 nation = 0,
                           quint8 codePage = 1, const QByteArray& registration = QByteArray());

// One activity change word: slot (co-driver), crew, card not inserted,
// activity 0 rest .. 3 driving, minute of the day (11 bits, not checked).
quint16 cardActivityChange(bool coDriver, bool crew, bool notInserted, int activity, int minute);
// A 0504 day record: previous length, own length (12 + 2 per change), date,
// presence counter bytes, distance, changes.
QByteArray cardDayRecord(quint16 previousLength, quint32 date, quint8 presenceHigh,
                         quint8 presenceLow, quint16 distance, const QList<quint16>& changes);
// The same with an announced length that need not match the bytes.
QByteArray cardDayRecordAnnounced(quint16 announcedLength, quint32 date, const QByteArray& tail);
// 0504 data: the two pointers and the buffer.
QByteArray cardActivityFile(quint16 oldest, quint16 newest, const QByteArray& ring);
// A buffer of `ringSize` zero bytes holding `days` one after the other from
// `start`, wrapping at the end of the buffer; gives the pointers of the first
// and the last record.
QByteArray cardActivityRing(const QList<QByteArray>& days, int ringSize, int start, quint16* oldest,
                            quint16* newest);

// 0505 vehicle record (31 bytes) and file (2-byte newest pointer + records).
QByteArray cardVehicleRecord(quint32 odometerBegin, quint32 odometerEnd, quint32 firstUse,
                             quint32 lastUse, quint8 nation, const QByteArray& registration,
                             quint16 blockCounter, quint8 codePage = 1);
QByteArray cardVehiclesFile(quint16 newest, const QList<QByteArray>& records);

// 0506 place record (10 bytes) and file (1-byte newest pointer + records).
QByteArray cardPlaceRecord(quint32 entryTime, quint8 entryType, quint8 country, quint8 region,
                           quint32 odometer);
QByteArray cardPlacesFile(quint8 newest, const QList<QByteArray>& records);

// 0002 (25 bytes).
struct CardIccFields {
    quint8 clockStop = 0;
    QByteArray serialNumber = QByteArray::fromHex("00000001"); // as stored
    quint8 month = 0x10;
    quint8 year = 0x18;
    quint8 type = 0xFF;
    quint8 manufacturerCode = 0x38;
    QByteArray approvalNumber = "e9_04   "; // 8 bytes
    quint8 personaliser = 0x38;
    QByteArray embedder = "EFNMT"; // 5 bytes
    QByteArray icIdentifier = QByteArray::fromHex("1537");
};
QByteArray cardIccFile(const CardIccFields& fields);

// 0501 (10 bytes): the two 16-bit capacities as stored bytes.
QByteArray cardApplicationIdentificationFile(quint8 type, quint16 version, quint8 events,
                                             quint8 faults, const QByteArray& activityLength,
                                             const QByteArray& vehicleRecords, quint8 places);

// 0520 (143 bytes): card identification and card holder. Names are written
// behind their code-page byte, padded with blanks; the birth date is 4 raw
// bytes (BCD year, month, day on a real card).
struct CardIdentificationFields {
    quint8 nation = 15;
    QByteArray cardNumber = "E00000000T000001";
    quint8 codePage = 1;
    QByteArray authority = "ISSUING AUTHORITY";
    quint32 issueDate = 1538524800;     // 2018-10-03
    quint32 validityBegin = 1538697600; // 2018-10-05
    quint32 expiryDate = 1696464000;    // 2023-10-05
    QByteArray surname = "DRIVER 01";
    QByteArray firstNames = "FIRSTNAME 01";
    QByteArray birthDate = QByteArray::fromHex("19800101");
    QByteArray language = "es";
};
QByteArray cardIdentificationFile(const CardIdentificationFields& fields);

// 0521 (53 bytes): code page + 35-byte authority, nation, 16-byte number.
QByteArray cardDrivingLicenceFile(quint8 codePage, const QByteArray& authority, quint8 nation,
                                  const QByteArray& number);

// 0507 (19 bytes): session open time, nation, code page, 13-byte registration.
QByteArray cardCurrentUsageFile(quint32 sessionOpenTime, quint8 nation,
                                const QByteArray& registration, quint8 codePage = 1);

// 0508 (46 bytes).
struct CardControlActivityFields {
    quint8 controlType = 1;
    quint32 controlTime = 0;
    quint8 cardType = 3;
    quint8 cardNation = 15;
    QByteArray cardNumber = "C000000000000001";
    quint8 vehicleNation = 15;
    quint8 codePage = 1;
    QByteArray registration = "AA0015A";
    quint32 periodBegin = 0;
    quint32 periodEnd = 0;
};
QByteArray cardControlActivityFile(const CardControlActivityFields& fields);

// 0522 record (5 bytes).
QByteArray cardSpecificConditionRecord(quint32 entryTime, quint8 code);

} // namespace ovrant::test::ddd
