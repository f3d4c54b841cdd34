#include "ddd/ddd_row_template.h"
#include "test_main.h"

using ovrant::ddd::detail::RowTemplate;

class TestRowTemplate : public QObject {
    Q_OBJECT

private slots:
    // A row from a template is the map built key by key, whatever the order
    // in which the keys are listed, with each value under its own key.
    void rowsEqualMapsBuiltKeyByKey_data()
    {
        QTest::addColumn<int>("shape");
        QTest::newRow("keys in their order") << 0;
        QTest::newRow("keys reversed") << 1;
        QTest::newRow("keys shuffled, one a prefix of another") << 2;
    }

    void rowsEqualMapsBuiltKeyByKey()
    {
        QFETCH(int, shape);
        const QVariantList list{1, 2};
        if (shape == 0) {
            static const RowTemplate row{QLatin1StringView("a"), QLatin1StringView("b"),
                                         QLatin1StringView("c")};
            QCOMPARE(row.make(1, QStringLiteral("x"), list),
                     (QVariantMap{{"a", 1}, {"b", QStringLiteral("x")}, {"c", list}}));
        } else if (shape == 1) {
            static const RowTemplate row{QLatin1StringView("c"), QLatin1StringView("b"),
                                         QLatin1StringView("a")};
            QCOMPARE(row.make(1, QStringLiteral("x"), list),
                     (QVariantMap{{"c", 1}, {"b", QStringLiteral("x")}, {"a", list}}));
        } else {
            static const RowTemplate row{QLatin1StringView("time"), QLatin1StringView("activity"),
                                         QLatin1StringView("activityDailyPresenceCounter1"),
                                         QLatin1StringView("day")};
            const QVariantMap made = row.make(5, QStringLiteral("Drive"), QString(), qint64(7));
            QCOMPARE(made, (QVariantMap{{"time", 5},
                                        {"activity", QStringLiteral("Drive")},
                                        {"activityDailyPresenceCounter1", QString()},
                                        {"day", qint64(7)}}));
            QCOMPARE(made.value("day").typeId(), int(QMetaType::LongLong));
        }
    }

    // Rows made from one template are independent maps.
    void rowsAreIndependent()
    {
        static const RowTemplate row{QLatin1StringView("k"), QLatin1StringView("v")};
        QVariantMap first = row.make(1, 2);
        const QVariantMap second = row.make(3, 4);
        first.insert("k", 9);
        QCOMPARE(second.value("k").toInt(), 3);
        QCOMPARE(row.make(5, 6).value("k").toInt(), 5);
    }
};

OVRANT_TEST_MAIN(TestRowTemplate)
#include "tst_row_template.moc"
