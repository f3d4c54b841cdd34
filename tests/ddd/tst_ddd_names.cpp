/*
 * Checks the functions that turn one-byte codes into display names for countries, card types, card
 * slots, special conditions, events and faults. Each row names a table and a code; tableNamed
 * turns the name into a function, and names() calls it and compares the text. The rows concentrate
 * on the edges of known code ranges, where a lookup changes from a real name to a fallback text. A
 * last test checks two condition names for words they must contain.
 */
#include "ddd/ddd_names.h"
#include "test_main.h"

using namespace ovrant::ddd::detail;

namespace {

using NameTable = QString (*)(quint8);

// Rows store a readable table name, which is resolved to a function here. There is no branch for
// "fault": that name, like any other text not listed, selects faultName, so a new table needs its
// own branch before its rows can work.
NameTable tableNamed(const QString& name)
{
    if (name == u"country")
        return countryName;
    if (name == u"cardType")
        return cardTypeName;
    if (name == u"slot")
        return cardSlotStatusName;
    if (name == u"condition")
        return specificConditionName;
    if (name == u"event")
        return eventName;
    return faultName;
}

} // namespace

class TestDddNames : public QObject {
    Q_OBJECT

private slots:
    void names_data()
    {
        // The rows pass plain string literals for this column. Qt Test turns them into QString, so
        // the column must stay a QString to match.
        QTest::addColumn<QString>("table");
        // Codes are kept as int so that rows can use plain decimal or hex literals; names()
        // narrows them to a byte.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("expected");

        QTest::newRow("country 0") << "country" << 0 << QStringLiteral("Нет данных");
        QTest::newRow("country 5") << "country" << 5 << QStringLiteral("Азербайджан");
        QTest::newRow("country 9") << "country" << 9 << QStringLiteral("Беларусь");
        QTest::newRow("country 10") << "country" << 10 << QStringLiteral("Швейцария");
        QTest::newRow("country 0x0F") << "country" << 0x0F << QStringLiteral("Испания");
        QTest::newRow("country 0x12") << "country" << 0x12 << QStringLiteral("Финляндия");
        QTest::newRow("country 0x1A") << "country" << 0x1A << QStringLiteral("Италия");
        QTest::newRow("country 0x31") << "country" << 0x31 << QStringLiteral("Украина");
        QTest::newRow("country 0x37") << "country" << 0x37 << QStringLiteral("Таджикистан");
        // 0x37 is the last code before this gap, and codes in the gap show as hex with a capital
        // X. Names start again at 0xFD.
        QTest::newRow("country 0x38") << "country" << 0x38 << QStringLiteral("0X38");
        QTest::newRow("country 0xFC") << "country" << 0xFC << QStringLiteral("0XFC");
        QTest::newRow("country 0xFD")
            << "country" << 0xFD << QStringLiteral("Европейское сообщество");
        QTest::newRow("country 0xFE") << "country" << 0xFE << QStringLiteral("Остальная Европа");
        QTest::newRow("country 43") << "country" << 43 << QStringLiteral("Российская Федерация");
        QTest::newRow("country 44") << "country" << 44 << QStringLiteral("Швеция");
        // 187 is 0xBB, inside the range where 0x38 and 0xFC show as hex, yet it has a name: the
        // same one as code 43. Replacing the gap with a plain range check would lose it.
        QTest::newRow("country 187") << "country" << 187 << QStringLiteral("Российская Федерация");
        QTest::newRow("country 255") << "country" << 255 << QStringLiteral("Остальной мир");

        QTest::newRow("card type 0") << "cardType" << 0 << QStringLiteral("Reserved");
        QTest::newRow("card type 5") << "cardType" << 5 << QStringLiteral("Manufacturing Card");
        // 5 is the last named type; from 6 on the tests expect a fixed text that does not show the
        // code.
        QTest::newRow("card type 6") << "cardType" << 6 << QStringLiteral("Unknown type");
        // Slot codes share the fallback text with card types but read 0 as an empty slot instead
        // of a reserved type, so the two tables cannot be merged as they stand.
        QTest::newRow("slot 0") << "slot" << 0 << QStringLiteral("No card inserted");
        QTest::newRow("slot 2") << "slot" << 2 << QStringLiteral("Workshop Card");
        QTest::newRow("slot 6") << "slot" << 6 << QStringLiteral("Unknown type");

        QTest::newRow("condition 0")
            << "condition" << 0 << QStringLiteral("Нет специального условия");
        QTest::newRow("condition 3") << "condition" << 3 << QStringLiteral("Паром/поезд — начало");
        QTest::newRow("condition 4")
            << "condition" << 4 << QStringLiteral("Паром/поезд — окончание");
        QTest::newRow("condition 27")
            << "condition" << 27 << QStringLiteral("Движение без соответствующей карты водителя");
        // 28 is 0x1C, and the fallback shows it in hex, in capitals throughout. 27 is the last
        // named code before it.
        QTest::newRow("condition 28")
            << "condition" << 28 << QStringLiteral("СПЕЦИАЛЬНОЕ УСЛОВИЕ 0X1C");

        QTest::newRow("event 0x00")
            << "event" << 0x00 << QStringLiteral("Общее событие: без дополнительных сведений");
        QTest::newRow("event 0x0A")
            << "event" << 0x0A << QStringLiteral("Конфликт движения транспортного средства");
        // Known events come in groups with gaps between them: 0x0A is named and 0x0B is not, and
        // likewise 0x18 and 0x19. The fallback keeps the code visible in brackets.
        QTest::newRow("event 0x0B")
            << "event" << 0x0B << QStringLiteral("НЕИЗВЕСТНОЕ СОБЫТИЕ (0X0B)");
        QTest::newRow("event 0x18")
            << "event" << 0x18 << QStringLiteral("Аппаратное вмешательство");
        QTest::newRow("event 0x19")
            << "event" << 0x19 << QStringLiteral("НЕИЗВЕСТНОЕ СОБЫТИЕ (0X19)");
        QTest::newRow("event 0x25")
            << "event" << 0x25 << QStringLiteral("Аппаратное вмешательство в датчик");
        QTest::newRow("event 0x7F")
            << "event" << 0x7F << QStringLiteral("НЕИЗВЕСТНОЕ СОБЫТИЕ (0X7F)");
        // The event table also names 0x30 and 0x40, with the same texts as the fault table. It
        // does not follow the rest of those groups: 0x41 is unknown.
        QTest::newRow("event 0x30")
            << "event" << 0x30
            << QStringLiteral("Неисправность оборудования записи: без дополнительных сведений");
        QTest::newRow("event 0x40")
            << "event" << 0x40
            << QStringLiteral("Неисправность карты: без дополнительных сведений");
        QTest::newRow("event 0x41")
            << "event" << 0x41 << QStringLiteral("НЕИЗВЕСТНОЕ СОБЫТИЕ (0X41)");
        // The top bit decides here: 0x7F is still an unknown event, while 0x80 and 0xFF are
        // reported as the manufacturer's own, with the code shown.
        QTest::newRow("event 0x80")
            << "event" << 0x80 << QStringLiteral("СОБЫТИЕ ПРОИЗВОДИТЕЛЯ (0X80)");
        QTest::newRow("event 0xFF")
            << "event" << 0xFF << QStringLiteral("СОБЫТИЕ ПРОИЗВОДИТЕЛЯ (0XFF)");

        // Code 0 means no fault here, while the event table gives a general event for it, so the
        // same byte needs the right table.
        QTest::newRow("fault 0") << "fault" << 0 << QStringLiteral("Нет неисправности");
        QTest::newRow("fault 0x30")
            << "fault" << 0x30
            << QStringLiteral("Неисправность оборудования записи: без дополнительных сведений");
        QTest::newRow("fault 0x31")
            << "fault" << 0x31
            << QStringLiteral("Неисправность оборудования записи: внутренняя неисправность VU");
        QTest::newRow("fault 0x32")
            << "fault" << 0x32
            << QStringLiteral("Неисправность оборудования записи: неисправность принтера");
        QTest::newRow("fault 0x33")
            << "fault" << 0x33
            << QStringLiteral("Неисправность оборудования записи: неисправность дисплея");
        QTest::newRow("fault 0x08") << "fault" << 0x08 << QStringLiteral("Прерывание питания");
        QTest::newRow("fault 0x0B")
            << "fault" << 0x0B << QStringLiteral("НЕИЗВЕСТНАЯ НЕИСПРАВНОСТЬ (0X0B)");
        // 0x50 is unknown while 0x51 is reserved, so the reserved codes do not start at the round
        // number.
        QTest::newRow("fault 0x50")
            << "fault" << 0x50 << QStringLiteral("НЕИЗВЕСТНАЯ НЕИСПРАВНОСТЬ (0X50)");
        QTest::newRow("fault 0x34")
            << "fault" << 0x34
            << QStringLiteral("Неисправность оборудования записи: ошибка загрузки");
        // From this row the prefix changes from recording equipment to tachograph, although the
        // codes run on from 0x34. 0x3E still has a name of its own, and 0x3F is reserved.
        QTest::newRow("fault 0x35")
            << "fault" << 0x35 << QStringLiteral("Неисправность тахографа: Неисправность датчика");
        QTest::newRow("fault 0x3E")
            << "fault" << 0x3E << QStringLiteral("Неисправность тахографа: Ошибка калибровки");
        QTest::newRow("fault 0x3F")
            << "fault" << 0x3F << QStringLiteral("Зарезервировано для будущего использования");
        QTest::newRow("fault 0x40")
            << "fault" << 0x40
            << QStringLiteral("Неисправность карты: без дополнительных сведений");
        QTest::newRow("fault 0x41")
            << "fault" << 0x41 << QStringLiteral("НЕИЗВЕСТНАЯ НЕИСПРАВНОСТЬ (0X41)");
        QTest::newRow("fault 0x51")
            << "fault" << 0x51 << QStringLiteral("Зарезервировано для будущего использования");
        // High codes have no manufacturer range among faults: 0xFF is unknown here, but a
        // manufacturer event in the event table.
        QTest::newRow("fault 0xFF")
            << "fault" << 0xFF << QStringLiteral("НЕИЗВЕСТНАЯ НЕИСПРАВНОСТЬ (0XFF)");
    }

    void names()
    {
        QFETCH(QString, table);
        QFETCH(int, code);
        QFETCH(QString, expected);
        // The codes in the table lie between 0 and 255, so the cast loses nothing. A larger one
        // would wrap and test a different code.
        QCOMPARE(tableNamed(table)(static_cast<quint8>(code)), expected);
    }

    void ferryAndTrainConditionsKeepTheirWords()
    {
        // The exact texts of codes 3 and 4 are already compared in names(). This states the looser
        // rule that must survive a rewording: both words stay in both names.
        for (quint8 code : {quint8(3), quint8(4)}) {
            const QString name = specificConditionName(code);
            // Case is ignored because the word opens the name with a capital letter, while the
            // text searched for is in small letters.
            QVERIFY(name.contains(QStringLiteral("паром"), Qt::CaseInsensitive));
            QVERIFY(name.contains(QStringLiteral("поезд"), Qt::CaseInsensitive));
        }
    }
};

OVRANT_TEST_MAIN(TestDddNames)
#include "tst_ddd_names.moc"
