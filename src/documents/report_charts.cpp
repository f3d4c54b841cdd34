/*
 * Builds chart points from the report's rows and passes them to the painter for the charts named
 * in the export options. Rows are looked up by dataset name, turned into labelled values with a
 * lower and an upper bound, and drawn in one fixed order. Speed takes a longer path: mixed storage
 * forms are flattened into one list of samples, which is then averaged down to a drawable number
 * of points.
 */
#include "report_charts.h"

#include "report_values.h"

#include "ddd/ddd_keys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ovrant::documents::report {

namespace keys = ddd::keys;

// The result is a reference into the report, or to one shared empty list for an unknown name, so
// the report must outlive its use.
const QVariantList& dataset(const ddd::DddReport& report, const QString& name)
{
    // Every dataset read by the report goes through here, so a change in how
    // the report names its datasets is made in one place.
    static const QVariantList none;
    const QVariantList* rows = ddd::datasetByName(report, name);
    return rows ? *rows : none;
}

namespace {

// The second dataset is used when the first is unknown or has no rows. If that is empty too, the
// caller gets an empty list and its chart is left out.
const QVariantList& firstWithRows(const ddd::DddReport& report, const char* first,
                                  const char* second)
{
    const QVariantList& rows = dataset(report, QLatin1StringView(first));
    return rows.isEmpty() ? dataset(report, QLatin1StringView(second)) : rows;
}

// Accepts one number in text form with a comma or a point, so "87,5" gives 87.5. Text that is no
// number, infinities, NaN and negative speeds are dropped without leaving a gap, so later samples
// move up one place.
void appendSample(QList<double>& samples, const QVariant& candidate)
{
    QString text = candidate.toString().trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double speed = text.toDouble(&ok);
    if (ok && std::isfinite(speed) && speed >= 0)
        samples << speed;
}

} // namespace

QList<ChartPoint> mileagePoints(const QVariantList& vehicles)
{
    QList<ChartPoint> points;
    for (const QVariant& item : vehicles) {
        const QVariantMap row = item.toMap();
        const double begin = numericValue(row, {"vehicleOdometerBegin", "odometerBegin"}, 0);
        const double end = numericValue(row, {"vehicleOdometerEnd", "odometerEnd"}, 0);
        // Readings of 1200 and 1450 give 250. An end below the begin is clamped to 0 and the row
        // is then left out.
        const double distance = std::max(0.0, end - begin);
        // A bar starts at zero, hence 0 as the minimum and the distance as both value and maximum.
        if (distance > 0)
            points << ChartPoint{
                rowValue(row, {"vehicleRegistrationNumber1", "vehicleRegistrationNumber"}),
                distance, 0.0, distance};
    }
    return points;
}

QList<ChartPoint> odometerPoints(const QVariantList& days)
{
    QList<ChartPoint> points;
    for (const QVariant& item : days) {
        const QVariantMap row = item.toMap();
        // The fallback of -1 lies outside the valid readings, so the check below can tell a
        // missing reading from a real 0.
        const double reading = numericValue(
            row, {"odometerValueMidnight", "odometerValue", "vehicleOdometerValue"}, -1);
        if (reading >= 0)
            points << ChartPoint{rowValue(row, {"dayNo", "dayNumber"}), reading, reading, reading};
    }
    return points;
}

QList<ChartPoint> workingTimePoints(const QVariantMap& analysis)
{
    QList<ChartPoint> points;
    for (const QVariant& item : analysis.value(keys::workingHours).toList()) {
        const QVariantMap row = item.toMap();
        const double hours = minutesValue(rowValue(row, {"workTime"}));
        // Rows are not filtered here, so a day without work keeps its place on the axis.
        points << ChartPoint{rowValue(row, {"dayNumber", "day"}), hours, 0.0, hours};
    }
    return points;
}

QList<double> speedSamples(const ddd::DddReport& report)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    QList<double> samples;
    for (const QVariant& item : dataset(report, QStringLiteral("detailedSpeed"))) {
        const QVariantMap row = item.toMap();
        QVariant value = row.value(keys::speedValues);
        // The second key is tried when the first is missing, null or empty text. A value that is a
        // list is kept even when empty, which is why its type is tested before its text.
        if (!value.isValid() || value.isNull() ||
            (value.typeId() != QMetaType::QVariantList && value.toString().isEmpty()))
            value = row.value(keys::speedsPerSecond);
        if (value.typeId() == QMetaType::QVariantList) {
            for (const QVariant& candidate : value.toList())
                appendSample(samples, candidate);
            continue;
        }
        const QString text = value.toString().trimmed();
        QVariantList candidates;
        // Text may hold a JSON array such as "[60, 62]" or plain numbers such as "60;62 63".
        if (text.startsWith(QLatin1Char('['))) {
            QJsonParseError parseError;
            const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
            if (parseError.error == QJsonParseError::NoError && document.isArray())
                candidates = document.array().toVariantList();
        }
        // Also reached when the JSON does not parse or holds no elements. Commas separate numbers
        // here, so a decimal comma is understood only inside a list element. Pieces that are not
        // numbers, such as the brackets of "[]", are dropped by appendSample.
        if (candidates.isEmpty()) {
            for (const QString& part : text.split(separators, Qt::SkipEmptyParts))
                candidates << part;
        }
        for (const QVariant& candidate : candidates)
            appendSample(samples, candidate);
    }
    return samples;
}

QList<ChartPoint> decimatedSpeedPoints(const ddd::DddReport& report)
{
    const QList<double> samples = speedSamples(report);
    QList<ChartPoint> points;
    const qsizetype n = samples.size();
    if (n == 0)
        return points;
    // Rounding up keeps the count within the limit: 2000 samples give 2000 / 800 = 2.5, so a step
    // of 3 and 667 points. Rounding down to 2 would give 1000. Up to 800 samples the step is 1 and
    // each sample is its own point.
    const qsizetype step = std::max<qsizetype>(
        1, static_cast<qsizetype>(std::ceil(static_cast<double>(n) / kMaxSpeedPoints)));
    points.reserve((n + step - 1) / step);
    for (qsizetype start = 0; start < n; start += step) {
        // The last bucket may be short, so the average below divides by its real size: with 2000
        // samples in steps of 3 it holds only samples 1998 and 1999.
        const qsizetype end = std::min(start + step, n);
        double sum = 0;
        // Starting at 0 is enough because appendSample lets no negative speed through.
        double largest = 0;
        double smallest = std::numeric_limits<double>::max();
        for (qsizetype i = start; i < end; ++i) {
            sum += samples.at(i);
            largest = std::max(largest, samples.at(i));
            smallest = std::min(smallest, samples.at(i));
        }
        // The label is the index of the bucket's first sample, counted over all rows joined
        // together.
        points << ChartPoint{QString::number(start), sum / static_cast<double>(end - start),
                             smallest, largest};
    }
    return points;
}

// The order of the charts is the order of the checks below, not that of the options. Names must
// match exactly, and unknown ones have no effect. A requested chart without points takes no space,
// since the painter returns before drawing its heading. The last argument of each call selects a
// line instead of bars, as used for speed and odometer readings.
void addRequestedCharts(ReportPainter& painter, const ddd::DddReport& report,
                        const QVariantMap& exportOptions)
{
    const QStringList chosen = optionList(exportOptions.value(QStringLiteral("graphs")));
    const DisplayRules rules = DisplayRules::fromOptions(exportOptions);
    const auto t = [&](const char* russian) { return rules.text(QString::fromUtf8(russian)); };
    const auto wanted = [&](const char* key) { return chosen.contains(QLatin1StringView(key)); };
    if (wanted("activity"))
        painter.chart(t("Изменения активности по дням"), t("Записей"), t("День"),
                      categoryCounts(firstWithRows(report, "activityDaily", "activityChanges"),
                                     {"dayNo", "day", "activityDailyPresenceCounter1"}, rules),
                      false);
    if (wanted("speed"))
        painter.chart(t("Детальная скорость"), t("Скорость, км/ч"), t("Секунды от начала блока"),
                      decimatedSpeedPoints(report), true);
    if (wanted("mileage"))
        painter.chart(t("Пробег по автомобилям"), t("Пробег, км"), t("Транспортное средство"),
                      mileagePoints(dataset(report, QStringLiteral("vehicles"))), false);
    if (wanted("events"))
        painter.chart(t("События"), t("Количество"), t("Тип события"),
                      categoryCounts(firstWithRows(report, "tachoEvents", "events"),
                                     {"eventType", "eventType1"}, rules),
                      false);
    if (wanted("faults"))
        painter.chart(t("Неисправности"), t("Количество"), t("Тип неисправности"),
                      categoryCounts(firstWithRows(report, "tachoFaults", "faults"),
                                     {"faultType", "faultType1"}, rules),
                      false);
    if (wanted("odometer"))
        painter.chart(t("Показания одометра по дням"), t("Показание, км"), t("День"),
                      odometerPoints(dataset(report, QStringLiteral("dayInformation"))), true);
    if (wanted("places"))
        painter.chart(
            t("Посещённые места"), t("Количество"), t("Страна / регион"),
            categoryCounts(firstWithRows(report, "places", "placeDailyWorkPeriod"),
                           {"dailyWorkPeriodCountry", "country", "dailyWorkPeriodRegion", "region"},
                           rules),
            false);
    if (wanted("calibration"))
        painter.chart(t("Калибровки"), t("Количество"), t("Дата / назначение"),
                      categoryCounts(dataset(report, QStringLiteral("calibrationData")),
                                     {"nextCalibrationDate", "calibrationPurpose"}, rules),
                      false);
    if (wanted("workingTime"))
        painter.chart(t("Рабочее время по дням"), t("Часы"), t("День"),
                      workingTimePoints(report.analysis), false);
}

} // namespace ovrant::documents::report
