// The line a calibration session opens, in the link's own words: the K-line
// on the calibration port, or the adapter's port once it passes the K-line on.
#include "calibration/calibration_settings.h"
#include "test_main.h"

#include <QTest>

using ovrant::calibration::CalibrationSettings;
using ovrant::protocol::LinkSettings;

// addColumn and QFETCH carry these two enums through Qt's meta-type system. The declarations must
// stay at global scope and ahead of the first use below.
Q_DECLARE_METATYPE(ovrant::protocol::LinkSettings::Parity)
Q_DECLARE_METATYPE(ovrant::protocol::LinkSettings::Route)

class TestLinkSettings : public QObject {
    Q_OBJECT

private slots:
    // The two rows differ in every column, parity included: the direct line expects even parity,
    // the adapter's line none.
    void theRouteChoosesTheLine_data()
    {
        QTest::addColumn<bool>("usePelrin");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("baud");
        QTest::addColumn<LinkSettings::Parity>("parity");
        QTest::addColumn<LinkSettings::Route>("route");

        QTest::newRow("direct") << false << QStringLiteral("ttyUSB0") << 115200
                                << LinkSettings::Parity::Even << LinkSettings::Route::Direct;
        QTest::newRow("through the adapter")
            << true << QStringLiteral("ttyUSB1") << 10400 << LinkSettings::Parity::None
            << LinkSettings::Route::Adapter;
    }
    void theRouteChoosesTheLine()
    {
        QFETCH(bool, usePelrin);
        QFETCH(QString, port);
        QFETCH(int, baud);
        QFETCH(LinkSettings::Parity, parity);
        QFETCH(LinkSettings::Route, route);

        // Both ports and both baud rates are filled in for each row, with different values, so
        // usePelrin alone decides the result. A link that mixed the two, such as ttyUSB1 at
        // 115200, would fail.
        CalibrationSettings settings;
        settings.port = QStringLiteral("ttyUSB0");
        settings.baud = 115200;
        settings.pelrinPort = QStringLiteral("ttyUSB1");
        settings.pelrinBaud = 10400;
        settings.usePelrin = usePelrin;

        const LinkSettings link = settings.link();
        QCOMPARE(link.port, port);
        QCOMPARE(link.baud, baud);
        QCOMPARE(link.parity, parity);
        QCOMPARE(link.route, route);
        // Eight data bits and one stop bit are expected on both routes, so they need no column.
        QCOMPARE(link.dataBits, 8);
        QCOMPARE(link.stopBits, 1);
    }
};

// The moc output is included after this because a Q_OBJECT class declared in a .cpp file needs its
// generated code compiled here.
OVRANT_TEST_MAIN(TestLinkSettings)
#include "tst_link_settings.moc"
