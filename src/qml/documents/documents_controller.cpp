/*
 * Runs the documents page: it lists successful calibrations, holds one selected row with what was
 * typed into it, and makes a certificate or sticker from that row. Creation goes from the selected
 * map through certificateData() to the PDF, then the preview, and for a certificate on to the XML
 * copy, the certificate row and the journal. Printing uses the field map of the last previewed
 * document, kept apart from the selection. The journal repository keeps its last error between
 * calls, so it is cleared before each journal read or write and looked at afterwards.
 */
#include "qml/documents/documents_controller.h"

#include "qml/documents/document_names.h"
#include "storage/app_paths.h"
#include "storage/calibration_repository.h"
#include "storage/certificate_repository.h"
#include "storage/certificate_xml_storage.h"
#include "storage/customer_master_repositories.h"
#include "storage/settings_repository.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace ovrant::qml {
namespace {

using documents::DocumentRenderer;
using documents::DocumentType;

// refresh() also compares the status with this text to tell whether an earlier journal read
// failed, so the failing reads in refresh() and select() must both set exactly this string.
const QString kJournalUnreadable = QStringLiteral("Не удалось прочитать журнал калибровок");
const QString kNotMade = QStringLiteral("Документ не создан");
const QString kNotPrinted = QStringLiteral("Печать не выполнена");

// The order number as the journal stores it and the certificate prints it:
// blank is 0 and prints blank; anything else is digits only once trimmed (no
// sign, no spaces inside) that fit the journal's integer, and both carry it
// without its leading zeros ("0015" is 15 on both), so that the certificate
// never prints one number while the journal keeps another.
bool readOrderNumber(const QVariant& value, QString* text, int* number)
{
    const QString trimmed = value.toString().trimmed();
    if (trimmed.isEmpty()) {
        *text = QString();
        *number = 0;
        return true;
    }
    for (const QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    // A digit string can still overflow: "2147483648" is one above the largest int and is refused.
    // *number is already overwritten by then, so the outputs count only when the result is true. A
    // typed "0" gives the text "0", unlike a blank.
    bool ok = false;
    *number = trimmed.toInt(&ok);
    if (!ok)
        return false;
    *text = QString::number(*number);
    return true;
}

QString textOf(const QVariantMap& map, const QString& key)
{
    return map.value(key).toString();
}

} // namespace

DocumentServices DocumentServices::system()
{
    DocumentServices services;
    services.writePdf = &DocumentRenderer::writePdf;
    services.createPreviewFile = &DocumentRenderer::createPreviewImageFile;
    services.writePreview = &DocumentRenderer::writePreviewImage;
    services.print = [](DocumentType type, const QVariantMap& fields, const QVariantMap& options,
                        QString* error, PrintFailure* failure) {
        return DocumentRenderer::printWithOptions(type, fields, options, error, failure);
    };
    services.openFolder = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    services.today = [] { return QDate::currentDate(); };
    return services;
}

QmlDocumentsController::QmlDocumentsController(QObject* parent)
    : QmlDocumentsController(DocumentServices::system(), parent)
{
}

QmlDocumentsController::QmlDocumentsController(DocumentServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_statusText(QStringLiteral("Откройте раздел документов для загрузки списка"))
{
}

QmlDocumentsController::~QmlDocumentsController() = default;

// Creates each repository on first use and keeps it, so building the controller opens none of
// them. Methods that use m_journal or m_certificates call this first; certificateData() is const
// and tests m_customers instead.
void QmlDocumentsController::ensureRepositories()
{
    if (!m_journal)
        m_journal = std::make_unique<storage::CalibrationRepository>();
    if (!m_certificates)
        m_certificates = std::make_unique<storage::CertificateRepository>();
    if (!m_customers)
        m_customers = std::make_unique<storage::CustomerRepository>();
}

// The result is always false, so a caller can fail and return in one statement. createDocument()
// ignores it for steps after the preview and returns true, since the document exists by then.
bool QmlDocumentsController::fail(const QString& error, const QString& status)
{
    m_lastError = error;
    m_statusText = status;
    emit selectedChanged();
    emit statusChanged();
    return false;
}

void QmlDocumentsController::refresh(const QString& tachoFilter, const QString& customerFilter)
{
    ensureRepositories();
    m_records.clear();
    m_journal->clearLastError();
    const QList<QVariantMap> rows =
        m_journal->searchSuccessfulCalibrations(tachoFilter, customerFilter);
    // An empty result is a valid answer, so only the error text tells a failed read from a search
    // that found nothing.
    if (!m_journal->lastError().isEmpty()) {
        emit recordsChanged();
        fail(m_journal->lastError(), kJournalUnreadable);
        return;
    }
    for (const QVariantMap& row : rows) {
        m_records.append(QVariantMap{
            {QStringLiteral("id"), row.value(QStringLiteral("Id"))},
            {QStringLiteral("order"), row.value(QStringLiteral("OrderNumber"))},
            {QStringLiteral("customer"), textOf(row, QStringLiteral("CustomerName"))},
            {QStringLiteral("date"), documentDate(row.value(QStringLiteral("RecordDateTime")))},
            {QStringLiteral("serial"), textOf(row, QStringLiteral("VuSerialNumber"))},
            {QStringLiteral("nextCalibration"),
             documentDate(row.value(QStringLiteral("NextCalibrationDate")))},
            {QStringLiteral("vehicle"), row.value(QStringLiteral("VehicleRegistrationNumber"))},
        });
    }
    emit recordsChanged();
    // A read that works again takes back the earlier read failure.
    if (m_statusText == kJournalUnreadable) {
        // Other statuses are left alone, so a message set just before refresh(), such as one about
        // a missing XML copy, survives a read that works.
        m_lastError.clear();
        m_statusText =
            hasSelection() ? QStringLiteral("Запись выбрана") : QStringLiteral("Запись не выбрана");
        emit selectedChanged();
        emit statusChanged();
    }
}

void QmlDocumentsController::select(int id)
{
    // The row already selected keeps what was typed for it.
    if (hasSelection() && m_selected.value(QStringLiteral("Id")).toInt() == id)
        return;
    ensureRepositories();
    m_hasEdits = false;
    m_journal->clearLastError();
    m_selected = m_journal->calibration(id);
    // An empty map with an error is a failed read; an empty map without one means that no row has
    // this id, and it ends below in the "not found" status.
    if (m_selected.isEmpty() && !m_journal->lastError().isEmpty()) {
        fail(m_journal->lastError(), kJournalUnreadable);
        return;
    }
    if (!m_selected.isEmpty()) {
        // The unique_ptr takes ownership of the returned customer. When the name is known, the
        // customer record's address and phone go over the row's; otherwise the row's own values,
        // if there are any, stay.
        const std::unique_ptr<storage::Customer> customer(
            m_customers->customerByName(textOf(m_selected, QStringLiteral("CustomerName"))));
        if (customer) {
            m_selected.insert(QStringLiteral("CustomerAddress"), customer->address);
            m_selected.insert(QStringLiteral("CustomerPhone"), customer->phone);
        }
    }
    m_lastError.clear();
    m_statusText = m_selected.isEmpty() ? QStringLiteral("Запись не найдена")
                                        : QStringLiteral("Запись выбрана");
    emit selectedChanged();
    emit statusChanged();
}

void QmlDocumentsController::clearSelection()
{
    // The previewed document is kept: m_documentData is not touched here, so printPreview() can
    // still print it after the selection is gone.
    m_selected.clear();
    m_hasEdits = false;
    m_lastError.clear();
    m_statusText = QStringLiteral("Запись не выбрана");
    emit selectedChanged();
    emit statusChanged();
}

bool QmlDocumentsController::removeSelected()
{
    ensureRepositories();
    const int id = m_selected.value(QStringLiteral("Id")).toInt();
    m_journal->clearLastError();
    const auto removal =
        id > 0 ? m_journal->removeCalibration(id) : storage::CalibrationRepository::Removal::Failed;
    if (removal == storage::CalibrationRepository::Removal::Removed) {
        clearSelection();
        refresh();
        m_statusText = QStringLiteral("Запись удалена");
        emit statusChanged();
        return true;
    }
    if (removal == storage::CalibrationRepository::Removal::Gone) {
        // Removed elsewhere: the list must no longer show it.
        const QString gone = m_journal->lastError();
        // The message was copied first because refresh() clears the journal's last error. fail()
        // comes last because clearSelection() would overwrite the texts it sets.
        clearSelection();
        refresh();
        return fail(gone, gone);
    }
    return fail(m_journal->lastError(), QStringLiteral("Не удалось удалить запись"));
}

void QmlDocumentsController::openDataFolder(const QString& folder)
{
    // Only the two document folders: a name from the page is never a path.
    QString path;
    if (folder == QStringLiteral("Сертификаты"))
        path = storage::AppPaths::certificateDirectory();
    else if (folder == QStringLiteral("Наклейки"))
        path = storage::AppPaths::stickerDirectory();
    else
        return;
    QDir().mkpath(path);
    m_services.openFolder(QUrl::fromLocalFile(path));
}

void QmlDocumentsController::updateSelectedValue(const QString& key, const QVariant& value)
{
    if (m_selected.isEmpty() || key.isEmpty())
        return;
    // Setting an equal value does not mark an edit, but it does not take back an earlier mark
    // either: typing a value and then restoring the old one leaves m_hasEdits true.
    if (m_selected.value(key) != value)
        m_hasEdits = true;
    m_selected.insert(key, value);
    m_lastError.clear();
    emit selectedChanged();
}

void QmlDocumentsController::applyDefaultValue(const QString& key, const QVariant& value)
{
    if (m_selected.isEmpty() || key.isEmpty())
        return;
    // Replaces the value without marking an edit, so a filled-in default does not count as typed.
    // A value already under the key is overwritten.
    m_selected.insert(key, value);
    emit selectedChanged();
}

// Builds the document's field map from the selected row, translating the journal's keys into the
// document's, for example VehicleIdentificationNumber into VehicleVin. It reads m_selected, so
// typed values are included, and the same map feeds the PDF, the preview, the XML copy and the
// database.
QVariantMap QmlDocumentsController::certificateData() const
{
    const auto copied = [this](const QString& key) { return m_selected.value(key); };
    const auto withDefault = [this](const QString& key, const QString& fallback) {
        // The test is contains() and not emptiness: a field that was blanked stays blank, and the
        // fallback applies only while the key is absent.
        return m_selected.contains(key) ? m_selected.value(key) : QVariant(fallback);
    };
    QVariantMap map;
    map.insert(QStringLiteral("OrderNumber"), copied(QStringLiteral("OrderNumber")));
    map.insert(QStringLiteral("CustomerName"), copied(QStringLiteral("CustomerName")));
    map.insert(QStringLiteral("VehicleVin"), copied(QStringLiteral("VehicleIdentificationNumber")));
    map.insert(QStringLiteral("VehicleTyreMarking"), copied(QStringLiteral("TyreSize")));
    map.insert(QStringLiteral("VehicleModel"), copied(QStringLiteral("VehicleModel")));
    map.insert(QStringLiteral("VehicleRegNumber"),
               copied(QStringLiteral("VehicleRegistrationNumber")));
    map.insert(QStringLiteral("VehicleOdometr"), copied(QStringLiteral("HighResOdometer")));
    map.insert(QStringLiteral("TachographManufacture"),
               copied(QStringLiteral("VuManufacturerName")));
    map.insert(QStringLiteral("TachographSerialNumber"), copied(QStringLiteral("VuSerialNumber")));
    map.insert(QStringLiteral("TachographSkzi"), copied(QStringLiteral("SkziNumber")));
    map.insert(QStringLiteral("TachographDateOfManufacture"),
               copied(QStringLiteral("VuManufacturingDate")));
    map.insert(QStringLiteral("TachographSettingsW"),
               copied(QStringLiteral("WVehicleCharacteristicConstant")));
    map.insert(QStringLiteral("TachographSettingsK"),
               copied(QStringLiteral("KConstantOfRecordingEquipment")));
    map.insert(QStringLiteral("TachographSettingsL"), copied(QStringLiteral("LTyreCircumference")));
    map.insert(QStringLiteral("TachographSettingsNextCalibr"),
               copied(QStringLiteral("NextCalibrationDate")));
    const QString partNumber = textOf(m_selected, QStringLiteral("VuPartNumber")).trimmed();
    map.insert(QStringLiteral("TachographModel"),
               partNumber.isEmpty() ? QString() : QStringLiteral("Зефал исп. ") + partNumber);
    map.insert(QStringLiteral("VehicleMark"), copied(QStringLiteral("VehicleMark")));
    map.insert(QStringLiteral("OrderDate"), copied(QStringLiteral("RecordDateTime")));
    map.insert(QStringLiteral("OrderMaster"), copied(QStringLiteral("OrderMaster")));
    map.insert(QStringLiteral("OrderResponsible"), copied(QStringLiteral("OrderResponsible")));
    map.insert(QStringLiteral("Inspection"), withDefault(QStringLiteral("Inspection"), "Нет"));
    map.insert(QStringLiteral("Manipulation"), withDefault(QStringLiteral("Manipulation"), "Нет"));
    map.insert(QStringLiteral("SetupTable"),
               withDefault(QStringLiteral("SetupTable"), "Стойка двери водителя"));
    map.insert(QStringLiteral("Note"),
               withDefault(QStringLiteral("Note"), "Эксплуатация только на территории РФ."));

    // Looked up again by the name now in the map: a customer name typed after the selection brings
    // that customer's address and phone. For an unknown name the values in m_selected are used.
    std::unique_ptr<storage::Customer> customer;
    if (m_customers)
        customer.reset(m_customers->customerByName(textOf(map, QStringLiteral("CustomerName"))));
    map.insert(QStringLiteral("CustomerAddress"),
               customer ? QVariant(customer->address) : copied(QStringLiteral("CustomerAddress")));
    map.insert(QStringLiteral("CustomerPhone"),
               customer ? QVariant(customer->phone) : copied(QStringLiteral("CustomerPhone")));

    const storage::SettingsRepository settings;
    const auto workshop = [&settings](const char* key) {
        return settings.value(QStringLiteral("WORKSHOP"), QString::fromLatin1(key), QString());
    };
    map.insert(QStringLiteral("WorkshopStigma"), workshop("mark"));
    map.insert(QStringLiteral("WorkshopName"), workshop("name"));
    map.insert(
        QStringLiteral("WorkshopAddress"),
        QStringLiteral("%1, %2, %3").arg(workshop("post"), workshop("city"), workshop("street")));
    map.insert(QStringLiteral("WorkshopPhone"), workshop("phone"));
    return map;
}

// Returns the path of the certificate's XML copy, reusing the file when the same fields were
// archived before. The caller takes an empty result as a copy that is still missing.
QString QmlDocumentsController::archiveCertificate(const QVariantMap& fields, QString* error) const
{
    const storage::CertificateXmlStorage archive;
    const QString sum = archive.checksum(fields);
    const QString known = archive.allChecksums().value(sum);
    if (!known.isEmpty()) {
        // The ledger is trusted only while its file is there; a file removed
        // since is written again under its own name.
        const QString path = QDir(archive.folderPath()).filePath(known);
        if (QFileInfo(path).isFile())
            return path;
        // Only a bare file name is written again; a ledger entry with a folder part fails the
        // comparison. That entry, or a name now held by something other than a file, goes on to a
        // fresh name.
        if (!QFileInfo::exists(path) && known == QFileInfo(known).fileName())
            return archive.saveCertificate(fields, known, nullptr, error);
    }
    // A name taken by another certificate's XML gets a number, as the PDF does.
    const QString name =
        QFileInfo(freeFilePath(archive.folderPath(), archive.fileNameFor(fields))).fileName();
    return archive.saveCertificate(fields, name, nullptr, error);
}

// Returns false until the PDF and its preview both exist and true afterwards, even when archiving
// or a database step fails, so the result tells whether there is a new preview to open. The order
// number is checked before the first write, so a bad one leaves no file behind.
bool QmlDocumentsController::createDocument(bool sticker)
{
    ensureRepositories();
    const int id = m_selected.value(QStringLiteral("Id")).toInt();
    if (id <= 0)
        return fail(QStringLiteral("Сначала выберите запись калибровки"), kNotMade);
    QVariantMap map = certificateData();
    int orderNumber = 0;
    if (!sticker) {
        QString orderText;
        if (!readOrderNumber(map.value(QStringLiteral("OrderNumber")), &orderText, &orderNumber))
            return fail(QStringLiteral("Номер заказа должен быть целым числом"), kNotMade);
        map.insert(QStringLiteral("OrderNumber"), orderText);
        m_selected.insert(QStringLiteral("OrderNumber"), orderText);
    }

    // A certificate of this row made today whose XML is still missing is made
    // again in place: the same PDF and the same certificate row.
    const QDate today = m_services.today();
    // -1 means a new certificate. A retry needs the same journal row, the same day and a
    // certificate row that still exists with no document path; its PDF path is then reused and the
    // file written over, where a new certificate would get a numbered name.
    int retriedRow = -1;
    QString pdfPath;
    if (!sticker && m_unarchived.journalId == id && m_unarchived.day == today) {
        const QVariantMap row = m_certificates->certificate(m_unarchived.certificateId);
        if (!row.isEmpty() && row.value(QStringLiteral("DocumentPath")).toString().isEmpty()) {
            retriedRow = m_unarchived.certificateId;
            pdfPath = m_unarchived.pdfPath;
        }
    }

    const DocumentType type = sticker ? DocumentType::Sticker : DocumentType::Certificate;
    const QString folder =
        sticker ? storage::AppPaths::stickerDirectory() : storage::AppPaths::certificateDirectory();
    QDir().mkpath(folder);
    if (pdfPath.isEmpty()) {
        pdfPath = freeFilePath(
            folder, documentFileName(sticker, map.value(QStringLiteral("OrderDate")),
                                     textOf(map, QStringLiteral("TachographSerialNumber")), today));
    }
    QString error;
    if (!m_services.writePdf(pdfPath, type, map, &error))
        return fail(error, QStringLiteral("Ошибка формирования документа"));
    // Kept when writePdf() fails, so another attempt can still find the row to complete. After a
    // written PDF it is dropped, and set again below only if the XML copy is missing once more.
    if (!sticker)
        m_unarchived = UnarchivedCertificate();

    const QString previewPath = m_services.createPreviewFile(&error);
    // The preview fields change only after both steps succeed, so a failure leaves the earlier
    // preview printable. It also returns before anything is archived or recorded.
    if (previewPath.isEmpty() || !m_services.writePreview(previewPath, type, map, &error))
        return fail(error, QStringLiteral("PDF создан, но предпросмотр недоступен"));
    m_previewSource = QUrl::fromLocalFile(previewPath).toString();
    m_previewTitle = sticker ? QStringLiteral("Предпросмотр наклейки")
                             : QStringLiteral("Предпросмотр сертификата");
    // This map is a snapshot for printPreview(): later edits of the selection do not reach the
    // printed document until it is created again.
    m_documentData = map;
    m_previewIsSticker = sticker;
    emit previewChanged();

    // From here on the document exists and its preview opens; a later step
    // that fails is said in the status.
    if (!sticker) {
        QString archiveError;
        const QString xmlPath = archiveCertificate(map, &archiveError);
        int certificateId = retriedRow;
        if (retriedRow > 0) {
            if (!m_certificates->updateCertificate(retriedRow, map) ||
                !m_certificates->updateCertificateFilePaths(retriedRow, xmlPath, pdfPath))
                certificateId = -1;
        } else {
            certificateId = m_certificates->saveCertificate(map, xmlPath, pdfPath, true);
        }
        if (certificateId < 0) {
            fail(m_certificates->lastError(),
                 QStringLiteral("PDF создан, но запись в БД не сохранена"));
            return true;
        }
        if (xmlPath.isEmpty())
            m_unarchived = UnarchivedCertificate{id, today, certificateId, pdfPath};
        QString journalError;
        m_journal->clearLastError();
        // A false result with no error text is taken to mean that the update matched no row, so
        // the message is made here.
        if (!m_journal->updateCustomerAndOrder(id, textOf(map, QStringLiteral("CustomerName")),
                                               orderNumber)) {
            journalError = m_journal->lastError().isEmpty()
                               ? QStringLiteral("Запись калибровки %1 не найдена").arg(id)
                               : m_journal->lastError();
        }
        // Both errors can be present: the archive failure then chooses the summary, and the two
        // details are joined with "; ". The typed values stay marked as edits, as this branch
        // returns before the reset.
        if (!archiveError.isEmpty() || !journalError.isEmpty()) {
            QStringList errors;
            for (const QString& text : {archiveError, journalError}) {
                if (!text.isEmpty())
                    errors << text;
            }
            // The line shows the error over the status: the Russian summary
            // leads, the detail follows.
            const QString summary =
                archiveError.isEmpty()
                    ? QStringLiteral("Сертификат создан, но запись журнала не обновлена")
                    : QStringLiteral("Сертификат создан, но XML-копия не сохранена");
            fail(QStringLiteral("%1: %2").arg(summary, errors.join(QStringLiteral("; "))), summary);
            refresh();
            return true;
        }
        // What was typed is now in the certificate and the journal.
        m_hasEdits = false;
    }

    m_lastError.clear();
    // The sticker's words agree with it ("Наклейка создана").
    m_statusText = QStringLiteral("%1. Для печати нажмите «Печать…» в предпросмотре")
                       .arg(sticker ? QStringLiteral("Наклейка создана")
                                    : QStringLiteral("Сертификат создан"));
    emit selectedChanged();
    emit statusChanged();
    // Rereads the list, as the journal's customer and order number may have changed. It comes
    // after the status so that a failed read can report itself over the success text.
    refresh();
    return true;
}

bool QmlDocumentsController::createCertificate()
{
    return createDocument(false);
}

bool QmlDocumentsController::createSticker()
{
    return createDocument(true);
}

bool QmlDocumentsController::printPreview(const QVariantMap& options)
{
    if (m_documentData.isEmpty())
        return fail(QStringLiteral("Нет документа для печати"), kNotPrinted);
    QString error;
    // Starts as Failed, so a print function that returns false without setting it is reported as
    // an error, not as a cancellation.
    DocumentServices::PrintFailure failure = DocumentServices::PrintFailure::Failed;
    const DocumentType type =
        m_previewIsSticker ? DocumentType::Sticker : DocumentType::Certificate;
    if (m_services.print(type, m_documentData, options, &error, &failure)) {
        m_lastError.clear();
        m_statusText = QStringLiteral("Документ отправлен на печать");
        emit selectedChanged();
        emit statusChanged();
        return true;
    }
    if (failure == DocumentServices::PrintFailure::Cancelled)
        return fail(QString(), QStringLiteral("Печать отменена"));
    return fail(error, kNotPrinted);
}

} // namespace ovrant::qml
