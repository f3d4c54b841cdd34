/*
 * Checks that RowTemplate::make gives the same QVariantMap as one built key by key, and that maps
 * made from one template do not affect each other. The templates are static and so outlive a
 * single call, and each list of keys has a template of its own.
 */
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
            static RowTemplate row;
            // The expected map stands in extra parentheses because the preprocessor would
            // otherwise split the macro's arguments at the commas inside the braces.
            QCOMPARE(row.make({{QLatin1StringView("a"), 1},
                               {QLatin1StringView("b"), QStringLiteral("x")},
                               {QLatin1StringView("c"), list}}),
                     (QVariantMap{{"a", 1}, {"b", QStringLiteral("x")}, {"c", list}}));
        } else if (shape == 1) {
            static RowTemplate row;
            QCOMPARE(row.make({{QLatin1StringView("c"), 1},
                               {QLatin1StringView("b"), QStringLiteral("x")},
                               {QLatin1StringView("a"), list}}),
                     (QVariantMap{{"c", 1}, {"b", QStringLiteral("x")}, {"a", list}}));
        } else {
            static RowTemplate row;
            // A QVariantMap sorts its keys, giving activity, activityDailyPresenceCounter1, day,
            // time. No key keeps its listed position, so a value stored by position would land
            // under the wrong key.
            const QVariantMap made =
                row.make({{QLatin1StringView("time"), 5},
                          {QLatin1StringView("activity"), QStringLiteral("Drive")},
                          {QLatin1StringView("activityDailyPresenceCounter1"), QString()},
                          {QLatin1StringView("day"), qint64(7)}});
            QCOMPARE(made, (QVariantMap{{"time", 5},
                                        {"activity", QStringLiteral("Drive")},
                                        {"activityDailyPresenceCounter1", QString()},
                                        {"day", qint64(7)}}));
            // QVariant compares numbers by value across types, so an int 7 would pass the
            // comparison above; the type needs its own check.
            QCOMPARE(made.value("day").typeId(), int(QMetaType::LongLong));
        }
    }

    // Rows made from one template are independent maps.
    void rowsAreIndependent()
    {
        static RowTemplate row;
        const QLatin1StringView k("k");
        const QLatin1StringView v("v");
        QVariantMap first = row.make({{k, 1}, {v, 2}});
        const QVariantMap second = row.make({{k, 3}, {v, 4}});
        // Changing a finished row must reach neither the row made after it nor the template, so
        // the next row reads 5 and not 9.
        first.insert("k", 9);
        QCOMPARE(second.value("k").toInt(), 3);
        QCOMPARE(row.make({{k, 5}, {v, 6}}).value("k").toInt(), 5);
    }
};

OVRANT_TEST_MAIN(TestRowTemplate)
#include "tst_row_template.moc"
