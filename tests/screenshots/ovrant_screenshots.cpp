// Writes a PNG of every page and window-level dialog of the interface, in the
// light and the dark theme, so that people can look at the whole interface
// without a display:  ovrant_screenshots <folder>
// and checks a folder written before:  ovrant_screenshots --check <folder>
//
// The program's own controller and main window are used, against a temporary
// profile; nothing of the user's data is read or written.

#include "logging/application_logger.h"
#include "qml/documents/documents_controller.h"
#include "qml/settings/settings_controller.h"
#include "qml/shell/app_controller.h"
#include "storage/app_paths.h"
#include "storage/calibration_repository.h"
#include "storage/vehicle_configuration_repository.h"
#include "ui_inspection.h"
#include "update_site_rig.h"
#include "updates/update_page.h"
#include "updates/update_site.h"

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>
#include <optional>

// Drives the real interface through its states and records each one as a picture plus a list of
// findings. main sets up the environment and hands over to shootAll, which seeds the data, starts
// the loopback site, loads the main window and repeats the same tour for both themes. The shoot
// functions open pages and dialogs through one Shooter, which saves each picture and remembers its
// name and findings until writeManifest stores them at the end. The check mode reads those two
// lists back and turns faults into the exit code. The order matters: environment, then data and
// site, then controller, then engine.
Q_IMPORT_QML_PLUGIN(OvrantPlugin)

namespace {

// One picture name per line in UTF-8. writeManifest creates it and check reads it, so both must
// agree on this format.
const char* const kManifest = "screenshots.txt";
// Beside the pictures: what each one shows that a file of pixels cannot say
// (the open dialogs' texts, controls past their group, cut texts).
const char* const kFindings = "screenshots.json";

// Waits inside a nested event loop, so timers, transitions, network replies and rendering go on
// meanwhile. A plain sleep would freeze the interface and the picture would show the state from
// before the wait.
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Lets the stack finish its transition and the scene render.
void settle(QObject* stack)
{
    // The wait is bounded: a stack that stays busy for 5 seconds is photographed as it is, rather
    // than hanging the whole run.
    const QDeadlineTimer deadline(5000);
    while (stack->property("busy").toBool() && !deadline.hasExpired())
        pause(20);
    // The stack can stop being busy before the last frame is drawn, and a resize or an opened
    // dialog does not make it busy at all. The fixed extra wait covers those cases.
    pause(150);
}

// An image that is one colour (or nearly) shows nothing: blank.
bool looksBlank(const QImage& image)
{
    // An image that failed to load, or is under 100 pixels in either direction, counts as blank
    // without looking at its pixels.
    if (image.isNull() || image.width() < 100 || image.height() < 100)
        return true;
    // Sampling each seventh pixel of each seventh row is enough here. A 1280 by 720 picture gives
    // 183 columns and 103 rows, so at most 18849 samples, and a normal picture stops much earlier.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            colours.insert(image.pixel(x, y));
            // The ninth distinct colour proves that there is content. Up to eight are still taken
            // as blank, which leaves room for a background with a few near shades.
            if (colours.size() > 8)
                return false;
        }
    }
    return true;
}

// A dialog's picture must show its data; a control must stay inside its
// group. Cut texts are listed for the people who look at the pictures.
int checkFindings(const QString& folder)
{
    // Returns the number of faults, which check adds to its own. A findings file that is absent or
    // empty counts as one fault, so a folder with pictures alone does not pass.
    QFile file(QDir(folder).filePath(kFindings));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no %s in %s\n", kFindings, qPrintable(folder));
        return 1;
    }
    // Text that is not valid JSON gives a null document, whose array is empty. It therefore ends
    // in the same branch as an empty list and needs no separate parse check.
    const QJsonArray shots = QJsonDocument::fromJson(file.readAll()).array();
    if (shots.isEmpty()) {
        std::fprintf(stderr, "%s lists no picture\n", kFindings);
        return 1;
    }
    int failures = 0;
    for (const QJsonValue& value : shots) {
        const QJsonObject shot = value.toObject();
        const QString name = shot.value(QStringLiteral("file")).toString();
        for (const QJsonValue& dialog : shot.value(QStringLiteral("dialogs")).toArray()) {
            const QJsonObject d = dialog.toObject();
            // dialogBodyFault answers with a description of what is wrong with the body text. An
            // empty answer means that the dialog passes.
            const QString fault =
                ovrant::test::dialogBodyFault(d.value(QStringLiteral("body")).toString());
            if (!fault.isEmpty()) {
                std::fprintf(stderr, "%s: dialog %s (\"%s\"): %s\n", qPrintable(name),
                             qPrintable(d.value(QStringLiteral("name")).toString()),
                             qPrintable(d.value(QStringLiteral("title")).toString()),
                             qPrintable(fault));
                ++failures;
            }
        }
        // Each entry is the text that shoot stored for one control past its group. Its presence
        // alone is the fault, so a picture with three entries adds three failures.
        for (const QJsonValue& overflow : shot.value(QStringLiteral("overflow")).toArray()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(overflow.toString()));
            ++failures;
        }
        // Notes go to the standard output and leave the failure count alone, so cut text does not
        // make the check fail.
        for (const QJsonValue& cut : shot.value(QStringLiteral("cut")).toArray())
            std::printf("note: %s: cut text \"%s\"\n", qPrintable(name),
                        qPrintable(cut.toString()));
    }
    return failures;
}

// Returns the process exit code: 0 when there is no fault, otherwise 1. Faults in single pictures
// are collected instead of ending the loop, so one run reports them together.
int check(const QString& folder)
{
    QFile manifest(QDir(folder).filePath(kManifest));
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "no %s in %s\n", kManifest, qPrintable(folder));
        return 1;
    }
    int failures = 0;
    int count = 0;
    QTextStream lines(&manifest);
    while (!lines.atEnd()) {
        // Trimming removes stray blanks and line ends, and the empty lines that remain are skipped
        // without being counted as pictures.
        const QString name = lines.readLine().trimmed();
        if (name.isEmpty())
            continue;
        ++count;
        // A failed load leaves the image null, which covers a file that does not exist as well as
        // a damaged one. The null test comes before looksBlank because looksBlank would report the
        // same image as blank and hide the real cause.
        const QImage image(QDir(folder).filePath(name));
        if (image.isNull()) {
            std::fprintf(stderr, "missing or unreadable: %s\n", qPrintable(name));
            ++failures;
        } else if (looksBlank(image)) {
            std::fprintf(stderr, "blank: %s\n", qPrintable(name));
            ++failures;
        }
    }
    // Without this test an empty manifest would have nothing to fail on in the loop, and a run
    // that produced no picture would look like a good one as far as the pictures go.
    if (count == 0) {
        std::fprintf(stderr, "the manifest lists no image\n");
        return 1;
    }
    failures += checkFindings(folder);
    // The second number counts faults, not pictures. Two pictures, one of them with three
    // overflowing controls, are reported as 2 checked and 3 bad.
    std::printf("%d screenshots checked, %d bad\n", count, failures);
    return failures == 0 ? 0 : 1;
}

// Takes the pictures of one window and keeps the record of them. Call ready() first, then any
// number of shots, and writeManifest() once at the end, since names and findings stay in memory
// until then. The window and the navigation stack are borrowed, so the engine that owns them must
// outlive this object.
class Shooter {
public:
    Shooter(QQuickWindow* window, QString folder) : m_window(window), m_folder(std::move(folder))
    {
        // The stack is found by its object name in the QML. If that name changes there, the
        // pointer stays null and ready() reports it.
        m_stack = m_window->findChild<QObject*>(QStringLiteral("navigationStack"));
    }

    // Must be true before the other methods are used, because settle reads a property through this
    // pointer without testing it.
    bool ready() const { return m_stack != nullptr; }

    // Waits for the scene, grabs it, saves the PNG and then reads the findings from the same live
    // window. The name comes without an extension and must be unique in the run, or a later
    // picture overwrites an earlier one.
    bool shoot(const QString& name)
    {
        settle(m_stack);
        // grabWindow renders the window's whole scene, so the dialogs shown in the window's
        // overlay are in the picture along with the page.
        const QImage image = m_window->grabWindow();
        const QString file = name + QStringLiteral(".png");
        if (image.isNull() || !image.save(QDir(m_folder).filePath(file))) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            return false;
        }
        // The name is recorded only after the file is saved. A failed picture is thus reported by
        // the return value and does not appear in the manifest as a missing file.
        m_written << file;
        QJsonObject findings{{QStringLiteral("file"), file}};
        QJsonArray dialogs;
        // The findings are read straight after the grab, before any caller closes a dialog or
        // changes the page, so that they describe what the picture shows.
        for (const ovrant::test::OpenDialog& dialog : ovrant::test::openDialogs(m_window))
            dialogs.append(QJsonObject{{QStringLiteral("name"), dialog.name},
                                       {QStringLiteral("title"), dialog.title},
                                       {QStringLiteral("body"), dialog.body}});
        findings.insert(QStringLiteral("dialogs"), dialogs);
        QJsonArray overflow;
        for (const ovrant::test::Overflow& o :
             ovrant::test::controlsPastTheirGroup(m_window->contentItem()))
            overflow.append(o.toString());
        findings.insert(QStringLiteral("overflow"), overflow);
        findings.insert(QStringLiteral("cut"), QJsonArray::fromStringList(ovrant::test::cutTexts(
                                                   m_window->contentItem())));
        // One object per saved picture, in the same order as m_written. The file key ties the two
        // lists together for checkFindings.
        m_findings.append(findings);
        return true;
    }

    // Calls the window's own QML function and returns the page it created, or null when the call
    // gives none. QML functions with untyped parameters take and return QVariant, which is why
    // both arguments and the result are wrapped.
    QObject* openPage(const QString& fileName)
    {
        QVariant page;
        QMetaObject::invokeMethod(m_window, "openPage", Q_RETURN_ARG(QVariant, page),
                                  Q_ARG(QVariant, fileName), Q_ARG(QVariant, false));
        return page.value<QObject*>();
    }

    // Leaves the page by emitting the signal that its back button would use, then waits for the
    // stack. Callers do not touch the page pointer afterwards, as the stack may have destroyed the
    // page.
    void closePage(QObject* page)
    {
        QMetaObject::invokeMethod(page, "backRequested");
        settle(m_stack);
    }

    // Opens a dialog directly, photographs it and closes it again, so that the next shot starts
    // from the bare page. It suits dialogs that can be shown without the page preparing anything;
    // the others go through shootOpened.
    bool shootDialog(QObject* owner, const QString& objectName, const QString& name)
    {
        QObject* dialog = owner->findChild<QObject*>(objectName);
        if (!dialog) {
            std::fprintf(stderr, "no dialog %s\n", qPrintable(objectName));
            return false;
        }
        QMetaObject::invokeMethod(dialog, "open");
        // Gives the opening transition time to finish. The opened property becomes true only at
        // its end, so testing it at once would fail for an animated dialog.
        pause(300);
        if (!dialog->property("opened").toBool())
            std::fprintf(stderr, "dialog %s did not open\n", qPrintable(objectName));
        // Without this test a dialog that stayed shut would still give a good-looking picture of
        // the page behind it. The short circuit skips the picture and makes the call count as a
        // failure.
        const bool ok = dialog->property("opened").toBool() && shoot(name);
        // Closing is asked for even when the dialog was not reported as open, so that one which
        // opens late does not cover the following pictures.
        QMetaObject::invokeMethod(dialog, "close");
        pause(300);
        return ok;
    }

    // A dialog that the page's own code has just opened, then closed again.
    bool shootOpened(QObject* owner, const QString& objectName, const QString& name)
    {
        // The caller has only just triggered the opening, so the transition has to end before
        // opened can be trusted.
        pause(300);
        QObject* dialog = owner->findChild<QObject*>(objectName);
        if (!dialog || !dialog->property("opened").toBool()) {
            std::fprintf(stderr, "dialog %s did not open\n", qPrintable(objectName));
            return false;
        }
        const bool ok = shoot(name);
        QMetaObject::invokeMethod(dialog, "close");
        pause(300);
        return ok;
    }

    // Writes both lists in one go and returns false when either file cannot be opened. Existing
    // files are truncated, so a folder used before does not keep entries of an earlier run.
    bool writeManifest() const
    {
        QFile manifest(QDir(m_folder).filePath(kManifest));
        if (!manifest.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
            return false;
        for (const QString& file : m_written)
            manifest.write(file.toUtf8() + '\n');
        QFile findings(QDir(m_folder).filePath(kFindings));
        if (!findings.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        findings.write(QJsonDocument(m_findings).toJson());
        return true;
    }

    // For the shoot functions that resize the window. They must set it back to 1280 by 720, since
    // later pictures rely on that size.
    QQuickWindow* window() const { return m_window; }

private:
    QQuickWindow* m_window;
    QString m_folder;
    QObject* m_stack = nullptr;
    QStringList m_written;
    QJsonArray m_findings;
};

// Pairs the path that openPage expects with the base name of the picture. The theme suffix and the
// extension are added later.
struct PageShot {
    const char* file;
    const char* name;
};

// Pages that get one plain picture in each theme, without any interaction. The calibration page is
// absent because shootCalibration takes its plain picture itself.
const PageShot kPages[] = {
    {"download/DownloadPage.qml", "download"},
    {"documents/DocumentsPage.qml", "documents"},
    {"ddd/DddPage.qml", "ddd"},
    {"settings/SettingsPage.qml", "settings"},
};

// A workshop's journal as the documents page shows it: three tachographs
// calibrated for two customers of the sample directory, one attempt that
// failed. The first calibration's id.
int seedDocuments()
{
    using ovrant::storage::CalibrationRepository;
    // The texts are UTF-8 literals in plain char pointers, so each use goes through
    // QString::fromUtf8. Decoding them as Latin-1 would garble the Cyrillic.
    struct Row {
        const char* serial;
        const char* registration;
        const char* customer;
        int order;
        bool success;
    };
    // The last two rows share a serial number and a vehicle: order 120 fails and order 121
    // succeeds. The journal then shows a failed attempt followed by its repetition, which is why
    // four rows make three tachographs.
    const Row rows[] = {
        {"00123456", "А123ВС777", "ООО «Транс-Логистик»", 118, true},
        {"00219877", "В456ОР99", "ИП Белов С. Н.", 119, true},
        {"00300412", "Е789КХ50", "ООО «Транс-Логистик»", 120, false},
        {"00300412", "Е789КХ50", "ООО «Транс-Логистик»", 121, true},
    };
    int first = 0;
    CalibrationRepository journal;
    for (const Row& row : rows) {
        // Each record goes through the full sequence of start, fields, customer and order, finish.
        // The id from the start is what ties the later calls to this record.
        const int id = journal.startCalibrationRecord(QString::fromUtf8(row.serial), 1, 1,
                                                      QStringLiteral("ТахоСервис"),
                                                      QStringLiteral("Тверь"), 0);
        journal.updateCalibrationFields(
            id, {{"VehicleRegistrationNumber", QString::fromUtf8(row.registration)},
                 {"VehicleIdentificationNumber", "XTC65115R71234567"},
                 {"VuManufacturerName", "Атол Драйв"},
                 {"VuPartNumber", "1324"},
                 {"TyreSize", "315/80 R22.5"},
                 {"WVehicleCharacteristicConstant", 8000},
                 {"KConstantOfRecordingEquipment", 8000},
                 {"LTyreCircumference", 3250},
                 {"NextCalibrationDate", "2029-12-27"}});
        journal.updateCustomerAndOrder(id, QString::fromUtf8(row.customer), row.order);
        // The result is given last, once the fields are in place. Only the row for order 120 is
        // finished as unsuccessful.
        journal.finishCalibrationRecord(id, row.success, QString());
        // Zero stands for no id kept yet, so only the first row sets it. shootAll passes this id
        // to shootDocuments as the record to select.
        if (first == 0)
            first = id;
    }
    return first;
}

// The documents page with a selection, its documents tab, the preview of a
// certificate just made, the print form and the removal's question.
int shootDocuments(Shooter& shooter, ovrant::qml::QmlAppController& controller, int recordId,
                   const QString& suffix)
{
    // The directories as they are now: the start-up catalogues may have been
    // read before the samples went in.
    ovrant::qml::QmlSettingsController& settings = *controller.settings();
    settings.refreshMasters();
    settings.refreshCustomers(QString(), false);
    // The journal's customers are in the directory, with address and phone.
    const QString journalCustomers[][3] = {
        {QStringLiteral("ООО «Транс-Логистик»"), QStringLiteral("Самара, ул. Складская, 12"),
         QStringLiteral("+7 (846) 555-12-34")},
        {QStringLiteral("ИП Белов С. Н."), QStringLiteral("Самара, ул. Мичурина, 40"),
         QStringLiteral("+7 927 000-11-22")},
    };
    // This function runs once for each theme against the same directory. Names already listed are
    // left out, so the second pass does not add the same customers again.
    for (const auto& customer : journalCustomers) {
        bool listed = false;
        for (const QVariant& row : settings.customers())
            listed = listed || row.toMap().value("name").toString() == customer[0];
        if (!listed)
            settings.addCustomer(customer[0], customer[1], customer[2]);
    }
    settings.refreshCustomers(QString(), false);
    QObject* page = shooter.openPage(QStringLiteral("documents/DocumentsPage.qml"));
    if (!page) {
        std::fprintf(stderr, "the documents page did not open\n");
        return 1;
    }
    int failures = 0;
    // The selection is made through the controller, not by a click, and only after the page is
    // open, so that the page is there to react to it.
    controller.documents()->select(recordId);
    // A shot that fails returns false, and its negation adds 1 to the count. The same form is used
    // for the other shots, so one bad picture does not stop the tour.
    failures += !shooter.shoot(QStringLiteral("documents_selected") + suffix);
    QMetaObject::invokeMethod(page, "askRemove");
    pause(300);
    failures += !shooter.shoot(QStringLiteral("dialog_remove_record") + suffix);
    // The removal is turned down, not confirmed. The record is needed for the rest of this
    // function and again for the second theme.
    QMetaObject::invokeMethod(page->findChild<QObject*>(QStringLiteral("removeDialog")), "reject");
    pause(300);
    QMetaObject::invokeMethod(page, "showTab", Q_ARG(QVariant, 1));
    failures += !shooter.shoot(QStringLiteral("documents_order") + suffix);
    // Another row while the order has edits: the question first.
    const QVariantList records = controller.documents()->records();
    for (const QVariant& record : records) {
        // Any record other than the selected one will do. With the seeded journal there are
        // others, and with a single record the loop ends without the picture and without a
        // failure.
        const int other = record.toMap().value(QStringLiteral("id")).toInt();
        if (other == recordId)
            continue;
        // The edit makes the order differ from what is stored. Without it the click on another row
        // would have nothing to ask about and the dialog would not appear.
        controller.documents()->updateSelectedValue(QStringLiteral("VehicleMark"),
                                                    QStringLiteral("КАМАЗ"));
        // clickRecord is called with a place for its result, although the result is not used here.
        QVariant ignored;
        QMetaObject::invokeMethod(page, "clickRecord", Q_RETURN_ARG(QVariant, ignored),
                                  Q_ARG(QVariant, other), Q_ARG(QVariant, false));
        pause(300);
        failures += !shooter.shoot(QStringLiteral("dialog_discard_order") + suffix);
        QMetaObject::invokeMethod(page->findChild<QObject*>(QStringLiteral("discardOrderDialog")),
                                  "reject");
        pause(300);
        // One question is enough for the picture, so the loop ends at the first other record.
        break;
    }
    // The argument chooses the kind of document: false gives the certificate here, and the call
    // with true further down gives the sticker.
    QMetaObject::invokeMethod(page, "makeDocument", Q_ARG(QVariant, false));
    pause(300);
    failures += !shooter.shoot(QStringLiteral("dialog_document_preview") + suffix);
    if (QObject* print = page->findChild<QObject*>(QStringLiteral("previewPrintButton"))) {
        // Emitting clicked runs the handler of the button as a press would, so the print form
        // opens the way it does for a user.
        QMetaObject::invokeMethod(print, "clicked");
        pause(300);
        failures += !shooter.shoot(QStringLiteral("dialog_print_certificate") + suffix);
    } else {
        // Without the button there is no print form to photograph, so the missing picture is
        // counted here.
        ++failures;
    }
    // The print form lies over the preview that opened it, so it is closed first. Both must be
    // gone before the next document is made, or its preview would be covered.
    for (const char* name : {"printSettingsDialog", "documentPreviewDialog"}) {
        if (QObject* dialog = page->findChild<QObject*>(QLatin1String(name)))
            QMetaObject::invokeMethod(dialog, "close");
    }
    pause(300);
    QMetaObject::invokeMethod(page, "makeDocument", Q_ARG(QVariant, true));
    pause(300);
    if (QObject* print = page->findChild<QObject*>(QStringLiteral("previewPrintButton"))) {
        QMetaObject::invokeMethod(print, "clicked");
        pause(300);
        failures += !shooter.shoot(QStringLiteral("dialog_print_sticker") + suffix);
    }
    for (const char* name : {"printSettingsDialog", "documentPreviewDialog"}) {
        if (QObject* dialog = page->findChild<QObject*>(QLatin1String(name)))
            QMetaObject::invokeMethod(dialog, "close");
    }
    pause(300);
    // The selection belongs to the controller, which outlives the page. Clearing it lets the
    // documents page of the next theme start without a selected record.
    controller.documents()->clearSelection();
    shooter.closePage(page);
    return failures;
}

// The workshop's data (saved, as the documents print it) and a few masters
// and customers for the directory dialogs, one of each removed.
bool fillSamples(ovrant::qml::QmlSettingsController& settings)
{
    // Filled only when there is no name yet. A profile supplied by the caller through the
    // environment thus keeps its own workshop data, and the same rule protects its masters and
    // customers below.
    if (settings.workshopName().isEmpty()) {
        settings.setWorkshopName(QStringLiteral("ООО «Тахо-Сервис Поволжье»"));
        settings.setWorkshopPost(QStringLiteral("443080"));
        settings.setWorkshopCity(QStringLiteral("Самара"));
        settings.setWorkshopStreet(QStringLiteral("ул. Промышленная, д. 7, корп. 2"));
        settings.setWorkshopPhone(QStringLiteral("+7 (846) 200-30-40"));
        settings.setWorkshopMark(QStringLiteral("01234"));
    }
    // The directory is read again before the test, so that its emptiness is judged by what is
    // stored and not by a list that was never loaded.
    settings.refreshMastersFiltered(QString(), true);
    if (settings.masterDirectory().isEmpty()) {
        settings.addMaster(QStringLiteral("Смирнов Андрей Викторович"));
        settings.addMaster(QStringLiteral("Кузнецова Мария Олеговна"));
        settings.addMaster(QStringLiteral("Орлов Павел Игоревич"));
        // Takes the last entry in the order of the list, which need not be the master added last.
        // One removed entry is wanted so that the directory dialog can show that state too.
        settings.removeMaster(settings.masterDirectory().last().toMap().value("id").toInt());
    }
    settings.refreshCustomers(QString(), true);
    if (settings.customers().isEmpty()) {
        settings.addCustomer(QStringLiteral("ООО «Транс-Логистик»"),
                             QStringLiteral("Самара, ул. Складская, 12"),
                             QStringLiteral("+7 (846) 555-12-34"));
        settings.addCustomer(QStringLiteral("ИП Белов С. Н."), QString(),
                             QStringLiteral("+7 927 000-11-22"));
        settings.addCustomer(QStringLiteral("АО «Северный рейс»"),
                             QStringLiteral("Тольятти, Южное шоссе, 3"), QString());
        settings.removeCustomer(settings.customers().last().toMap().value("id").toInt());
    }
    // The setters above change only the object in memory as far as this function relies on them;
    // the documents need the data saved. A failure is reported with the text from lastError and
    // counted once by shootAll.
    if (!settings.save()) {
        std::fprintf(stderr, "the workshop data was not saved: %s\n",
                     qPrintable(settings.property("lastError").toString()));
        return false;
    }
    return true;
}

// An older log file with entries of every kind for the log viewer.
void writeSampleLog()
{
    // The file name must stay the same as the one that shootSettings looks for in the viewer,
    // otherwise the picture of the entries shows the file list instead.
    QFile file(QDir(ovrant::storage::AppPaths::logDirectory()).filePath("Ovrant.log.1"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    // One JSON object per line, with the levels info, warning and error, and one line that is
    // plain text. That line shows how the viewer treats an entry it cannot parse. Each raw string
    // is followed by its own line end, because a raw literal would take a backslash and n
    // literally.
    file.write(
        R"({"timestamp":"2026-03-02T08:15:01.120Z","level":"info","category":"app","operation":"Start","message":"Программа запущена"})"
        "\n"
        R"({"timestamp":"2026-03-02T08:15:03.480Z","level":"info","category":"protocol","operation":"Connect","message":"Порт ttyUSB0 открыт, 115200 бит/с"})"
        "\n"
        R"({"timestamp":"2026-03-02T08:16:10.002Z","level":"warning","category":"calibration","operation":"ReadParameters","message":"Тахограф ответил с задержкой 1200 мс"})"
        "\n"
        R"({"timestamp":"2026-03-02T08:17:45.731Z","level":"error","category":"download","operation":"ReadBlock","message":"Нет ответа от тахографа: блок 0x0B не получен после трёх попыток"})"
        "\n"
        "строка без разметки из старой версии\n"
        R"({"timestamp":"2026-03-02T08:18:00.000Z","level":"info","category":"firmware.update","operation":"Check","message":"Новых версий ПО нет"})"
        "\n");
    // The data has to reach the file before its time is set. Written out later, on closing, it
    // would move the modification time to the present.
    file.flush();
    // The time matches the last entry, 08:18 UTC, so the viewer lists the file with the date of
    // its contents and the picture does not depend on the day of the run.
    file.setFileTime(QDateTime(QDate(2026, 3, 2), QTime(8, 18), Qt::UTC),
                     QFileDevice::FileModificationTime);
}

// One shot per tab of a page (its `currentTab`), named prefix_tabN.
int shootTabs(Shooter& shooter, QObject* page, const QString& prefix, int count,
              const QString& suffix)
{
    // The property counts tabs from 0 and the file names count from 1. With the prefix settings
    // and the suffix _light, tab 0 gives settings_tab1_light and tab 5 gives settings_tab6_light.
    int failures = 0;
    for (int tab = 0; tab < count; ++tab) {
        page->setProperty("currentTab", tab);
        failures += !shooter.shoot(prefix + QStringLiteral("_tab%1").arg(tab + 1) + suffix);
    }
    return failures;
}

// Every tab of the settings page, its compact tab row and its dialogs, the log
// viewer with its file list and one file's entries.
int shootSettings(Shooter& shooter, const QString& suffix)
{
    QObject* page = shooter.openPage(QStringLiteral("settings/SettingsPage.qml"));
    if (!page) {
        std::fprintf(stderr, "the settings page did not open\n");
        return 1;
    }
    // The count must follow the number of tabs on the page. A tab added there gets no picture
    // until this number is raised.
    int failures = shootTabs(shooter, page, QStringLiteral("settings"), 6, suffix);
    page->setProperty("currentTab", 1);
    QQuickWindow* window = shooter.window();
    // The narrow window brings out the compact tab row. No pause is needed here, because shoot
    // waits for the layout before it grabs.
    window->resize(800, 720);
    failures += !shooter.shoot(QStringLiteral("settings_compact") + suffix);
    window->resize(1280, 720);
    // Object name in the QML first, picture name second. These dialogs can be opened on their own,
    // so the error and success messages appear without a real save or failure.
    const char* dialogs[][2] = {
        {"masterDirectoryDialog", "dialog_masters"},
        {"customerDirectoryDialog", "dialog_customers"},
        {"logViewerDialog", "dialog_log_files"},
        {"confirmSaveDialog", "dialog_save_confirm"},
        {"savedDialog", "dialog_saved"},
        {"saveErrorDialog", "dialog_save_error"},
        {"clearLogDialog", "dialog_clear_log"},
    };
    for (const auto& dialog : dialogs)
        failures += !shooter.shootDialog(page, QString::fromLatin1(dialog[0]),
                                         QString::fromLatin1(dialog[1]) + suffix);
    // The phone synchronisation as its button starts it: the search for a
    // phone runs.
    if (QObject* start = page->findChild<QObject*>(QStringLiteral("startUsbSyncButton"))) {
        // The last of the six tabs, which holds the button, so that the page behind the dialog is
        // the one a user would see.
        page->setProperty("currentTab", 5);
        pause(100);
        QMetaObject::invokeMethod(start, "clicked");
        failures += !shooter.shootOpened(page, QStringLiteral("usbSyncDialog"),
                                         QStringLiteral("dialog_usb_sync") + suffix);
        QObject* controller = page->property("controller").value<QObject*>();
        // The search was really started, so it has to be ended too. Closing the dialog alone would
        // leave a session running behind the following pictures.
        QMetaObject::invokeMethod(controller, "cancelUsbSync");
        // Cancelling takes effect with a delay, so the code waits for the session to report its
        // end, at most 10 seconds. Only then is the dialog closed.
        const QDeadlineTimer ended(10000);
        while (controller->property("usbSyncActive").toBool() && !ended.hasExpired())
            pause(50);
        QMetaObject::invokeMethod(page->findChild<QObject*>(QStringLiteral("usbSyncDialog")),
                                  "close");
        pause(200);
        // A successful save clears the cancelled session's error line.
        QMetaObject::invokeMethod(controller, "save");
    } else {
        std::fprintf(stderr, "no synchronisation button on the settings page\n");
        ++failures;
    }
    // The same dialog was photographed above with its file list. A viewer that does not exist was
    // counted as a failure there, so no second failure is added here.
    QObject* viewer = page->findChild<QObject*>(QStringLiteral("logViewerDialog"));
    if (viewer) {
        QMetaObject::invokeMethod(viewer, "open");
        pause(300);
        // openFile expects the whole entry from the viewer's list, not just a name. That is why
        // the list is searched for the sample file instead of passing its path.
        for (const QVariant& file : viewer->property("files").toList()) {
            if (file.toMap().value("name").toString() == QLatin1String("Ovrant.log.1"))
                QMetaObject::invokeMethod(viewer, "openFile", Q_ARG(QVariant, file));
        }
        pause(300);
        failures += !shooter.shoot(QStringLiteral("dialog_log_entries") + suffix);
        QMetaObject::invokeMethod(viewer, "close");
        pause(300);
    }
    shooter.closePage(page);
    return failures;
}

// Two vehicle configuration profiles for the profile dialogs (saving by
// names again updates them). The first one's id.
int seedVehicleProfiles()
{
    // The values are passed as strings, numbers included, and one set serves both profiles. The
    // second profile is there so that the editor has more than one row to list.
    const QVariantMap parameters{
        {"CAN1", "1;1;0"},
        {"CAN1_DK", "0;0;0;1"},
        {"CAN1_Interval_TCO1", "0"},
        {"Can1Tco1Priority", "3"},
        {"CAN2", "0;1;0"},
        {"EnableDM1", "17"},
        {"CANvehicleIdentificationNumberEnabled", "0"},
        {"kConstantOfRecordingEquipment", "8000"},
        {"wVehicleCharacteristicConstant", "8000"},
        {"PulsesPerRevolutionOfOutputShaft", "8"},
        {"lTyreCircumference", "3250"},
        {"tyreSize", "315/80 R22.5"},
        {"SpeedAuthorised", "90"},
    };
    ovrant::storage::VehicleConfigurationRepository profiles;
    // save stores the id through the pointer. The second call passes none, because only the first
    // profile is opened by the caller.
    int first = 0;
    profiles.save(0, QStringLiteral("Альфа Моторс"), QStringLiteral("Фургон 35"), parameters,
                  &first);
    profiles.save(0, QStringLiteral("Бета Трак"), QStringLiteral("Тягач 440"), parameters, nullptr);
    return first;
}

// The vehicle profile dialogs (save, editor, comparison before applying,
// removal) and the summary of a catalogue model.
int shootVehicleDialogs(Shooter& shooter, QObject* page, const QString& suffix)
{
    QObject* dialogs = page->findChild<QObject*>(QStringLiteral("vehicleConfigurationDialog"));
    QObject* selectors = page->findChild<QObject*>(QStringLiteral("vehicleSelectors"));
    QObject* controller = page->property("controller").value<QObject*>();
    // The dialogs, the selectors and the controller are all needed for what follows. Without one
    // of them the whole group is skipped and counted as a single failure.
    if (!dialogs || !selectors || !controller) {
        std::fprintf(stderr, "no vehicle dialogs on the calibration page\n");
        return 1;
    }
    const int profileId = seedVehicleProfiles();
    QVariantMap profile;
    // This controller method is declared in C++ with real types, so the result and the argument
    // must name QVariantMap and int exactly. QVariant, as used for the QML functions, would not
    // match and the call would fail.
    QMetaObject::invokeMethod(controller, "vehicleConfiguration",
                              Q_RETURN_ARG(QVariantMap, profile), Q_ARG(int, profileId));
    int failures = 0;
    // Expects the dialog to have been asked to open already. The dialogs are reached through
    // properties of their common owner, not by object name, so the caller passes the property name
    // used to close it.
    const auto shootOpen = [&](const char* dialogProperty, const QString& name) {
        pause(300);
        failures += !shooter.shoot(name + suffix);
        QObject* dialog = dialogs->property(dialogProperty).value<QObject*>();
        if (dialog)
            QMetaObject::invokeMethod(dialog, "close");
        pause(300);
    };

    // Nothing is read here, so the save dialog is given the rows a read
    // tachograph would offer.
    QMetaObject::invokeMethod(dialogs, "openSave", Q_ARG(QVariant, QString()),
                              Q_ARG(QVariant, QString()));
    QVariantList rows;
    QMetaObject::invokeMethod(
        controller, "configurationFieldList", Q_RETURN_ARG(QVariantList, rows),
        Q_ARG(QVariantMap, profile.value(QStringLiteral("parameters")).toMap()));
    // Set after openSave, so that these rows replace whatever the opening itself put there.
    dialogs->setProperty("previewFields", rows);
    shootOpen("saveDialog", QStringLiteral("dialog_vehicle_save"));

    QMetaObject::invokeMethod(dialogs, "openManager");
    shootOpen("managerDialog", QStringLiteral("dialog_vehicle_editor"));

    // Receives the complete profile map read above, since the comparison needs the parameters and
    // not just the id.
    QMetaObject::invokeMethod(dialogs, "openApply", Q_ARG(QVariant, profile));
    shootOpen("detailsDialog", QStringLiteral("dialog_vehicle_apply"));

    // The id and the label are filled in by hand because the dialog is opened here without the
    // button that normally sets them. It is only closed afterwards, never confirmed, so the
    // profile stays for the next theme.
    dialogs->setProperty("deleteId", profileId);
    dialogs->setProperty("deleteLabel", QStringLiteral("Альфа Моторс — Фургон 35"));
    QMetaObject::invokeMethod(dialogs->property("deleteDialog").value<QObject*>(), "open");
    shootOpen("deleteDialog", QStringLiteral("dialog_vehicle_delete"));

    // The first model of the first catalogue maker that has one.
    QVariantMap info;
    for (const QVariant& maker : controller->property("vehicleManufacturers").toList()) {
        const int makerId = maker.toMap().value(QStringLiteral("id")).toInt();
        // Entries with a negative id are not makers from the catalogue, so they are passed over.
        if (makerId < 0)
            continue;
        QVariantList models;
        QMetaObject::invokeMethod(controller, "vehicleModels", Q_RETURN_ARG(QVariantList, models),
                                  Q_ARG(int, makerId));
        // The model is taken from index 1, because the entry at index 0 is not a model. The list
        // therefore needs at least two entries, and a maker with fewer is skipped in favour of the
        // next one.
        if (models.size() > 1) {
            QMetaObject::invokeMethod(
                controller, "vehicleModelInfo", Q_RETURN_ARG(QVariantMap, info),
                Q_ARG(int, makerId),
                Q_ARG(int, models.at(1).toMap().value(QStringLiteral("id")).toInt()));
            break;
        }
    }
    QMetaObject::invokeMethod(selectors, "showSummary", Q_ARG(QVariant, info));
    pause(300);
    failures += !shooter.shoot(QStringLiteral("dialog_vehicle_summary") + suffix);
    QMetaObject::invokeMethod(selectors->property("summaryDialog").value<QObject*>(), "close");
    pause(300);
    return failures;
}

// Scrolls a page so that its named item is at the top, as far as the
// content goes.
void scrollPageTo(QObject* page, const char* name)
{
    auto* flickable = page->findChild<QQuickItem*>(QStringLiteral("pageFlickable"));
    auto* item = page->findChild<QQuickItem*>(QLatin1String(name));
    // A page without these items keeps its scroll position. The pictures are still taken, just not
    // aligned to the group.
    if (!flickable || !item)
        return;
    auto* content = flickable->property("contentItem").value<QQuickItem*>();
    // The furthest scroll position. It is negative when the content is shorter than the view,
    // which the qMax below turns into 0.
    const double end = flickable->property("contentHeight").toDouble() - flickable->height();
    // The position is measured in the content item, so it does not depend on how far the page is
    // scrolled at the moment.
    const double top = item->mapToItem(content, QPointF()).y();
    // With content 2000 high in a view of 600, the end is 1400. An item at 300 scrolls to 300 and
    // one at 1700 stops at 1400, so no empty space appears below the content.
    flickable->setProperty("contentY", qBound(0.0, top, qMax(0.0, end)));
}

// Every tab of the calibration page, its narrow form and its dialogs.
int shootCalibration(Shooter& shooter, const QString& suffix)
{
    QObject* page = shooter.openPage(QStringLiteral("calibration/CalibrationPage.qml"));
    if (!page) {
        std::fprintf(stderr, "the calibration page did not open\n");
        return 1;
    }
    // The plain page is taken first, before scrolling and tab changes alter it.
    int failures = !shooter.shoot(QStringLiteral("calibration") + suffix);
    // The tabs with the parameter group at the top.
    scrollPageTo(page, "parameterGroup");
    failures += shootTabs(shooter, page, QStringLiteral("calibration"), 5, suffix);
    QQuickWindow* window = shooter.window();
    // The narrow form: one column, the tab row scrolled to the chosen tab.
    window->resize(800, 900);
    // The layout has to adapt to the new width before scrollPageTo measures the position of the
    // group. Measured too early, the position would belong to the wide layout.
    pause(100);
    // Repeated after each resize, because the group sits at another height once the columns are
    // rearranged.
    scrollPageTo(page, "parameterGroup");
    failures += shootTabs(shooter, page, QStringLiteral("calibration_narrow"), 5, suffix);
    // A second, narrower width with its own prefix, so these pictures do not overwrite those taken
    // at 800 pixels.
    window->resize(480, 900);
    pause(100);
    scrollPageTo(page, "parameterGroup");
    failures += shootTabs(shooter, page, QStringLiteral("calibration_phone"), 5, suffix);
    page->setProperty("currentTab", 0);
    // Taken while the window is still 480 wide. The same dialog is photographed again at the full
    // width further down, under another name.
    failures += !shooter.shootDialog(page, QStringLiteral("kMeasurementDialog"),
                                     QStringLiteral("dialog_k_measurement_narrow") + suffix);
    // Back to the normal size before the remaining dialogs, with the page scrolled to its
    // information group as their background.
    window->resize(1280, 720);
    pause(100);
    scrollPageTo(page, "tachographInfoGroup");
    // The dialogs as the page opens them: the CAN speed of the first bus,
    // the speed source fresh, the refused write with the controller's text
    // and the finished one.
    QObject* controller = page->property("controller").value<QObject*>();
    QMetaObject::invokeMethod(page->findChild<QObject*>(QStringLiteral("canSpeedDialog")),
                              "openFor", Q_ARG(QVariant, 1));
    failures += !shooter.shootOpened(page, QStringLiteral("canSpeedDialog"),
                                     QStringLiteral("dialog_can_speed") + suffix);
    QMetaObject::invokeMethod(page->findChild<QObject*>(QStringLiteral("speedSourceDialog")),
                              "openFresh");
    failures += !shooter.shootOpened(page, QStringLiteral("speedSourceDialog"),
                                     QStringLiteral("dialog_speed_source") + suffix);
    // Emits the controller's signal with a sample text. The page reacts as to a real refusal and
    // opens its dialog, while no write is attempted.
    QMetaObject::invokeMethod(
        controller, "validationFailed",
        Q_ARG(QString, QStringLiteral("Запись не начата. Исправьте отмеченные красным "
                                      "параметры:\n• W (imp/km): требуется целое число от 0 "
                                      "до 64255, например 6000")));
    failures += !shooter.shootOpened(page, QStringLiteral("parameterCheckDialog"),
                                     QStringLiteral("dialog_parameter_check") + suffix);
    // Emitted the same way, so the success message can be shown although no tachograph was
    // written.
    QMetaObject::invokeMethod(
        controller, "writeSucceeded",
        Q_ARG(QString, QStringLiteral("Настройки тахографа успешно записаны.")));
    failures += !shooter.shootOpened(page, QStringLiteral("writeDoneDialog"),
                                     QStringLiteral("dialog_write_done") + suffix);
    const char* dialogs[][2] = {
        {"kMeasurementDialog", "dialog_k_measurement"},
        {"confirmSkipDialog", "dialog_registration_skip"},
        {"tyreInputErrorDialog", "dialog_tyre_input_error"},
        {"tyreFormatHelpDialog", "dialog_tyre_formats"},
    };
    for (const auto& dialog : dialogs)
        failures += !shooter.shootDialog(page, QString::fromLatin1(dialog[0]),
                                         QString::fromLatin1(dialog[1]) + suffix);
    // The K dialog's refusal, over the dialog.
    if (QObject* kDialog = page->findChild<QObject*>(QStringLiteral("kMeasurementDialog"))) {
        // The refusal belongs to the K dialog, so that one has to be open first. It is then looked
        // up beneath the dialog and not beneath the page.
        QMetaObject::invokeMethod(kDialog, "open");
        pause(300);
        QObject* refusal = kDialog->findChild<QObject*>(QStringLiteral("kErrorDialog"));
        if (refusal)
            QMetaObject::invokeMethod(refusal, "show",
                                      Q_ARG(QVariant, QStringLiteral("Недопустимый Кф!!!")));
        pause(300);
        // A refusal dialog that was not found counts as a failure, and the short circuit avoids a
        // picture that would show only the K dialog.
        failures += !refusal || !shooter.shoot(QStringLiteral("dialog_k_refused") + suffix);
        // Closed from the inside out: the refusal first, then the dialog below it.
        if (refusal)
            QMetaObject::invokeMethod(refusal, "close");
        QMetaObject::invokeMethod(kDialog, "close");
        pause(300);
    } else {
        ++failures;
    }
    // Runs while the calibration page is still open, because the vehicle dialogs are looked up
    // inside that page.
    failures += shootVehicleDialogs(shooter, page, suffix);
    shooter.closePage(page);
    return failures;
}

// The maker's site on the loopback, as the tests' update services see it:
// a page that publishes newer tachograph software and a newer program, and
// their files without signatures (so that nothing is ever flashed or started).
struct DemoSite {
    // Declared before the server, which is built from it. Members are destroyed in reverse order,
    // so the server goes first and the certificates outlive it.
    ovrant::test::TestCertificates certificates;
    std::unique_ptr<ovrant::test::HttpsTestServer> server;

    // Must succeed before the controller is created, because it writes the address of the loopback
    // site into the settings. On false shootAll gives up, since the updates would have no site to
    // ask.
    bool start()
    {
        if (!certificates.isValid()) {
            std::fprintf(stderr, "no test certificates: %s\n", qPrintable(certificates.error()));
            return false;
        }
        server = std::make_unique<ovrant::test::HttpsTestServer>(certificates);
        if (!server->listen())
            return false;
        server->setBody(QString::fromLatin1(ovrant::updates::kProductPagePath),
                        "<html><h2>Актуальная прошивка тахографа</h2><p>"
                        "<a href=\"/userfiles/tachographs/tacho_101_0102abcd.bin\">скачать</a></p>"
                        "<p><a href=\"/d/Ovrant-Setup-2.6.0.1.run\">Оврант 2.6.0.1</a></p></html>");
        // Neither file is signed: the update stops at the check, as it does
        // for a file that is not the maker's.
        server->setBody(QStringLiteral("/userfiles/tachographs/tacho_101_0102abcd.bin"),
                        QByteArray(671744, '\x5a'));
        server->setBody(QStringLiteral("/d/Ovrant-Setup-2.6.0.1.run"),
                        QByteArray(2 * 1048576, 'x'));
        // The base address goes into Settings.ini of the program folder, which main points to the
        // temporary profile unless the caller chose one. It is only known after listen, as it
        // comes from the running server.
        QSettings ini(QDir(ovrant::storage::AppPaths::programDirectory())
                          .filePath(QStringLiteral("Settings.ini")),
                      QSettings::IniFormat);
        ini.setValue(QLatin1String(ovrant::updates::kBaseUrlKey), server->base().toString());
        // sync forces the value onto the disk now. Only after that does status tell whether the
        // writing worked.
        ini.sync();
        return ini.status() == QSettings::NoError;
    }

    // Makes the controller's update traffic accept the test certificates. It has to be called
    // before initializeAfterUi, which starts the checks.
    void serve(ovrant::qml::QmlAppController& controller) const
    {
        // A copy is taken so that the factory holds its own certificate and does not depend on
        // this object when it is called later.
        const QSslCertificate ca = certificates.ca();
        controller.setUpdateNetworkFactory(
            [ca](QObject* parent) { return new ovrant::test::TrustingNetwork(ca, parent); });
        // The empty optional answers neither yes nor no, so the result does not depend on the
        // network state of the machine that runs the pictures.
        controller.setReachability([] { return std::optional<bool>(); });
    }
};

// The menu's update offers as the menu makes them (each once per menu, so
// the flag is reset), and the progress that their button starts; the updates
// themselves are started in the first theme only.
int shootUpdateDialogs(Shooter& shooter, ovrant::qml::QmlAppController& controller, QObject* menu,
                       bool startUpdates, const QString& suffix)
{
    // Given again for each theme, so that the offer has a device with the older software whatever
    // the monitoring found in the meantime.
    controller.setConnectedDeviceForTest(QStringLiteral("ttyUSB0"), QStringLiteral("0102ABCC"));
    int failures = 0;
    // Each row takes one update through its whole path: the flag that blocks a second offer, the
    // function that makes the offer, its dialog and picture, then the progress dialog and its
    // picture.
    const struct {
        const char* shownFlag;
        const char* offer;
        const char* offerDialog;
        const char* offerShot;
        const char* progressDialog;
        const char* progressShot;
    } updates[] = {
        {"firmwareUpdateDialogShown", "offerFirmwareUpdate", "firmwareOfferDialog",
         "dialog_firmware_offer", "firmwareProgressDialog", "dialog_firmware_progress"},
        {"ovrantUpdateDialogShown", "offerProgramUpdate", "ovrantOfferDialog",
         "dialog_program_offer", "ovrantProgressDialog", "dialog_program_progress"},
    };
    for (const auto& update : updates) {
        menu->setProperty(update.shownFlag, false);
        QMetaObject::invokeMethod(menu, update.offer);
        failures += !shooter.shootOpened(menu, QLatin1String(update.offerDialog),
                                         QLatin1String(update.offerShot) + suffix);
        QObject* offer = menu->findChild<QObject*>(QLatin1String(update.offerDialog));
        QObject* progress = menu->findChild<QObject*>(QLatin1String(update.progressDialog));
        // Both are needed for the progress picture. If one is missing, this update counts one
        // failure and the loop goes on to the next.
        if (!offer || !progress) {
            ++failures;
            continue;
        }
        if (startUpdates) {
            // Emitting the signal has the effect of the offer's own button, so the download from
            // the loopback site really begins.
            QMetaObject::invokeMethod(offer, "updateRequested");
            // Leaves time for the file to be fetched and checked, so the progress dialog shows a
            // state with content. shootOpened then verifies that the dialog is open.
            pause(1500);
        } else {
            // The update is not started a second time. The progress dialog is simply opened, which
            // is enough to show it in the other theme.
            QMetaObject::invokeMethod(progress, "open");
        }
        failures += !shooter.shootOpened(menu, QLatin1String(update.progressDialog),
                                         QLatin1String(update.progressShot) + suffix);
    }
    return failures;
}

// Returns the exit code for the whole run. Problems with the folder, the site or the main window
// end it at once, since no picture would be possible; later ones are counted and the tour goes on.
int shootAll(const QString& folder)
{
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    // The folders must exist before anything is stored in them: the log, the journal, the settings
    // file with the site's address and the sample log.
    ovrant::storage::AppPaths::ensureDirectories();
    ovrant::logging::ApplicationLogger::initialize(ovrant::storage::AppPaths::logDirectory(), true);

    // Seeded before the controller is created, so that the journal is complete when the interface
    // first reads it.
    const int documentRecord = seedDocuments();
    int failures = 0;
    DemoSite site;
    if (!site.start())
        return 1;
    {
        // The enclosing block ends before the logger is shut down, so the controller, the engine
        // and the window can still log while they are destroyed. Within it the controller is
        // declared before the engine and therefore outlives it, since the QML refers to it as app.
        ovrant::qml::QmlAppController controller(QStringList{QStringLiteral("--qml-pages-test")},
                                                 nullptr);
        // The scene graph hands its textures to deleteLater() when the window
        // goes; let them go (after the engine) before the program ends.
        auto dropDeferred = qScopeGuard(
            [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); });
        // The largest font the settings allow is there from the start, as a
        // stored one is: the menu must lay out at once.
        controller.settings()->setFontSize(ovrant::qml::QmlSettingsController::kMaxFontSize);
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qml"));
        // Has to come before load, because the bindings in Main.qml look up app while the window
        // is being created.
        engine.rootContext()->setContextProperty(QStringLiteral("app"), &controller);
        engine.load(QUrl(QStringLiteral("qrc:/qml/Ovrant/shell/Main.qml")));
        // A QML file that fails to load leaves the list of root objects empty, so the list is
        // tested before its first element is taken.
        auto* window = engine.rootObjects().isEmpty()
                           ? nullptr
                           : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        if (!window) {
            std::fprintf(stderr, "the main window did not load\n");
            return 1;
        }
        Shooter shooter(window, folder);
        if (!shooter.ready())
            return 1;
        // A tachograph with older software is connected; the start-up checks
        // find the newer versions on the site.
        site.serve(controller);
        controller.setConnectedDeviceForTest(QStringLiteral("ttyUSB0"), QStringLiteral("0102ABCC"));
        // Stands in for a running tachograph write. The controller asks through the function
        // below, so flipping this variable later is enough to change its answer.
        bool writing = false;
        controller.addWriteInProgressSource([&writing] { return writing; });
        // Comes after the network, the device and the write source are in place, so that the
        // start-up checks already use them.
        controller.initializeAfterUi();
        const QDeadlineTimer checked(15000);
        // Both results are needed, the tachograph software and the program, and they arrive
        // independently. The wait ends when both are there or after 15 seconds.
        while (!(!controller.availableFirmwareVersion().isEmpty() &&
                 controller.ovrantUpdateAvailable()) &&
               !checked.hasExpired())
            pause(50);
        // The monitoring's first scan finds no tachograph here; the connected
        // one is given again.
        controller.setConnectedDeviceForTest(QStringLiteral("ttyUSB0"), QStringLiteral("0102ABCC"));
        // Counted but not fatal: the rest of the interface can still be photographed without the
        // update offers.
        if (!controller.firmwareUpdateAvailable() || !controller.ovrantUpdateAvailable()) {
            std::fprintf(stderr, "the site's versions were not found\n");
            ++failures;
        }
        // The offers that opened by themselves wait for their own pictures.
        QObject* startMenu = window->findChild<QQuickItem*>(QStringLiteral("navigationStack"))
                                 ->property("currentItem")
                                 .value<QObject*>();
        for (const char* offer : {"firmwareOfferDialog", "ovrantOfferDialog"})
            if (QObject* dialog = startMenu->findChild<QObject*>(QLatin1String(offer)))
                QMetaObject::invokeMethod(dialog, "close");
        pause(300);
        // Taken before the font is set back, while the menu still has the size it was first laid
        // out with.
        failures += !shooter.shoot(QStringLiteral("menu_largest_font_light"));
        // OVRANT_SHOT_FONT shoots every picture at another font size (the
        // default 12 otherwise), to look at the dialogs at the largest one.
        const int shotFont = qEnvironmentVariableIntValue("OVRANT_SHOT_FONT");
        controller.settings()->setFontSize(shotFont > 0 ? shotFont : 12);
        failures += !fillSamples(*controller.settings());
        writeSampleLog();

        // The light theme must stay first only in the sense that it is the one that starts the
        // updates; shootUpdateDialogs is told so by the comparison with Light below.
        for (const QString& theme : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
            controller.settings()->setTheme(theme);
            // Ends each picture name with _light or _dark, so the two passes do not overwrite each
            // other.
            const QString suffix = QLatin1Char('_') + theme.toLower();
            failures += !shooter.shoot(QStringLiteral("menu") + suffix);
            // The one-column form of a window narrower than 640 pixels.
            window->resize(560, 900);
            failures += !shooter.shoot(QStringLiteral("menu_narrow") + suffix);
            // The normal size is restored before the pages, which are photographed at 1280 by 720.
            window->resize(1280, 720);
            for (const PageShot& shot : kPages) {
                QObject* page = shooter.openPage(QString::fromLatin1(shot.file));
                if (!page) {
                    std::fprintf(stderr, "page %s did not open\n", shot.file);
                    ++failures;
                    // A page that does not open costs one failure, and the other pages still get
                    // their pictures.
                    continue;
                }
                failures += !shooter.shoot(QString::fromLatin1(shot.name) + suffix);
                shooter.closePage(page);
            }
            failures += shootDocuments(shooter, controller, documentRecord, suffix);
            failures += shootSettings(shooter, suffix);
            failures += shootCalibration(shooter, suffix);
            // Looked up again in each pass, after the pages have been closed, when the menu is the
            // current item of the stack. While a page is open this would return the page.
            QObject* menu = window->findChild<QQuickItem*>(QStringLiteral("navigationStack"))
                                ->property("currentItem")
                                .value<QObject*>();
            failures += !shooter.shootDialog(window, QStringLiteral("workshopDataDialog"),
                                             QStringLiteral("dialog_workshop_data") + suffix);
            // Closing the window while a tachograph write runs.
            writing = true;
            // With the write reported as running, the window refuses to close and shows the dialog
            // instead. The flag must be set first, or the window would really close and end the
            // tour.
            window->close();
            failures += !shooter.shootOpened(window, QStringLiteral("closeBlockedDialog"),
                                             QStringLiteral("dialog_close_blocked") + suffix);
            // Taken back at once, so that the steps after it are not treated as happening during a
            // write.
            writing = false;
            if (menu) {
                failures += shootUpdateDialogs(shooter, controller, menu,
                                               theme == QLatin1String("Light"), suffix);
                failures += !shooter.shootDialog(menu, QStringLiteral("ovrantUpdatedDialog"),
                                                 QStringLiteral("dialog_program_updated") + suffix);
            } else {
                ++failures;
            }
        }
        // Written even when some shots failed. The manifest then lists the pictures that were
        // saved, and the failures show in the exit code.
        if (!shooter.writeManifest()) {
            std::fprintf(stderr, "could not write the manifest\n");
            ++failures;
        }
    }
    ovrant::logging::ApplicationLogger::shutdown();
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Checking only reads files, so it gets by with a plain QGuiApplication and needs neither the
    // temporary profile nor the main window.
    if (argc == 3 && qstrcmp(argv[1], "--check") == 0) {
        QGuiApplication app(argc, argv);
        return check(QString::fromLocal8Bit(argv[2]));
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: ovrant_screenshots <folder> | --check <folder>\n");
        // A wrong call returns 2, which scripts can tell from the 1 of a run with failures.
        return 2;
    }
    // Made absolute before the program starts, so the pictures land in the folder meant by the
    // caller even if the working directory changes.
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();

    // A temporary profile unless the caller gave one.
    QTemporaryDir profile;
    // Environment variables are set here, ahead of the application object, because Qt and the
    // program read them during start-up. A value given by the caller is kept, which allows
    // pictures of a prepared profile.
    if (qEnvironmentVariableIsEmpty("LOCALAPPDATA"))
        qputenv("LOCALAPPDATA", QFile::encodeName(profile.filePath(QStringLiteral("local"))));
    if (qEnvironmentVariableIsEmpty("OVRANT_PROGRAM_DIR"))
        qputenv("OVRANT_PROGRAM_DIR",
                QFile::encodeName(profile.filePath(QStringLiteral("program"))));
    // Preview images, the QML cache and the instance socket stay in the
    // profile too, and go with it.
    for (const char* name : {"tmp", "cache", "instances"})
        QDir(profile.path()).mkpath(QLatin1String(name));
    // Unlike the variables around them, these two are replaced even if the caller has set them, so
    // previews and caches do not end up in the user's own folders.
    qputenv("TMPDIR", QFile::encodeName(profile.filePath(QStringLiteral("tmp"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(profile.filePath(QStringLiteral("cache"))));
    if (qEnvironmentVariableIsEmpty("OVRANT_INSTANCE_DIR"))
        qputenv("OVRANT_INSTANCE_DIR",
                QFile::encodeName(profile.filePath(QStringLiteral("instances"))));
    // The offscreen platform needs no display, and the software backend below needs no graphics
    // hardware. Either can be overridden by the caller to compare with real rendering.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");

    // Created after the temporary profile and therefore destroyed before it, so the folder is
    // removed only once the application object is gone.
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvent"));
    QCoreApplication::setApplicationName(QStringLiteral("Ovrant"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.5.0.189"));
    return shootAll(folder);
}
