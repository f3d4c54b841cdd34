/*
 * Turns the analysis map into one report section by looking up its groups, turning their values
 * into text and handing them to the painter. The figures come first, then the working days, then
 * the three compliance lists, and that call order is the order on the page. The painter keeps the
 * position and breaks pages, so nothing here deals with layout.
 */
#include "report_analysis.h"

#include "report_painter.h"
#include "report_values.h"

#include "ddd/ddd_keys.h"

namespace ovrant::documents::report {

namespace keys = ddd::keys;

void addAnalysis(ReportPainter& painter, const QVariantMap& analysis, const DisplayRules& rules)
{
    const auto t = [&](const char* russian) { return rules.text(QString::fromUtf8(russian)); };
    // Without an analysis not even the heading is drawn.
    if (analysis.isEmpty())
        return;
    painter.section(t("Анализ рабочего времени и нарушений"));
    // A group absent from the map becomes an empty map, so no lookup below needs a presence check.
    const QVariantMap efficiency = analysis.value(keys::efficiency).toMap();
    const QVariantMap cycles = analysis.value(keys::drivingCycles).toMap();
    const QVariantMap violations = analysis.value(keys::violations).toMap();
    const QVariantMap breaks = analysis.value(keys::restBreaks).toMap();
    const QVariantMap compliance = analysis.value(keys::compliance).toMap();
    painter.keyValues({
        {t("Рабочее время"), mapText(efficiency, QStringLiteral("totalWorkTime"))},
        {t("Время отдыха"), mapText(efficiency, QStringLiteral("totalRestTime"))},
        {t("Максимальное непрерывное вождение"),
         mapText(cycles, QStringLiteral("maxContinuousDriving"))},
        {t("Недельное вождение"), mapText(cycles, QStringLiteral("weeklyDrivingTime"))},
        {t("Двухнедельное вождение"), mapText(cycles, QStringLiteral("biWeeklyDrivingTime"))},
        {t("Сверхурочное время"), mapText(violations, QStringLiteral("totalOvertime"))},
        {t("Короткие перерывы"), mapText(breaks, QStringLiteral("shortBreakCount"))},
        {t("Ежедневный отдых"), mapText(breaks, QStringLiteral("dailyRest"))},
        {t("Оценка соответствия"), mapText(compliance, keys::overallScore)},
    });
    painter.table(t("Рабочие дни"),
                  {t("День"), t("Работа"), t("Отдых"), t("Начало"), t("Окончание")},
                  rowsFor(analysis.value(keys::workingHours).toList(),
                          {"dayNumber", "workTime", "restTime", "workStart", "workEnd"}, rules));
    const std::pair<const char*, const char*> lists[] = {
        {"violations", "Нарушения"},
        {"warnings", "Предупреждения"},
        {"recommendations", "Рекомендации"},
    };
    // The key selects the list inside the compliance group and the title goes through the rules.
    // An empty list leaves no trace in the report, because the painter skips a table without rows.
    for (const auto& [key, title] : lists) {
        QList<QStringList> rows;
        for (const QVariant& item : compliance.value(QLatin1StringView(key)).toList())
            rows << QStringList{rules.text(item.toString())};
        painter.table(t(title), {t("Описание")}, rows);
    }
}

} // namespace ovrant::documents::report
