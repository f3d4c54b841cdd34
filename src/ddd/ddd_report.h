#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <array>

namespace ovrant::ddd {

enum class DddFileType : qint32 {
    Unknown = 0,
    DriverCard = 1,
    Tachograph = 2,
};

// One block of a data file as the splitter found it.
struct DddBlock {
    QString fileNumber;     // "0501", "7602", "RAW", "ASN1"
    QString name;           // display name
    qint32 occurrence = 0;  // 1-based count of this fileNumber in the file
    qint32 offset = 0;      // card: offset of the 5-byte header; vehicle unit: of the 76 xx marker
    qint32 length = 0;      // card: data length without header; vehicle unit: marker included
    qint32 recordCount = 0; // -1 for vehicle-unit/RAW blocks without records, 0 for card blocks
    qint32 recordLength = 0;
    QByteArray data;
    qint32 fileType = 0; // card header's type byte, else 0
};

// Identity found under the context-specific tags [1] .. [10] of the BER content.
struct DddAsn1Identity {
    qint32 version = 0;
    QString vin;
    QString registrationNumber;
    QString vehicleFirstUseDate;
    QString driverSurname;
    QString driverFirstName;
    QString cardNumber;
    QString dataStartDate;
    QString dataEndDate;
    QString cardWithdrawalTime;
};

// The decoded data file: a plain value, copied freely between threads.
struct DddReport {
    QString filePath;
    QString fileName;
    QString sourceFingerprint;
    DddFileType fileType = DddFileType::Unknown;
    qint32 size = 0;

    QString vin;
    QString registrationNumber;
    QString vehicleRegistrationNation;
    QString cardNumber;
    QString driverName;
    QString driverFirstName;
    QString driverSurname;
    QString issuingAuthorityName;
    QString birthDate;
    QString expiryDate;
    QString lastCardDownload;
    QString lastCardDownloadString;
    QString drivingLicenceNumber;
    QString drivingLicenceIssuingAuthority;
    QString drivingLicenceIssuingNation;
    QString dataStartDate;
    QString dataEndDate;
    QString nextCalibrationDate;
    QString vehicleFirstUseDate;
    QString cardWithdrawalTime;
    qint32 asn1Version = 0;

    qint32 totalOverSpeeding = 0;
    qint32 totalCalibrations = 0;
    qint32 totalDays = 0;
    qint32 totalDistanceKm = 0;
    double averageSpeed = 0.0;
    qint32 maxSpeed = 0;
    qint32 daysWithOverSpeeding = 0;
    qint32 daysWithFaults = 0;

    QStringList printableStrings;
    QList<DddBlock> blocks;
    QString structureText;

    // The 38 datasets, in the order of datasetNames().
    QVariantList events;
    QVariantList faults;
    QVariantList activities;
    QVariantList activityChanges;
    QVariantList vehicles;
    QVariantList places;
    QVariantList charts;
    QVariantList asn1Fields;
    QVariantList sections;
    QVariantList tachoChildSections;
    QVariantList dayInformation;
    QVariantList cardIwData;
    QVariantList tachoEvents;
    QVariantList tachoFaults;
    QVariantList overSpeedingEvents;
    QVariantList detailedSpeed;
    QVariantList calibrationData;
    QVariantList vehicleIdentification;
    QVariantList vuIdentification;
    QVariantList sensorPaired;
    QVariantList activityDaily;
    QVariantList placeDailyWorkPeriod;
    QVariantList specificConditions;
    QVariantList downloadActivity;
    QVariantList currentDateTime;
    QVariantList downloadablePeriod;
    QVariantList insertedCardType;
    QVariantList companyLocks;
    QVariantList controlActivity;
    QVariantList overSpeedingControl;
    QVariantList currentUsage;
    QVariantList timeAdjustments;
    QVariantList cardIcc;
    QVariantList cardIc;
    QVariantList applicationIdentification;
    QVariantList cardIdentification;
    QVariantList cardDownload;
    QVariantList drivingLicence;

    DddAsn1Identity asn1Identity;
    QVariantMap analysis;

    // The blocks as rows for the data-file page (no record cut); card reports
    // show occurrence and record counts as 0.
    QVariantList blockRows() const;
    // The flat map of 56 values that heads the data-file page.
    QVariantMap summary() const;
};

inline constexpr int datasetCount = 38;

// The dataset names in member order; the report store, the data-file page
// and the summary address datasets by these names in this order.
const QStringList& datasetNames();

// The dataset of that name, or null for an unknown name.
QVariantList* datasetByName(DddReport& report, const QString& name);
const QVariantList* datasetByName(const DddReport& report, const QString& name);

// Pointer-to-member table in the same order as datasetNames().
using DatasetMember = QVariantList DddReport::*;
const std::array<DatasetMember, datasetCount>& datasetMembers();

} // namespace ovrant::ddd
