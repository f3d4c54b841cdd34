/*
 * Writes certificates as XML files and records a salted SHA-256 checksum of each in a ledger
 * beside them. Saving keeps a fixed order: the file name and the values are checked, the XML is
 * composed in memory, the file is written, and then the ledger line is added. Loading turns the
 * elements back into a map, and verification recomputes the checksum from that map and compares it
 * with the ledger. A failed save or load returns an empty result and puts its reason in the error
 * argument, if one was given.
 */
#include "storage/certificate_xml_storage.h"

#include "logging/application_logger.h"
#include "storage/app_paths.h"
#include "storage/failure_texts.h"
#include "storage/safe_save.h"
#include "storage/settings_repository.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cerrno>

namespace ovrant::storage {
namespace {

const QString ledgerName = QStringLiteral("checksums.txt");

// Control characters and the separators of either platform never reach a
// file name, and a name part stays short enough for any file system.
QString safeNamePart(QString text)
{
    text = CertificateXmlStorage::sanitizeFileName(text);
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('_');
    }
    // These two names mean folders. Filling keeps the length, so they become "_" and "__".
    if (text == QLatin1String(".") || text == QLatin1String(".."))
        text.fill(QLatin1Char('_'));
    // The limit is on the encoded name (file systems count bytes, and a
    // Cyrillic letter takes two), and a surrogate pair is never split.
    qsizetype bytes = 0;
    qsizetype end = 0;
    // "end" counts UTF-16 units and "bytes" their UTF-8 size, and both move by whole characters.
    // With the limit of 100, sixty Cyrillic letters (120 bytes) are cut to fifty, while a hundred
    // Latin letters pass whole.
    while (end < text.size()) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() &&
                          text.at(end + 1).isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        const qsizetype encoded = text.mid(end, units).toUtf8().size();
        if (bytes + encoded > CertificateXmlStorage::maxNamePartLength)
            break;
        bytes += encoded;
        end += units;
    }
    return text.left(end);
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// The ledger's lines in file order, as (checksum, file name).
QList<std::pair<QString, QString>> ledgerEntries(const QString& path)
{
    QList<std::pair<QString, QString>> entries;
    QFile file(path);
    // A ledger that cannot be opened, for instance because nothing has been saved yet, reads as
    // empty.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entries;
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    while (!stream.atEnd()) {
        const QStringList parts = stream.readLine().split(QLatin1Char('|'));
        // Only lines with exactly one bar count, so a blank line or one cut off before its bar is
        // skipped. A name from fileNameFor holds no bar, since sanitizeFileName replaces it.
        if (parts.size() == 2)
            entries.append({parts.at(0), parts.at(1)});
    }
    return entries;
}

} // namespace

// These names are the XML elements, the keys of the field maps and the columns of the certificate
// table, and their order is the order in which checksum() joins the values. Adding a name or
// moving one alters the text that is hashed, so certificates already in the ledger would no longer
// match.
QStringList CertificateXmlStorage::fieldNames()
{
    return {QStringLiteral("OrderNumber"),
            QStringLiteral("OrderMaster"),
            QStringLiteral("OrderDate"),
            QStringLiteral("OrderResponsible"),
            QStringLiteral("CustomerName"),
            QStringLiteral("CustomerAddress"),
            QStringLiteral("CustomerPhone"),
            QStringLiteral("VehicleMark"),
            QStringLiteral("VehicleVin"),
            QStringLiteral("VehicleTyreMarking"),
            QStringLiteral("VehicleModel"),
            QStringLiteral("VehicleRegNumber"),
            QStringLiteral("VehicleOdometr"),
            QStringLiteral("TachographManufacture"),
            QStringLiteral("TachographSerialNumber"),
            QStringLiteral("TachographSkzi"),
            QStringLiteral("TachographModel"),
            QStringLiteral("TachographDateOfManufacture"),
            QStringLiteral("TachographSettingsW"),
            QStringLiteral("TachographSettingsK"),
            QStringLiteral("TachographSettingsL"),
            QStringLiteral("TachographSettingsNextCalibr"),
            QStringLiteral("Inspection"),
            QStringLiteral("Manipulation"),
            QStringLiteral("SetupTable"),
            QStringLiteral("Note"),
            QStringLiteral("WorkshopStigma"),
            QStringLiteral("WorkshopName"),
            QStringLiteral("WorkshopAddress"),
            QStringLiteral("WorkshopPhone")};
}

QString CertificateXmlStorage::defaultSalt()
{
    return QStringLiteral("Ovrant-Certificate-Salt25");
}

CertificateXmlStorage::CertificateXmlStorage(const QString& folderPath, const QString& salt)
    : m_folderPath(folderPath.isEmpty() ? QDir(AppPaths::data()).filePath(QStringLiteral("XML"))
                                        : folderPath),
      m_salt(salt)
{
    // The folder is made at once, since saving and the ledger both expect it; if it cannot be
    // made, that shows when a file in it is opened.
    QDir().mkpath(m_folderPath);
    if (m_salt.isEmpty()) {
        SettingsRepository settings;
        m_salt = settings.value(QStringLiteral("Program"),
                                QStringLiteral("CertificateChecksumSalt"), defaultSalt());
        // A setting that is present but empty must not leave the checksum without a salt.
        if (m_salt.isEmpty())
            m_salt = defaultSalt();
    }
}

// Replaces the punctuation Windows forbids in file names, one character for one: "AB/12:3" becomes
// "AB_12_3". Control characters, dot names and length are left to safeNamePart.
QString CertificateXmlStorage::sanitizeFileName(QString text)
{
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    for (QChar& c : text) {
        if (forbidden.contains(c))
            c = QLatin1Char('_');
    }
    return text;
}

// Joins serial and date: serial "123" with date "01/02/2025 10:30" gives
// "123_01-02-2025_10-30.xml". Certificates with the same serial and date get the same name.
QString CertificateXmlStorage::fileNameFor(const QVariantMap& fields) const
{
    // "unknown" and "nodate" are used only when the key is missing; a key that is present but
    // empty gives an empty part, as in "_nodate.xml".
    const QString serial = fields.contains(QStringLiteral("TachographSerialNumber"))
                               ? fields.value(QStringLiteral("TachographSerialNumber")).toString()
                               : QStringLiteral("unknown");
    QString date = fields.contains(QStringLiteral("OrderDate"))
                       ? fields.value(QStringLiteral("OrderDate")).toString()
                       : QStringLiteral("nodate");
    // Done before safeNamePart, which would turn these separators into "_" and blur the date's
    // shape.
    for (QChar& c : date) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            c = QLatin1Char('-');
        else if (c == QLatin1Char(' '))
            c = QLatin1Char('_');
    }
    return safeNamePart(serial) + QLatin1Char('_') + safeNamePart(date) + QStringLiteral(".xml");
}

// Joins the values with bars, puts the salt last and encodes the hash as URL-safe Base64 without
// padding, so 32 bytes give 43 characters. That alphabet has no bar, so the result cannot upset a
// ledger line. A missing field counts as empty text, the same as the empty element saved for it.
QString CertificateXmlStorage::checksum(const QVariantMap& fields) const
{
    QStringList items;
    for (const QString& key : fieldNames())
        items << fields.value(key).toString();
    items << m_salt;
    const QByteArray digest =
        QCryptographicHash::hash(items.join(QLatin1Char('|')).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(
        digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString CertificateXmlStorage::checksumsPath() const
{
    return QDir(m_folderPath).filePath(ledgerName);
}

bool CertificateXmlStorage::appendChecksum(const QString& fileName, const QString& checksum,
                                           QString* error) const
{
    QFile ledger(checksumsPath());
    // The ledger's failure in words; the system's text goes to the log.
    const auto ledgerFailure = [&ledger] {
        // Read first, before another call can change errno.
        const int systemError = errno;
        return fileFailureText(QFileInfo(ledger.fileName()).fileName(), ledger.fileName(),
                               ledger.error(), systemError, ledger.errorString());
    };
    // Reading is needed to look at the last byte; Append sends the write to the end wherever the
    // seek left the position. Without Text mode the line ending is "\n" on every platform.
    if (!ledger.open(QIODevice::ReadWrite | QIODevice::Append)) {
        setError(error, ledgerFailure());
        return false;
    }
    // A line cut short by a crash must not swallow the entry written after it.
    QByteArray line;
    if (ledger.size() > 0) {
        char last = '\n';
        if (!ledger.seek(ledger.size() - 1) || !ledger.getChar(&last)) {
            setError(error, ledgerFailure());
            return false;
        }
        if (last != '\n')
            line.append('\n');
    }
    line.append(checksum.toUtf8()).append('|').append(fileName.toUtf8()).append('\n');
    // write() may only fill the buffer, so a full disk can first show in flush().
    if (ledger.write(line) != line.size() || !ledger.flush()) {
        setError(error, ledgerFailure());
        return false;
    }
    return true;
}

namespace {

// A character XML 1.0 cannot hold (most control characters, a lone surrogate,
// U+FFFE/U+FFFF), or -1.
qsizetype firstUnwritableCharacter(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // A proper pair is one valid character, so both units are passed over. A high unit with no
        // low one after it, also at the end of the text, is reported at its own index.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                ++i;
                continue;
            }
            return i;
        }
        if (QChar::isLowSurrogate(c))
            return i;
        // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0
        // allows. Surrogates were dealt with above, so the range test does not meet them.
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c < 0xFFFE);
        if (!allowed)
            return i;
    }
    return -1;
}

} // namespace

QString CertificateXmlStorage::saveCertificate(const QVariantMap& fields, QString* checksumOut,
                                               QString* error) const
{
    return saveCertificate(fields, fileNameFor(fields), checksumOut, error);
}

QString CertificateXmlStorage::saveCertificate(const QVariantMap& fields, const QString& fileName,
                                               QString* checksumOut, QString* error) const
{
    // The name must be bare: "../a.xml" differs from its own fileName() and is refused. ".."
    // equals its own, so it needs a separate test. Verification also looks the file up in the
    // ledger by its bare name.
    if (fileName.isEmpty() || fileName != QFileInfo(fileName).fileName() ||
        fileName == QLatin1String("..")) {
        setError(error, QStringLiteral("Недопустимое имя файла сертификата: %1").arg(fileName));
        return {};
    }
    // Checked before anything is written, so a bad value leaves neither a file nor a ledger line.
    for (const QString& key : fieldNames()) {
        const QString value = fields.value(key).toString();
        const qsizetype at = firstUnwritableCharacter(value);
        if (at >= 0) {
            // The position counts from 1: a bell character at the start of a field is reported as
            // U+0007, position 1.
            setError(error, QStringLiteral("Поле %1 содержит символ, который нельзя записать в "
                                           "XML (U+%2, позиция %3)")
                                .arg(key)
                                .arg(uint(value.at(at).unicode()), 4, 16, QLatin1Char('0'))
                                .arg(at + 1));
            return {};
        }
    }
    // Composed in memory, so a writer error leaves no half-made file in the folder.
    QByteArray contents;
    QBuffer buffer(&contents);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("CertificateData"));
    for (const QString& key : fieldNames())
        xml.writeTextElement(key, fields.value(key).toString());
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError()) {
        setError(error, QStringLiteral("Не удалось составить XML сертификата"));
        return {};
    }
    const QString path = QDir(m_folderPath).filePath(fileName);
    // The ledger line is written only once the file is safely on disk.
    if (!saveFileContents(path, contents, error))
        return {};
    const QString sum = checksum(fields);
    // On failure the XML file stays without a line for this checksum; saving again writes both.
    if (!appendChecksum(fileName, sum, error))
        return {};
    if (checksumOut)
        *checksumOut = sum;
    return path;
}

QVariantMap CertificateXmlStorage::loadCertificate(const QString& path, QString* error) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const int systemError = errno;
        setError(error, fileReadFailureText(QFileInfo(path).fileName(), path, file.error(),
                                            systemError, file.errorString()));
        return {};
    }
    QVariantMap fields;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        // Every element but the root is taken, whatever its name; checksum() later ignores the
        // names it does not know. An element that occurs twice keeps its last text.
        if (xml.isStartElement() && xml.name() != QLatin1String("CertificateData")) {
            const QString name = xml.name().toString();
            // Raises an error on a child element, so nested markup counts as damage.
            const QString text = xml.readElementText();
            if (xml.hasError())
                break;
            fields.insert(name, text);
        }
    }
    // Fields read before the error are dropped, so a half-read certificate is never returned. The
    // user's text names only the file; the path, the line and the parser's words go to the log.
    if (xml.hasError()) {
        const QString text = QStringLiteral("Файл %1 повреждён").arg(QFileInfo(path).fileName());
        logging::ApplicationLogger::write(logging::Level::Error, QStringLiteral("storage"), text,
                                          QStringLiteral("xml; path=%1; line=%2; text=%3")
                                              .arg(path)
                                              .arg(xml.lineNumber())
                                              .arg(xml.errorString()));
        setError(error, text);
        return {};
    }
    return fields;
}

// Keyed by checksum: when two files share one, the name from the later ledger line wins.
QMap<QString, QString> CertificateXmlStorage::allChecksums() const
{
    QMap<QString, QString> map;
    const auto entries = ledgerEntries(checksumsPath());
    for (const auto& [sum, name] : entries)
        map.insert(sum, name);
    return map;
}

// Tells whether this content was ever recorded, not whether its file is still there, as superseded
// lines count too.
bool CertificateXmlStorage::isCertificateExists(const QString& checksum) const
{
    return allChecksums().contains(checksum);
}

bool CertificateXmlStorage::verifyCertificateIntegrity(const QString& path, QString* error) const
{
    const QVariantMap fields = loadCertificate(path, error);
    // A well-formed file without any fields also ends here, with no error text, because loading it
    // succeeded.
    if (fields.isEmpty())
        return false;
    const QString computed = checksum(fields);
    const QString bareName = QFileInfo(path).fileName();
    // The newest ledger line for the file counts: a file saved again with other
    // content has its newer checksum appended after the older one.
    const auto entries = ledgerEntries(checksumsPath());
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        // The first match from the end decides, whether it agrees or not: after the lines
        // "A|x.xml" and "B|x.xml", only content with checksum B passes.
        if (it->second == bareName)
            return it->first == computed;
    }
    // The ledger does not know this name. As with a mismatch, no error text is set.
    return false;
}

} // namespace ovrant::storage
