#include "report_analysis.h"

#include "report_painter.h"
#include "report_values.h"

#include "ddd/ddd_keys.h"

namespace ovrant::documents::report {

namespace keys = ddd::keys;

void addAnalysis(ReportPainter& painter, const QVariantMap& analysis)
{
    if (analysis.isEmpty())
        return;
    painter.section(QStringLiteral("Анализ рабочего времени и нарушений"));
    const QVariantMap efficiency = analysis.value(keys::efficiency).toMap();
    const QVariantMap cycles = analysis.value(keys::drivingCycles).toMap();
    const QVariantMap violations = analysis.value(keys::violations).toMap();
    const QVariantMap breaks = analysis.value(keys::restBreaks).toMap();
    const QVariantMap compliance = analysis.value(keys::compliance).toMap();
    painter.keyValues({
        {QStringLiteral("Рабочее время"), mapText(efficiency, QStringLiteral("totalWorkTime"))},
        {QStringLiteral("Время отдыха"), mapText(efficiency, QStringLiteral("totalRestTime"))},
        {QStringLiteral("Максимальное непрерывное вождение"),
         mapText(cycles, QStringLiteral("maxContinuousDriving"))},
        {QStringLiteral("Недельное вождение"),
         mapText(cycles, QStringLiteral("weeklyDrivingTime"))},
        {QStringLiteral("Двухнедельное вождение"),
         mapText(cycles, QStringLiteral("biWeeklyDrivingTime"))},
        {QStringLiteral("Сверхурочное время"),
         mapText(violations, QStringLiteral("totalOvertime"))},
        {QStringLiteral("Короткие перерывы"), mapText(breaks, QStringLiteral("shortBreakCount"))},
        {QStringLiteral("Ежедневный отдых"), mapText(breaks, QStringLiteral("dailyRest"))},
        {QStringLiteral("Оценка соответствия"), mapText(compliance, keys::overallScore)},
    });
    painter.table(QStringLiteral("Рабочие дни"),
                  {QStringLiteral("День"), QStringLiteral("Работа"), QStringLiteral("Отдых"),
                   QStringLiteral("Начало"), QStringLiteral("Окончание")},
                  rowsFor(analysis.value(keys::workingHours).toList(),
                          {"dayNumber", "workTime", "restTime", "workStart", "workEnd"}));
    const std::pair<const char*, QString> lists[] = {
        {"violations", QStringLiteral("Нарушения")},
        {"warnings", QStringLiteral("Предупреждения")},
        {"recommendations", QStringLiteral("Рекомендации")},
    };
    for (const auto& [key, title] : lists) {
        QList<QStringList> rows;
        for (const QVariant& item : compliance.value(QLatin1StringView(key)).toList())
            rows << QStringList{item.toString()};
        painter.table(title, {QStringLiteral("Описание")}, rows);
    }
}

} // namespace ovrant::documents::report
