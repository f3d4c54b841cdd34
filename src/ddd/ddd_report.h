#pragma once

#include <QByteArray>
#include <QLatin1StringView>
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
    // What of the file could not be read: a block cut short by the end of the
    // file, blocks missing behind it, records given up on. Empty for a whole
    // file; parts are joined by "; ".
    QString incompleteReason;

    // The 38 datasets, in the order of datasetTable.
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
    // Adds one part to incompleteReason (a part already named is not repeated).
    void noteIncomplete(const QString& what);
};

inline constexpr int datasetCount = 38;

using DatasetMember = QVariantList DddReport::*;

// One dataset: its name (the report store, the data-file page and the
// summary address datasets by it), its member, and whether the map a stored
// report is loaded as (DddRepository::load) carries it.
struct DatasetEntry {
    QLatin1StringView name;
    DatasetMember member;
    bool inLoadedMap;
};

// The datasets in member order: the one list every other list of them is
// made from.
inline constexpr std::array<DatasetEntry, datasetCount> datasetTable{{
    {QLatin1StringView("events"), &DddReport::events, true},
    {QLatin1StringView("faults"), &DddReport::faults, true},
    {QLatin1StringView("activities"), &DddReport::activities, true},
    {QLatin1StringView("activityChanges"), &DddReport::activityChanges, true},
    {QLatin1StringView("vehicles"), &DddReport::vehicles, true},
    {QLatin1StringView("places"), &DddReport::places, true},
    {QLatin1StringView("charts"), &DddReport::charts, false},
    {QLatin1StringView("asn1Fields"), &DddReport::asn1Fields, false},
    {QLatin1StringView("sections"), &DddReport::sections, true},
    {QLatin1StringView("tachoChildSections"), &DddReport::tachoChildSections, true},
    {QLatin1StringView("dayInformation"), &DddReport::dayInformation, true},
    {QLatin1StringView("cardIwData"), &DddReport::cardIwData, true},
    {QLatin1StringView("tachoEvents"), &DddReport::tachoEvents, true},
    {QLatin1StringView("tachoFaults"), &DddReport::tachoFaults, true},
    {QLatin1StringView("overSpeedingEvents"), &DddReport::overSpeedingEvents, true},
    {QLatin1StringView("detailedSpeed"), &DddReport::detailedSpeed, true},
    {QLatin1StringView("calibrationData"), &DddReport::calibrationData, true},
    {QLatin1StringView("vehicleIdentification"), &DddReport::vehicleIdentification, true},
    {QLatin1StringView("vuIdentification"), &DddReport::vuIdentification, true},
    {QLatin1StringView("sensorPaired"), &DddReport::sensorPaired, true},
    {QLatin1StringView("activityDaily"), &DddReport::activityDaily, true},
    {QLatin1StringView("placeDailyWorkPeriod"), &DddReport::placeDailyWorkPeriod, true},
    {QLatin1StringView("specificConditions"), &DddReport::specificConditions, true},
    {QLatin1StringView("downloadActivity"), &DddReport::downloadActivity, true},
    {QLatin1StringView("currentDateTime"), &DddReport::currentDateTime, true},
    {QLatin1StringView("downloadablePeriod"), &DddReport::downloadablePeriod, true},
    {QLatin1StringView("insertedCardType"), &DddReport::insertedCardType, true},
    {QLatin1StringView("companyLocks"), &DddReport::companyLocks, true},
    {QLatin1StringView("controlActivity"), &DddReport::controlActivity, true},
    {QLatin1StringView("overSpeedingControl"), &DddReport::overSpeedingControl, true},
    {QLatin1StringView("currentUsage"), &DddReport::currentUsage, true},
    {QLatin1StringView("timeAdjustments"), &DddReport::timeAdjustments, true},
    {QLatin1StringView("cardIcc"), &DddReport::cardIcc, false},
    {QLatin1StringView("cardIc"), &DddReport::cardIc, false},
    {QLatin1StringView("applicationIdentification"), &DddReport::applicationIdentification, false},
    {QLatin1StringView("cardIdentification"), &DddReport::cardIdentification, false},
    {QLatin1StringView("cardDownload"), &DddReport::cardDownload, false},
    {QLatin1StringView("drivingLicence"), &DddReport::drivingLicence, false},
}};

// The names of datasetTable, in its order.
const QStringList& datasetNames();

// The dataset of that name, or null for an unknown name.
QVariantList* datasetByName(DddReport& report, const QString& name);
const QVariantList* datasetByName(const DddReport& report, const QString& name);

// The members of datasetTable, in its order.
const std::array<DatasetMember, datasetCount>& datasetMembers();

} // namespace ovrant::ddd
