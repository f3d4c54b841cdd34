// What the data-file report prints, read back from the PDF by word position:
// each section's one-row dataset with every value under its own header, every
// statistic and every analysis figure beside its own label. Every value of a
// case is distinct, so a value printed in another column or beside another
// label is seen.

#include "documents/ddd_report_renderer.h"

#include "ddd/ddd_report.h"
#include "gui_test_main.h"
#include "poppler_tools.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace ovrant;
using namespace ovrant::documents;
using ovrant::test::Word;

// Lets the enum travel in a QVariant, which the test tables need for a column of this type. The
// macro has to stand outside any namespace and before the first addColumn or QFETCH that uses the
// type.
Q_DECLARE_METATYPE(ovrant::ddd::DddFileType)

namespace {

// The page writer's frame: A4 at 72 dpi with 36-point side margins, a table
// cell's text 5 points inside its column, a key-value row's value 6 points
// right of its 178-point label column.
constexpr double kMarginLeft = 36;
// 595 - 72 = 523 points, which the columns of a table share equally.
constexpr double kContentWidth = 595 - 2 * 36;
constexpr double kCellInset = 5;
// 36 + 178 + 6 = 220 points from the left edge of the page.
constexpr double kValueLeft = kMarginLeft + 178 + 6;

// Rows are compared by the vertical centre of their words, since two words on one line can have
// boxes of different height.
double middle(const Word& word)
{
    return (word.yMin + word.yMax) / 2;
}

// Gives the first word with exactly this text that starts below minimumY, or null. The pointer
// leads into the caller's vector, which must outlive it unchanged.
const Word* findWord(const QVector<Word>& words, const QString& text, double minimumY = -1)
{
    for (const Word& word : words) {
        if (word.text == text && word.yMin > minimumY)
            return &word;
    }
    return nullptr;
}

// The value of the key-value row whose label starts with this word: the word
// at the value column nearest to the label's line (a long label may wrap, so
// it is not always on the very same line; rows are at least 24 points high).
const Word* valueBeside(const QVector<Word>& words, const Word& label)
{
    // The strict comparison below keeps the earlier word when two lie equally near.
    const Word* nearest = nullptr;
    for (const Word& word : words) {
        // Only a word that starts within 2 points of x = 220 can be a value. This passes over the
        // words of labels and the later words of a value that has several.
        if (std::abs(word.xMin - kValueLeft) > 2)
            continue;
        if (!nearest ||
            std::abs(middle(word) - middle(label)) < std::abs(middle(*nearest) - middle(label)))
            nearest = &word;
    }
    // The nearest value may still belong to another row, as when this label's own is missing.
    // Beyond 10 points the answer is null, so the caller's QVERIFY fails instead of comparing a
    // neighbour's value.
    return nearest && std::abs(middle(*nearest) - middle(label)) <= 10 ? nearest : nullptr;
}

} // namespace

class TestReportContent : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Returns the words of the printed PDF, or an empty vector when writing fails, with the reason
    // in the test log. One caller checks for the empty vector; the other two fail when they look
    // up a label.
    QVector<Word> writeAndRead(const ddd::DddReport& report, const QStringList& sections)
    {
        // The name comes from the section keys alone, so the card and the tachograph row for
        // "activity" both write activity.pdf, the later over the earlier. Each run reads its file
        // back before the next one starts.
        const QString path = m_dir.filePath(sections.join('-') + ".pdf");
        QString error;
        if (!DddReportRenderer::writePdf(path, report, {{"sections", sections}}, &error)) {
            qWarning() << error;
            return {};
        }
        return ovrant::test::pdfWords(path);
    }

private slots:
    // A QSKIP here skips the test methods of the whole class, so a machine without pdftotext
    // reports a skip and not a row of failures.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("poppler-utils (pdftotext) not installed: run ./scripts/setup");
    }

    // Each row pairs the key that chooses a section with the name of the dataset behind it. The
    // two can differ: the section "sensor" prints the dataset "sensorPaired".
    void eachSectionPrintsItsValuesUnderItsHeaders_data()
    {
        QTest::addColumn<ddd::DddFileType>("type");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("dataset");
        // Header words (the first word of each column's header), then the row:
        // key = value, in column order.
        QTest::addColumn<QStringList>("headers");
        // Headers, keys and values are matched by index, so the three lists of a row must have the
        // same length and order.
        QTest::addColumn<QStringList>("keys");
        // A value is looked up as one whole word of the PDF, so it must not contain a blank.
        QTest::addColumn<QStringList>("values");
        const auto vu = ddd::DddFileType::Tachograph;
        const auto card = ddd::DddFileType::DriverCard;
        // The order given here is that of the printed columns. The row itself becomes a
        // QVariantMap, which sorts by key, so the right order on paper can come only from the
        // renderer's choice of key for each column.
        QTest::newRow("card events") << card << "events"
                                     << "events" << QStringList{"Тип", "Начало", "Окончание", "ТС"}
                                     << QStringList{"eventType", "eventBeginTime", "eventEndTime",
                                                    "vehicleRegistrationNumber"}
                                     << QStringList{"EVTYPE", "01.01.2024", "02.01.2024", "A111AA"};
        // Faults keep the vehicle under a key of their own, faultVehicleRegistrationNumber, while
        // the header is the same as for events.
        QTest::newRow("card faults") << card << "faults"
                                     << "faults" << QStringList{"Тип", "Начало", "Окончание", "ТС"}
                                     << QStringList{"faultType", "faultBeginTime", "faultEndTime",
                                                    "faultVehicleRegistrationNumber"}
                                     << QStringList{"FLTYPE", "03.01.2024", "04.01.2024", "B222BB"};
        QTest::newRow("card vehicles")
            << card << "vehicles"
            << "vehicles" << QStringList{"Рег.", "Начало", "Конец", "Первое", "Последнее"}
            << QStringList{"vehicleRegistrationNumber1", "vehicleOdometerBegin",
                           "vehicleOdometerEnd", "vehicleFirstUsed", "vehicleLastUsed"}
            << QStringList{"C333CC", "1000", "2500", "05.01.2024", "06.01.2024"};
        // The section key "activity" serves both layouts: for a card it prints activityChanges,
        // for a tachograph activityDaily. The file type decides, and the daily activity row below
        // covers the other side.
        QTest::newRow("card activity changes")
            << card << "activity"
            << "activityChanges" << QStringList{"День", "Время", "Карта", "Активность"}
            << QStringList{"activityDailyPresenceCounter1", "time", "cardStatus", "activity"}
            << QStringList{"17", "08:15", "CARDIN", "DRIVING"};
        QTest::newRow("card places")
            << card << "places"
            << "places" << QStringList{"Время", "Операция", "Страна", "Одометр"}
            << QStringList{"entryTime", "entryTypeDailyWorkPeriod", "dailyWorkPeriodCountry",
                           "vehicleOdometerValue"}
            << QStringList{"07.01.2024", "BEGINOP", "RUS", "3333"};
        QTest::newRow("tachograph events")
            << vu << "tachoEvents"
            << "tachoEvents" << QStringList{"Тип", "Назначение", "Начало", "Окончание"}
            << QStringList{"eventType", "eventRecordPurpose", "eventBeginTime", "eventEndTime"}
            << QStringList{"VUEVENT", "PURPOSE1", "08.01.2024", "09.01.2024"};
        QTest::newRow("tachograph faults")
            << vu << "tachoFaults"
            << "tachoFaults" << QStringList{"Тип", "Назначение", "Начало", "Окончание"}
            << QStringList{"faultType", "faultRecordPurpose", "faultBeginTime", "faultEndTime"}
            << QStringList{"VUFAULT", "PURPOSE2", "10.01.2024", "11.01.2024"};
        QTest::newRow("over-speeding")
            << vu << "overspeed"
            << "overSpeedingEvents" << QStringList{"Тип", "Начало", "Окончание", "Макс.", "Средняя"}
            << QStringList{"eventType1", "eventBeginTime1", "eventEndTime1", "maxSpeedValue",
                           "averageSpeedValue"}
            << QStringList{"OVERSPEED", "12.01.2024", "13.01.2024", "131", "97"};
        // The widest table here: seven columns leave 523 / 7, about 74.7 points each, and the
        // first word of each header has to fit inside its own.
        QTest::newRow("calibrations")
            << vu << "calibration"
            << "calibrationData"
            << QStringList{"Назначение", "VIN", "Рег.", "W", "K", "L", "Следующая"}
            << QStringList{"calibrationPurpose",
                           "vehicleIdentificationNumber",
                           "vehicleRegistrationNumber",
                           "wVehicleCharacteristicConstant",
                           "kConstantOfRecordingEquipment",
                           "iTyreCircumference",
                           "nextCalibrationDate"}
            << QStringList{"ACTIV", "VIN17", "D444DD", "8001", "8002", "3250", "14.01.2026"};
        QTest::newRow("daily activity")
            << vu << "activity"
            << "activityDaily" << QStringList{"День", "Время", "Карта", "Активность"}
            << QStringList{"dayNo", "timeOfChange", "cardStatus", "activity"}
            << QStringList{"23", "09:45", "INSERTED", "WORK"};
        QTest::newRow("work period places")
            << vu << "places"
            << "placeDailyWorkPeriod"
            << QStringList{"День", "Время", "Операция", "Страна", "Одометр"}
            << QStringList{"dayNo", "entryTime", "entryTypeDailyWorkPeriod",
                           "dailyWorkPeriodCountry", "vehicleOdometerValue"}
            << QStringList{"24", "10:30", "ENDOP", "BY", "4444"};
        // The average is given with one decimal already, so rounding it for print leaves the text
        // the test looks for.
        QTest::newRow("detailed speed")
            << vu << "detailedSpeed"
            << "detailedSpeed" << QStringList{"Начало", "Средняя", "Максимальная", "Значения"}
            << QStringList{"speedBlockBeginDate", "averageSpeed", "maxSpeed", "speedsPerSecond"}
            << QStringList{"15.01.2024", "63.5", "88", "77"};
        QTest::newRow("specific conditions")
            << vu << "specificConditions"
            << "specificConditions" << QStringList{"День", "Время", "Условие"}
            << QStringList{"dayNo", "entryTime", "specificConditionType"}
            << QStringList{"25", "11:11", "FERRY"};
        // The one-column tables print every entry as "key: value".
        const std::pair<const char*, const char*> vuGeneric[] = {
            {"vuIdentification", "vuIdentification"}, {"sensor", "sensorPaired"},
            {"downloadActivity", "downloadActivity"}, {"companyLocks", "companyLocks"},
            {"controlActivity", "controlActivity"},   {"currentUsage", "currentUsage"},
            {"timeAdjustments", "timeAdjustments"},   {"cardIwData", "cardIwData"},
            {"dayInformation", "dayInformation"},
        };
        // The dataset name goes into the value, as in "V-sensorPaired", so a section that printed
        // another dataset would not show the expected word.
        for (const auto& [section, dataset] : vuGeneric)
            QTest::addRow("generic %s", section)
                << vu << section << dataset << QStringList{"Данные"} << QStringList{"entry"}
                << QStringList{QString("V-%1").arg(dataset)};
        const std::pair<const char*, const char*> cardGeneric[] = {
            {"icc", "cardIcc"},
            {"ic", "cardIc"},
            {"applicationIdentification", "applicationIdentification"},
            {"cardIdentification", "cardIdentification"},
            {"cardDownload", "cardDownload"},
            {"drivingLicence", "drivingLicence"},
        };
        for (const auto& [section, dataset] : cardGeneric)
            QTest::addRow("generic %s", section)
                << card << section << dataset << QStringList{"Данные"} << QStringList{"entry"}
                << QStringList{QString("C-%1").arg(dataset)};
        // The header differs from the other one-column tables, but the entry is still printed as
        // "entry: C-asn1", so it takes the same branch in the check.
        QTest::newRow("ASN.1 fields")
            << card << "asn1"
            << "asn1Fields" << QStringList{"Путь"} << QStringList{"entry"} << QStringList{"C-asn1"};
    }

    // Puts one row into the dataset, prints only its section and checks for each column that the
    // header lies within the column's bounds and that the value starts at its left edge.
    void eachSectionPrintsItsValuesUnderItsHeaders()
    {
        QFETCH(ddd::DddFileType, type);
        QFETCH(QString, section);
        QFETCH(QString, dataset);
        QFETCH(QStringList, headers);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, values);
        ddd::DddReport report;
        report.fileType = type;
        report.fileName = "content.ddd";
        QVariantMap row;
        for (qsizetype i = 0; i < keys.size(); ++i)
            row.insert(keys.at(i), values.at(i));
        // The pointer leads to the list inside the report, so appending through it changes what is
        // printed. It is checked first because a name without a dataset gives null.
        QVariantList* rows = ddd::datasetByName(report, dataset);
        QVERIFY2(rows, qPrintable(dataset));
        *rows << row;
        const QVector<Word> words = writeAndRead(report, {section});
        QVERIFY(!words.isEmpty());

        // With four headers a column is 523 / 4 = 130.75 points wide, so the second one spans from
        // 166.75 to 297.5.
        const double column = kContentWidth / double(headers.size());
        // One header together with the single key "entry" marks the tables that print "key: value"
        // in one cell.
        const bool generic = headers.size() == 1 && keys == QStringList{"entry"};
        for (qsizetype c = 0; c < headers.size(); ++c) {
            const double left = kMarginLeft + column * double(c);
            const Word* header = nullptr;
            // The loop does not stop at a match, so when the word stands more than once within the
            // column's bounds, the last one in the list is taken.
            for (const Word& word : words) {
                if (word.text == headers.at(c) && word.xMin >= left && word.xMax <= left + column)
                    header = &word;
            }
            QVERIFY2(header, qPrintable(headers.at(c)));
            // The value: in the data row below the headers, at its column's
            // left edge (a generic entry after its key).
            const QString expected = values.at(c);
            // The search starts below the header's lower edge, which keeps words of the title and
            // of the header row from passing as the value.
            const Word* value = findWord(words, expected, header->yMax);
            QVERIFY2(value, qPrintable(expected));
            // Here the key stands at the cell's left edge and the value follows it, so the edge is
            // checked on the key, and the value only has to be on the same line.
            if (generic) {
                const Word* key = findWord(words, "entry:", header->yMax);
                QVERIFY(key);
                QVERIFY(std::abs(key->xMin - (left + kCellInset)) <= 2);
                QVERIFY(std::abs(middle(*key) - middle(*value)) <= 2);
            } else {
                QVERIFY2(std::abs(value->xMin - (left + kCellInset)) <= 2,
                         qPrintable(QString("%1 at %2, column from %3")
                                        .arg(expected)
                                        .arg(value->xMin)
                                        .arg(left)));
            }
        }
    }

    // Each row names a label, its place in the block and the figure expected beside it. A swap of
    // two labels or of two figures fails at least one row.
    void statisticsStandBesideTheirLabels_data()
    {
        QTest::addColumn<ddd::DddFileType>("type");
        QTest::addColumn<QString>("label"); // the label's first word
        // Counted from 0 and held as a double; the test converts it to an int before using it as
        // an index.
        QTest::addColumn<double>("labelY"); // order of the rows: the n-th row
        QTest::addColumn<QString>("value");
        const auto vu = ddd::DddFileType::Tachograph;
        const auto card = ddd::DddFileType::DriverCard;
        // Datasets of 1 to 6 rows, so that each count is its own.
        QTest::newRow("card events") << card << "События" << 0.0 << "1";
        QTest::newRow("card faults") << card << "Неисправности" << 1.0 << "2";
        QTest::newRow("card vehicles") << card << "Транспортные" << 2.0 << "3";
        QTest::newRow("card activity records") << card << "Записи" << 3.0 << "4";
        QTest::newRow("card activity changes") << card << "Изменения" << 4.0 << "5";
        // The words of the PDF are split at blanks, so the comma stays on the label's first word
        // and belongs to the comparison.
        QTest::newRow("card distance") << card << "Пробег," << 5.0 << "4321";
        QTest::newRow("vu events") << vu << "События" << 0.0 << "1";
        QTest::newRow("vu faults") << vu << "Неисправности" << 1.0 << "2";
        QTest::newRow("vu over-speeding") << vu << "Превышения" << 2.0 << "3";
        QTest::newRow("vu calibrations") << vu << "Калибровки" << 3.0 << "4";
        QTest::newRow("vu days") << vu << "Дни" << 4.0 << "5";
        // The report holds 63.44, which prints with one decimal as 63.4.
        QTest::newRow("vu average speed") << vu << "Средняя" << 5.0 << "63.4";
        QTest::newRow("vu maximum speed") << vu << "Максимальная" << 6.0 << "97";
        QTest::newRow("vu distance") << vu << "Пробег," << 7.0 << "4321";
    }

    // Fills the counted datasets with lists of different length, prints the statistics section,
    // collects its labels from top to bottom and compares the label at the given place and the
    // value beside it.
    void statisticsStandBesideTheirLabels()
    {
        QFETCH(ddd::DddFileType, type);
        QFETCH(QString, label);
        QFETCH(double, labelY);
        QFETCH(QString, value);
        ddd::DddReport report;
        report.fileType = type;
        report.totalDistanceKm = 4321;
        report.averageSpeed = 63.44;
        report.maxSpeed = 97;
        const QStringList names =
            type == ddd::DddFileType::DriverCard
                ? QStringList{"events", "faults", "vehicles", "activities", "activityChanges"}
                : QStringList{"tachoEvents", "tachoFaults", "overSpeedingEvents", "calibrationData",
                              "dayInformation"};
        // The dataset at index i gets i + 1 rows, so the first list has 1 and the fifth has 5. The
        // rows' content does not matter, since only their number is printed.
        for (qsizetype i = 0; i < names.size(); ++i) {
            QVariantList* rows = ddd::datasetByName(report, names.at(i));
            QVERIFY2(rows, qPrintable(names.at(i)));
            for (qsizetype n = 0; n <= i; ++n)
                *rows << QVariantMap{{"x", n}};
        }
        const QVector<Word> words = writeAndRead(report, {"statistics"});
        // The labels of the block, top to bottom.
        QList<const Word*> labels;
        for (const Word& word : words) {
            // Label words start right of the 36-point margin and left of 212; a word that starts
            // at the margin itself is not counted.
            const bool inLabelColumn = word.xMin > kMarginLeft && word.xMin < kValueLeft - 8;
            // The section's own heading and the words in the top 80 points, where the report's
            // title is, would shift the index of each label after them.
            if (!inLabelColumn || word.text == QStringLiteral("Статистика") || word.yMin < 80)
                continue;
            // Only the first word of a line opens a label; further words lie within 4 points of it
            // and are dropped. A label that wrapped would count twice, so the indices in the table
            // rely on one line per label.
            if (labels.isEmpty() || std::abs(middle(*labels.last()) - middle(word)) > 4)
                labels << &word;
        }
        // Must come before the access below, because QList::at with an index out of range aborts
        // the program in a debug build.
        QVERIFY(int(labelY) < labels.size());
        const Word* at = labels.at(int(labelY));
        QCOMPARE(at->text, label);
        const Word* beside = valueBeside(words, *at);
        QVERIFY(beside);
        QCOMPARE(beside->text, value);
    }

    // Only the first word of each label is given, so these words must differ from one another.
    void analysisFiguresStandBesideTheirLabels_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        QTest::newRow("work time") << "Рабочее"
                                   << "41:15";
        QTest::newRow("rest time") << "Время"
                                   << "60:05";
        QTest::newRow("continuous driving") << "Максимальное"
                                            << "04:10";
        QTest::newRow("weekly driving") << "Недельное"
                                        << "38:20";
        QTest::newRow("fortnightly driving") << "Двухнедельное"
                                             << "70:30";
        QTest::newRow("overtime") << "Сверхурочное"
                                  << "02:40";
        QTest::newRow("short breaks") << "Короткие"
                                      << "6";
        QTest::newRow("daily rest") << "Ежедневный"
                                    << "11:50";
        QTest::newRow("compliance score") << "Оценка"
                                          << "87";
    }

    // Prints the analysis section alone, finds the label by its first word and compares the figure
    // in the value column nearest to it.
    void analysisFiguresStandBesideTheirLabels()
    {
        QFETCH(QString, label);
        QFETCH(QString, value);
        ddd::DddReport report;
        report.fileType = ddd::DddFileType::Tachograph;
        // The rest time appears twice in the map: 60:05 under efficiency and 99:99 under
        // restBreaks. The table expects 60:05, so taking the figure from the wrong group is seen.
        report.analysis = {
            {"efficiency", QVariantMap{{"totalWorkTime", "41:15"}, {"totalRestTime", "60:05"}}},
            {"drivingCycles", QVariantMap{{"maxContinuousDriving", "04:10"},
                                          {"weeklyDrivingTime", "38:20"},
                                          {"biWeeklyDrivingTime", "70:30"}}},
            {"violations", QVariantMap{{"totalOvertime", "02:40"}}},
            {"restBreaks", QVariantMap{{"shortBreakCount", 6},
                                       {"dailyRest", "11:50"},
                                       {"totalRestTime", "99:99"}}},
            {"compliance", QVariantMap{{"overallScore", 87}}},
        };
        const QVector<Word> words = writeAndRead(report, {"analysis"});
        const Word* at = nullptr;
        for (const Word& word : words) {
            // The bound of 212 keeps words of the value column out. If the word opens more than
            // one text left of it, the last one found is used.
            if (word.text == label && word.xMin < kValueLeft - 8)
                at = &word;
        }
        QVERIFY2(at, qPrintable(label));
        const Word* beside = valueBeside(words, *at);
        QVERIFY(beside);
        QCOMPARE(beside->text, value);
    }
};

OVRANT_GUI_TEST_MAIN(TestReportContent)
#include "tst_report_content.moc"
