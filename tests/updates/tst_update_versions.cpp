/*
 * Checks the rules that turn text into update decisions: how versions compare, what is picked out
 * of a product page, how the site settings are read and which addresses belong to the site. The
 * tests are tables whose rows sit on both sides of a rule, often one step apart, and each row goes
 * straight to the function under test. No server is needed. The two settings tests write an ini
 * file into a temporary folder and let loadUpdateSite() read it back.
 */
#include "test_main.h"
#include "updates/update_page.h"
#include "updates/update_site.h"
#include "updates/update_versions.h"

#include <QFileInfo>
#include <QSettings>

using namespace ovrant::updates;

class TestUpdateVersions : public QObject {
    Q_OBJECT

private slots:
    void firmwareStatus_data();
    void firmwareStatus();
    void firmwareMatch_data();
    void firmwareMatch();
    void programStatus_data();
    void programStatus();
    void firmwarePage_data();
    void firmwarePage();
    void installerLink_data();
    void installerLink();
    void installerName_data();
    void installerName();
    void siteSettings_data();
    void siteSettings();
    void keyringPathIsAlwaysAbsolute_data();
    void keyringPathIsAlwaysAbsolute();
    void onSite_data();
    void onSite();
};

// The installed version is hexadecimal text and the published one a number. Surrounding spaces and
// letter case do not count, but a sign, a 0x prefix or a stray letter makes the text unreadable,
// and then no update is called for.
void TestUpdateVersions::firmwareStatus_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<quint64>("available");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("needed");
    // 0x0102ABCC is one less than 0x0102ABCD, the smallest gap that still has to ask for an
    // update. The next two rows take the equal and the higher case, where none is needed.
    QTest::newRow("one below") << "0102ABCC" << quint64(0x0102ABCD) << "обн." << true;
    QTest::newRow("equal, padded") << "  0102abcd " << quint64(0x0102ABCD) << "акт." << false;
    QTest::newRow("higher") << "0102ABCE" << quint64(0x0102ABCD) << "нов." << false;
    QTest::newRow("not hex") << "01G2ABCD" << quint64(0x0102ABCD) << "" << false;
    QTest::newRow("empty") << "" << quint64(0x0102ABCD) << "" << false;
    QTest::newRow("sign") << "-1" << quint64(0x0102ABCD) << "" << false;
    // Read as a number with a prefix, 0x10 would be 16, which is below 0x20, and an update would
    // be asked for. The row holds the parser to bare digits.
    QTest::newRow("prefix") << "0x10" << quint64(0x20) << "" << false;
    // Zero means that the published version is not known. Compared as a plain number it would make
    // every installed version look newer.
    QTest::newRow("unknown published") << "0102ABCD" << quint64(0) << "" << false;
}

void TestUpdateVersions::firmwareStatus()
{
    QFETCH(QString, installed);
    QFETCH(quint64, available);
    QFETCH(QString, word);
    QFETCH(bool, needed);
    // The word and the flag come from separate functions, so both are asked about the same pair to
    // keep them in agreement.
    QCOMPARE(firmwareStatusWord(installed, available), word);
    QCOMPARE(firmwareUpdateNeeded(installed, available), needed);
}

void TestUpdateVersions::firmwareMatch_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("match");
    // Versions match by value: ABCD and 0000ABCD are both 0xABCD, whatever the padding or letter
    // case.
    QTest::newRow("leading zeros") << "ABCD"
                                   << "0000ABCD" << true;
    QTest::newRow("case") << "abcd"
                          << "0000ABCD" << true;
    QTest::newRow("other") << "ABCE"
                           << "0000ABCD" << false;
    // The two texts are identical and still must not match, so comparing strings is no substitute
    // for parsing both sides.
    QTest::newRow("unreadable") << "zz"
                                << "zz" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
}

void TestUpdateVersions::firmwareMatch()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, match);
    QCOMPARE(firmwareVersionsMatch(a, b), match);
}

void TestUpdateVersions::programStatus_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("word");
    QTest::newRow("equal") << "1.2.3.4"
                           << "1.2.3.4"
                           << "акт.";
    // The parts compare as numbers: 1.2 is equal on both sides, then 3 is below 10. Compared as
    // text, "10" would sort before "3" and reverse the answer.
    QTest::newRow("running lower") << "1.2.3.4"
                                   << "1.2.10.0"
                                   << "обн.";
    // The second part settles it, 3 against 2, so the larger 10 further right no longer matters.
    QTest::newRow("running higher") << "1.3.0.0"
                                    << "1.2.10.0"
                                    << "нов.";
    QTest::newRow("not a version") << "1.2.3.4"
                                   << "1.2.x.4"
                                   << "";
    // A valid start is not enough; the whole text has to be a version.
    QTest::newRow("trailing text") << "1.2.3.4-beta"
                                   << "1.2.3.4"
                                   << "";
    QTest::newRow("nothing found") << "1.2.3.4"
                                   << ""
                                   << "";
}

void TestUpdateVersions::programStatus()
{
    QFETCH(QString, running);
    QFETCH(QString, found);
    QFETCH(QString, word);
    QCOMPARE(programStatusWord(running, found), word);
}

void TestUpdateVersions::firmwarePage_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("version");
    // Mixed case, a run of spaces and a line break stand between the words here, so the heading
    // has to be found regardless of case and of how the white space is laid out.
    const QString heading = QStringLiteral("<h2>АКТУАЛЬНАЯ   прошивка\nтахографа</h2>");
    // The digits are lower case in the link and upper case in the result.
    QTest::newRow("lower-case link")
        << heading + "<a href=\"/userfiles/tachographs/tacho_101_0102abcd.bin\">"
        << "0102ABCD";
    QTest::newRow("first link wins") << heading + "tacho_101_00000011.bin tacho_101_00000022.bin"
                                     << "00000011";
    // The search runs forward from the heading, so a link that stands before it does not count.
    QTest::newRow("link before heading") << "tacho_101_00000011.bin" + heading << "";
    // Has no closing tag, so the filler in the next two rows is the entire gap between heading and
    // file name: 8000 characters are still within reach, 8001 are not.
    const QString bare = QStringLiteral("Актуальная прошивка тахографа");
    QTest::newRow("8000 characters on")
        << bare + QString(8000, QLatin1Char('x')) + "tacho_101_0000ABCD.bin"
        << "0000ABCD";
    QTest::newRow("8001 characters on")
        << bare + QString(8001, QLatin1Char('x')) + "tacho_101_0000ABCD.bin"
        << "";
    // A version of zero is turned down even in a well-formed name, in line with zero meaning
    // "unknown" in the firmware status rows.
    QTest::newRow("zero") << heading + "tacho_101_00000000.bin"
                          << "";
    QTest::newRow("no heading") << "tacho_101_0000ABCD.bin"
                                << "";
}

void TestUpdateVersions::firmwarePage()
{
    QFETCH(QString, page);
    QFETCH(QString, version);
    QCOMPARE(findFirmwareVersion(page), version);
}

void TestUpdateVersions::installerLink_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("link");
    // The link is resolved against the page's address, not the site's root, so it lands in the
    // folder of the product page. The row also has spaces around the equals sign and single
    // quotes.
    QTest::newRow("relative") << "<a href = 'files/Ovrant-Setup-1.2.3.4.run'>"
                              << "https://site.example:8443/tachographs/zephal-product-page/files/"
                                 "Ovrant-Setup-1.2.3.4.run";
    // A leading slash starts again from the root of the site. Letter case is ignored when matching
    // the name but kept in the returned link.
    QTest::newRow("absolute path") << "<a href=\"/d/ovrant-setup-2.0.0.1.RUN\">"
                                   << "https://site.example:8443/d/ovrant-setup-2.0.0.1.RUN";
    QTest::newRow("http ignored")
        << "<a href=\"http://site.example:8443/Ovrant-Setup-1.2.3.4.run\">"
        << "";
    QTest::newRow("other host ignored")
        << "<a href=\"https://elsewhere.example:8443/Ovrant-Setup-1.2.3.4.run\">"
        << "";
    // Without a port, https means 443, while the site is on 8443; the same host name does not make
    // up for that.
    QTest::newRow("other port ignored")
        << "<a href=\"https://site.example/Ovrant-Setup-1.2.3.4.run\">"
        << "";
    // The name needs four numbers in its version, and this one has three.
    QTest::newRow("three numbers") << "<a href=\"Ovrant-Setup-1.2.3.run\">"
                                   << "";
    QTest::newRow("windows installer") << "<a href=\"Ovrant-Setup-1.2.3.4.exe\">"
                                       << "";
}

void TestUpdateVersions::installerLink()
{
    QFETCH(QString, page);
    QFETCH(QString, link);
    const QUrl base(QStringLiteral("https://site.example:8443"));
    // Built from the same constant as the program's page path, so the "relative" row also ties the
    // expected folder to that constant.
    const QUrl pageUrl = siteUrl(base, QString::fromLatin1(kProductPagePath));
    QCOMPARE(findInstallerLink(page, pageUrl, base).toString(), link);
}

void TestUpdateVersions::installerName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version");
    QTest::newRow("plain") << "Ovrant-Setup-1.2.3.4.run"
                           << "1.2.3.4";
    QTest::newRow("small letters") << "ovrant-setup-1.2.3.4.run"
                                   << "1.2.3.4";
    // Folders before the name are skipped, and the two-digit first part has to come through whole.
    QTest::newRow("path") << "/tmp/Updates/Ovrant-Setup-10.0.0.1.run"
                          << "10.0.0.1";
    QTest::newRow("other program") << "Other-Setup-1.2.3.4.run"
                                   << "";
    // The name has to end with .run; finding the pattern somewhere inside it is not enough.
    QTest::newRow("suffix") << "Ovrant-Setup-1.2.3.4.run.txt"
                            << "";
}

void TestUpdateVersions::installerName()
{
    QFETCH(QString, name);
    QFETCH(QString, version);
    QCOMPARE(installerVersion(name), version);
}

// PROGRAM stands for the temporary folder, whose path is known only at run time; the test puts it
// in before comparing. A null QString means that the key is left out of the file altogether, which
// differs from writing a blank value.
void TestUpdateVersions::siteSettings_data()
{
    QTest::addColumn<QString>("baseUrl");
    QTest::addColumn<QString>("keyring");
    QTest::addColumn<QString>("expectedBase");
    QTest::addColumn<QString>("expectedKeyring");
    QTest::newRow("defaults") << QString() << QString() << QString::fromLatin1(kDefaultBaseUrl)
                              << "PROGRAM/update-keyring.gpg";
    // An absolute keyring path is taken as it stands, without the program folder in front.
    QTest::newRow("own site") << "https://127.0.0.1:4443"
                              << "/etc/ovrant/ring.gpg"
                              << "https://127.0.0.1:4443"
                              << "/etc/ovrant/ring.gpg";
    // The two settings are judged separately: the refused address does not stop the relative
    // keyring path from being joined to the program folder.
    QTest::newRow("http refused") << "http://site.example"
                                  << "keys/ring.gpg"
                                  << ""
                                  << "PROGRAM/keys/ring.gpg";
    QTest::newRow("path refused") << "https://site.example/shop"
                                  << ""
                                  << ""
                                  << "PROGRAM/update-keyring.gpg";
}

void TestUpdateVersions::siteSettings()
{
    QFETCH(QString, baseUrl);
    QFETCH(QString, keyring);
    QFETCH(QString, expectedBase);
    QFETCH(QString, expectedKeyring);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Settings.ini"));
    {
        // QSettings writes its pending values at the latest in its destructor. The inner block
        // ends its life before loadUpdateSite() opens the same file, which might otherwise not
        // hold the values yet.
        QSettings settings(ini, QSettings::IniFormat);
        if (!baseUrl.isNull()) {
            settings.setValue(QLatin1String(kBaseUrlKey), baseUrl);
        }
        if (!keyring.isNull()) {
            settings.setValue(QLatin1String(kKeyringKey), keyring);
        }
    }
    const UpdateSite site = loadUpdateSite(ini, dir.path());
    QCOMPARE(site.baseUrl.toString(), expectedBase);
    QCOMPARE(site.keyringPath,
             QString(expectedKeyring).replace(QLatin1String("PROGRAM"), dir.path()));
}

void TestUpdateVersions::keyringPathIsAlwaysAbsolute_data()
{
    QTest::addColumn<QString>("keyring");
    QTest::addColumn<QString>("programDirectory");
    // A relative program folder is the hard case: joining the keyring name to it gives a path that
    // is still relative.
    QTest::newRow("default, relative program folder") << QString() << "program";
    QTest::newRow("relative, relative program folder") << "keys/ring.gpg"
                                                       << "./program";
    // Neither part offers anything to build on here: the setting is only spaces and the folder is
    // empty.
    QTest::newRow("blank, empty program folder") << "  "
                                                 << "";
    QTest::newRow("dots") << "../ring.gpg"
                          << "program/sub";
}

// gpgv is handed the keyring by path: whatever the setting and the program
// folder, the path is absolute, so that gpgv never reads it from its home.
void TestUpdateVersions::keyringPathIsAlwaysAbsolute()
{
    QFETCH(QString, keyring);
    QFETCH(QString, programDirectory);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Settings.ini"));
    if (!keyring.isNull()) {
        // Lives only inside this branch, so the value is on disk before the load below.
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue(QLatin1String(kKeyringKey), keyring);
    }
    const UpdateSite site = loadUpdateSite(ini, programDirectory);
    // No exact path is expected, only its form. The check of the ending below also catches a
    // result that names just a folder.
    QVERIFY2(QFileInfo(site.keyringPath).isAbsolute(), qPrintable(site.keyringPath));
    QVERIFY(site.keyringPath.endsWith(QStringLiteral(".gpg")));
}

void TestUpdateVersions::onSite_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("onSite");
    // Host names compare without regard to case.
    QTest::newRow("same") << "https://Site.Example/a" << true;
    // The base address in the test has no port, which for https is the same as 443.
    QTest::newRow("default port spelled") << "https://site.example:443/a" << true;
    QTest::newRow("http") << "http://site.example/a" << false;
    // The site's whole name is the beginning of this host, so a comparison by prefix would wrongly
    // accept it.
    QTest::newRow("other host") << "https://site.example.evil/a" << false;
    // Scheme, host and port all agree; the user part alone is enough to refuse the address.
    QTest::newRow("user info") << "https://x@site.example/a" << false;
    QTest::newRow("other port") << "https://site.example:8443/a" << false;
}

void TestUpdateVersions::onSite()
{
    QFETCH(QString, url);
    QFETCH(bool, onSite);
    QCOMPARE(isOnSite(QUrl(url), QUrl(QStringLiteral("https://site.example"))), onSite);
}

OVRANT_TEST_MAIN(TestUpdateVersions)
#include "tst_update_versions.moc"
