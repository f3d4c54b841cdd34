/*
 * Takes a data file from its path or bytes to a filled report. The type comes from the first two
 * bytes and selects how the data is split into blocks and parsed; scans over the whole data, the
 * inventories, the analysis and a readable summary follow. The steps share one DddReport and build
 * on what earlier ones put there, so their order matters. Problems with the file are told through
 * an optional error text, and an unrecognised file still gives a report.
 */
#include "ddd/ddd_decoder.h"
#include "ddd/ddd_compact_rows.h"

#include "ddd/activity_analyzer.h"
#include "ddd/activity_internal.h"
#include "ddd/ddd_block_names.h"
#include "ddd/ddd_card_internal.h"
#include "ddd/ddd_fields.h"
#include "ddd/ddd_keys.h"
#include "ddd/ddd_pipeline_internal.h"
#include "ddd/ddd_vu_internal.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace ovrant::ddd {

namespace {

// Lets a caller report the cause and return an empty report in one statement; a null error just
// drops the text.
DddReport fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return DddReport();
}

bool failRead(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Both separators count on every platform, so a path written on Windows is cut correctly
// elsewhere: "a/b\c.ddd" gives "c.ddd". Without a separator the whole path is the name.
QString fileNamePart(const QString& path)
{
    const qsizetype slash =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return slash < 0 ? path : path.mid(slash + 1);
}

QVariantMap descriptionRow(const QString& description, const QString& value)
{
    return QVariantMap{{keys::description, description}, {keys::value, value}};
}

// Reads blocks, ASN.1 rows and printable strings from the report, so it has to run after the steps
// that fill them.
QString buildStructureText(const DddReport& report)
{
    QString text;
    text += QStringLiteral("Файл: ") + report.fileName + QLatin1Char('\n');
    text += QStringLiteral("Тип: ") + Decoder::typeName(report.fileType) + QLatin1Char('\n');
    text += QStringLiteral("Размер: ") + QString::number(report.size) + QStringLiteral(" байт\n\n");
    text += QStringLiteral("Секции DDD:\n");
    for (const DddBlock& block : report.blocks) {
        text += QStringLiteral("  ") + block.fileNumber + QStringLiteral("  ") + block.name +
                QStringLiteral(", смещение ") + QString::number(block.offset) +
                QStringLiteral(", размер ") + QString::number(block.length) +
                QStringLiteral(" байт");
        // A negative count means that no record count applies, as for the RAW blocks; 0 is a real
        // count and is written.
        if (block.recordCount >= 0)
            text += QStringLiteral(", записей ") + QString::number(block.recordCount);
        text += QLatin1Char('\n');
    }
    if (!report.asn1Fields.isEmpty()) {
        text += QStringLiteral("\nASN.1/BER:\n");
        for (const QVariant& entry : report.asn1Fields) {
            const QVariantMap row = entry.toMap();
            text += QStringLiteral("  ") + row.value(keys::type).toString() +
                    QStringLiteral(" @ ") + QString::number(row.value(keys::offset).toInt()) +
                    QStringLiteral(": ") + row.value(keys::value).toString() + QLatin1Char('\n');
        }
    }
    if (!report.printableStrings.isEmpty()) {
        text += QStringLiteral("\nТекстовые фрагменты:\n");
        // Caps the summary at 80 fragments; report.printableStrings itself keeps the full list.
        const qsizetype shown = std::min<qsizetype>(80, report.printableStrings.size());
        for (qsizetype i = 0; i < shown; ++i)
            text += QStringLiteral("  ") + report.printableStrings.at(i) + QLatin1Char('\n');
    }
    return text;
}

} // namespace

const QString& Decoder::secondGenerationText()
{
    static const QString text =
        QStringLiteral("Файл второго поколения (Gen2): расшифровка не поддерживается");
    return text;
}

namespace {

// The analysis and the day count it gives.
void setAnalysis(DddReport& report, QVariantMap analysis)
{
    report.analysis = std::move(analysis);
    const QVariant days = report.analysis.value(keys::workingHours);
    report.totalDays = days.typeId() == QMetaType::QVariantList ? qint32(days.toList().size()) : 0;
}

} // namespace

// The device must be open and know its size. On success `bytes` holds exactly the size seen at the
// start, even if the file grows meanwhile.
bool detail::readDataFile(QIODevice& device, QByteArray& bytes, QString* error)
{
    const qint64 expected = device.size();
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (expected > maxDataFileSize) {
        return failRead(error,
                        QStringLiteral("Файл слишком велик для файла DDD: %1 байт (не более %2)")
                            .arg(expected)
                            .arg(maxDataFileSize));
    }
    bytes = QByteArray(qsizetype(expected), Qt::Uninitialized);
    qint64 total = 0;
    // A read may return fewer bytes than asked for, so reading goes on until the size is reached;
    // 0 or a negative result ends it early.
    while (total < expected) {
        const qint64 got = device.read(bytes.data() + total, expected - total);
        if (got <= 0)
            break;
        total += got;
    }
    if (total != expected) {
        // The buffer was allocated uninitialised, so after a short read its tail is meaningless
        // and must not reach the caller.
        bytes.clear();
        return failRead(
            error,
            QStringLiteral("Файл прочитан не полностью: %1 из %2 байт").arg(total).arg(expected));
    }
    return true;
}

// A file that cannot be read gives an empty report and an error. A file that is read gives the
// decoded report even when an error text is set with it. On full success `error` is left
// untouched, so the caller should pass an empty string.
DddReport Decoder::decodeFile(const QString& path, const QDateTime& now, QString* error)
{
    // Only regular files: a device or a pipe could block the read or never end.
    const QFileInfo info(path);
    // A path that does not exist passes this test and gets its own message when opening fails.
    if (info.exists() && !info.isFile())
        return fail(error, QStringLiteral("Не является обычным файлом: %1").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The cause from what the file system shows, not the system's
        // English text.
        const QString name = info.fileName().isEmpty() ? path : info.fileName();
        if (!info.exists())
            return fail(error, QStringLiteral("Файл %1 не найден").arg(name));
        if (!info.isReadable())
            return fail(error, QStringLiteral("Нет прав на чтение файла %1").arg(name));
        return fail(error, QStringLiteral("Не удалось открыть файл %1").arg(name));
    }
    QByteArray bytes;
    QString readError;
    if (!detail::readDataFile(file, bytes, &readError))
        return fail(error, readError);

    DddReport report = decode(bytes, path, now);
    // Asked first because detectType calls such a file a tachograph file, so the test for an
    // unknown type would not catch it.
    if (error && detail::isSecondGenerationVuHeader(bytes))
        *error = secondGenerationText();
    else if (report.fileType == DddFileType::Unknown && error)
        *error = bytes.isEmpty() ? QStringLiteral("Файл пуст")
                                 : QStringLiteral("Файл не похож на DDD: неизвестный заголовок");
    return report;
}

// Looks at the header alone, so a known type does not promise that the records behind it can be
// read. Fewer than two bytes are Unknown.
DddFileType Decoder::detectType(const QByteArray& data)
{
    if (data.size() < 2)
        return DddFileType::Unknown;
    const auto b0 = quint8(data.at(0));
    const auto b1 = quint8(data.at(1));
    if (b0 == 0x00 && b1 == 0x02)
        return DddFileType::DriverCard;
    if (b0 == 0x76 && (b1 == 0x81 || (b1 >= 0x01 && b1 <= 0x05)))
        return DddFileType::Tachograph;
    // Recognised so that the file type shows; its records are not decoded.
    if (detail::isSecondGenerationVuHeader(data))
        return DddFileType::Tachograph;
    return DddFileType::Unknown;
}

QString Decoder::typeName(DddFileType type)
{
    switch (type) {
    case DddFileType::DriverCard:
        return QStringLiteral("Карта водителя");
    case DddFileType::Tachograph:
        return QStringLiteral("Тахограф");
    default:
        return QStringLiteral("Неизвестный формат");
    }
}

DddReport Decoder::decode(const QByteArray& data, const QString& path, const QDateTime& now)
{
    DddReport report;
    report.filePath = path;
    report.fileName = fileNamePart(path);
    report.fileType = detectType(data);
    // An unrecognised file gets no fingerprint, so an empty sourceFingerprint goes with the
    // Unknown type.
    if (report.fileType != DddFileType::Unknown) {
        report.sourceFingerprint =
            QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
    }
    // The field has 32 bits, so a larger size is held at the maximum and does not wrap to a
    // negative number.
    report.size = qint32(std::min<qsizetype>(data.size(), std::numeric_limits<qint32>::max()));
    report.printableStrings = detail::printableStrings(data);

    // A second-generation vehicle-unit file is kept whole as one block and
    // nothing is read out of it: no text found in it may pass for a VIN.
    if (detail::isSecondGenerationVuHeader(data)) {
        report.blocks.append(DddBlock{QStringLiteral("RAW"), secondGenerationText(), 1, 0,
                                      report.size, -1, -1, data, 0});
        buildSectionInventory(report);
        report.structureText = buildStructureText(report);
        return report;
    }

    switch (report.fileType) {
    case DddFileType::DriverCard:
        // The parser is given the report and not the data, so the blocks must be in place before
        // it runs. The same goes for the tachograph case.
        splitDriverCardBlocks(report, data);
        detail::parseDriverCardData(report, now);
        break;
    case DddFileType::Tachograph:
        splitTachographBlocks(report, data);
        detail::parseTachographData(report, now);
        break;
    default:
        // Empty input gets no block at all, so a RAW block here has at least one byte.
        if (!data.isEmpty()) {
            report.blocks.append(DddBlock{QStringLiteral("RAW"), QStringLiteral("Данные"), 1, 0,
                                          report.size, -1, -1, data, 0});
        }
        break;
    }

    parseAsn1Data(report, data);
    extractMetadata(report, data);

    // Built after the parsing and metadata steps, so a VIN or registration that any of them stores
    // in the report reaches these rows. Card files get no such table.
    if (report.fileType == DddFileType::Tachograph) {
        report.vehicleIdentification = {
            descriptionRow(QStringLiteral("VIN номер"), report.vin),
            descriptionRow(QStringLiteral("Страна регистрации"), report.vehicleRegistrationNation),
            descriptionRow(QStringLiteral("Регистрационный номер"), report.registrationNumber),
        };
    }

    buildSectionInventory(report);
    buildTachographChildInventory(report);
    buildAnalysis(report);
    report.structureText = buildStructureText(report);
    return report;
}

// Needs the activity rows, card records and special conditions already in the report. The context
// is taken from the whole report before any split, so both slots are analysed against the same
// one.
void Decoder::buildAnalysis(DddReport& report)
{
    const ActivityContext context = detail::activityContext(report);
    if (report.fileType != DddFileType::Tachograph) {
        QVariantMap analysis = ActivityAnalyzer::analyze(report.activityChanges, report.cardIwData,
                                                         report.specificConditions, context);
        analysis.insert(keys::lastDayEndMinute, context.lastDayEndMinute);
        setAnalysis(report, std::move(analysis));
        return;
    }
    // A vehicle unit records two people, one per slot: each slot is analysed
    // on its own, so one person's driving never adds to the other's. The
    // driver slot gives the figures shown; the co-driver's are kept beside
    // them.
    QVariantList driver;
    QVariantList coDriver;
    // rowValue reads the slot without making a map for each compact row. A row whose slot is
    // missing or has another text counts as the driver's, so no row is lost. as_const keeps the
    // loop from detaching the list.
    for (const QVariant& row : std::as_const(report.activityChanges)) {
        if (rowValue(row, keys::slot).toString() == detail::vuCoDriverSlotText())
            coDriver.append(row);
        else
            driver.append(row);
    }
    QVariantMap analysis =
        ActivityAnalyzer::analyze(driver, report.cardIwData, report.specificConditions, context);
    // The key is present only when the co-driver slot has rows, so readers must expect it to be
    // missing.
    if (!coDriver.isEmpty()) {
        analysis.insert(keys::coDriverAnalysis,
                        ActivityAnalyzer::analyze(coDriver, report.cardIwData,
                                                  report.specificConditions, context));
    }
    // Where the newest day ends, for the activity chart to end it there too.
    analysis.insert(keys::lastDayEndMinute, context.lastDayEndMinute);
    setAnalysis(report, std::move(analysis));
}

// Recomputes the analysis and day count of a report that already holds its rows. The structure
// text needs no rebuild, as it uses neither.
void Decoder::analyze(DddReport& report)
{
    buildAnalysis(report);
}

} // namespace ovrant::ddd
