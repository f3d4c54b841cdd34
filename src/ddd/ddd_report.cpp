#include "ddd/ddd_report.h"

namespace ovrant::ddd {

const std::array<DatasetMember, datasetCount>& datasetMembers()
{
    static const std::array<DatasetMember, datasetCount> members = {
        &DddReport::events,
        &DddReport::faults,
        &DddReport::activities,
        &DddReport::activityChanges,
        &DddReport::vehicles,
        &DddReport::places,
        &DddReport::charts,
        &DddReport::asn1Fields,
        &DddReport::sections,
        &DddReport::tachoChildSections,
        &DddReport::dayInformation,
        &DddReport::cardIwData,
        &DddReport::tachoEvents,
        &DddReport::tachoFaults,
        &DddReport::overSpeedingEvents,
        &DddReport::detailedSpeed,
        &DddReport::calibrationData,
        &DddReport::vehicleIdentification,
        &DddReport::vuIdentification,
        &DddReport::sensorPaired,
        &DddReport::activityDaily,
        &DddReport::placeDailyWorkPeriod,
        &DddReport::specificConditions,
        &DddReport::downloadActivity,
        &DddReport::currentDateTime,
        &DddReport::downloadablePeriod,
        &DddReport::insertedCardType,
        &DddReport::companyLocks,
        &DddReport::controlActivity,
        &DddReport::overSpeedingControl,
        &DddReport::currentUsage,
        &DddReport::timeAdjustments,
        &DddReport::cardIcc,
        &DddReport::cardIc,
        &DddReport::applicationIdentification,
        &DddReport::cardIdentification,
        &DddReport::cardDownload,
        &DddReport::drivingLicence,
    };
    return members;
}

const QStringList& datasetNames()
{
    static const QStringList names = {
        QStringLiteral("events"),
        QStringLiteral("faults"),
        QStringLiteral("activities"),
        QStringLiteral("activityChanges"),
        QStringLiteral("vehicles"),
        QStringLiteral("places"),
        QStringLiteral("charts"),
        QStringLiteral("asn1Fields"),
        QStringLiteral("sections"),
        QStringLiteral("tachoChildSections"),
        QStringLiteral("dayInformation"),
        QStringLiteral("cardIwData"),
        QStringLiteral("tachoEvents"),
        QStringLiteral("tachoFaults"),
        QStringLiteral("overSpeedingEvents"),
        QStringLiteral("detailedSpeed"),
        QStringLiteral("calibrationData"),
        QStringLiteral("vehicleIdentification"),
        QStringLiteral("vuIdentification"),
        QStringLiteral("sensorPaired"),
        QStringLiteral("activityDaily"),
        QStringLiteral("placeDailyWorkPeriod"),
        QStringLiteral("specificConditions"),
        QStringLiteral("downloadActivity"),
        QStringLiteral("currentDateTime"),
        QStringLiteral("downloadablePeriod"),
        QStringLiteral("insertedCardType"),
        QStringLiteral("companyLocks"),
        QStringLiteral("controlActivity"),
        QStringLiteral("overSpeedingControl"),
        QStringLiteral("currentUsage"),
        QStringLiteral("timeAdjustments"),
        QStringLiteral("cardIcc"),
        QStringLiteral("cardIc"),
        QStringLiteral("applicationIdentification"),
        QStringLiteral("cardIdentification"),
        QStringLiteral("cardDownload"),
        QStringLiteral("drivingLicence"),
    };
    return names;
}

QVariantList* datasetByName(DddReport& report, const QString& name)
{
    const qsizetype index = datasetNames().indexOf(name);
    if (index < 0)
        return nullptr;
    return &(report.*datasetMembers()[static_cast<size_t>(index)]);
}

const QVariantList* datasetByName(const DddReport& report, const QString& name)
{
    const qsizetype index = datasetNames().indexOf(name);
    if (index < 0)
        return nullptr;
    return &(report.*datasetMembers()[static_cast<size_t>(index)]);
}

} // namespace ovrant::ddd
