// The calibration page's parameter list and what the controller does without
// a tachograph: captions, identifiers, the editable flags, the tyre
// circumference, the settings record of a job, the local-time corrections and
// the refusals before any read.

#include "calibration/calibration_parameter_codec.h"
#include "calibration_controller_rig.h"
#include "gui_test_main.h"
#include "qml/calibration/calibration_controller.h"
#include "qml/calibration/calibration_parameter_model.h"
#include "qml/settings/settings_controller.h"

#include <QSignalSpy>
#include <QTest>

using namespace ovrant::qml;
using ovrant::calibration::CalibrationParameter;
using ovrant::calibration::CalibrationParameterCodec;
using ovrant::calibration::ParameterAccess;
using Model = CalibrationParameterModel;

namespace {

// Sets only the identifier, name, access and valid flag. A test that needs a value adds it
// afterwards through setDisplayValue, as supportedAndEditable does for its valid rows.
CalibrationParameter parameter(quint16 did, const QString& name, ParameterAccess access, bool valid)
{
    CalibrationParameter p;
    p.did = did;
    p.name = name;
    p.access = access;
    p.valid = valid;
    return p;
}

} // namespace

// The model tests fill a CalibrationParameterModel through replace() and read it back through
// data(). The controller tests build a QmlCalibrationController with a null second argument, and
// all but one with null settings too, so its parameter list stays empty and they exercise only
// what works or refuses without a read. Each test makes its own objects, so the tests share no
// state and can run in any order. Qt Test pairs a slot with the one of the same name plus _data,
// which supplies its rows.
class TestCalibrationModel : public QObject {
    Q_OBJECT

private slots:
    void rolesAreTheSevenNames();
    void identifierIsFourUpperCaseDigits_data();
    void identifierIsFourUpperCaseDigits();
    void supportedAndEditable_data();
    void supportedAndEditable();
    void updateOutsideTheListEmitsNothing();
    void validParentHasNoRows();
    void captions_data();
    void captions();
    void tyreCircumference_data();
    void tyreCircumference();
    void editorLengthsFitTheLongestValue_data();
    void editorLengthsFitTheLongestValue();
    void settingsRecordComesFromTheSettings();
    void noSettingsKeepsTheDefaults();
    void localTimeIsClampedAndSilentWhenUnchanged();
    void editsOutsideTheListAreRefused();
    void refusalsBeforeARead();
    void saveMeasuredKOutsideItsRange_data();
    void saveMeasuredKOutsideItsRange();
    void resetImpulsesNeedsSomethingToReset();
};

// The numbers are written out instead of using the enum, so reordering the roles fails here. They
// run from Qt::UserRole + 1, which is 257, to 263. The names are what delegates bind to, so a
// renamed role would break them without a compile error.
void TestCalibrationModel::rolesAreTheSevenNames()
{
    Model model;
    const QHash<int, QByteArray> roles = model.roleNames();
    QCOMPARE(roles.size(), 7);
    QCOMPARE(roles.value(257), QByteArray("parameterIndex"));
    QCOMPARE(roles.value(258), QByteArray("label"));
    QCOMPARE(roles.value(259), QByteArray("identifier"));
    QCOMPARE(roles.value(260), QByteArray("value"));
    QCOMPARE(roles.value(261), QByteArray("supported"));
    QCOMPARE(roles.value(262), QByteArray("editable"));
    QCOMPARE(roles.value(263), QByteArray("notReadReason"));
    // With no display role, generic views get nothing from this model; delegates have to use the
    // named roles.
    QVERIFY(!roles.contains(Qt::DisplayRole));
}

// The text is zero-padded to four digits and the prefix is upper case as well: 0x00AB becomes
// 0X00AB, not 0xAB.
void TestCalibrationModel::identifierIsFourUpperCaseDigits_data()
{
    QTest::addColumn<int>("did");
    QTest::addColumn<QString>("text");
    QTest::newRow("clock") << 0xF90B << "0XF90B";
    QTest::newRow("small") << 0x00AB << "0X00AB";
    QTest::newRow("zero") << 0x0000 << "0X0000";
}

// The parameter is deliberately not valid, which shows that the identifier is available for a row
// whose value was never read.
void TestCalibrationModel::identifierIsFourUpperCaseDigits()
{
    QFETCH(int, did);
    QFETCH(QString, text);
    Model model;
    model.replace(
        {parameter(quint16(did), QStringLiteral("TimeDate"), ParameterAccess::ReadWrite, false)});
    QCOMPARE(model.data(model.index(0), Model::IdentifierRole).toString(), text);
}

// Supported follows from a successful read alone. Editable needs both that and write access, so a
// writable parameter that was not read is still locked, and a read-only one is supported but
// locked.
void TestCalibrationModel::supportedAndEditable_data()
{
    // The access is carried as an int, since a test column needs a type known to the Qt meta-type
    // system; the test casts it back to ParameterAccess.
    QTest::addColumn<int>("access");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("notRead");
    QTest::addColumn<bool>("supported");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not read") << int(ParameterAccess::ReadWrite) << false << true << false << false
                              << "ответ тахографа короче значения: 1 байт из 2";
    QTest::newRow("read, read-only")
        << int(ParameterAccess::ReadOnly) << true << false << true << false << "";
    QTest::newRow("read, writable")
        << int(ParameterAccess::ReadWrite) << true << false << true << true << "";
}

void TestCalibrationModel::supportedAndEditable()
{
    QFETCH(int, access);
    QFETCH(bool, valid);
    QFETCH(bool, notRead);
    QFETCH(bool, supported);
    QFETCH(bool, editable);
    QFETCH(QString, reason);
    CalibrationParameter p =
        parameter(CalibrationParameterCodec::K, QStringLiteral("kConstantOfRecordingEquipment"),
                  ParameterAccess(access), valid);
    p.notRead = notRead;
    p.notReadReason = reason;
    // Only a valid parameter gets a value. The unread row keeps none, and the value role must then
    // still agree with what displayValue() gives for it.
    if (valid)
        QVERIFY(CalibrationParameterCodec::setDisplayValue(p, QStringLiteral("3600"), nullptr));
    Model model;
    model.replace({p});
    const QModelIndex row = model.index(0);
    QCOMPARE(model.data(row, Model::SupportedRole).toBool(), supported);
    QCOMPARE(model.data(row, Model::EditableRole).toBool(), editable);
    QCOMPARE(model.data(row, Model::NotReadReasonRole).toString(), reason);
    QCOMPARE(model.data(row, Model::LabelRole).toString(), QStringLiteral("K (imp/km)"));
    // The index role is the row's position in the list, the number a delegate can hand back when
    // it refers to the parameter.
    QCOMPARE(model.data(row, Model::ParameterIndexRole).toInt(), 0);
    QCOMPARE(model.data(row, Model::ValueRole).toString(),
             CalibrationParameterCodec::displayValue(p));
    QVERIFY(!model.data(row, Qt::DisplayRole).isValid());
    // The list has one row, so index(1) lies past its end. The model must answer with an invalid
    // QVariant rather than read beyond the list.
    QVERIFY(!model.data(model.index(1), Model::LabelRole).isValid());
}

// Both edges are tried: -1, and rowCount(), which is 2 here and so one past the last row. Neither
// may emit dataChanged or alter a row. The update of row 1 then proves that the spy does see a
// real change.
void TestCalibrationModel::updateOutsideTheListEmitsNothing()
{
    Model model;
    const CalibrationParameter p = parameter(CalibrationParameterCodec::B6, QStringLiteral("B6"),
                                             ParameterAccess::ReadWrite, true);
    model.replace({p, p});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    CalibrationParameter other = p;
    other.name = QStringLiteral("B7");
    model.updateValue(-1, other);
    model.updateValue(model.rowCount(), other);
    QCOMPARE(changed.count(), 0);
    // The first row keeps its caption, so neither refused update was clamped onto it.
    QCOMPARE(model.data(model.index(0), Model::LabelRole).toString(), QStringLiteral("Выход B6"));
    model.updateValue(1, other);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
    // The caption comes from the name in the new record, so updateValue replaces the whole
    // parameter and not just its value: B7 now shows where B6 was.
    QCOMPARE(model.data(model.index(1), Model::LabelRole).toString(), QStringLiteral("Выход B7"));
    model.clear();
    QCOMPARE(model.rowCount(), 0);
}

// Qt's contract for a flat list: only the invalid root index has rows. A valid parent that
// reported the full count would make views that walk children see every row as a tree node.
void TestCalibrationModel::validParentHasNoRows()
{
    Model model;
    model.replace(CalibrationParameterCodec::descriptors());
    QCOMPARE(model.rowCount(), int(CalibrationParameterCodec::descriptors().size()));
    QCOMPARE(model.rowCount(model.index(0)), 0);
}

// A name without a caption comes back unchanged. The lookup is case sensitive, so can1tco1priority
// is treated as unknown although Can1Tco1Priority has a caption.
void TestCalibrationModel::captions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("output") << "B6"
                            << "Выход B6";
    QTest::newRow("mixed spelling") << "Can1Tco1Priority"
                                    << "CAN1: приоритет TCO1";
    QTest::newRow("case counts") << "can1tco1priority"
                                 << "can1tco1priority";
    QTest::newRow("unknown") << "Unknown"
                             << "Unknown";
}

// The loop over the descriptors does not depend on the data row. Because an unknown name falls
// back to itself, a label equal to its name means that a descriptor was added without a caption.
void TestCalibrationModel::captions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QCOMPARE(parameterLabel(name), caption);
    // Every parameter the tachograph has carries a caption of its own.
    for (const CalibrationParameter& p : CalibrationParameterCodec::descriptors())
        QVERIFY2(parameterLabel(p.name) != p.name, qPrintable(p.name));
}

// For the metric rows the result is pi times the rim diameter plus two sidewalls, rounded to whole
// millimetres. For 315/80 R22.5 the rim is 22.5 * 25.4 = 571.5 mm and the sidewalls add 2 * 315 *
// 0.8 = 504 mm, so 1075.5 * pi gives 3379. Comma and point are both accepted as decimal sign, and
// an empty length means that the marking was refused.
void TestCalibrationModel::tyreCircumference_data()
{
    QTest::addColumn<QString>("marking");
    QTest::addColumn<QString>("length");
    QTest::newRow("metric") << "315/80 R22.5"
                            << "3379";
    QTest::newRow("metric, comma") << "315/80 R22,5"
                                   << "3379";
    QTest::newRow("inch width") << "11 R22.5"
                                << "3285";
    QTest::newRow("flotation") << "31X10.5R15"
                               << "2467";
    QTest::newRow("inch, dash") << "6.15-13"
                                << "1841";
    QTest::newRow("overall mm") << "1080X425-484"
                                << "3390";
    QTest::newRow("overall mm, long dash") << "1080x425—484"
                                           << "3390";
    QTest::newRow("inch, comma and long dash") << "20,5—25"
                                               << "4674";
    QTest::newRow("width and rim mm") << "240-508 (9.00 R20)"
                                      << "2878";
    // At 900 mm the width is beyond the 800 mm limit of the metric form. The next row reads as a
    // 400 mm overall diameter on a 600 mm rim, which cannot be a tyre.
    QTest::newRow("too wide") << "900/80 R20"
                              << "";
    QTest::newRow("smaller than its rim") << "400X300-600"
                                          << "";
    QTest::newRow("empty") << "  "
                           << "";
    // The limits of the metric form: aspect 30..100 %, rim 12..30 in,
    // width 100..800 mm, each edge taken and the next value refused.
    const struct {
        const char* marking;
        const char* length;
    } limits[] = {
        {"315/29 R22.5", ""},     {"315/30 R22.5", "2389"}, {"315/100 R22.5", "3775"},
        {"315/101 R22.5", ""},    {"315/80 R11", ""},       {"315/80 R12", "2541"},
        {"315/80 R30", "3977"},   {"315/80 R31", ""},       {"99/80 R22.5", ""},
        {"100/80 R22.5", "2298"}, {"800/80 R22.5", "5817"}, {"801/80 R22.5", ""},
    };
    // The marking doubles as the row's tag, so a failing limit is named in the output.
    for (const auto& limit : limits)
        QTest::newRow(limit.marking) << limit.marking << limit.length;
}

// Each editor takes the longest value its parameter can hold, and no more
// (a tyre marking of 15 characters, a registration of 13, K up to 64255).
void TestCalibrationModel::editorLengthsFitTheLongestValue_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("length");
    QTest::newRow("tyre marking") << "tyreSize" << 15;
    QTest::newRow("registration") << "VehicleRegistrationNumber" << 13;
    QTest::newRow("VIN") << "vehicleIdentificationNumber" << 17;
    QTest::newRow("CAN VIN") << "CANvehicleIdentificationNumber" << 17;
    QTest::newRow("nation") << "vehicleRegistrationNation" << 3;
    QTest::newRow("K") << "kConstantOfRecordingEquipment" << 5;
    QTest::newRow("W") << "wVehicleCharacteristicConstant" << 5;
    QTest::newRow("L") << "lTyreCircumference" << 4;
    QTest::newRow("speed") << "SpeedAuthorised" << 14;
    QTest::newRow("odometer") << "HighResOdometer" << 14;
    // A length of 0 means that the editor sets no limit, not that it accepts no text.
    QTest::newRow("not limited") << "B6" << 0;
}

// The lengths depend on the parameter name alone, so a controller that has read nothing can
// answer.
void TestCalibrationModel::editorLengthsFitTheLongestValue()
{
    QFETCH(QString, name);
    QFETCH(int, length);
    QmlCalibrationController controller(nullptr, nullptr);
    QCOMPARE(controller.parameterMaximumLength(name), length);
}

// A marking that is refused must leave the controller untouched: no signal and no status text. An
// accepted one reports the length in the status, even though no parameters were read and there is
// no L in the list to fill.
void TestCalibrationModel::tyreCircumference()
{
    QFETCH(QString, marking);
    QFETCH(QString, length);
    QmlCalibrationController controller(nullptr, nullptr);
    QSignalSpy changed(&controller, &QmlCalibrationController::stateChanged);
    QCOMPARE(controller.calculateTireCircumference(marking), length);
    if (length.isEmpty()) {
        QCOMPARE(changed.count(), 0);
        QVERIFY(controller.statusText().isEmpty());
    } else {
        QCOMPARE(controller.statusText(), QStringLiteral("L рассчитана: %1 мм").arg(length));
    }
}

// Every setting is given a value of its own, so two fields swapped in the record would show up.
void TestCalibrationModel::settingsRecordComesFromTheSettings()
{
    QmlSettingsController settings(ovrant::qml::test::noDevices());
    settings.setCalibrationPort(QStringLiteral("/dev/ttyS7"));
    settings.setCalibrationBaud(57600);
    settings.setPelrinPort(QStringLiteral("/dev/ttyUSB3"));
    settings.setUsePelrin(true);
    settings.setWorkshopName(QStringLiteral("Мастерская"));
    settings.setWorkshopPost(QStringLiteral("101000"));
    settings.setWorkshopCity(QStringLiteral("Москва"));
    settings.setWorkshopStreet(QStringLiteral("Мясницкая 1"));
    settings.setWorkshopMark(QStringLiteral("0815"));
    QmlCalibrationController controller(&settings, nullptr);
    ovrant::calibration::CalibrationSettings record = controller.settings();
    QCOMPARE(record.port, QStringLiteral("/dev/ttyS7"));
    QCOMPARE(record.baud, 57600);
    QCOMPARE(record.pelrinPort, QStringLiteral("/dev/ttyUSB3"));
    // No setter above touches this rate; it is the same 10400 that a controller without settings
    // reports.
    QCOMPARE(record.pelrinBaud, 10400);
    QVERIFY(record.usePelrin);
    QCOMPARE(record.workshopName, QStringLiteral("Мастерская"));
    // The address is built from postcode, city and street, in that order, joined with a comma and
    // a blank.
    QCOMPARE(record.workshopAddress, QStringLiteral("101000, Москва, Мясницкая 1"));
    // The mark is text in the settings and a number in the record. It is read as decimal, so the
    // leading zero of 0815 is dropped and does not make it octal.
    QCOMPARE(record.workshopMark, 815);
    settings.setWorkshopMark(QStringLiteral("AB12"));
    // The record is built anew on each call, so the later change is visible without a new
    // controller. A mark that is not a number becomes 0.
    QCOMPARE(controller.settings().workshopMark, 0);
}

// A null settings pointer is a legal input: settings() falls back to the record's defaults, and
// the port and address stay empty.
void TestCalibrationModel::noSettingsKeepsTheDefaults()
{
    QmlCalibrationController controller(nullptr, nullptr);
    const ovrant::calibration::CalibrationSettings record = controller.settings();
    QCOMPARE(record.baud, 115200);
    QCOMPARE(record.pelrinBaud, 10400);
    QVERIFY(record.port.isEmpty());
    QVERIFY(record.workshopAddress.isEmpty());
    QCOMPARE(controller.localTimeHour(), 3);
    QCOMPARE(controller.sourceSpeedMask(), -1);
    // The manufacturer list is never empty. Its single row carries the id -1, which no real record
    // should match.
    QCOMPARE(controller.vehicleManufacturers().size(), 1);
    QCOMPARE(controller.vehicleManufacturers().at(0).toMap().value("id").toInt(), -1);
}

// The limits are 23 for the hour and -59 for the minute, so a correction may be negative. The
// comparison with the old value comes after clamping: 30 becomes 23, and a second 30 or a plain 23
// is then no change and emits nothing.
void TestCalibrationModel::localTimeIsClampedAndSilentWhenUnchanged()
{
    QmlCalibrationController controller(nullptr, nullptr);
    QSignalSpy changed(&controller, &QmlCalibrationController::stateChanged);
    controller.setLocalTimeHour(30);
    QCOMPARE(controller.localTimeHour(), 23);
    QCOMPARE(changed.count(), 1);
    controller.setLocalTimeHour(30);
    controller.setLocalTimeHour(23);
    QCOMPARE(changed.count(), 1);
    controller.setLocalTimeMinute(-75);
    QCOMPARE(controller.localTimeMinute(), -59);
    QCOMPARE(changed.count(), 2);
}

void TestCalibrationModel::editsOutsideTheListAreRefused()
{
    QmlCalibrationController controller(nullptr, nullptr);
    controller.setParameter(-1, QStringLiteral("1"));
    QCOMPARE(controller.lastError(), QStringLiteral("Неверный параметр"));
    QCOMPARE(controller.statusText(), QStringLiteral("Неверный параметр"));
    // Index 0 is refused as well, because the list is empty before a read.
    controller.setParameter(0, QStringLiteral("1"));
    QCOMPARE(controller.lastError(), QStringLiteral("Неверный параметр"));
    // Access by name reports the missing name, while access by index has only the general text.
    QVERIFY(!controller.setParameterValue(QStringLiteral("B6"), QStringLiteral("1")));
    QCOMPARE(controller.lastError(), QStringLiteral("Параметр B6 не найден"));
}

void TestCalibrationModel::refusalsBeforeARead()
{
    QmlCalibrationController controller(nullptr, nullptr);
    // A write says why it does not start; the rest refuse silently.
    controller.write(false);
    QCOMPARE(controller.statusText(),
             QStringLiteral("Запись не начата: сначала прочитайте параметры тахографа"));
    // The spy starts after write(), whose status text is a change of state that would otherwise be
    // counted.
    QSignalSpy changed(&controller, &QmlCalibrationController::stateChanged);
    controller.startAdjustment();
    controller.startImpulses();
    controller.stopImpulses();
    controller.detectCan(0);
    controller.findSourceSpeed();
    controller.cancelSourceSpeedSearch();
    QVERIFY(!controller.applyDetectedCan(0));
    QCOMPARE(changed.count(), 0);
    QVERIFY(!controller.busy());
    // This refusal comes after the signal count because, unlike the calls above, it sets an error
    // text.
    QVERIFY(!controller.applyDetectedSourceSpeed(0));
    QCOMPARE(controller.lastError(), QStringLiteral("Выбранный источник скорости не обнаружен"));
}

void TestCalibrationModel::saveMeasuredKOutsideItsRange_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("error");
    QTest::newRow("below") << 2399 << "Недопустимый Кф!!!";
    QTest::newRow("above the parameter's limit") << 64256 << "Недопустимый Кф!!!";
    // 2400 is the lowest value accepted: it passes the range check and fails only at the next
    // step, the lookup of the parameter in the empty list. The range is therefore checked first.
    QTest::newRow("before a read") << 2400 << "Параметр kConstantOfRecordingEquipment не найден";
}

void TestCalibrationModel::saveMeasuredKOutsideItsRange()
{
    QFETCH(int, value);
    QFETCH(QString, error);
    QmlCalibrationController controller(nullptr, nullptr);
    QVERIFY(!controller.saveMeasuredK(value));
    QCOMPARE(controller.lastError(), error);
}

// A reset with nothing to clear stays silent. A leftover error counts as something to clear: the
// failed setParameter sets one, and the second reset removes it and signals once.
void TestCalibrationModel::resetImpulsesNeedsSomethingToReset()
{
    QmlCalibrationController controller(nullptr, nullptr);
    QSignalSpy changed(&controller, &QmlCalibrationController::stateChanged);
    controller.resetImpulseMeasurement();
    QCOMPARE(changed.count(), 0);
    controller.setParameter(-1, QString());
    QCOMPARE(changed.count(), 1);
    controller.resetImpulseMeasurement();
    QCOMPARE(changed.count(), 2);
    QVERIFY(controller.lastError().isEmpty());
}

// The macro supplies the program's main function. The .moc include after it is needed because the
// Q_OBJECT class is defined in this .cpp file and not in a header.
OVRANT_GUI_TEST_MAIN(TestCalibrationModel)
#include "tst_calibration_model.moc"
