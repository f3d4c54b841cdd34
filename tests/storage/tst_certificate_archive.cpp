/*
 * Checks an archive that stores each certificate as an XML file and records its checksum in a
 * ledger next to the files. A field map is the common input: it yields the checksum and the file
 * name, is written out as XML, and adds a "checksum|file name" line to the ledger, against which a
 * loaded file is later verified. Tests that need a broken state write the ledger or the XML by
 * hand and then go through the archive. Each archive object gets a new numbered folder, so ledgers
 * never mix between tests.
 */
#include "file_size_limit.h"
#include "storage/certificate_xml_storage.h"
#include "storage/settings_repository.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using ovrant::storage::CertificateXmlStorage;

namespace {

// Sets only four of the 30 fields; the others count as empty. The serial number holds a slash and
// a question mark, and the date a space and colons, so the map also exercises the replacement of
// characters in file names.
QVariantMap sampleMap()
{
    return {{"OrderNumber", "12"},
            {"CustomerName", "ООО Ромашка"},
            {"OrderDate", "2024-03-05 14:07:31"},
            {"TachographSerialNumber", "SN/42?"}};
}

// A file that can't be opened reads as empty, the same as a file without content.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestCertificateArchive : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_counter = 0;
    // Gives a new path on every call and doesn't create the folder, so a test that needs the path
    // again must keep it or ask the archive.
    QString freshFolder() { return QDir(m_dir.path()).filePath(QString::number(++m_counter)); }

private slots:
    // The literal digests pin the field order, the separator and the default salt. A change to any
    // of them gives other checksums for the same data, which would no longer match lines already
    // in a ledger.
    void checksumMatchesTheKnownDigest()
    {
        CertificateXmlStorage archive(freshFolder(), CertificateXmlStorage::defaultSalt());
        QCOMPARE(CertificateXmlStorage::defaultSalt().size(), 25);
        // SHA-256 of the 30 values and the salt joined by "|", URL-safe Base64.
        QCOMPARE(archive.checksum(sampleMap()),
                 QString("RulMchSUIVV6wlY-cNVhjGEIjnERGU_b7l9Y07SQDsY"));
        // An empty map is still hashed: 30 empty values and the salt make a text of 30 separators
        // followed by the salt.
        QCOMPARE(archive.checksum({}), QString("3judRsQtC1DNDyeqEXMqwre1gWIhrsc35mf-HllJncs"));
    }

    void checksumRules()
    {
        CertificateXmlStorage archive(freshFolder(), CertificateXmlStorage::defaultSalt());
        const QString base = archive.checksum(sampleMap());
        // A SHA-256 digest has 32 bytes, which Base64 turns into 44 characters, the last one being
        // padding. Without the padding 43 remain.
        QCOMPARE(base.size(), 43);
        QVERIFY(!base.contains('=') && !base.contains('+') && !base.contains('/'));
        QVariantMap changed = sampleMap();
        changed["WorkshopPhone"] = "1";
        QVERIFY(archive.checksum(changed) != base);
        // An empty value hashes like a missing one, and a key that isn't a certificate field has
        // no effect.
        QVariantMap withEmpty = sampleMap();
        withEmpty["Note"] = "";
        withEmpty["NotAField"] = "ignored";
        QCOMPARE(archive.checksum(withEmpty), base);
        CertificateXmlStorage otherSalt(freshFolder(), "another-salt-of-25-chars!");
        QVERIFY(otherSalt.checksum(sampleMap()) != base);
    }

    // Without a salt argument the archive takes the salt from the settings, and an empty setting
    // falls back to the default one. The fallback is compared with the literal digest from the
    // default salt test, so the two must change together.
    void saltComesFromTheSettings()
    {
        {
            ovrant::storage::SettingsRepository settings;
            QVERIFY(settings.setValue("Program", "CertificateChecksumSalt", "configured-salt",
                                      "String"));
        }
        CertificateXmlStorage configured(freshFolder());
        CertificateXmlStorage explicitSalt(freshFolder(), "configured-salt");
        QCOMPARE(configured.checksum(sampleMap()), explicitSalt.checksum(sampleMap()));
        {
            // The stored value outlives the settings object, so it has to be overwritten with an
            // empty one before the fallback can be observed.
            ovrant::storage::SettingsRepository settings;
            settings.setValue("Program", "CertificateChecksumSalt", "", "String");
        }
        CertificateXmlStorage fallback(freshFolder());
        QCOMPARE(fallback.checksum(sampleMap()),
                 QString("RulMchSUIVV6wlY-cNVhjGEIjnERGU_b7l9Y07SQDsY"));
    }

    void fileNames_data()
    {
        QTest::addColumn<QVariantMap>("fields");
        QTest::addColumn<QString>("name");
        // A missing key gets a placeholder, while a key with an empty value contributes nothing,
        // so only the joining underscore and the extension remain.
        QTest::newRow("no keys") << QVariantMap() << "unknown_nodate.xml";
        QTest::newRow("empty keys")
            << QVariantMap{{"TachographSerialNumber", ""}, {"OrderDate", ""}} << "_.xml";
        // "SN/42?" becomes "SN_42_", and the underscore that joins the two parts makes the double
        // one. In the date the space turns into an underscore and the colons into hyphens.
        QTest::newRow("journal date") << sampleMap() << "SN_42__2024-03-05_14-07-31.xml";
        // The dots are replaced as well, so ".." can't survive as a name: two underscores, the
        // joining one, then "a_b_c".
        QTest::newRow("control characters and dots")
            << QVariantMap{{"TachographSerialNumber", ".."}, {"OrderDate", QString("a\nb\tc")}}
            << "___a_b_c.xml";
        QTest::newRow("long serial is capped")
            << QVariantMap{{"TachographSerialNumber", QString(300, 'X')}, {"OrderDate", "d"}}
            << QString(100, 'X') + "_d.xml";
        // File systems limit a name to 255 bytes: two-byte Cyrillic letters
        // and four-byte symbols count by their encoded size.
        QTest::newRow("long Cyrillic parts are capped in bytes")
            << QVariantMap{{"TachographSerialNumber", QString(300, QChar(0x042F))},
                           {"OrderDate", QString(300, QChar(0x0414))}}
            << QString(50, QChar(0x042F)) + "_" + QString(50, QChar(0x0414)) + ".xml";
        // One symbol takes four bytes in UTF-8 and two QChars in a QString. The cap of 100 bytes
        // holds 25 of them, and a cut must not fall between the two halves of a pair.
        const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("surrogate pairs stay whole")
            << QVariantMap{{"TachographSerialNumber", face.repeated(60)}, {"OrderDate", "d"}}
            << face.repeated(25) + "_d.xml";
    }

    // Besides comparing the computed name, each row is saved to disk, which shows that the file
    // system accepts the name and that the file lands directly in the archive folder.
    void fileNames()
    {
        QFETCH(QVariantMap, fields);
        QFETCH(QString, name);
        CertificateXmlStorage archive(freshFolder(), "salt");
        QCOMPARE(archive.fileNameFor(fields), name);
        QString error;
        const QString path = archive.saveCertificate(fields, nullptr, &error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        QCOMPARE(QFileInfo(path).fileName(), name);
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(archive.folderPath()).absolutePath());
    }

    void savedFileRoundTripsAndValidates()
    {
        CertificateXmlStorage archive(freshFolder(), "salt");
        QString sum;
        QString error;
        const QString path = archive.saveCertificate(sampleMap(), &sum, &error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        QCOMPARE(sum, archive.checksum(sampleMap()));

        const QByteArray xml = readAll(path);
        QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        int previous = -1;
        for (const QString& key : CertificateXmlStorage::fieldNames()) {
            // Elements must appear in the order of fieldNames(). The closing bracket is left out
            // of the search text so that an empty element written in the short form is found too.
            const int at = xml.indexOf("<" + key.toUtf8());
            QVERIFY2(at > previous, qPrintable(key));
            previous = at;
        }
        QVERIFY(xml.contains("\n    <OrderNumber>12</OrderNumber>\n"));

        const QString xmllint = QStandardPaths::findExecutable("xmllint");
        if (xmllint.isEmpty())
            QSKIP("xmllint is not installed");
        QCOMPARE(QProcess::execute(xmllint, {"--noout", path}), 0);

        const QVariantMap loaded = archive.loadCertificate(path, &error);
        // All 30 fields come back, including the 26 that the sample never set; those are empty
        // strings.
        QCOMPARE(loaded.size(), 30);
        QCOMPARE(loaded.value("CustomerName").toString(), QString("ООО Ромашка"));
        QCOMPARE(loaded.value("Note").toString(), QString());
        QVERIFY(archive.verifyCertificateIntegrity(path, &error));

        // The edit keeps the XML well formed and the length unchanged, so only the checksum can
        // reveal it.
        QByteArray tampered = readAll(path);
        tampered.replace("<OrderNumber>12<", "<OrderNumber>13<");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(tampered);
        file.close();
        QVERIFY(!archive.verifyCertificateIntegrity(path, &error));
    }

    // Only a bare file name is accepted. An empty name, the parent directory and anything with a
    // path separator are refused.
    void savesUnderTheNameGiven_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("saved");
        QTest::newRow("bare name") << "0001_2024-03-05_2.xml" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("path") << "../outside.xml" << false;
        QTest::newRow("sub folder") << "a/b.xml" << false;
    }

    void savesUnderTheNameGiven()
    {
        QFETCH(QString, name);
        QFETCH(bool, saved);
        const QString folder = freshFolder();
        CertificateXmlStorage archive(folder, "salt");
        QString error;
        const QString path = archive.saveCertificate(sampleMap(), name, nullptr, &error);
        QCOMPARE(!path.isEmpty(), saved);
        if (saved) {
            QCOMPARE(path, QDir(folder).filePath(name));
            QCOMPARE(archive.allChecksums().value(archive.checksum(sampleMap())), name);
            QVERIFY(archive.verifyCertificateIntegrity(path, &error));
        } else {
            // A refusal must give a reason and leave no trace: no ledger line and no file beside
            // the archive folder.
            QVERIFY(!error.isEmpty());
            QVERIFY(archive.allChecksums().isEmpty());
            QVERIFY(!QFileInfo::exists(QDir(folder).filePath("../outside.xml")));
        }
    }

    // Saving the same data twice appends a second, identical line, so the old bytes stay a prefix
    // of the new ones. The map is keyed by checksum and the file name is the same, hence two lines
    // but one entry and one XML file.
    void ledgerIsAppendedNeverRewritten()
    {
        CertificateXmlStorage archive(freshFolder(), "salt");
        QString error;
        archive.saveCertificate(sampleMap(), nullptr, &error);
        const QByteArray first = readAll(archive.checksumsPath());
        archive.saveCertificate(sampleMap(), nullptr, &error);
        const QByteArray second = readAll(archive.checksumsPath());
        QVERIFY(second.startsWith(first));
        QCOMPARE(second.count('\n'), 2);
        QCOMPARE(archive.allChecksums().size(), 1);
        QCOMPARE(QDir(archive.folderPath()).entryList({"*.xml"}).size(), 1);
        QVERIFY(archive.isCertificateExists(archive.checksum(sampleMap())));
    }

    // Note isn't part of the file name, so both saves go to the same file and the ledger ends up
    // with two lines for it. Only the later line matches what is on disk.
    void verificationUsesTheNewestLedgerLine()
    {
        CertificateXmlStorage archive(freshFolder(), "salt");
        QString error;
        QVariantMap first = sampleMap();
        first["Note"] = "first";
        // The newer content must have the checksum that sorts after the older
        // one, or a walk in checksum order would find the newer line first.
        QVariantMap second = sampleMap();
        // Checksums depend only on the data and the salt, so the search stops at the same number
        // on every run. The check after the loop catches the case where no candidate sorted later.
        for (int i = 0; i < 100; ++i) {
            second["Note"] = QStringLiteral("second %1").arg(i);
            if (archive.checksum(second) > archive.checksum(first))
                break;
        }
        QVERIFY(archive.checksum(second) > archive.checksum(first));
        QVERIFY(!archive.saveCertificate(first, nullptr, &error).isEmpty());
        const QString path = archive.saveCertificate(second, nullptr, &error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        QVERIFY(archive.verifyCertificateIntegrity(path, &error));
    }

    void ledgerLinesThatAreNotEntries()
    {
        CertificateXmlStorage archive(freshFolder(), "salt");
        QFile ledger(archive.checksumsPath());
        QVERIFY(ledger.open(QIODevice::WriteOnly));
        // A line counts as an entry only with exactly one separator, which drops the first two.
        // "sum-a|" is kept with an empty name, and of the two "sum-b" lines the later one wins.
        ledger.write("no-separator\nthree|parts|here\nsum-a|\nsum-b|file.xml\nsum-b|newer.xml\n");
        ledger.close();
        const QMap<QString, QString> entries = archive.allChecksums();
        // The size matters here: looking up a missing key also gives an empty string, so the next
        // check alone wouldn't prove that "sum-a" was kept.
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.value("sum-a"), QString());
        QCOMPARE(entries.value("sum-b"), QString("newer.xml"));
    }

    // The changed certificate has the same serial number and date, so it targets the file already
    // saved. When the write fails, that file and the ledger must keep their exact bytes, and the
    // old certificate must still verify.
    void fullDiskKeepsTheSavedCertificateAndTheLedger()
    {
        CertificateXmlStorage archive(freshFolder(), "salt");
        QString error;
        const QString path = archive.saveCertificate(sampleMap(), nullptr, &error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        const QByteArray saved = readAll(path);
        const QByteArray ledger = readAll(archive.checksumsPath());
        QVariantMap changed = sampleMap();
        changed["Note"] = "исправлено";
        {
            ovrant::test::FileSizeLimit limit(256);
            QVERIFY(limit.active());
            QVERIFY(archive.saveCertificate(changed, nullptr, &error).isEmpty());
        }
        QCOMPARE(error,
                 QFileInfo(path).fileName() + QStringLiteral(": недостаточно места на диске"));
        QCOMPARE(readAll(path), saved);
        QCOMPARE(readAll(archive.checksumsPath()), ledger);
        QVERIFY(archive.verifyCertificateIntegrity(path, &error));
        // One certificate and the ledger: the failed save leaves no partial file in the listing.
        QCOMPARE(QDir(archive.folderPath()).entryList(QDir::Files).size(), 2);
    }

    // Appending straight after the cut text would give "cut-sum|cut.x", the new checksum, a
    // separator and the name on one line. With two separators that line is no entry, and the new
    // certificate would be lost from the ledger, so the save has to start a new line first.
    void tornLedgerLineDoesNotSwallowTheNextEntry()
    {
        CertificateXmlStorage archive(freshFolder(), "salt");
        // QFile doesn't create missing directories, so this open relies on the archive having made
        // its folder already.
        QFile ledger(archive.checksumsPath());
        QVERIFY(ledger.open(QIODevice::WriteOnly));
        ledger.write("older-sum|older.xml\ncut-sum|cut.x"); // a crash cut the last line
        ledger.close();
        QString error;
        QString sum;
        const QString path = archive.saveCertificate(sampleMap(), &sum, &error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        QVERIFY2(archive.verifyCertificateIntegrity(path, &error), qPrintable(error));
        QVERIFY(archive.isCertificateExists(sum));
        QCOMPARE(archive.allChecksums().value("older-sum"), QString("older.xml"));
    }

    // XML 1.0 can't carry these characters even as character references, so a save has to refuse
    // them.
    void unwritableCharacterNamesItsField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        // The hex escape ends at the Cyrillic letter. A Latin letter from a to f in its place
        // would be read as part of the escape.
        QTest::newRow("control character") << "Note" << QString("строка\x01два");
        QTest::newRow("lone surrogate") << "CustomerName" << QString(QChar(0xD800));
        QTest::newRow("non-character") << "VehicleVin" << QString(QChar(0xFFFF));
    }

    // The message must name the offending field, and the refusal must come before anything is left
    // in the folder, ledger included.
    void unwritableCharacterNamesItsField()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        CertificateXmlStorage archive(freshFolder(), "salt");
        QVariantMap fields = sampleMap();
        fields[field] = value;
        QString error;
        QVERIFY(archive.saveCertificate(fields, nullptr, &error).isEmpty());
        QVERIFY2(error.contains(field), qPrintable(error));
        QVERIFY(!QFile::exists(archive.checksumsPath()));
        QVERIFY(QDir(archive.folderPath()).entryList(QDir::Files).isEmpty());
    }

    // The format is flat: a field holds text only, so a child element makes the file unreadable.
    // An empty map is the sign of failure, the message gives the bare file name, and verification
    // of such a file fails too.
    void nestedElementFailsToLoad()
    {
        CertificateXmlStorage archive(freshFolder(), "salt");
        const QString path = QDir(archive.folderPath()).filePath("bad.xml");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            "<?xml version=\"1.0\"?><CertificateData><Note><b>x</b></Note></CertificateData>");
        file.close();
        QString error;
        QVERIFY(archive.loadCertificate(path, &error).isEmpty());
        // The reader's English text is the log's.
        QCOMPARE(error, QStringLiteral("Файл bad.xml повреждён"));
        QVERIFY(!archive.verifyCertificateIntegrity(path, &error));
    }
};

OVRANT_TEST_MAIN(TestCertificateArchive)
#include "tst_certificate_archive.moc"
