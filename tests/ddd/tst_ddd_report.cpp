/*
 * Checks the default values of a report, the match between its dataset names and member pointers,
 * and the independence of copies. Both dataset tables are walked in their declared order, so a
 * dataset's position is part of what is tested. The tests share no state, since each one builds
 * its own report.
 */
#include "ddd/ddd_report.h"
#include "test_main.h"

using namespace ovrant::ddd;

class TestDddReport : public QObject {
    Q_OBJECT

private slots:
    void defaultReportIsEmpty()
    {
        const DddReport report;
        QCOMPARE(report.fileType, DddFileType::Unknown);
        QCOMPARE(report.size, 0);
        QCOMPARE(report.totalDays, 0);
        QVERIFY(report.blocks.isEmpty());
        QCOMPARE(report.asn1Identity.version, 0);
        QCOMPARE(datasetNames().size(), datasetCount);
        for (const QString& name : datasetNames()) {
            const QVariantList* rows = datasetByName(report, name);
            QVERIFY2(rows, qPrintable(name));
            QVERIFY(rows->isEmpty());
        }
    }

    void namesAndMembersLineUp()
    {
        DddReport report;
        for (int i = 0; i < datasetCount; ++i) {
            QVariantList& rows = report.*datasetMembers()[static_cast<size_t>(i)];
            rows.append(QVariantMap{{"index", i}});
        }
        QCOMPARE(report.events.first().toMap().value("index").toInt(), 0);
        // Pins drivingLicence to index 37: a dataset inserted ahead of it fails here even if the
        // two tables still agree.
        QCOMPARE(report.drivingLicence.first().toMap().value("index").toInt(), 37);
        QCOMPARE(report.specificConditions.first().toMap().value("index").toInt(),
                 int(datasetNames().indexOf("specificConditions")));
        QVERIFY(!datasetByName(report, "noSuchDataset"));
    }

    void copyIsIndependent()
    {
        DddReport source;
        source.events.append(QVariantMap{{"eventType", "a"}});
        source.blocks.append(DddBlock{"0501", "name", 1, 0, 10, 0, 0, QByteArray("x"), 0});
        DddReport copy = source;
        // Qt containers share their data until one side writes, so this write has to detach the
        // copy and leave source at "a".
        copy.events[0] = QVariantMap{{"eventType", "b"}};
        copy.blocks[0].data = "y";
        QCOMPARE(source.events.first().toMap().value("eventType").toString(), QString("a"));
        QCOMPARE(source.blocks.first().data, QByteArray("x"));
    }
};

OVRANT_TEST_MAIN(TestDddReport)
#include "tst_ddd_report.moc"
