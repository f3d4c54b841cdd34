#include "ddd/ddd_fields.h"
#include "ddd/ddd_keys.h"
#include "ddd/ddd_pipeline_internal.h"
#include "ddd/ddd_vu_internal.h"

namespace ovrant::ddd::detail {

namespace {

QDate dateOfText(const QString& text)
{
    return parseDayMonthYear(text.left(10));
}

// The moment of the download a file records: a card's last download, else
// a vehicle unit's current time from its overview. Both are UTC texts, read as
// UTC (a local reading loses a time that a local clock change skipped).
QDateTime downloadMoment(const DddReport& report)
{
    if (report.fileType == DddFileType::DriverCard) {
        return parseVuDateTime(report.lastCardDownload);
    }
    for (const QVariant& entry : report.currentDateTime) {
        const QVariantMap row = entry.toMap();
        if (row.value(keys::description).toString() == keys::currentDateTime) {
            return parseVuDateTime(row.value(keys::value).toString());
        }
    }
    return QDateTime();
}

} // namespace

ActivityContext activityContext(const DddReport& report)
{
    ActivityContext context;
    if (report.fileType == DddFileType::DriverCard) {
        for (const QVariant& entry : report.activities) {
            const QVariantMap row = entry.toMap();
            const QDate date = dateOfText(row.value(keys::activityRecordDate).toString());
            if (date.isValid()) {
                context.dayDates.insert(row.value(keys::activityDailyPresenceCounter).toString(),
                                        date);
            }
        }
    } else {
        for (const QVariant& entry : report.dayInformation) {
            const QVariantMap row = entry.toMap();
            const QDate date = dateOfText(row.value(keys::timeReal).toString());
            if (date.isValid()) {
                context.dayDates.insert(row.value(keys::dayNo).toString(), date);
            }
        }
    }
    // The newest day is the one with the latest date; the analysis ends the
    // newest of its own days there, so the two must agree on the day.
    QDate newest;
    for (auto it = context.dayDates.cbegin(); it != context.dayDates.cend(); ++it) {
        if (!newest.isValid() || it.value() > newest) {
            newest = it.value();
        }
    }
    const QDateTime download = downloadMoment(report);
    if (!newest.isValid() || !download.isValid() || download.date() < newest) {
        context.lastDayEndMinute = -1;
    } else if (download.date() > newest) {
        context.lastDayEndMinute = 1440;
    } else {
        context.lastDayEndMinute = download.time().hour() * 60 + download.time().minute();
    }
    return context;
}

} // namespace ovrant::ddd::detail
