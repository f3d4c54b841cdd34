/*
 * Checks how opening a phone finds the exchange folders, and how the open transport lists and
 * tests files in them. MtpRig builds the phone out of local folders, where the first folder in a
 * path stands for a storage. Opening the rig walks that tree, and the calls on rig.transport then
 * work on the folders the walk found. Folders are therefore made before the open, while files may
 * be added after it and still be seen. The tests of identityText() need no phone at all.
 */
#include "mtp_test_rig.h"
#include "test_main.h"

#include <QTest>

using ovrant::sync::MtpFailure;
using ovrant::sync::MtpSyncTransport;
using ovrant::test::FolderMtpCall;
using ovrant::test::MtpRig;

namespace {

const QString kNotOpen = QStringLiteral("MTP-папка синхронизации не открыта");
// Ends just before the list of folders seen. A test cuts the message at this length to read the
// entries, so the trailing space matters: without it the first entry would start with a space.
const QString kNotFoundPrefix =
    QStringLiteral("Не удалось открыть телефон через MTP: Папка OvrantSyncMTP не найдена. "
                   "Просмотренные MTP-папки: ");

} // namespace

// Finding the exchange folders on a phone, and listing and testing the files
// in them.
class TestMtpExchangeFolders : public QObject {
    Q_OBJECT

private slots:
    void findsTheFolderInAnyCaseOnEveryStorage()
    {
        MtpRig rig;
        rig.folder(QStringLiteral("Internal/Documents/OvrantSyncMTP"));
        rig.folder(QStringLiteral("Card/ovrantsyncmtp"));
        rig.folder(QStringLiteral("Card/Music"));
        QString error;
        QVERIFY2(rig.open(&error), qPrintable(error));

        const QString local = rig.local(QStringLiteral("host.txt"), "OVRANT_MTP_HOST|1");
        QVERIFY2(rig.transport->uploadToAllFolders(local, QStringLiteral("Host_1.txt"), &error),
                 qPrintable(error));
        QCOMPARE(rig.read(QStringLiteral("Internal/Documents/OvrantSyncMTP/Host_1.txt")),
                 QByteArray("OVRANT_MTP_HOST|1"));
        QCOMPARE(rig.read(QStringLiteral("Card/ovrantsyncmtp/Host_1.txt")),
                 QByteArray("OVRANT_MTP_HOST|1"));

        // Join_1.txt lies on the card only, Host_1.txt in both folders. The expected names show
        // that the listing goes folder after folder and that a name present twice is reported
        // twice, not merged.
        QVERIFY(rig.write(QStringLiteral("Card/ovrantsyncmtp/Join_1.txt"), "j"));
        QStringList names;
        QVERIFY2(rig.transport->listFiles(&names, &error), qPrintable(error));
        // Storages in the device's order: "Card" before "Internal".
        QCOMPARE(names, (QStringList{QStringLiteral("Host_1.txt"), QStringLiteral("Join_1.txt"),
                                     QStringLiteral("Host_1.txt")}));
    }

    void searchReachesSixLevelsAndStopsAtAMatch_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<bool>("found");
        QTest::newRow("storage root") << QStringList{QStringLiteral("S/OvrantSyncMTP")} << true;
        // The storage S is level 0, so a to e are levels 1 to 5 and the match is at level 6, the
        // last one looked at. In the next row one more folder pushes it to level 7.
        QTest::newRow("six levels below the root")
            << QStringList{QStringLiteral("S/a/b/c/d/e/OvrantSyncMTP")} << true;
        QTest::newRow("seven levels below the root")
            << QStringList{QStringLiteral("S/a/b/c/d/e/f/OvrantSyncMTP")} << false;
        // Found through the outer folder, whose name matches at level 2 whatever its case; the
        // inner one plays no part.
        QTest::newRow("only inside another exchange folder")
            << QStringList{QStringLiteral("S/x/OVRANTSYNCMTP/OvrantSyncMTP")} << true;
        QTest::newRow("a longer name") << QStringList{QStringLiteral("S/OvrantSyncMTP2")} << false;
    }

    void searchReachesSixLevelsAndStopsAtAMatch()
    {
        QFETCH(QStringList, folders);
        QFETCH(bool, found);
        MtpRig rig;
        for (const QString& folder : folders)
            rig.folder(folder);
        QString error;
        QCOMPARE(rig.open(&error), found);
        if (!found) {
            QVERIFY2(error.startsWith(kNotFoundPrefix), qPrintable(error));
            return;
        }
        // A matching folder is not entered: the inner one gets nothing.
        const QString local = rig.local(QStringLiteral("a"), "a");
        QVERIFY2(rig.transport->uploadToAllFolders(local, QStringLiteral("A.txt"), &error),
                 qPrintable(error));
        QStringList names;
        QVERIFY(rig.transport->listFiles(&names, &error));
        // One name and not two: had the inner folder been taken as well, it would hold a copy and
        // the listing would repeat A.txt.
        QCOMPARE(names, QStringList{QStringLiteral("A.txt")});
    }

    // With 1998 folders before it the target is number 1 + 1998 + 1 = 2000 and is still looked at;
    // with 1999 it is number 2001 and is missed.
    void searchLooksAtNoMoreThan2000Folders_data()
    {
        QTest::addColumn<int>("foldersBefore");
        QTest::addColumn<bool>("found");
        // The storage is the first folder counted.
        QTest::newRow("the 2000th folder") << 1998 << true;
        QTest::newRow("the 2001st folder") << 1999 << false;
    }

    void searchLooksAtNoMoreThan2000Folders()
    {
        QFETCH(int, foldersBefore);
        QFETCH(bool, found);
        // Time for one walk over 2000 folders on a loaded machine.
        ovrant::sync::MtpOpenTiming timing = MtpRig::quickTiming();
        // If time ran out in mid-walk, the open would end with another text than the folder list
        // checked below, so the limit must leave room for the whole walk.
        timing.limit = std::chrono::milliseconds(3000);
        MtpRig rig(timing);
        // Four digits with leading zeros keep the names in number order, a0000, a0001 and so on,
        // and "a" sorts before "o", so the target is reached last.
        for (int i = 0; i < foldersBefore; ++i)
            rig.folder(QStringLiteral("S/a%1").arg(i, 4, 10, QLatin1Char('0')));
        // Folders come in name order: the storage, the "a" folders, then this.
        rig.folder(QStringLiteral("S/ovrantsyncmtp"));
        QString error;
        QCOMPARE(rig.open(&error), found);
        if (!found)
            QVERIFY2(error.startsWith(kNotFoundPrefix), qPrintable(error));
    }

    // The phone offers 52 entries: a file at the top, the storage and 50 folders. With the cut at
    // 40, the file and the storage take two places and f00 to f37 the other 38, so index 39 is
    // f37.
    void notFoundTextListsAtMost40Entries()
    {
        MtpRig rig;
        QVERIFY(rig.write(QStringLiteral("notes.txt"), "n"));
        for (int i = 0; i < 50; ++i)
            rig.folder(QStringLiteral("Internal/f%1").arg(i, 2, 10, QLatin1Char('0')));
        QString error;
        QVERIFY(!rig.open(&error));
        QVERIFY2(error.startsWith(kNotFoundPrefix), qPrintable(error));
        const QStringList seen = error.mid(kNotFoundPrefix.size()).split(QStringLiteral("; "));
        QCOMPARE(seen.size(), 40);
        QCOMPARE(seen.at(0), QStringLiteral("[объект] notes.txt"));
        QCOMPARE(seen.at(1), QStringLiteral("Internal"));
        QCOMPARE(seen.at(2), QStringLiteral("Internal/f00"));
        QCOMPARE(seen.at(39), QStringLiteral("Internal/f37"));
    }

    // A fresh rig has a phone but no folder on it. The text then says so in words instead of
    // ending in an empty list.
    void aPhoneWithoutFoldersSaysSo()
    {
        MtpRig rig;
        QString error;
        QVERIFY(!rig.open(&error));
        QCOMPARE(error, kNotFoundPrefix + QStringLiteral("нет папок"));
    }

    void aFileVanishingDuringAListingIsSkipped()
    {
        MtpRig rig;
        rig.folder(QStringLiteral("S/OvrantSyncMTP"));
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            QVERIFY(rig.write(QStringLiteral("S/OvrantSyncMTP/") + QLatin1String(name), "x"));
        QString error;
        QVERIFY2(rig.open(&error), qPrintable(error));
        rig.backend->vanishDuringListing(QStringLiteral("b.txt"));
        QStringList names;
        QVERIFY2(rig.transport->listFiles(&names, &error), qPrintable(error));
        QCOMPARE(names, (QStringList{QStringLiteral("a.txt"), QStringLiteral("c.txt")}));
        // Makes sure the file really went away; otherwise a listing that dropped b.txt for some
        // other reason would pass too.
        QVERIFY(!QFile::exists(rig.path(QStringLiteral("S/OvrantSyncMTP/b.txt"))));
    }

    void fileExistsComparesExactly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::newRow("same name") << QStringLiteral("Request_7.osync") << true;
        QTest::newRow("other case") << QStringLiteral("request_7.osync") << false;
        QTest::newRow("prefix only") << QStringLiteral("Request_7") << false;
        // The folder "sub" does lie in the exchange folder, so this row shows that only files
        // count.
        QTest::newRow("a folder's name") << QStringLiteral("sub") << false;
    }

    void fileExistsComparesExactly()
    {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        MtpRig rig;
        rig.folder(QStringLiteral("S/OvrantSyncMTP/sub"));
        QVERIFY(rig.write(QStringLiteral("S/OvrantSyncMTP/Request_7.osync"), "r"));
        QString error;
        QVERIFY2(rig.open(&error), qPrintable(error));
        // Starts as the opposite of the expected value, so a call that returns true without
        // setting it fails the comparison.
        bool present = !exists;
        QVERIFY2(rig.transport->fileExists(name, &present, &error), qPrintable(error));
        QCOMPARE(present, exists);
        // Without a place for the answer the call returns false, even for a file that exists.
        QVERIFY(!rig.transport->fileExists(name, nullptr, &error));
    }

    void aFailingListingPassesItsReasonOn()
    {
        MtpRig rig;
        rig.folder(QStringLiteral("S/OvrantSyncMTP"));
        QString error;
        QVERIFY2(rig.open(&error), qPrintable(error));
        // Opening has already made listings of its own, so the failure is placed relative to the
        // count so far and hits just the next one. The backend's text about USB does not show up
        // in the error, which words the failure kind instead.
        const int done = rig.backend->calls(FolderMtpCall::Children);
        rig.backend->failCalls(FolderMtpCall::Children, done + 1, 1, MtpFailure::Failed,
                               QStringLiteral("обрыв USB"));
        QStringList names;
        QVERIFY(!rig.transport->listFiles(&names, &error));
        QCOMPARE(
            error,
            QStringLiteral("Не удалось просмотреть папку на телефоне (телефон отклонил операцию)"));
    }

    void operationsNeedAnOpenTransport()
    {
        MtpRig rig;
        const QString local = rig.local(QStringLiteral("x"), "x");
        QString error;
        QStringList names;
        QVERIFY(!rig.transport->listFiles(&names, &error));
        QCOMPARE(error, kNotOpen);
        error.clear();
        bool exists = true;
        QVERIFY(!rig.transport->fileExists(QStringLiteral("x"), &exists, &error));
        QCOMPARE(error, kNotOpen);
        error.clear();
        QVERIFY(!rig.transport->download(QStringLiteral("x"), local, &error));
        QCOMPARE(error, kNotOpen);
        error.clear();
        QVERIFY(!rig.transport->upload(local, QStringLiteral("x"), &error));
        QCOMPARE(error, kNotOpen);
        error.clear();
        QVERIFY(!rig.transport->uploadToAllFolders(local, QStringLiteral("x"), &error));
        QCOMPARE(error, kNotOpen);
        // remove() differs from the calls above: it also returns false on a closed transport, but
        // leaves the error text as it was.
        error = QStringLiteral("unchanged");
        QVERIFY(!rig.transport->remove(QStringLiteral("x"), &error));
        QCOMPARE(error, QStringLiteral("unchanged"));
    }

    void identityComesFromTheOpenPhone()
    {
        MtpRig rig;
        rig.folder(QStringLiteral("S/OvrantSyncMTP"));
        // Gives the rig's phone an identity with a control character inside the first text, an
        // overlong model and blanks around the serial. The values expected below are the cleaned
        // ones: 80 letters come down to 64, and the space and the tab go.
        ovrant::test::FolderMtpBackend::addDevice(rig.dir.path(), QStringLiteral("phone"),
                                                  {QStringLiteral("Hon\u0007or"),
                                                   QString(80, QLatin1Char('M')),
                                                   QStringLiteral(" 42\t")});
        QString error;
        QVERIFY2(rig.open(&error), qPrintable(error));
        const ovrant::sync::MtpIdentity identity = rig.transport->deviceIdentity();
        QCOMPARE(identity.manufacturer, QStringLiteral("Honor"));
        QCOMPARE(identity.model, QString(64, QLatin1Char('M')));
        QCOMPARE(identity.serial, QStringLiteral("42"));
        rig.transport->close();
        QVERIFY(!rig.transport->isOpen());
        QVERIFY(rig.transport->deviceIdentity().manufacturer.isEmpty());
    }

    void identityTextDropsControlsAndCuts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("Samsung") << QStringLiteral("Samsung");
        // Only the control characters go: carriage return, line feed and escape. The printable
        // rest of the escape sequence, [31m, stays.
        QTest::newRow("line breaks and escape")
            << QStringLiteral("Pixel\r\n\u001b[31m7") << QStringLiteral("Pixel[31m7");
        QTest::newRow("64 kept") << QString(64, QLatin1Char('a')) << QString(64, QLatin1Char('a'));
        // The limit is 64 UTF-16 units. In the row after this one, 63 letters and a pair make 65;
        // a plain cut would keep half the pair, so the whole pair is dropped and 63 remain.
        QTest::newRow("65 cut") << QString(65, QLatin1Char('a')) << QString(64, QLatin1Char('a'));
        // A surrogate pair is not split at the cut.
        QTest::newRow("pair at the cut")
            << QString(63, QLatin1Char('a')) + QStringLiteral("\U0001F4F1")
            << QString(63, QLatin1Char('a'));
    }

    void identityTextDropsControlsAndCuts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(MtpSyncTransport::identityText(text), expected);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the code moc generates for it has to be
// included here, after the class.
OVRANT_TEST_MAIN(TestMtpExchangeFolders)
#include "tst_mtp_exchange_folders.moc"
