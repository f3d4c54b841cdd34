/*
 * Words the stored parameter texts of a vehicle profile for display. vehicleProfileKeys gives the
 * parameters that make up a profile, and vehicleProfileValueText turns one key and its text into a
 * readable line. Most texts are fields separated by semicolons, which the helpers split, convert
 * and look up in lists of names. Nothing here reports an error: a missing field counts as "0", and
 * a text with no wording of its own is returned unchanged.
 */
#include "qml/calibration/vehicle_profile_texts.h"

namespace ovrant::qml {
namespace {

// Field i of a ';'-separated text; a missing or empty field is "0".
QString field(const QString& text, int index)
{
    // Empty parts are kept by the split, so positions hold: in "1;;3" field 1 is empty and reads
    // as "0", and field 2 is still "3".
    const QStringList fields = text.split(u';');
    if (index >= fields.size() || fields.at(index).isEmpty())
        return QStringLiteral("0");
    return fields.at(index);
}

// Text that is no number gives 0; a caller that must tell this from a real 0 passes ok.
int number(const QString& text, bool* ok = nullptr)
{
    bool converted = false;
    const int value = text.trimmed().toInt(&converted, 10);
    if (ok)
        *ok = converted;
    return converted ? value : 0;
}

QString onOff(const QString& text)
{
    // Only the exact text "1" counts as on; any other value is shown as off.
    return text == u"1" ? QStringLiteral("вкл.") : QStringLiteral("выкл.");
}

QString enabled(const QString& text)
{
    return text == u"1" ? QStringLiteral("включён") : QStringLiteral("выключен");
}

// The name at the index, or the text unchanged.
QString fromList(const QStringList& list, const QString& indexText, const QString& whole)
{
    bool ok = false;
    const int index = number(indexText, &ok);
    // ok matters here: without it, text that is no number would convert to 0 and show the first
    // name of the list.
    return ok && index >= 0 && index < list.size() ? list.at(index) : whole;
}

} // namespace

const QStringList& vehicleProfileKeys()
{
    static const QStringList keys{QStringLiteral("CAN1"),
                                  QStringLiteral("CAN1_DK"),
                                  QStringLiteral("CAN1_Interval_TCO1"),
                                  QStringLiteral("Can1Tco1Priority"),
                                  QStringLiteral("CAN2"),
                                  QStringLiteral("CAN2_DK"),
                                  QStringLiteral("CAN2_Interval_TCO1"),
                                  QStringLiteral("Can2Tco1Priority"),
                                  QStringLiteral("B6"),
                                  QStringLiteral("B7"),
                                  QStringLiteral("D6"),
                                  QStringLiteral("PTO"),
                                  QStringLiteral("SourceSpeed"),
                                  QStringLiteral("SourceBacklightBrightnessAdjustment"),
                                  QStringLiteral("IlluminationColor"),
                                  QStringLiteral("EnableDM1"),
                                  kSubstituteVinEnabledKey,
                                  QStringLiteral("kConstantOfRecordingEquipment"),
                                  QStringLiteral("wVehicleCharacteristicConstant"),
                                  QStringLiteral("PulsesPerRevolutionOfOutputShaft"),
                                  QStringLiteral("lTyreCircumference"),
                                  QStringLiteral("tyreSize"),
                                  QStringLiteral("SpeedAuthorised")};
    // The list is static, so the returned reference stays valid between calls.
    return keys;
}

QString vehicleProfileValueText(const QString& key, const QString& text)
{
    // In this and the next three lists the position is the stored code, or the bit number for the
    // sources, so entries must not be reordered.
    static const QStringList speeds{QStringLiteral("125 кбит/с"), QStringLiteral("250 кбит/с"),
                                    QStringLiteral("500 кбит/с"), QStringLiteral("1000 кбит/с")};
    static const QStringList sources{QStringLiteral("датчик скорости"), QStringLiteral("CAN EBC2"),
                                     QStringLiteral("CAN CCVS"), QStringLiteral("CAN ETC1"),
                                     QStringLiteral("OBD2")};
    static const QStringList brightness{QStringLiteral("ручной"), QStringLiteral("CAN"),
                                        QStringLiteral("A2")};
    static const QStringList colours{
        QStringLiteral("Зелёный"),   QStringLiteral("Красный"),    QStringLiteral("Синий"),
        QStringLiteral("Белый"),     QStringLiteral("Жёлтый"),     QStringLiteral("Голубой"),
        QStringLiteral("Пурпурный"), QStringLiteral("Серебряный"), QStringLiteral("Серый"),
        QStringLiteral("Бордовый"),  QStringLiteral("Оливковый"),  QStringLiteral("Лайм")};

    if (key == u"CAN1" || key == u"CAN2") {
        const QString speed = field(text, 1);
        const int code = number(speed);
        // "1;1;1" reads as enabled, 250 kbit/s, 29 bit. A speed code beyond the list, such as 7,
        // is shown as it stands. Passing all the texts to one arg call fills the places in a
        // single pass, so a % inside a value is not taken for a place.
        return QStringLiteral("%1; %2; %3 бит")
            .arg(enabled(field(text, 0)),
                 code >= 0 && code < speeds.size() ? speeds.at(code) : speed,
                 field(text, 2) == u"1" ? QStringLiteral("29") : QStringLiteral("11"));
    }
    if (key == u"CAN1_DK" || key == u"CAN2_DK")
        return QStringLiteral("TCO2 %1; TCO3 %2; TCO4 %3; резистор %4")
            .arg(onOff(field(text, 0)), onOff(field(text, 1)), onOff(field(text, 2)),
                 onOff(field(text, 3)));
    if (key == u"EnableDM1") {
        // One number holds both buses: bit 0 is CAN1 and bit 4 is CAN2, so 17 means that both are
        // on and 16 only CAN2.
        const int mask = number(text);
        return QStringLiteral("CAN1 %1; CAN2 %2")
            .arg((mask & 1) ? QStringLiteral("вкл.") : QStringLiteral("выкл."),
                 (mask & 16) ? QStringLiteral("вкл.") : QStringLiteral("выкл."));
    }
    // A missing value reads as "0" and so as 20 ms; anything else is shown as 50 ms.
    if (key == u"CAN1_Interval_TCO1" || key == u"CAN2_Interval_TCO1")
        return field(text, 0) == u"0" ? QStringLiteral("20 мс") : QStringLiteral("50 мс");
    if (key == u"B6" || key == u"B7" || key == u"D6")
        return QStringLiteral("%1; уровень %2; K %3 имп/км")
            .arg(enabled(field(text, 0)), field(text, 1), field(text, 2));
    // Only fields 1, 3 and 4 are shown; the text needs all five positions for these to land in the
    // right places.
    if (key == u"PTO")
        return QStringLiteral("перерыв от %1 мин; отдых от %2 мин; минимальный перерыв %3 мин")
            .arg(field(text, 1), field(text, 3), field(text, 4));
    if (key == u"SourceSpeed") {
        // The first field is a bit mask, as applyDetectedSourceSpeed writes it: "4;0" is bit 2 and
        // so CAN CCVS. A mask of 0 or one with several bits, such as 5, equals no single bit, and
        // the text is returned unchanged.
        const int mask = number(field(text, 0));
        for (int bit = 0; bit < sources.size(); ++bit) {
            if (mask == (1 << bit))
                return sources.at(bit);
        }
        return text;
    }
    if (key == u"SourceBacklightBrightnessAdjustment") {
        const int code = number(field(text, 0));
        return code >= 0 && code < brightness.size() ? brightness.at(code) : text;
    }
    // The whole text is both the index and the fallback, so a colour code outside 0-11 is shown as
    // stored.
    if (key == u"IlluminationColor")
        return fromList(colours, text, text);
    if (key == kSubstituteVinEnabledKey)
        return text == u"1" ? QStringLiteral("включён; VIN вводится отдельно для конкретного ТС")
                            : QStringLiteral("выключен");
    if (key == u"Can1Tco1Priority" || key == u"Can2Tco1Priority")
        return QStringLiteral("%1 (0–7)").arg(text);
    // Keys without a branch above, such as the tyre size or K, are shown as stored.
    return text;
}

} // namespace ovrant::qml
