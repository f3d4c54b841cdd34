/*
 * Builds the PDF report for one decoded card or vehicle unit file. The four-argument writePdf
 * prepares the output settings and hands writePdfAtomically a callback that does the drawing.
 * Inside it, driverCard or vehicleUnit adds the chosen sections in a fixed order, then analysis
 * and charts follow, and finish comes last. Section functions pull rows from the report by dataset
 * name and send them to the painter through datasetTable when columns are fixed, or through
 * genericTable when the shape depends on the rows and options. DisplayRules, rebuilt from the same
 * options map wherever it is needed, supplies the labels and value formatting throughout.
 */
#include "ddd_report_renderer.h"
#include "logging/clock.h"

#include "report_analysis.h"
#include "report_charts.h"
#include "report_painter.h"
#include "report_values.h"

#include "documents/document_output.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace ovrant::documents {

namespace {

using namespace report;

// Counts the rows of a dataset whether or not its own section was chosen, so the statistics block
// can report a number of events even when the events table is left out.
QString count(const ddd::DddReport& report, const char* name)
{
    return QString::number(dataset(report, QLatin1StringView(name)).size());
}

// A dataset table: one column per key.
void datasetTable(ReportPainter& painter, const ddd::DddReport& report, const DisplayRules& rules,
                  const char* sectionKey, const char* name, const QString& title,
                  const QStringList& headers, Keys keys)
{
    // The heading is looked up by section key while the rows are looked up by dataset name, and
    // the two can differ: section "activity" reads "activityChanges" for a card but
    // "activityDaily" for a vehicle unit. Headers and keys pair up by position and nothing here
    // compares their lengths, so add, remove or reorder them together.
    painter.table(rules.title(QLatin1StringView(sectionKey), title), headers,
                  rowsFor(dataset(report, QLatin1StringView(name)), keys, rules));
}

// The most columns a table prints side by side on a portrait page.
constexpr qsizetype kMostColumns = 7;

// A table of {description, value} rows as labels and values; any other
// rows in one column, every entry of every row.
void genericTable(ReportPainter& painter, const ddd::DddReport& report, const DisplayRules& rules,
                  const char* sectionKey, const char* name, const QString& title,
                  const QString& header = {})
{
    const QVariantList& rows = dataset(report, QLatin1StringView(name));
    const QString shownTitle = rules.title(QLatin1StringView(sectionKey), title);
    // Tested first, so rows in description and value form get the two-column layout even when the
    // options also configure columns for this section.
    if (isDescribedList(rows)) {
        painter.table(shownTitle,
                      {rules.tr(QStringLiteral("Поле"), QStringLiteral("Field")),
                       rules.tr(QStringLiteral("Значение"), QStringLiteral("Value"))},
                      describedRows(rows, rules));
        return;
    }
    // The page's columns, where its table has them: as columns while they
    // fit the page side by side, else each row as "header: value" pairs.
    const QVariantList columns = rules.columns.value(QLatin1StringView(sectionKey)).toList();
    // The lookup above uses the section key, not the dataset name: columns for the paired sensor
    // are found under "sensor" although its rows come from "sensorPaired". With no columns
    // configured, control falls through to the single-column table at the end.
    if (!columns.isEmpty()) {
        QStringList keys;
        QStringList headers;
        for (const QVariant& column : columns) {
            // Each configured column is a list whose first string is the row key and whose second
            // is the header; further entries are ignored. For instance, ["entryTime", "Time"]
            // prints the entryTime field under the heading Time.
            const QStringList pair = optionList(column);
            // A malformed entry is dropped whole, before either list grows, so keys and headers
            // keep equal lengths and the same index means the same column in both.
            if (pair.size() < 2)
                continue;
            keys << pair.at(0);
            headers << pair.at(1);
        }
        const QList<QStringList> cells = rowsFor(rows, keys, rules);
        // Seven usable columns still print side by side; an eighth switches the whole table to the
        // joined form below. The test counts the accepted keys, so skipped entries do not use up
        // the limit.
        if (keys.size() <= kMostColumns) {
            painter.table(shownTitle, headers, cells);
            return;
        }
        QList<QStringList> joined;
        joined.reserve(cells.size());
        // Folds each record into one cell. With headers A, B, C and cells "1", "", "3", the result
        // is "A: 1; C: 3". A record whose cells are all empty still yields a row, holding an empty
        // string, so the number of rows matches the data.
        for (const QStringList& row : cells) {
            QStringList parts;
            // The index runs over the cells but also reads the headers, so this relies on rowsFor
            // returning no more cells per row than there are keys.
            for (qsizetype i = 0; i < row.size(); ++i) {
                // Empty cells are left out together with their header, which keeps wide, sparsely
                // filled records short. The two-argument form of arg substitutes both strings in
                // one pass, so a percent sign followed by a digit inside a header or value is not
                // taken for a placeholder.
                if (!row.at(i).isEmpty())
                    parts << QStringLiteral("%1: %2").arg(headers.at(i), row.at(i));
            }
            joined << QStringList{parts.join(QStringLiteral("; "))};
        }
        // The configured headers are already inside the cells at this point, so the single column
        // needs a heading of its own: the caller's, or the general word for data when none was
        // passed.
        painter.table(shownTitle,
                      {header.isEmpty() ? rules.tr(QStringLiteral("Данные"), QStringLiteral("Data"))
                                        : header},
                      joined);
        return;
    }
    painter.table(
        shownTitle,
        {header.isEmpty() ? rules.tr(QStringLiteral("Данные"), QStringLiteral("Data")) : header},
        genericRows(rows, rules));
}

// Formats each end of the period separately before joining them. Both callers place the result in
// a list that goes through shownValues, so the joined text passes through rules.value once more as
// a whole; keep that in mind when changing how values are formatted.
QString dataPeriod(const ddd::DddReport& report, const DisplayRules& rules)
{
    return QStringLiteral("%1 - %2").arg(rules.value(report.dataStartDate),
                                         rules.value(report.dataEndDate));
}

// The values of a key-value block as the page shows values.
QList<std::pair<QString, QString>> shownValues(QList<std::pair<QString, QString>> rows,
                                               const DisplayRules& rules)
{
    // Works on the by-value parameter, so the caller's list is untouched. Only the second member
    // changes; labels were already chosen by language when the list was built.
    for (auto& row : rows)
        row.second = rules.value(row.second);
    return rows;
}

// Section order is the order of the blocks below, not the order of keys in the options. The basic
// block has no heading of its own here because writePdf draws it just before calling this
// function, so that block has to stay first.
void driverCard(ReportPainter& p, const ddd::DddReport& r, const QVariantMap& o)
{
    const DisplayRules rules = DisplayRules::fromOptions(o);
    if (includes(o, QStringLiteral("basicInfo"))) {
        QString holder = r.driverName;
        // The full name wins when present; otherwise it is put together from surname and first
        // name. Trimming removes the space left over when one part is missing, and reduces the
        // lone space to an empty string when both are.
        if (holder.isEmpty())
            holder = QStringLiteral("%1 %2").arg(r.driverSurname, r.driverFirstName).trimmed();
        p.keyValues(shownValues(
            {
                {rules.tr(QStringLiteral("ФИО водителя"), QStringLiteral("Driver")), holder},
                {rules.tr(QStringLiteral("Номер карты"), QStringLiteral("Card number")),
                 r.cardNumber},
                {rules.tr(QStringLiteral("Компания"), QStringLiteral("Company")),
                 r.issuingAuthorityName},
                {rules.tr(QStringLiteral("Дата рождения"), QStringLiteral("Date of birth")),
                 r.birthDate},
                {rules.tr(QStringLiteral("Срок действия карты"),
                          QStringLiteral("Card expiry date")),
                 r.expiryDate},
                {rules.tr(QStringLiteral("Номер водительского удостоверения"),
                          QStringLiteral("Driving licence number")),
                 r.drivingLicenceNumber},
                {rules.tr(QStringLiteral("Орган выдачи"), QStringLiteral("Issuing authority")),
                 r.drivingLicenceIssuingAuthority},
                {rules.tr(QStringLiteral("Период данных"), QStringLiteral("Data period")),
                 dataPeriod(r, rules)},
            },
            rules));
    }
    if (includes(o, QStringLiteral("statistics"))) {
        p.section(rules.tr(QStringLiteral("Статистика"), QStringLiteral("Statistics")));
        // These values skip shownValues, unlike the basic block: they are numbers already turned
        // into text here, not raw fields of the report.
        p.keyValues({
            {rules.tr(QStringLiteral("События"), QStringLiteral("Events")), count(r, "events")},
            {rules.tr(QStringLiteral("Неисправности"), QStringLiteral("Faults")),
             count(r, "faults")},
            {rules.tr(QStringLiteral("Транспортные средства"), QStringLiteral("Vehicles")),
             count(r, "vehicles")},
            {rules.tr(QStringLiteral("Записи активности"), QStringLiteral("Activity records")),
             count(r, "activities")},
            {rules.tr(QStringLiteral("Изменения активности"), QStringLiteral("Activity changes")),
             count(r, "activityChanges")},
            {rules.tr(QStringLiteral("Пробег, км"), QStringLiteral("Distance, km")),
             QString::number(r.totalDistanceKm)},
        });
    }
    if (includes(o, QStringLiteral("events")))
        datasetTable(p, r, rules, "events", "events",
                     rules.tr(QStringLiteral("События"), QStringLiteral("Events")),
                     {rules.tr(QStringLiteral("Тип"), QStringLiteral("Type")),
                      rules.tr(QStringLiteral("Начало"), QStringLiteral("Start")),
                      rules.tr(QStringLiteral("Окончание"), QStringLiteral("End")),
                      rules.tr(QStringLiteral("ТС"), QStringLiteral("Vehicle"))},
                     {"eventType", "eventBeginTime", "eventEndTime", "vehicleRegistrationNumber"});
    if (includes(o, QStringLiteral("faults")))
        datasetTable(
            p, r, rules, "faults", "faults",
            rules.tr(QStringLiteral("Неисправности"), QStringLiteral("Faults")),
            {rules.tr(QStringLiteral("Тип"), QStringLiteral("Type")),
             rules.tr(QStringLiteral("Начало"), QStringLiteral("Start")),
             rules.tr(QStringLiteral("Окончание"), QStringLiteral("End")),
             rules.tr(QStringLiteral("ТС"), QStringLiteral("Vehicle"))},
            {"faultType", "faultBeginTime", "faultEndTime", "faultVehicleRegistrationNumber"});
    // The field names carry the spelling used by this dataset: the registration number is
    // "vehicleRegistrationNumber1" here but "vehicleRegistrationNumber" in events and
    // "faultVehicleRegistrationNumber" in faults. Copying a key from a neighbouring table would
    // therefore ask for a different field.
    if (includes(o, QStringLiteral("vehicles")))
        datasetTable(
            p, r, rules, "vehicles", "vehicles",
            QStringLiteral("Использованные транспортные средства"),
            {rules.tr(QStringLiteral("Рег. номер"), QStringLiteral("Reg. number")),
             rules.tr(QStringLiteral("Начало одометра"), QStringLiteral("Odometer at start")),
             rules.tr(QStringLiteral("Конец одометра"), QStringLiteral("Odometer at end")),
             rules.tr(QStringLiteral("Первое использование"), QStringLiteral("First use")),
             rules.tr(QStringLiteral("Последнее использование"), QStringLiteral("Last use"))},
            {"vehicleRegistrationNumber1", "vehicleOdometerBegin", "vehicleOdometerEnd",
             "vehicleFirstUsed", "vehicleLastUsed"});
    // The section key the user picks is "activity", while the rows come from "activityChanges",
    // the same dataset that the statistics block counts as activity changes.
    if (includes(o, QStringLiteral("activity")))
        datasetTable(
            p, r, rules, "activity", "activityChanges",
            rules.tr(QStringLiteral("Изменения активности"), QStringLiteral("Activity changes")),
            {rules.tr(QStringLiteral("День"), QStringLiteral("Day")),
             rules.tr(QStringLiteral("Время"), QStringLiteral("Time")),
             rules.tr(QStringLiteral("Карта"), QStringLiteral("Card")),
             rules.tr(QStringLiteral("Активность"), QStringLiteral("Activity"))},
            {"activityDailyPresenceCounter1", "time", "cardStatus", "activity"});
    if (includes(o, QStringLiteral("places")))
        datasetTable(p, r, rules, "places", "places", QStringLiteral("Места рабочего периода"),
                     {rules.tr(QStringLiteral("Время"), QStringLiteral("Time")),
                      rules.tr(QStringLiteral("Операция"), QStringLiteral("Operation")),
                      rules.tr(QStringLiteral("Страна"), QStringLiteral("Country")),
                      rules.tr(QStringLiteral("Одометр"), QStringLiteral("Odometer"))},
                     {"entryTime", "entryTypeDailyWorkPeriod", "dailyWorkPeriodCountry",
                      "vehicleOdometerValue"});
    // Pairs of section key and dataset name for the sections without a fixed column set;
    // genericTable decides their layout from the rows and the options. The first two pairs differ,
    // "icc" reading "cardIcc" and "ic" reading "cardIc", so the members cannot be swapped.
    const std::pair<const char*, const char*> generic[] = {
        {"icc", "cardIcc"},
        {"ic", "cardIc"},
        {"applicationIdentification", "applicationIdentification"},
        {"cardIdentification", "cardIdentification"},
        {"cardDownload", "cardDownload"},
        {"drivingLicence", "drivingLicence"},
    };
    // Matched to the pairs above by index alone: titles[2] belongs to "applicationIdentification".
    // A new section needs an entry at the same position in both arrays.
    const QString titles[] = {
        QStringLiteral("ICC"),
        QStringLiteral("IC"),
        QStringLiteral("Идентификация приложения"),
        QStringLiteral("Идентификация карты"),
        QStringLiteral("Загрузка карты"),
        QStringLiteral("Водительское удостоверение"),
    };
    // The bound is written out by hand and equals the length of both arrays. Raise it when adding
    // a pair, or the new section is not printed; a bound above the length would read past the end.
    for (int i = 0; i < 6; ++i) {
        if (includes(o, QLatin1StringView(generic[i].first)))
            genericTable(p, r, rules, generic[i].first, generic[i].second, titles[i]);
    }
    // Kept out of the loop because it passes its own column header. That header appears only in
    // the single-column layouts; described rows and tables with up to seven configured columns use
    // other headings.
    if (includes(o, QStringLiteral("asn1")))
        genericTable(p, r, rules, "asn1", "asn1Fields", QStringLiteral("ASN.1 поля"),
                     rules.tr(QStringLiteral("Путь и значение"), QStringLiteral("Path and value")));
}

// The counterpart of driverCard for a vehicle unit, with the same conventions: code order decides
// page order, and the basic block comes first because its heading has just been drawn by writePdf.
// Some section keys, such as "activity" and "places", exist for both kinds but read other datasets
// here.
void vehicleUnit(ReportPainter& p, const ddd::DddReport& r, const QVariantMap& o)
{
    const DisplayRules rules = DisplayRules::fromOptions(o);
    if (includes(o, QStringLiteral("basicInfo")))
        p.keyValues(shownValues(
            {
                {QStringLiteral("VIN"), r.vin},
                {rules.tr(QStringLiteral("Регистрационный номер"),
                          QStringLiteral("Registration number")),
                 r.registrationNumber},
                {rules.tr(QStringLiteral("Страна регистрации"),
                          QStringLiteral("Registration nation")),
                 r.vehicleRegistrationNation},
                {rules.tr(QStringLiteral("Период данных"), QStringLiteral("Data period")),
                 dataPeriod(r, rules)},
                {rules.tr(QStringLiteral("Следующая калибровка"),
                          QStringLiteral("Next calibration")),
                 r.nextCalibrationDate},
            },
            rules));
    if (includes(o, QStringLiteral("statistics"))) {
        p.section(rules.tr(QStringLiteral("Статистика"), QStringLiteral("Statistics")));
        // The counts use the vehicle unit's own datasets, "tachoEvents" and "tachoFaults" rather
        // than "events" and "faults". Average speed is fixed at one decimal place, so 72.46 prints
        // as 72.5.
        p.keyValues({
            {rules.tr(QStringLiteral("События"), QStringLiteral("Events")),
             count(r, "tachoEvents")},
            {rules.tr(QStringLiteral("Неисправности"), QStringLiteral("Faults")),
             count(r, "tachoFaults")},
            {rules.tr(QStringLiteral("Превышения скорости"), QStringLiteral("Overspeeding events")),
             count(r, "overSpeedingEvents")},
            {rules.tr(QStringLiteral("Калибровки"), QStringLiteral("Calibrations")),
             count(r, "calibrationData")},
            {rules.tr(QStringLiteral("Дни"), QStringLiteral("Days")), count(r, "dayInformation")},
            {rules.tr(QStringLiteral("Средняя скорость, км/ч"),
                      QStringLiteral("Average speed, km/h")),
             QString::number(r.averageSpeed, 'f', 1)},
            {rules.tr(QStringLiteral("Максимальная скорость, км/ч"),
                      QStringLiteral("Maximum speed, km/h")),
             QString::number(r.maxSpeed)},
            {rules.tr(QStringLiteral("Пробег, км"), QStringLiteral("Distance, km")),
             QString::number(r.totalDistanceKm)},
        });
    }
    if (includes(o, QStringLiteral("tachoEvents")))
        datasetTable(p, r, rules, "tachoEvents", "tachoEvents", QStringLiteral("События тахографа"),
                     {rules.tr(QStringLiteral("Тип"), QStringLiteral("Type")),
                      rules.tr(QStringLiteral("Назначение"), QStringLiteral("Purpose")),
                      rules.tr(QStringLiteral("Начало"), QStringLiteral("Start")),
                      rules.tr(QStringLiteral("Окончание"), QStringLiteral("End"))},
                     {"eventType", "eventRecordPurpose", "eventBeginTime", "eventEndTime"});
    if (includes(o, QStringLiteral("tachoFaults")))
        datasetTable(p, r, rules, "tachoFaults", "tachoFaults",
                     QStringLiteral("Неисправности тахографа"),
                     {rules.tr(QStringLiteral("Тип"), QStringLiteral("Type")),
                      rules.tr(QStringLiteral("Назначение"), QStringLiteral("Purpose")),
                      rules.tr(QStringLiteral("Начало"), QStringLiteral("Start")),
                      rules.tr(QStringLiteral("Окончание"), QStringLiteral("End"))},
                     {"faultType", "faultRecordPurpose", "faultBeginTime", "faultEndTime"});
    // Three names meet here: the option key is "overspeed", the dataset is "overSpeedingEvents",
    // and its type and time fields end in 1, unlike the same fields in "tachoEvents".
    if (includes(o, QStringLiteral("overspeed")))
        datasetTable(
            p, r, rules, "overspeed", "overSpeedingEvents",
            rules.tr(QStringLiteral("Превышения скорости"), QStringLiteral("Overspeeding events")),
            {rules.tr(QStringLiteral("Тип"), QStringLiteral("Type")),
             rules.tr(QStringLiteral("Начало"), QStringLiteral("Start")),
             rules.tr(QStringLiteral("Окончание"), QStringLiteral("End")),
             rules.tr(QStringLiteral("Макс. скорость"), QStringLiteral("Max speed")),
             rules.tr(QStringLiteral("Средняя скорость"), QStringLiteral("Average speed"))},
            {"eventType1", "eventBeginTime1", "eventEndTime1", "maxSpeedValue",
             "averageSpeedValue"});
    // Seven headers against seven keys, in step: W, K and L stand over the characteristic
    // constant, the recording equipment constant and the tyre circumference. Swapping two entries
    // in only one list would print values under the wrong letter.
    if (includes(o, QStringLiteral("calibration")))
        datasetTable(
            p, r, rules, "calibration", "calibrationData", QStringLiteral("Данные калибровки"),
            {rules.tr(QStringLiteral("Назначение"), QStringLiteral("Purpose")),
             QStringLiteral("VIN"),
             rules.tr(QStringLiteral("Рег. номер"), QStringLiteral("Reg. number")),
             QStringLiteral("W"), QStringLiteral("K"), QStringLiteral("L"),
             rules.tr(QStringLiteral("Следующая дата"), QStringLiteral("Next date"))},
            {"calibrationPurpose", "vehicleIdentificationNumber", "vehicleRegistrationNumber",
             "wVehicleCharacteristicConstant", "kConstantOfRecordingEquipment",
             "iTyreCircumference", "nextCalibrationDate"});
    if (includes(o, QStringLiteral("activity")))
        datasetTable(p, r, rules, "activity", "activityDaily",
                     QStringLiteral("Ежедневная активность"),
                     {rules.tr(QStringLiteral("День"), QStringLiteral("Day")),
                      rules.tr(QStringLiteral("Время"), QStringLiteral("Time")),
                      rules.tr(QStringLiteral("Карта"), QStringLiteral("Card")),
                      rules.tr(QStringLiteral("Активность"), QStringLiteral("Activity"))},
                     {"dayNo", "timeOfChange", "cardStatus", "activity"});
    if (includes(o, QStringLiteral("places")))
        datasetTable(p, r, rules, "places", "placeDailyWorkPeriod",
                     QStringLiteral("Места рабочего периода"),
                     {rules.tr(QStringLiteral("День"), QStringLiteral("Day")),
                      rules.tr(QStringLiteral("Время"), QStringLiteral("Time")),
                      rules.tr(QStringLiteral("Операция"), QStringLiteral("Operation")),
                      rules.tr(QStringLiteral("Страна"), QStringLiteral("Country")),
                      rules.tr(QStringLiteral("Одометр"), QStringLiteral("Odometer"))},
                     {"dayNo", "entryTime", "entryTypeDailyWorkPeriod", "dailyWorkPeriodCountry",
                      "vehicleOdometerValue"});
    if (includes(o, QStringLiteral("detailedSpeed")))
        datasetTable(p, r, rules, "detailedSpeed", "detailedSpeed",
                     QStringLiteral("Детальная скорость"),
                     {rules.tr(QStringLiteral("Начало блока"), QStringLiteral("Block start")),
                      rules.tr(QStringLiteral("Средняя"), QStringLiteral("Average")),
                      rules.tr(QStringLiteral("Максимальная"), QStringLiteral("Maximum")),
                      rules.tr(QStringLiteral("Значения"), QStringLiteral("Values"))},
                     {"speedBlockBeginDate", "averageSpeed", "maxSpeed", "speedsPerSecond"});
    if (includes(o, QStringLiteral("specificConditions")))
        datasetTable(p, r, rules, "specificConditions", "specificConditions",
                     QStringLiteral("Специальные условия"),
                     {rules.tr(QStringLiteral("День"), QStringLiteral("Day")),
                      rules.tr(QStringLiteral("Время"), QStringLiteral("Time")),
                      rules.tr(QStringLiteral("Условие"), QStringLiteral("Condition"))},
                     {"dayNo", "entryTime", "specificConditionType"});
    // Same scheme as in driverCard: section key first, dataset name second. Only "sensor" differs
    // from its dataset, "sensorPaired".
    const std::pair<const char*, const char*> generic[] = {
        {"vuIdentification", "vuIdentification"}, {"sensor", "sensorPaired"},
        {"downloadActivity", "downloadActivity"}, {"companyLocks", "companyLocks"},
        {"controlActivity", "controlActivity"},   {"currentUsage", "currentUsage"},
        {"timeAdjustments", "timeAdjustments"},   {"cardIwData", "cardIwData"},
        {"dayInformation", "dayInformation"},
    };
    const QString titles[] = {
        QStringLiteral("Информация VU"),          QStringLiteral("Сопряжённый датчик"),
        QStringLiteral("Активность выгрузки"),    QStringLiteral("Блокировки компании"),
        QStringLiteral("Контрольная активность"), QStringLiteral("Текущее использование"),
        QStringLiteral("Корректировки времени"),  QStringLiteral("Данные карты ИУ тахографа"),
        QStringLiteral("Дни тахографа"),
    };
    // Nine pairs and nine titles, walked by one index; the count has to change together with both
    // arrays.
    for (int i = 0; i < 9; ++i) {
        if (includes(o, QLatin1StringView(generic[i].first)))
            genericTable(p, r, rules, generic[i].first, generic[i].second, titles[i]);
    }
}

} // namespace

bool DddReportRenderer::writePdf(const QString& path, const ddd::DddReport& report, QString* error)
{
    // An empty options map has no "sections" and no "graphs" entry, which by the rules in the
    // header selects every section and no charts.
    return writePdf(path, report, QVariantMap(), error);
}

bool DddReportRenderer::writePdf(const QString& path, const ddd::DddReport& report,
                                 const QVariantMap& exportOptions, QString* error)
{
    // Sets the caller's message and returns false in one step, so the failure branch can return
    // its result directly. The message names only the path; the underlying reason goes to the log.
    // A null error pointer is allowed and simply leaves the caller with the return value.
    const auto fail = [&]() {
        if (error)
            *error = QStringLiteral("Не удалось создать PDF отчёта: %1").arg(path);
        return false;
    };
    // The only test of the file kind. Whatever is not a driver card is titled and laid out as a
    // vehicle unit report.
    const bool card = report.fileType == ddd::DddFileType::DriverCard;
    const DisplayRules rules = DisplayRules::fromOptions(exportOptions);
    // The folder has to exist before writing starts, since the temporary output sits beside the
    // target. The path is made absolute first, so a bare file name resolves to the current
    // directory; missing parent folders are created along the way.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written beside the target and renamed over it only when complete, so a
    // failed or half-written report never replaces a good file.
    PdfFileSettings settings;
    settings.title = rules.text(card ? QStringLiteral("Отчёт по карте водителя")
                                     : QStringLiteral("Отчёт по тахографу"));
    settings.creator = QStringLiteral("OvrantQt");
    // At 72 dots per inch one drawing unit equals one point, so the A4 page measures about 595 by
    // 842 units. Another resolution would change the size of anything drawn at fixed coordinates.
    settings.resolution = 72;
    // Both the margins and the minimum margins are zero, which makes the whole sheet drawable and
    // leaves any white border to the drawing code.
    settings.layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                  QMarginsF(0, 0, 0, 0), QPageLayout::Point, QMarginsF(0, 0, 0, 0));
    QString systemError;
    // The callback captures local variables by reference, so it is valid only while this call is
    // running. It returns nothing itself: success or failure is known from the returned code, with
    // the details in systemError.
    const PdfOutputFailure failure = writePdfAtomically(
        path, settings,
        [&](QPainter& painter, QPdfWriter& writer) {
            // Starts from the painter's default texts and passes each through the display rules.
            // This has to happen before the ReportPainter is constructed, because that is where
            // the texts are handed over.
            ReportPainterTexts texts;
            texts.footer = rules.text(texts.footer);
            texts.page = rules.text(texts.page);
            texts.continued = rules.text(texts.continued);
            texts.notGiven = rules.text(texts.notGiven);
            ReportPainter page(painter, writer, texts);
            // A report without a file name still gets a readable source in the title line instead
            // of starting with a bare separator.
            const QString source =
                report.fileName.isEmpty()
                    ? rules.tr(QStringLiteral("сохранённый отчёт"), QStringLiteral("saved report"))
                    : report.fileName;
            // The time shown is the moment of drawing, taken from the application clock, not the
            // period of the data. In the format, MM is the month and mm the minutes. Both
            // arguments are filled in together, so a file name such as "50%2.ddd" is printed as it
            // is.
            page.title(
                card ? rules.tr(QStringLiteral("ОТЧЁТ ПО КАРТЕ ВОДИТЕЛЯ"),
                                QStringLiteral("DRIVER CARD REPORT"))
                     : rules.tr(QStringLiteral("ОТЧЁТ ПО ТАХОГРАФУ"),
                                QStringLiteral("TACHOGRAPH REPORT")),
                QStringLiteral("%1 | %2").arg(
                    source, logging::Clock::now().toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
            // Drawn here once for both kinds of file. The layout function called next begins with
            // the matching values under the same "basicInfo" condition, so nothing may be drawn
            // between the two.
            if (includes(exportOptions, QStringLiteral("basicInfo")))
                page.section(rules.tr(QStringLiteral("Основная информация"),
                                      QStringLiteral("Basic information")));
            if (card)
                driverCard(page, report, exportOptions);
            else
                vehicleUnit(page, report, exportOptions);
            // Analysis and charts are shared by both kinds and follow the kind's own sections.
            // Charts have no condition here because addRequestedCharts receives the options and
            // makes the choice itself.
            if (includes(exportOptions, QStringLiteral("analysis")))
                addAnalysis(page, report.analysis, rules);
            addRequestedCharts(page, report, exportOptions);
            // Has to stay after the last section and chart, as the closing step of the page
            // drawing.
            page.finish();
        },
        &systemError);
    // The system's reason is logged with the path, while the caller gets the general message from
    // fail. noquote keeps Qt from adding quotes and escapes, so Cyrillic paths and messages stay
    // readable in the log.
    if (failure != PdfOutputFailure::None) {
        qWarning().noquote() << "report PDF" << path << systemError;
        return fail();
    }
    return true;
}

} // namespace ovrant::documents
