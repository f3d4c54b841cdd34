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

QString count(const ddd::DddReport& report, const char* name)
{
    return QString::number(dataset(report, QLatin1StringView(name)).size());
}

// A dataset table: one column per key.
void datasetTable(ReportPainter& painter, const ddd::DddReport& report, const char* name,
                  const QString& title, const QStringList& headers, Keys keys)
{
    painter.table(title, headers, rowsFor(dataset(report, QLatin1StringView(name)), keys));
}

// A one-column table: every entry of every row.
void genericTable(ReportPainter& painter, const ddd::DddReport& report, const char* name,
                  const QString& title, const QString& header = QStringLiteral("Данные"))
{
    painter.table(title, {header}, genericRows(dataset(report, QLatin1StringView(name))));
}

QString dataPeriod(const ddd::DddReport& report)
{
    return QStringLiteral("%1 - %2").arg(report.dataStartDate, report.dataEndDate);
}

void driverCard(ReportPainter& p, const ddd::DddReport& r, const QVariantMap& o)
{
    if (includes(o, QStringLiteral("basicInfo"))) {
        QString holder = r.driverName;
        if (holder.isEmpty())
            holder = QStringLiteral("%1 %2").arg(r.driverSurname, r.driverFirstName).trimmed();
        p.keyValues({
            {QStringLiteral("ФИО водителя"), holder},
            {QStringLiteral("Номер карты"), r.cardNumber},
            {QStringLiteral("Компания"), r.issuingAuthorityName},
            {QStringLiteral("Дата рождения"), r.birthDate},
            {QStringLiteral("Срок действия карты"), r.expiryDate},
            {QStringLiteral("Номер водительского удостоверения"), r.drivingLicenceNumber},
            {QStringLiteral("Орган выдачи"), r.drivingLicenceIssuingAuthority},
            {QStringLiteral("Период данных"), dataPeriod(r)},
        });
    }
    if (includes(o, QStringLiteral("statistics"))) {
        p.section(QStringLiteral("Статистика"));
        p.keyValues({
            {QStringLiteral("События"), count(r, "events")},
            {QStringLiteral("Неисправности"), count(r, "faults")},
            {QStringLiteral("Транспортные средства"), count(r, "vehicles")},
            {QStringLiteral("Записи активности"), count(r, "activities")},
            {QStringLiteral("Изменения активности"), count(r, "activityChanges")},
            {QStringLiteral("Пробег, км"), QString::number(r.totalDistanceKm)},
        });
    }
    if (includes(o, QStringLiteral("events")))
        datasetTable(p, r, "events", QStringLiteral("События"),
                     {QStringLiteral("Тип"), QStringLiteral("Начало"), QStringLiteral("Окончание"),
                      QStringLiteral("ТС")},
                     {"eventType", "eventBeginTime", "eventEndTime", "vehicleRegistrationNumber"});
    if (includes(o, QStringLiteral("faults")))
        datasetTable(
            p, r, "faults", QStringLiteral("Неисправности"),
            {QStringLiteral("Тип"), QStringLiteral("Начало"), QStringLiteral("Окончание"),
             QStringLiteral("ТС")},
            {"faultType", "faultBeginTime", "faultEndTime", "faultVehicleRegistrationNumber"});
    if (includes(o, QStringLiteral("vehicles")))
        datasetTable(p, r, "vehicles", QStringLiteral("Использованные транспортные средства"),
                     {QStringLiteral("Рег. номер"), QStringLiteral("Начало одометра"),
                      QStringLiteral("Конец одометра"), QStringLiteral("Первое использование"),
                      QStringLiteral("Последнее использование")},
                     {"vehicleRegistrationNumber1", "vehicleOdometerBegin", "vehicleOdometerEnd",
                      "vehicleFirstUsed", "vehicleLastUsed"});
    if (includes(o, QStringLiteral("activity")))
        datasetTable(p, r, "activityChanges", QStringLiteral("Изменения активности"),
                     {QStringLiteral("День"), QStringLiteral("Время"), QStringLiteral("Карта"),
                      QStringLiteral("Активность")},
                     {"activityDailyPresenceCounter1", "time", "cardStatus", "activity"});
    if (includes(o, QStringLiteral("places")))
        datasetTable(p, r, "places", QStringLiteral("Места рабочего периода"),
                     {QStringLiteral("Время"), QStringLiteral("Операция"), QStringLiteral("Страна"),
                      QStringLiteral("Одометр")},
                     {"entryTime", "entryTypeDailyWorkPeriod", "dailyWorkPeriodCountry",
                      "vehicleOdometerValue"});
    const std::pair<const char*, const char*> generic[] = {
        {"icc", "cardIcc"},
        {"ic", "cardIc"},
        {"applicationIdentification", "applicationIdentification"},
        {"cardIdentification", "cardIdentification"},
        {"cardDownload", "cardDownload"},
        {"drivingLicence", "drivingLicence"},
    };
    const QString titles[] = {
        QStringLiteral("ICC"),
        QStringLiteral("IC"),
        QStringLiteral("Идентификация приложения"),
        QStringLiteral("Идентификация карты"),
        QStringLiteral("Загрузка карты"),
        QStringLiteral("Водительское удостоверение"),
    };
    for (int i = 0; i < 6; ++i) {
        if (includes(o, QLatin1StringView(generic[i].first)))
            genericTable(p, r, generic[i].second, titles[i]);
    }
    if (includes(o, QStringLiteral("asn1")))
        genericTable(p, r, "asn1Fields", QStringLiteral("ASN.1 поля"),
                     QStringLiteral("Путь и значение"));
}

void vehicleUnit(ReportPainter& p, const ddd::DddReport& r, const QVariantMap& o)
{
    if (includes(o, QStringLiteral("basicInfo")))
        p.keyValues({
            {QStringLiteral("VIN"), r.vin},
            {QStringLiteral("Регистрационный номер"), r.registrationNumber},
            {QStringLiteral("Страна регистрации"), r.vehicleRegistrationNation},
            {QStringLiteral("Период данных"), dataPeriod(r)},
            {QStringLiteral("Следующая калибровка"), r.nextCalibrationDate},
        });
    if (includes(o, QStringLiteral("statistics"))) {
        p.section(QStringLiteral("Статистика"));
        p.keyValues({
            {QStringLiteral("События"), count(r, "tachoEvents")},
            {QStringLiteral("Неисправности"), count(r, "tachoFaults")},
            {QStringLiteral("Превышения скорости"), count(r, "overSpeedingEvents")},
            {QStringLiteral("Калибровки"), count(r, "calibrationData")},
            {QStringLiteral("Дни"), count(r, "dayInformation")},
            {QStringLiteral("Средняя скорость, км/ч"), QString::number(r.averageSpeed, 'f', 1)},
            {QStringLiteral("Максимальная скорость, км/ч"), QString::number(r.maxSpeed)},
            {QStringLiteral("Пробег, км"), QString::number(r.totalDistanceKm)},
        });
    }
    if (includes(o, QStringLiteral("tachoEvents")))
        datasetTable(p, r, "tachoEvents", QStringLiteral("События тахографа"),
                     {QStringLiteral("Тип"), QStringLiteral("Назначение"), QStringLiteral("Начало"),
                      QStringLiteral("Окончание")},
                     {"eventType", "eventRecordPurpose", "eventBeginTime", "eventEndTime"});
    if (includes(o, QStringLiteral("tachoFaults")))
        datasetTable(p, r, "tachoFaults", QStringLiteral("Неисправности тахографа"),
                     {QStringLiteral("Тип"), QStringLiteral("Назначение"), QStringLiteral("Начало"),
                      QStringLiteral("Окончание")},
                     {"faultType", "faultRecordPurpose", "faultBeginTime", "faultEndTime"});
    if (includes(o, QStringLiteral("overspeed")))
        datasetTable(p, r, "overSpeedingEvents", QStringLiteral("Превышения скорости"),
                     {QStringLiteral("Тип"), QStringLiteral("Начало"), QStringLiteral("Окончание"),
                      QStringLiteral("Макс. скорость"), QStringLiteral("Средняя скорость")},
                     {"eventType1", "eventBeginTime1", "eventEndTime1", "maxSpeedValue",
                      "averageSpeedValue"});
    if (includes(o, QStringLiteral("calibration")))
        datasetTable(p, r, "calibrationData", QStringLiteral("Данные калибровки"),
                     {QStringLiteral("Назначение"), QStringLiteral("VIN"),
                      QStringLiteral("Рег. номер"), QStringLiteral("W"), QStringLiteral("K"),
                      QStringLiteral("L"), QStringLiteral("Следующая дата")},
                     {"calibrationPurpose", "vehicleIdentificationNumber",
                      "vehicleRegistrationNumber", "wVehicleCharacteristicConstant",
                      "kConstantOfRecordingEquipment", "iTyreCircumference",
                      "nextCalibrationDate"});
    if (includes(o, QStringLiteral("activity")))
        datasetTable(p, r, "activityDaily", QStringLiteral("Ежедневная активность"),
                     {QStringLiteral("День"), QStringLiteral("Время"), QStringLiteral("Карта"),
                      QStringLiteral("Активность")},
                     {"dayNo", "timeOfChange", "cardStatus", "activity"});
    if (includes(o, QStringLiteral("places")))
        datasetTable(p, r, "placeDailyWorkPeriod", QStringLiteral("Места рабочего периода"),
                     {QStringLiteral("День"), QStringLiteral("Время"), QStringLiteral("Операция"),
                      QStringLiteral("Страна"), QStringLiteral("Одометр")},
                     {"dayNo", "entryTime", "entryTypeDailyWorkPeriod", "dailyWorkPeriodCountry",
                      "vehicleOdometerValue"});
    if (includes(o, QStringLiteral("detailedSpeed")))
        datasetTable(p, r, "detailedSpeed", QStringLiteral("Детальная скорость"),
                     {QStringLiteral("Начало блока"), QStringLiteral("Средняя"),
                      QStringLiteral("Максимальная"), QStringLiteral("Значения")},
                     {"speedBlockBeginDate", "averageSpeed", "maxSpeed", "speedsPerSecond"});
    if (includes(o, QStringLiteral("specificConditions")))
        datasetTable(p, r, "specificConditions", QStringLiteral("Специальные условия"),
                     {QStringLiteral("День"), QStringLiteral("Время"), QStringLiteral("Условие")},
                     {"dayNo", "entryTime", "specificConditionType"});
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
        QStringLiteral("Корректировки времени"),  QStringLiteral("Card IW"),
        QStringLiteral("Дни тахографа"),
    };
    for (int i = 0; i < 9; ++i) {
        if (includes(o, QLatin1StringView(generic[i].first)))
            genericTable(p, r, generic[i].second, titles[i]);
    }
}

} // namespace

bool DddReportRenderer::writePdf(const QString& path, const ddd::DddReport& report, QString* error)
{
    return writePdf(path, report, QVariantMap(), error);
}

bool DddReportRenderer::writePdf(const QString& path, const ddd::DddReport& report,
                                 const QVariantMap& exportOptions, QString* error)
{
    const auto fail = [&]() {
        if (error)
            *error = QStringLiteral("Не удалось создать PDF отчёта: %1").arg(path);
        return false;
    };
    const bool card = report.fileType == ddd::DddFileType::DriverCard;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written beside the target and renamed over it only when complete, so a
    // failed or half-written report never replaces a good file.
    PdfFileSettings settings;
    settings.title =
        card ? QStringLiteral("Отчёт по карте водителя") : QStringLiteral("Отчёт по тахографу");
    settings.creator = QStringLiteral("OvrantQt");
    settings.resolution = 72;
    settings.layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                  QMarginsF(0, 0, 0, 0), QPageLayout::Point, QMarginsF(0, 0, 0, 0));
    QString systemError;
    const PdfOutputFailure failure = writePdfAtomically(
        path, settings,
        [&](QPainter& painter, QPdfWriter& writer) {
            ReportPainter page(painter, writer);
            const QString source =
                report.fileName.isEmpty() ? QStringLiteral("сохранённый отчёт") : report.fileName;
            page.title(
                card ? QStringLiteral("ОТЧЁТ ПО КАРТЕ ВОДИТЕЛЯ")
                     : QStringLiteral("ОТЧЁТ ПО ТАХОГРАФУ"),
                QStringLiteral("%1 | %2").arg(
                    source, logging::Clock::now().toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
            if (includes(exportOptions, QStringLiteral("basicInfo")))
                page.section(QStringLiteral("Основная информация"));
            if (card)
                driverCard(page, report, exportOptions);
            else
                vehicleUnit(page, report, exportOptions);
            if (includes(exportOptions, QStringLiteral("analysis")))
                addAnalysis(page, report.analysis);
            addRequestedCharts(page, report, exportOptions);
            page.finish();
        },
        &systemError);
    if (failure != PdfOutputFailure::None) {
        qWarning().noquote() << "report PDF" << path << systemError;
        return fail();
    }
    return true;
}

} // namespace ovrant::documents
