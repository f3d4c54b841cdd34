#pragma once

#include "ddd/ddd_report.h"

#include <QByteArray>
#include <QList>

// Builders of the records inside first-generation vehicle-unit transfer blocks
// (the blocks themselves come from ddd_builders.h), and of reports that hold
// such blocks as the splitter leaves them.
namespace ovrant::test::ddd {

// A "7601".."7605" block as the splitter makes it from `bytes` (marker included).
ovrant::ddd::DddBlock vuTestBlock(const QString& fileNumber, const QByteArray& bytes,
                                  int occurrence = 1, int offset = 0);
// A vehicle-unit report whose blocks are `blocks`.
ovrant::ddd::DddReport vuTestReport(const QList<ovrant::ddd::DddBlock>& blocks);

// A code-page byte followed by `text` padded with spaces to `length` characters.
QByteArray codePageText(quint8 codePage, const QByteArray& text, int length);

// 129-byte card insertion/withdrawal record in the standard layout.
struct VuCardIw {
    quint8 namesCodePage = 0x01;
    QByteArray surname = "DRIVER 02";
    QByteArray firstNames = "FIRSTNAME 02";
    quint8 cardType = 1;
    quint8 nation = 15;
    QByteArray cardNumber = "E00000005M000001";
    quint32 expiry = 1677974400;    // 2023-03-05 00:00:00
    quint32 insertion = 1659192338; // 2022-07-30 14:45:38
    quint32 odometerInsertion = 265382;
    quint8 slot = 0;
    quint32 withdrawal = 1659239120; // 2022-07-31 03:45:20
    quint32 odometerWithdrawal = 265549;
    quint8 previousNation = 15;
    QByteArray previousRegistration = "AA0030A";
    quint32 previousWithdrawal = 1659109480; // 2022-07-29 15:44:40
    quint8 manualInput = 1;
};
QByteArray vuCardIwRecord(const VuCardIw& record);

// 28-byte place record.
QByteArray vuPlaceRecord(quint8 cardType, const QByteArray& cardNumber, quint32 entryTime,
                         quint8 entryType, quint8 country, quint8 region, quint32 odometer);

// 82-byte fault record / 83-byte event record (card slots given as 18 bytes each).
QByteArray vuFaultRecord(quint8 type, quint8 purpose, quint32 begin, quint32 end,
                         const QByteArray& driverBeginCard = QByteArray(18, '\0'));
QByteArray vuEventRecord(quint8 type, quint8 purpose, quint32 begin, quint32 end, quint8 similar,
                         const QByteArray& driverBeginCard = QByteArray(18, '\0'));
// 31-byte over-speeding event record.
QByteArray vuOverSpeedingRecord(quint8 type, quint8 purpose, quint32 begin, quint32 end,
                                quint8 maxSpeed, quint8 averageSpeed, const QByteArray& card);
// 98-byte time adjustment record.
QByteArray vuTimeAdjustmentRecord(quint32 oldTime, quint32 newTime, const QByteArray& name,
                                  const QByteArray& address, const QByteArray& card);
// 64-byte speed block: begin time and 60 speed bytes (fewer are padded with 0).
QByteArray vuSpeedBlock(quint32 begin, const QByteArray& speeds);

// 167-byte calibration record in the standard layout.
struct VuCalibration {
    quint8 purpose = 1;
    quint8 nameCodePage = 0x05;
    QByteArray workshopName = "\xBE\xB2\xBE \xB0\xB2\xC2\xBE"; // "ОВО АВТО" in the record code
    quint8 addressCodePage = 0x05;
    QByteArray workshopAddress = "\xBC\xBE\xC1\xBA\xB2\xB0"; // "МОСКВА"
    quint8 cardNation = 0x2B;
    QByteArray cardNumber = "RUD0000000000001";
    quint32 cardExpiry = 1622592000; // 2021-06-02 00:00:00
    QByteArray vin = "ZZZ00000000000002";
    quint8 registrationNation = 0x2B;
    quint8 registrationCodePage = 0x01;
    QByteArray registration = "A123BC77";
    quint16 w = 8000;
    quint16 k = 8000;
    quint16 l = 3200;
    QByteArray tyreSize = "315/70R22.5";
    quint8 authorisedSpeed = 90;
    quint32 oldOdometer = 1000;
    quint32 newOdometer = 1200;
    quint32 oldTime = 1604221200;         // 2020-11-01 09:00:00
    quint32 newTime = 1604224800;         // 2020-11-01 10:00:00
    quint32 nextCalibration = 1667293200; // 2022-11-01 09:00:00
};
QByteArray vuCalibrationRecord(const VuCalibration& record);

} // namespace ovrant::test::ddd
