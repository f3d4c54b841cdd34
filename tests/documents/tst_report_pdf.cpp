// The PDF report as a reader sees it: pages, footers, continued tables, the
// sections chosen, the analysis, long cells, a failed write, and the reports of
// the real downloads (written next to the test for people to open).

#include "documents/ddd_report_renderer.h"
#include "documents/report_painter.h"

#include "ddd/ddd_decoder.h"
#include "decode_now.h"
#include "gui_test_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJSValue>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace ovrant;
using namespace ovrant::documents;

namespace {

// Returns the program's standard output as text, or an empty string when it does not start, takes
// longer than 60 seconds or ends with an exit code other than 0. Callers cannot tell a failure
// from empty output, and treat both as nothing read.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of each page, in order.
QStringList pageTexts(const QString& pdf)
{
    // The -layout option keeps a label and its value on one line, which the regular expressions in
    // the tests depend on. The final "-" sends the text to standard output.
    const QString text = run("pdftotext", {"-layout", pdf, "-"});
    QStringList pages = text.split(QChar('\f'));
    // pdftotext ends each page with a form feed, so the split leaves an empty piece after the last
    // page. The same step turns the output of a failed run, a single empty string, into an empty
    // list.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Reads the "Pages:" line of pdfinfo. A failed run gives -1, which no expected page count equals.
int pageCount(const QString& pdf)
{
    const QRegularExpressionMatch match =
        QRegularExpression("Pages:\\s+(\\d+)").match(run("pdfinfo", {pdf}));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Makes a tachograph report with the given number of events, numbered from 1 in their type. The
// last number in the PDF thus shows that the table was printed to its end.
ddd::DddReport eventsReport(int rows)
{
    ddd::DddReport report;
    report.fileType = ddd::DddFileType::Tachograph;
    report.fileName = "test.ddd";
    for (int i = 0; i < rows; ++i)
        report.tachoEvents << QVariantMap{{"eventType", QString("Событие %1").arg(i + 1)},
                                          {"eventRecordPurpose", "Обычное"},
                                          {"eventBeginTime", "01.02.2024"},
                                          {"eventEndTime", "02.02.2024"}};
    return report;
}

// The smallest analysis that reaches the cases under test: a break count of 0, an empty list of
// warnings, one violation, one recommendation and one working day. The driving cycles are left out
// so that their figures are absent.
QVariantMap analysisMap()
{
    return {
        {"efficiency", QVariantMap{{"totalWorkTime", "41:15"}, {"totalRestTime", "60:00"}}},
        {"restBreaks", QVariantMap{{"shortBreakCount", 0}}},
        {"compliance", QVariantMap{{"overallScore", 87},
                                   {"violations", QVariantList{"Превышено вождение"}},
                                   {"warnings", QVariantList{}},
                                   {"recommendations", QVariantList{"Отдыхать дольше"}}}},
        {"workingHours",
         QVariantList{QVariantMap{
             {"dayNumber", "2024-02-01"}, {"workTime", "07:45"}, {"restTime", "16:15"}}}},
    };
}

// The options the page's export dialog hands over with every section and
// chart chosen, built by the page's own logic from its tables.
QVariantMap pageExportOptions(bool tachograph, bool english, const QVariantMap& analysis,
                              QString* error)
{
    // Declared before the component and the probe so that it is destroyed after them; objects made
    // from QML must not outlive their engine.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The environment variable has to name the root of the source tree, since the page's script is
    // taken from there and not from a built resource.
    const QString folder = qEnvironmentVariable("OVRANT_SOURCE_DIR") + "/resources/qml/ddd";
    // The component is compiled from this text, and its address only serves to resolve the
    // relative import of DddPageLogic.js; no file of that name needs to exist. The function marks
    // each chart it is offered as chosen and takes the sections that the page selects at first.
    component.setData(R"(import QtQml
import "DddPageLogic.js" as Logic
QtObject {
    function options(tachograph, english, analysis) {
        var sections = Logic.sectionChoices(tachograph, english);
        var charts = Logic.chartChoices(function () { return 1; }, 1, english);
        var graphs = {};
        for (var i = 0; i < charts.length; ++i)
            graphs[charts[i][0]] = true;
        var chosen = Logic.initialSelection(sections, charts).sections;
        return Logic.exportOptions(sections, chosen, charts, graphs, english, analysis).options;
    }
})",
                      QUrl::fromLocalFile(folder + "/ReportOptionsProbe.qml"));
    // create returns null when the text or the imported script has an error. The component's
    // message goes to the caller, who prints it when the options come back empty.
    std::unique_ptr<QObject> probe(component.create());
    if (!probe) {
        *error = component.errorString();
        return {};
    }
    // A QML function without declared types takes and returns QVariant, so the arguments and the
    // result must be passed as that type, or the call does not find the method.
    QVariant result;
    QMetaObject::invokeMethod(probe.get(), "options", Q_RETURN_ARG(QVariant, result),
                              Q_ARG(QVariant, tachograph), Q_ARG(QVariant, english),
                              Q_ARG(QVariant, analysis));
    // A JavaScript object can arrive wrapped in a QJSValue. It is unwrapped while the engine still
    // exists, and the returned map no longer depends on it.
    if (result.canConvert<QJSValue>())
        result = result.value<QJSValue>().toVariant();
    return result.toMap();
}

// The words the file itself spells (names, addresses, places,
// registrations): the values of such keys in the report's rows.
QSet<QString> fileWords(const QVariant& value, bool spelt = false)
{
    // Walks lists and maps down to single values. A list hands its mark on to its items, a map
    // decides anew for each key, and a plain value adds its words only when marked. The pattern is
    // tied to the end of the key: vehicleRegistrationNumber1 matches, cardStatus does not.
    static const QRegularExpression spelling("(Name|Names|Surname|Address|RegistrationNumber\\d*|"
                                             "PartNumber|Place|Region)$");
    QSet<QString> words;
    if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant& item : value.toList())
            words.unite(fileWords(item, spelt));
    } else if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        // A field list names its fields under "description".
        const bool describedSpelt = spelling.match(map.value("description").toString()).hasMatch();
        // For a row such as description = "vuManufacturerName", the text sits under the neutral
        // key "value", so the description decides whether it counts.
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            words.unite(fileWords(it.value(), spelling.match(it.key()).hasMatch() ||
                                                  (it.key() == "value" && describedSpelt)));
    } else if (spelt) {
        // Without Unicode properties \w covers only Latin letters, digits and the underscore, and
        // a Cyrillic name would be swallowed as a separator.
        static const QRegularExpression separators("[^\\w]+",
                                                   QRegularExpression::UseUnicodePropertiesOption);
        for (const QString& word : value.toString().split(separators, Qt::SkipEmptyParts))
            words.insert(word);
    }
    return words;
}

} // namespace

// Most tests build a report in memory, print it through write and look for text in the extracted
// pages. One drives ReportPainter directly, and the last ones decode real downloads. The printed
// files lie in a temporary folder that is removed with the object.
class TestReportPdf : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Returns the path of the finished PDF, or an empty string after logging the reason. A second
    // call with the same name writes over the first file, so a test reads one report before it
    // prints the next under that name.
    QString write(const ddd::DddReport& report, const QVariantMap& options, const QString& name)
    {
        const QString path = m_dir.filePath(name);
        QString error;
        if (!DddReportRenderer::writePdf(path, report, options, &error)) {
            qWarning() << error;
            return QString();
        }
        return path;
    }

private slots:
    // Both tools are needed: pdftotext for the text and pdfinfo for the page count. A skip here
    // skips the whole class.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        if (QStandardPaths::findExecutable("pdftotext").isEmpty() ||
            QStandardPaths::findExecutable("pdfinfo").isEmpty())
            QSKIP("poppler-utils (pdftotext, pdfinfo) not installed: run ./scripts/setup");
    }

    void painterCursorAndPageBreak()
    {
        QPdfWriter writer(m_dir.filePath("cursor.pdf"));
        // At 72 dots per inch one device unit is one point, so the positions below can be read as
        // points.
        writer.setResolution(72);
        // Without margins the writer's area is the whole sheet, 595 points wide. The 36-point
        // margins come from ReportPainter: 595 - 2 * 36 = 523.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(), QPageLayout::Point, QMarginsF()));
        // Declared after the writer so that it is destroyed, and painting ends, before the writer
        // goes.
        QPainter painter(&writer);
        ReportPainter page(painter, writer);
        QCOMPARE(page.y(), 36.0);
        QCOMPARE(page.contentWidth(), 523.0);
        // The title block takes 52 points: 36 + 52 = 88.
        page.title("T", "S");
        QCOMPARE(page.y(), 88.0);
        // A block without rows still adds its closing gap of 8 points. The test uses this again
        // further down to move the cursor by a known step.
        page.keyValues({});
        QCOMPARE(page.y(), 96.0);
        // A chart without data and a table without rows draw nothing and leave the cursor at 96,
        // so an empty section does not leave a hole on the page.
        page.chart("empty", "v", "c", {}, false);
        QCOMPARE(page.y(), 96.0);
        page.table("empty", {"a"}, {});
        QCOMPARE(page.y(), 96.0);
        // 96 + 28 + 26 rows of 24 + 8 = 756, + 8 = 764: a block of 40 ends on the
        // limit (804) and stays, one of 41 starts page 2.
        page.section("S");
        QList<std::pair<QString, QString>> rows;
        for (int i = 0; i < 26; ++i)
            rows.append(std::pair<QString, QString>("k", "v"));
        page.keyValues(rows);
        QCOMPARE(page.y(), 756.0);
        // Moves the cursor to 764, from where 40 points reach the limit of 804 exactly. The two
        // calls that follow then differ by a single point on either side of it.
        page.keyValues({});
        QCOMPARE(page.y(), 764.0);
        page.ensure(40);
        QCOMPARE(page.page(), 1);
        // 764 + 41 = 805 passes the limit, so the page changes and the cursor returns to the top
        // margin.
        page.ensure(41);
        QCOMPARE(page.page(), 2);
        QCOMPARE(page.y(), 36.0);
        page.finish();
    }

    // The counts stand on both sides of each page break. The first page holds 26 rows below the
    // title, and a continued page holds 28: 26 + 28 = 54 still fits on two pages, and row 55 opens
    // the third.
    void pageCounts_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("pages");
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("26") << 26 << 1;
        QTest::newRow("27") << 27 << 2;
        QTest::newRow("54") << 54 << 2;
        QTest::newRow("55") << 55 << 3;
    }
    // Prints only the event table, so the number of rows alone decides the number of pages.
    void pageCounts()
    {
        QFETCH(int, rows);
        QFETCH(int, pages);
        const QString pdf = write(eventsReport(rows), {{"sections", QStringList{"tachoEvents"}}},
                                  QString("events-%1.pdf").arg(rows));
        QVERIFY(!pdf.isEmpty());
        QCOMPARE(pageCount(pdf), pages);
        const QStringList texts = pageTexts(pdf);
        // The count from the extracted text must agree with the one from pdfinfo. This also makes
        // the access to the first and second page below valid.
        QCOMPARE(texts.size(), pages);
        for (int i = 0; i < texts.size(); ++i) {
            QVERIFY2(texts.at(i).contains("Отчёт расшифровки .ddd"), qPrintable(texts.at(i)));
            QVERIFY(texts.at(i).contains(QString("Страница %1").arg(i + 1)));
        }
        // A chosen section without rows prints no heading, so the report with 0 events shows only
        // its frame.
        QCOMPARE(texts.first().contains("События тахографа"), rows > 0);
        if (rows > 0)
            QVERIFY(texts.join("").contains(QString("Событие %1").arg(rows)));
        // The mark of a continued table belongs to the later pages; on the first page it would
        // mean that the table's start was lost.
        if (pages > 1) {
            QVERIFY(texts.at(1).contains("События тахографа (продолжение)"));
            QVERIFY(!texts.first().contains("(продолжение)"));
        }
    }

    // Describes how the "sections" option is read. The column "basic" covers both the basic
    // information and the statistics, which appear or stay away together in these rows.
    void sectionChoice_data()
    {
        QTest::addColumn<QVariantMap>("options");
        QTest::addColumn<bool>("basic");
        QTest::addColumn<bool>("events");
        QTest::addColumn<bool>("analysis");
        // A missing key and an empty list mean opposite things: without the key the whole report
        // is printed, with an empty list none of its sections.
        QTest::newRow("no sections key") << QVariantMap() << true << true << true;
        QTest::newRow("empty list")
            << QVariantMap{{"sections", QStringList{}}} << false << false << false;
        // The file is a tachograph's, so keys that belong to the card layout select nothing;
        // "events" does not stand in for "tachoEvents".
        QTest::newRow("keys of the card layout")
            << QVariantMap{{"sections", QStringList{"events", "vehicles", "asn1"}}} << false
            << false << false;
        // The list may also come as a QVariantList, the form that options converted from
        // JavaScript take.
        QTest::newRow("one key") << QVariantMap{{"sections", QVariantList{"tachoEvents"}}} << false
                                 << true << false;
        // The key "all" counts wherever it stands in the list and outweighs the narrower choice
        // beside it.
        QTest::newRow("all") << QVariantMap{{"sections", QStringList{"events", "all"}}} << true
                             << true << true;
    }
    // Gives the report data for each section checked, so that a missing heading can only come from
    // the choice and not from missing values.
    void sectionChoice()
    {
        QFETCH(QVariantMap, options);
        QFETCH(bool, basic);
        QFETCH(bool, events);
        QFETCH(bool, analysis);
        ddd::DddReport report = eventsReport(3);
        report.vin = "WDB0000000TESTVIN";
        report.analysis = analysisMap();
        const QString pdf = write(report, options, "choice.pdf");
        QVERIFY(!pdf.isEmpty());
        const QString text = pageTexts(pdf).join("");
        // The title and the line with the file name are printed whatever sections are chosen, even
        // none.
        QVERIFY(text.contains("ОТЧЁТ ПО ТАХОГРАФУ"));
        QVERIFY(text.contains("test.ddd | "));
        QCOMPARE(text.contains("Основная информация"), basic);
        QCOMPARE(text.contains("WDB0000000TESTVIN"), basic);
        QCOMPARE(text.contains("Статистика"), basic);
        QCOMPARE(text.contains("События тахографа"), events);
        QCOMPARE(text.contains("Анализ рабочего времени и нарушений"), analysis);
        // A card section of the same name never appears in the vehicle-unit layout.
        QVERIFY(!text.contains("Использованные транспортные средства"));
    }

    // The rows go down the order of preference: the whole name first, then surname and first name
    // joined, then the part that exists, and last the text for an absent value.
    void holderName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("surname");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("shown");
        // The whole name differs from the two parts, so the row shows which source wins.
        QTest::newRow("whole name") << "Петров Пётр"
                                    << "Иванов"
                                    << "Иван"
                                    << "Петров Пётр";
        QTest::newRow("surname and first") << ""
                                           << "Иванов"
                                           << "Иван"
                                           << "Иванов Иван";
        QTest::newRow("first only") << ""
                                    << ""
                                    << "Иван"
                                    << "Иван";
        QTest::newRow("none") << ""
                              << ""
                              << ""
                              << "Не указано";
    }
    // Prints the holder from three separate fields of a driver card and reads the row back from
    // the page text.
    void holderName()
    {
        QFETCH(QString, name);
        QFETCH(QString, surname);
        QFETCH(QString, first);
        QFETCH(QString, shown);
        ddd::DddReport report;
        report.fileType = ddd::DddFileType::DriverCard;
        report.driverName = name;
        report.driverSurname = surname;
        report.driverFirstName = first;
        const QString pdf = write(report, {{"sections", QStringList{"basicInfo"}}}, "holder.pdf");
        const QString text = pageTexts(pdf).join("");
        QVERIFY(text.contains("ОТЧЁТ ПО КАРТЕ ВОДИТЕЛЯ"));
        // The report has no file name, so the line under the title carries a general text in its
        // place.
        QVERIFY(text.contains("сохранённый отчёт | "));
        // The line break after the name ties the match to the whole value, so "Иван" is not
        // accepted when more follows on the line. Escaping keeps characters of the name from
        // acting as a pattern.
        QVERIFY2(QRegularExpression("ФИО водителя\\s+" + QRegularExpression::escape(shown) + "\\n")
                     .match(text)
                     .hasMatch(),
                 qPrintable(text));
        // Both period dates empty: the hyphen between two blanks, not "Не указано".
        QVERIFY(QRegularExpression("Период данных\\s+-\\s*\\n").match(text).hasMatch());
    }

    // Checks how the figures of the statistics are obtained: by rounding, by counting rows and
    // with a file type that is not known.
    void vehicleUnitStatistics()
    {
        ddd::DddReport report = eventsReport(2);
        // A report of unknown type is printed in the tachograph layout, as the title checked below
        // shows.
        report.fileType = ddd::DddFileType::Unknown;
        // One decimal is printed, rounded and not cut: 63.46 becomes 63.5.
        report.averageSpeed = 63.46;
        report.maxSpeed = 115;
        // The number of days is that of the entries in this list, with the empty one counted too.
        // The total of 9 set below differs on purpose, so a figure taken from there would be seen.
        report.dayInformation = {QVariantMap{{"a", 1}}, QVariantMap{{"a", 2}}, QVariantMap()};
        report.totalDays = 9;
        const QString pdf =
            write(report, {{"sections", QStringList{"statistics"}}}, "statistics.pdf");
        const QString text = pageTexts(pdf).join("");
        QVERIFY(text.contains("ОТЧЁТ ПО ТАХОГРАФУ"));
        QVERIFY(QRegularExpression("Средняя скорость, км/ч\\s+63\\.5\\n").match(text).hasMatch());
        QVERIFY(QRegularExpression("Дни\\s+3\\n").match(text).hasMatch());
        QVERIFY(QRegularExpression("События\\s+2\\n").match(text).hasMatch());
        QVERIFY(!text.contains("Основная информация"));
    }

    // Uses a driver card, while the section choice above uses a tachograph, so the analysis is
    // covered in both layouts.
    void analysisHeadings()
    {
        ddd::DddReport report;
        report.fileType = ddd::DddFileType::DriverCard;
        report.analysis = analysisMap();
        const QString pdf = write(report, {{"sections", QStringList{"analysis"}}}, "analysis.pdf");
        QVERIFY(!pdf.isEmpty());
        const QString text = pageTexts(pdf).join("");
        for (const char* heading : {"Анализ рабочего времени и нарушений", "Рабочие дни",
                                    "Нарушения", "Рекомендации", "Превышено вождение", "07:45"})
            QVERIFY2(text.contains(QString::fromUtf8(heading)), heading);
        // The list of warnings is in the analysis but empty, and an empty list gets no heading.
        QVERIFY(!text.contains("Предупреждения"));
        QVERIFY(text.contains("87"));
        // Absent figures read "Не указано"; a zero break count is shown as 0.
        QVERIFY(text.contains("Не указано"));
        // Zero is a figure and must not be taken for an absent value.
        QVERIFY(QRegularExpression("Короткие перерывы\\s+0").match(text).hasMatch());

        // With no options the whole report is asked for, yet an empty analysis leaves out its
        // section together with the heading.
        report.analysis.clear();
        const QString none = write(report, {}, "no-analysis.pdf");
        QVERIFY(!pageTexts(none).join("").contains("Анализ рабочего времени"));
    }

    // Charts are chosen by "graphs", apart from the sections, so they can be printed with no
    // section at all.
    void chartsOnRequest()
    {
        ddd::DddReport report = eventsReport(4);
        report.analysis = analysisMap();
        // An empty list of sections leaves the charts as the only source of the texts looked for
        // below.
        const QString pdf = write(report,
                                  {{"sections", QStringList{}},
                                   {"graphs", QStringList{"workingTime", "events", "Speed"}}},
                                  "charts.pdf");
        const QString text = pageTexts(pdf).join("");
        QVERIFY(text.contains("Рабочее время по дням"));
        QVERIFY(text.contains("Тип события"));
        // The request names workingTime before events, but the events chart comes first: the order
        // on paper is fixed and does not follow the list.
        QVERIFY(text.indexOf("События") < text.indexOf("Рабочее время по дням"));
        // The key "Speed" with a capital letter brings no speed chart; the report holds no
        // detailed speeds either.
        QVERIFY(!text.contains("Детальная скорость"));
        // Without the "graphs" key no chart is drawn, although the report has data for them.
        const QString plain = write(report, {{"sections", QStringList{}}}, "no-charts.pdf");
        QCOMPARE(pageCount(plain), 1);
        QVERIFY(!pageTexts(plain).join("").contains("События"));
    }

    // The export dialog hands the page's display rules over: the report
    // prints labels and values as the page does, never a raw row, with the
    // dialog's section titles and headings in the page's language.
    void valuesFollowThePagesRules_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // The blank before 0:14:00 matters: without it the text would also be found inside the
        // wanted 00:14:00.
        QTest::newRow("Russian") << false << QStringList{"ОТЧЁТ ПО ТАХОГРАФУ",
                                                         "Идентификация тахографа",
                                                         "Поле",
                                                         "Значение",
                                                         "Номер детали тахографа",
                                                         "1381.7550303002",
                                                         "00:14:00",
                                                         "Водительская карта",
                                                         "Данные карты ИУ тахографа"}
                                 << QStringList{"description:", "vuPartNumber", " 0:14:00",
                                                "driver card", "Card IW"};
        // The Russian headings stand among the absent texts to show that they were replaced and
        // not printed beside the English ones.
        QTest::newRow("English") << true
                                 << QStringList{"TACHOGRAPH REPORT",
                                                "Basic information",
                                                "Statistics",
                                                "Tachograph identification",
                                                "Field",
                                                "Value",
                                                "Tachograph part number",
                                                "1381.7550303002",
                                                "00:14:00",
                                                "Driver card",
                                                "VU card IW data"}
                                 << QStringList{"description:", "vuPartNumber", "Основная",
                                                "Статистика", "Поле"};
    }

    // Hands the renderer the same kind of tables the dialog builds: titles for sections, labels
    // for field names and values for cell texts, together with the language flag.
    void valuesFollowThePagesRules()
    {
        QFETCH(bool, english);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        ddd::DddReport report;
        report.fileType = ddd::DddFileType::Tachograph;
        // In these rows the field name is itself a value, under "description". It must go through
        // the labels, and the short time 0:14:00 must be filled up to 00:14:00.
        report.vuIdentification = {
            QVariantMap{{"description", "vuPartNumber"}, {"value", "1381.7550303002"}},
            QVariantMap{{"description", "vuSoftInstallationDate"}, {"value", "0:14:00"}}};
        // The cell is spelt "Driver Card" and the table's key "driver card", so the Russian run
        // passes only if the lookup ignores case.
        report.cardIwData = {QVariantMap{{"cardType", "Driver Card"}}};
        // What the page's tables give the dialog (DddTableLogic.displayTexts).
        const QVariantMap labels = english ? QVariantMap{{"vuPartNumber", "Tachograph part number"},
                                                         {"cardType", "Card type"}}
                                           : QVariantMap{{"vuPartNumber", "Номер детали тахографа"},
                                                         {"cardType", "Тип карты"}};
        const QVariantMap values = english ? QVariantMap{{"Водительская карта", "Driver card"}}
                                           : QVariantMap{{"driver card", "Водительская карта"}};
        // Given titles replace the renderer's own. Without them the first section would be headed
        // "Информация VU", as the test of the real downloads expects.
        const QVariantMap titles =
            english ? QVariantMap{{"vuIdentification", "Tachograph identification"},
                                  {"cardIwData", "VU card IW data"}}
                    : QVariantMap{{"vuIdentification", "Идентификация тахографа"},
                                  {"cardIwData", "Данные карты ИУ тахографа"}};
        QVariantMap options{
            {"sections", QStringList{"basicInfo", "statistics", "vuIdentification", "cardIwData"}},
            {"english", english},
            {"titles", titles},
            {"labels", labels},
            {"values", values}};
        // The English table translates from Russian, so this run needs a Russian cell to have
        // something to translate.
        if (english) {
            // An English value the page shows in English stays so.
            report.cardIwData = {QVariantMap{{"cardType", "Водительская карта"}}};
        }
        const QString pdf = write(report, options, english ? "rules-en.pdf" : "rules-ru.pdf");
        QVERIFY(!pdf.isEmpty());
        // Joined with line breaks, so that the last word of one page and the first of the next do
        // not run together into a match.
        const QString text = pageTexts(pdf).join("\n");
        for (const QString& word : present)
            QVERIFY2(text.contains(word), qPrintable(word + " missing in\n" + text));
        for (const QString& word : absent)
            QVERIFY2(!text.contains(word), qPrintable(word + " present in\n" + text));
    }

    // Every text the report prints itself is in the page's language, by the
    // page's tables: an English report of a real download holds Cyrillic only
    // in what the file spells so (names, places, registrations).
    void everyTextInTheReportsLanguage_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // Each list is used twice: as the texts required in its own language and as those
        // forbidden in the other.
        const QStringList russian{"Страница 1", "Отчёт расшифровки .ddd",
                                  "Анализ рабочего времени и нарушений", "Рабочие дни"};
        const QStringList english{"Page 1", ".ddd decoding report",
                                  "Working time and violations analysis", "Working days"};
        // A card and a tachograph, each in two languages, give four rows, so both layouts are
        // covered.
        for (const char* file : {"card-gen1-wrapped.ddd", "vu-gen1-30days-activity.ddd"}) {
            QTest::addRow("%s, Russian", file) << file << false << russian << english;
            QTest::addRow("%s, English", file) << file << true << english << russian;
        }
    }

    // Decodes a real download, prints it with the options the page itself would build, and
    // compares fixed texts. The English runs then also look for Cyrillic words that do not come
    // from the file.
    void everyTextInTheReportsLanguage()
    {
        QFETCH(QString, file);
        QFETCH(bool, english);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        QString error;
        const ddd::DddReport report = ddd::Decoder::decodeFile(ovrant::test::realFixturePath(file),
                                                               ovrant::test::kDecodeNow, &error);
        // An unknown file type is how a failed decoding shows itself, and the error text then says
        // why.
        QVERIFY2(report.fileType != ddd::DddFileType::Unknown, qPrintable(error));
        const bool tachograph = report.fileType == ddd::DddFileType::Tachograph;
        // The texts expected below include headings of the analysis, so an empty analysis would
        // make them fail for another reason.
        QVERIFY(!report.analysis.isEmpty());
        const QVariantMap options = pageExportOptions(tachograph, english, report.analysis, &error);
        QVERIFY2(!options.isEmpty(), qPrintable(error));
        // Makes sure that the options really ask for charts; otherwise their texts would go
        // unchecked without notice.
        QVERIFY(options.value("graphs").toList().size() >= 5);
        const QString pdf =
            write(report, options, QString("language-%1-%2.pdf").arg(file, english ? "en" : "ru"));
        QVERIFY(!pdf.isEmpty());
        const QString text = pageTexts(pdf).join("\n");
        for (const QString& word : present)
            QVERIFY2(text.contains(word), qPrintable(word));
        for (const QString& word : absent)
            QVERIFY2(!text.contains(word), qPrintable(word));
        // Cyrillic is expected throughout a Russian report, so the search for foreign words is
        // left to the English runs.
        if (!english)
            return;
        // Collects the words that may stay Cyrillic because the download spells them so. What
        // remains must have come from the report's own texts.
        QSet<QString> fromFile;
        for (const QString& name : ddd::datasetNames())
            fromFile.unite(fileWords(*ddd::datasetByName(report, name)));
        // These fields are plain strings outside the datasets, with no key to judge them by, so
        // they are marked as spelt by the file directly.
        for (const QString& name : {report.driverName, report.driverSurname, report.driverFirstName,
                                    report.issuingAuthorityName, report.registrationNumber})
            fromFile.unite(fileWords(name, true));
        // Takes a Cyrillic letter and the word characters after it. The Unicode option must be the
        // same as in fileWords, or the two would cut words differently and a name from the file
        // would be reported.
        static const QRegularExpression cyrillic("[\\x{0400}-\\x{04FF}]\\w*",
                                                 QRegularExpression::UseUnicodePropertiesOption);
        // Foreign words are gathered once each before the check, so one failure lists them
        // together.
        QStringList foreign;
        for (auto match = cyrillic.globalMatch(text); match.hasNext();) {
            const QString word = match.next().captured();
            if (!fromFile.contains(word) && !foreign.contains(word))
                foreign << word;
        }
        QVERIFY2(foreign.isEmpty(), qPrintable(foreign.join(", ")));
    }

    void chartScale()
    {
        ddd::DddReport report;
        report.fileType = ddd::DddFileType::Tachograph;
        // The events share one type and so form a single bar of height 37, a number that is not
        // itself a step of the scale.
        for (int i = 0; i < 37; ++i)
            report.tachoEvents << QVariantMap{{"eventType", "A"}};
        const QString pdf = write(
            report, {{"sections", QStringList{}}, {"graphs", QStringList{"events"}}}, "scale.pdf");
        const QString text = pageTexts(pdf).join("");
        // The largest bar 37 gives the scale 0 to 40 in steps of 10.
        for (const char* number : {"40", "30", "20", "10"})
            QVERIFY2(QRegularExpression(QString("(^|\\s)%1\\s").arg(number)).match(text).hasMatch(),
                     number);
        // No scale label 37 (the footer's time of day may hold "37": only a
        // number standing alone counts).
        QVERIFY(!QRegularExpression(QString("(^|\\s)37\\s")).match(text).hasMatch());
    }

    // A data cell never loses values: a long cell wraps within its row, and a
    // row taller than a page goes on over the next pages.
    void longCellsWrapAndLoseNothing_data()
    {
        // The word count sets the height of the row, and "continued" tells whether the table must
        // go on over a page break.
        QTest::addColumn<int>("words");
        QTest::addColumn<bool>("continued");
        QTest::newRow("taller than the old row limit") << 120 << false;
        QTest::newRow("taller than a page") << 1500 << true;
    }

    // The words are numbered, so a missing one can be named, whether it was lost at the end or in
    // the middle where the pages change.
    void longCellsWrapAndLoseNothing()
    {
        QFETCH(int, words);
        QFETCH(bool, continued);
        ddd::DddReport report = eventsReport(2);
        QString longText;
        for (int i = 0; i < words; ++i)
            longText += QString("слово%1 ").arg(i);
        // Replaces the first of the two events; the second stays behind it to show that the table
        // goes on after the long row.
        report.tachoEvents.first() = QVariantMap{{"eventType", longText}};
        const QString pdf = write(report, {{"sections", QStringList{"tachoEvents"}}}, "long.pdf");
        const QStringList pages = pageTexts(pdf);
        const QString text = pages.join("");
        // An ellipsis is the sign of a shortened text, and a table cell must not be shortened.
        QVERIFY(!text.contains(QChar(0x2026)));
        // The word boundary after the number keeps "слово1" from being found inside "слово12".
        for (int i = 0; i < words; ++i)
            QVERIFY2(text.contains(QRegularExpression(QString("слово%1\\b").arg(i))),
                     qPrintable(QString("слово%1").arg(i)));
        // 120 words fit on the first page, so no continuation may appear there; 1500 need one.
        QCOMPARE(text.contains("(продолжение)"), continued);
        // The row after it follows.
        QVERIFY(pages.last().contains("Событие 2"));
    }

    // The per-second speeds of a detailed-speed row print whole, and the
    // average with one decimal, as the page shows it.
    void detailedSpeedRowPrintsEveryValue()
    {
        // Sixty different numbers, 300 to 359, stand for the seconds of one minute, so a value
        // that is dropped is missed by its own text.
        ddd::DddReport report;
        report.fileType = ddd::DddFileType::Tachograph;
        QStringList speeds;
        for (int i = 0; i < 60; ++i)
            speeds << QString::number(300 + i);
        // The average has many decimals on purpose: 94.2 must be printed, and the longer 94.23
        // must not appear.
        report.detailedSpeed << QVariantMap{{"speedBlockBeginDate", "01.02.2024 10:00:00"},
                                            {"averageSpeed", 94.23333333333333},
                                            {"maxSpeed", 359},
                                            {"speedsPerSecond", speeds.join(", ")}};
        const QString pdf =
            write(report, {{"sections", QStringList{"detailedSpeed"}}}, "speed-row.pdf");
        const QString text = pageTexts(pdf).join("");
        QVERIFY(!text.contains(QChar(0x2026)));
        // std::as_const keeps the loop from detaching, and so possibly copying, the shared Qt
        // list.
        for (const QString& speed : std::as_const(speeds))
            QVERIFY2(text.contains(QRegularExpression("\\b" + speed + "\\b")), qPrintable(speed));
        QVERIFY(text.contains(QRegularExpression("\\b94\\.2\\b")));
        QVERIFY(!text.contains("94.23"));
    }

    // Key-value rows follow another rule than table cells: a value too long for its row is cut
    // short with an ellipsis and does not continue on the next page.
    void hugeKeyValueStaysOnOnePage()
    {
        ddd::DddReport report;
        report.fileType = ddd::DddFileType::Tachograph;
        // 3000 repeats of four characters give 12000, far more than one page can show.
        report.vin = QString("VIN ").repeated(3000);
        const QString pdf = write(report, {{"sections", QStringList{"basicInfo"}}}, "huge.pdf");
        QVERIFY(!pdf.isEmpty());
        const QStringList texts = pageTexts(pdf);
        QVERIFY(texts.join("").contains(QChar(0x2026)));
        // The capped row is drawn on a fresh page and the rows after it follow;
        // nothing runs into the footer.
        QVERIFY(texts.size() <= 3);
        // This label belongs to a later row of the same block, so finding it shows that drawing
        // went on after the shortened value.
        QVERIFY(texts.join("").contains("Следующая калибровка"));
    }

    // Covers both outcomes of writing: a failure that returns false with a message, and a success
    // that replaces an existing file and leaves the error text alone.
    void failedWriteIsReportedAndKeepsOldFile()
    {
        // A plain file stands where the path needs a folder, so the report cannot be created there
        // whatever rights the test runs with.
        const QString blocked = m_dir.filePath("file-not-folder");
        QFile plain(blocked);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("x");
        plain.close();
        const QString path = blocked + "/report.pdf";
        QString error;
        QVERIFY(!DddReportRenderer::writePdf(path, eventsReport(1), &error));
        QCOMPARE(error, QString("Не удалось создать PDF отчёта: %1").arg(path));

        // A report written over an existing file replaces it whole.
        const QString target = m_dir.filePath("replace.pdf");
        // The old content is not a PDF, so the check of the first bytes below tells whether it was
        // replaced.
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        // A marker text: a successful write must not touch the caller's error string, not even to
        // clear it.
        error = "untouched";
        QVERIFY(DddReportRenderer::writePdf(target, eventsReport(2), &error));
        QCOMPARE(error, QString("untouched"));
        QFile done(target);
        QVERIFY(done.open(QIODevice::ReadOnly));
        // A PDF file begins with these four characters.
        QVERIFY(done.readAll().startsWith("%PDF"));
        // Looks for leftovers named after the target with a further ending, such as a temporary
        // file that was not renamed or removed.
        QVERIFY(QDir(m_dir.path()).entryList({"replace.pdf.*"}, QDir::Files).isEmpty());
    }

    void realFixtures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("output");
        QTest::newRow("card") << "card-gen1-wrapped.ddd"
                              << "report-card.pdf";
        QTest::newRow("vu") << "vu-gen1-30days-activity.ddd"
                            << "report-vu.pdf";
    }
    // Prints a decoded download with its sections and charts and checks that each dataset with
    // rows has its heading. Which sections to expect follows from the report and is not fixed in
    // the table.
    void realFixtures()
    {
        QFETCH(QString, file);
        QFETCH(QString, output);
        QString error;
        const ddd::DddReport report = ddd::Decoder::decodeFile(ovrant::test::realFixturePath(file),
                                                               ovrant::test::kDecodeNow, &error);
        QVERIFY2(report.fileType != ddd::DddFileType::Unknown, qPrintable(error));
        const QString path = m_dir.filePath(output);
        // There is no "sections" key, so the whole report is printed; the charts have to be named
        // one by one.
        const QVariantMap options{
            {"graphs", QStringList{"activity", "speed", "mileage", "events", "faults", "odometer",
                                   "places", "calibration", "workingTime"}}};
        QVERIFY2(DddReportRenderer::writePdf(path, report, options, &error), qPrintable(error));
        // Headings that a reader copies from the PDF are compared without
        // the line breaks of the page.
        const QString text = pageTexts(path).join("").simplified();
        // The word stands once in each footer, so its count must equal the number of pages. A
        // heading or label with the same word would break this.
        QVERIFY(text.count("Страница") == pageCount(path));
        const bool card = report.fileType == ddd::DddFileType::DriverCard;
        // Picks one value that identifies the file: the holder's name for a card, with the surname
        // when the whole name is empty, and the VIN for a tachograph.
        const QString identity =
            card ? (report.driverName.isEmpty() ? report.driverSurname : report.driverName)
                 : report.vin;
        // An empty text is contained in any string, so without this check the next one would pass
        // with nothing to look for.
        QVERIFY(!identity.trimmed().isEmpty());
        QVERIFY2(text.contains(identity.simplified()), qPrintable(identity));
        // Holds a reference to a list inside the report and not a copy, so the report must outlive
        // these entries. The titles are string literals and last as long as the program.
        struct Heading {
            const QVariantList& rows;
            const char* title;
        };
        // The titles are the renderer's own, since the options give none. The file type decides
        // which of the two lists applies.
        const QList<Heading> headings =
            card ? QList<Heading>{{report.events, "События"},
                                  {report.faults, "Неисправности"},
                                  {report.vehicles, "Использованные транспортные средства"},
                                  {report.activityChanges, "Изменения активности"},
                                  {report.places, "Места рабочего периода"},
                                  {report.cardIcc, "ICC"},
                                  {report.applicationIdentification, "Идентификация приложения"},
                                  {report.cardIdentification, "Идентификация карты"},
                                  {report.cardDownload, "Загрузка карты"},
                                  {report.drivingLicence, "Водительское удостоверение"},
                                  {report.asn1Fields, "ASN.1 поля"}}
                 : QList<Heading>{{report.tachoEvents, "События тахографа"},
                                  {report.tachoFaults, "Неисправности тахографа"},
                                  {report.overSpeedingEvents, "Превышения скорости"},
                                  {report.calibrationData, "Данные калибровки"},
                                  {report.activityDaily, "Ежедневная активность"},
                                  {report.placeDailyWorkPeriod, "Места рабочего периода"},
                                  {report.detailedSpeed, "Детальная скорость"},
                                  {report.specificConditions, "Специальные условия"},
                                  {report.vuIdentification, "Информация VU"},
                                  {report.sensorPaired, "Сопряжённый датчик"},
                                  {report.downloadActivity, "Активность выгрузки"},
                                  {report.companyLocks, "Блокировки компании"},
                                  {report.controlActivity, "Контрольная активность"},
                                  {report.currentUsage, "Текущее использование"},
                                  {report.timeAdjustments, "Корректировки времени"},
                                  {report.cardIwData, "Данные карты ИУ тахографа"},
                                  {report.dayInformation, "Дни тахографа"}};
        QVERIFY(text.contains("Основная информация"));
        QVERIFY(text.contains("Статистика"));
        int drawn = 0;
        // A dataset without rows is passed over, because downloads differ in what they contain;
        // its heading is neither required nor forbidden.
        for (const Heading& heading : headings) {
            if (heading.rows.isEmpty())
                continue;
            ++drawn;
            QVERIFY2(text.contains(QString::fromUtf8(heading.title)), heading.title);
        }
        // Guards against a report in which each list is empty, where the loop would have checked
        // nothing.
        QVERIFY(drawn > 0);
        if (!report.analysis.isEmpty())
            QVERIFY(text.contains("Анализ рабочего времени и нарушений"));
        // Leaves the page and table counts in the test log; noquote prints the file name without
        // quotation marks.
        qInfo().noquote() << output << pageCount(path) << "pages," << drawn << "tables";
    }
};

OVRANT_GUI_TEST_MAIN(TestReportPdf)
#include "tst_report_pdf.moc"
