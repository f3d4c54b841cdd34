/*
 * Checks how files move between the computer and the exchange folders. An upload writes block by
 * block under a temporary name ending in .uploading and renames the file once complete, so that no
 * half-written file shows under its final name; when a step fails, the temporary file is removed.
 * A plain upload goes to the first folder, an answer to the folder holding its request. The fake
 * backend is told which call to fail, where to cut a stream or what to run between blocks, and the
 * tests then compare error texts and folder contents.
 */
#include "mtp_test_rig.h"
#include "test_main.h"
#include "user_text_checks.h"

#include <QRegularExpression>
#include <QTest>

using ovrant::sync::MtpFailure;
using ovrant::sync::MtpSyncTransport;
using ovrant::test::FolderMtpCall;
using ovrant::test::MtpRig;
using ovrant::test::patternBytes;

namespace {

// A is walked before B, so this is the folder a plain upload goes to, and the tests rely on that
// order.
const QString kFirst = QStringLiteral("A/OvrantSyncMTP");
const QString kSecond = QStringLiteral("B/OvrantSyncMTP");

// A rig with two exchange folders, opened.
void openTwoFolders(MtpRig& rig)
{
    // The folders have to exist before the open, which is when they are found. Files may be
    // written later, as their names are looked up at the time of a call.
    rig.folder(kFirst);
    rig.folder(kSecond);
    QString error;
    QVERIFY2(rig.open(&error), qPrintable(error));
}

bool anyTemporary(const QStringList& names)
{
    return std::any_of(names.begin(), names.end(), [](const QString& name) {
        return name.endsWith(QStringLiteral(".uploading"));
    });
}

} // namespace

// Reading and writing files in the exchange folders.
class TestMtpTransfers : public QObject {
    Q_OBJECT

private slots:
    void uploadAndDownloadKeepEveryByte()
    {
        MtpRig rig;
        openTwoFolders(rig);
        // Three full blocks of 65536 bytes and a rest of 123 cover both the block boundaries and a
        // short last block.
        const QByteArray bytes = patternBytes(3 * 65536 + 123);
        QString error;
        QVERIFY2(rig.transport->upload(rig.local(QStringLiteral("p"), bytes),
                                       QStringLiteral("Request_1.osync"), &error),
                 qPrintable(error));
        QCOMPARE(rig.entries(kFirst), QStringList{QStringLiteral("Request_1.osync")});
        QVERIFY(rig.entries(kSecond).isEmpty());
        QCOMPARE(rig.read(kFirst + QStringLiteral("/Request_1.osync")), bytes);

        const QString target = rig.dir.path() + QStringLiteral("/back.osync");
        QVERIFY2(rig.transport->download(QStringLiteral("Request_1.osync"), target, &error),
                 qPrintable(error));
        QFile back(target);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), bytes);
    }

    void anAnswerGoesBesideItsRequest_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        // The request lies in the second folder only. The expected lists are in name order, which
        // puts Request_ before Response_ and Result_ but after Host_.
        const QString request = QStringLiteral("Request_x.osync");
        QTest::newRow("response") << QStringLiteral("Response_x.osync") << false << QStringList()
                                  << QStringList{request, QStringLiteral("Response_x.osync")};
        // The request's folder wins even over "all folders": the first folder gets no copy.
        QTest::newRow("result to all folders")
            << QStringLiteral("Result_x.txt") << true << QStringList()
            << QStringList{request, QStringLiteral("Result_x.txt")};
        // Request_y.osync is in neither folder, so the answer falls back to the first one.
        QTest::newRow("ack of another request")
            << QStringLiteral("Ack_y.txt") << false << QStringList{QStringLiteral("Ack_y.txt")}
            << QStringList{request};
        QTest::newRow("other file to all folders")
            << QStringLiteral("Host_1.txt") << true << QStringList{QStringLiteral("Host_1.txt")}
            << QStringList{QStringLiteral("Host_1.txt"), request};
    }

    void anAnswerGoesBesideItsRequest()
    {
        QFETCH(QString, name);
        QFETCH(bool, all);
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        MtpRig rig;
        rig.folder(kFirst);
        rig.folder(kSecond);
        QVERIFY(rig.write(kSecond + QStringLiteral("/Request_x.osync"), "request"));
        QString error;
        QVERIFY2(rig.open(&error), qPrintable(error));
        const QString local = rig.local(QStringLiteral("answer"), "answer");
        const bool uploaded = all ? rig.transport->uploadToAllFolders(local, name, &error)
                                  : rig.transport->upload(local, name, &error);
        QVERIFY2(uploaded, qPrintable(error));
        QCOMPARE(rig.entries(kFirst), first);
        QCOMPARE(rig.entries(kSecond), second);
    }

    // The part between a known prefix and the first dot is the request's id: Result_abc.txt gives
    // abc and so Request_abc.osync. An empty result means that the name belongs to no request.
    void requestFileForExchangeFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("request");
        QTest::newRow("response") << QStringLiteral("Response_x.osync")
                                  << QStringLiteral("Request_x.osync");
        QTest::newRow("result") << QStringLiteral("Result_abc.txt")
                                << QStringLiteral("Request_abc.osync");
        QTest::newRow("ack") << QStringLiteral("Ack_7f.txt") << QStringLiteral("Request_7f.osync");
        // The id ends at the first dot, so "a.b" gives only "a".
        QTest::newRow("first dot")
            << QStringLiteral("Response_a.b.osync") << QStringLiteral("Request_a.osync");
        QTest::newRow("nothing before the dot") << QStringLiteral("Ack_.txt") << QString();
        QTest::newRow("no dot") << QStringLiteral("Result_abc") << QString();
        QTest::newRow("other prefix") << QStringLiteral("Other_x.txt") << QString();
        // Prefixes are matched with case, and a request is not an answer to itself.
        QTest::newRow("prefix in lower case") << QStringLiteral("response_x.osync") << QString();
        QTest::newRow("request itself") << QStringLiteral("Request_x.osync") << QString();
    }

    void requestFileForExchangeFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, request);
        QCOMPARE(MtpSyncTransport::requestFileForExchangeFile(name), request);
    }

    void aListingDuringTheUploadNeverSeesTheFinalName()
    {
        MtpRig rig;
        openTwoFolders(rig);
        QStringList seenDuring;
        int looks = 0;
        // The hook runs inside upload(), in the middle of the transfer, and calls back into the
        // same transport; listFiles() must therefore work while an upload is under way.
        rig.backend->setTransferHook([&] {
            QStringList names;
            QString error;
            QVERIFY2(rig.transport->listFiles(&names, &error), qPrintable(error));
            seenDuring << names;
            ++looks;
        });
        QString error;
        // The 131077 bytes go out as blocks of 65536, 65536 and 5.
        QVERIFY2(rig.transport->upload(rig.local(QStringLiteral("p"), patternBytes(2 * 65536 + 5)),
                                       QStringLiteral("Response_1.osync"), &error),
                 qPrintable(error));
        QCOMPARE(looks, 4); // after each of three blocks, then once complete
        QVERIFY(!seenDuring.contains(QStringLiteral("Response_1.osync")));
        QVERIFY(anyTemporary(seenDuring));
        // The temporary name is the final one, a lower-case UUID without braces and the suffix, so
        // two uploads of the same name do not collide.
        const QRegularExpression temporary(
            QStringLiteral("^Response_1\\.osync\\.[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-"
                           "[0-9a-f]{12}\\.uploading$"));
        QVERIFY2(temporary.match(seenDuring.first()).hasMatch(), qPrintable(seenDuring.first()));
        QCOMPARE(rig.entries(kFirst), QStringList{QStringLiteral("Response_1.osync")});
    }

    void aShortWriteFailsWithItsStageAndLeavesNothing()
    {
        MtpRig rig;
        openTwoFolders(rig);
        // The cut falls in the second block, 4464 bytes after the first 65536. The error must
        // count the bytes the phone took, 70000, and not round to whole blocks.
        rig.backend->cutWritesAfter(70000);
        QString error;
        QVERIFY(!rig.transport->upload(rig.local(QStringLiteral("p"), patternBytes(150000)),
                                       QStringLiteral("Request_2.osync"), &error));
        QCOMPARE(error, QStringLiteral(
                            "Не удалось передать файл Request_2.osync на телефон: этап "
                            "запись, записано 70000 из 150000 байт (телефон отклонил операцию)"));
        QVERIFY(rig.entries(kFirst).isEmpty());
    }

    void aFailedRenameFailsTheCommitAndLeavesNothing()
    {
        MtpRig rig;
        openTwoFolders(rig);
        // All 1000 bytes are written before the rename, so the count is complete, and the stage in
        // the text is what tells this failure from a failed write.
        rig.backend->failCalls(FolderMtpCall::Rename, 1, 1, MtpFailure::Failed,
                               QStringLiteral("отказ телефона"));
        QString error;
        QVERIFY(!rig.transport->upload(rig.local(QStringLiteral("p"), patternBytes(1000)),
                                       QStringLiteral("Join_1.txt"), &error));
        QCOMPARE(error,
                 QStringLiteral(
                     "Не удалось передать файл Join_1.txt на телефон: этап "
                     "фиксация записи, записано 1000 из 1000 байт (телефон отклонил операцию)"));
        QVERIFY(rig.entries(kFirst).isEmpty());
    }

    void aRefusedCreateLeavesNothingToRemove()
    {
        MtpRig rig;
        openTwoFolders(rig);
        rig.backend->failCalls(FolderMtpCall::Create, 1, 1, MtpFailure::Failed,
                               QStringLiteral("нет места"));
        QString error;
        QVERIFY(!rig.transport->upload(rig.local(QStringLiteral("p"), "x"),
                                       QStringLiteral("Join_1.txt"), &error));
        QCOMPARE(error, QStringLiteral("Не удалось создать временный файл Join_1.txt на телефоне "
                                       "(телефон отклонил операцию)"));
        // A refused create leaves no object to delete, so cleaning up must not call the backend's
        // remove at all. The text names the final file, not the temporary one.
        QCOMPARE(rig.backend->calls(FolderMtpCall::Remove), 0);
    }

    void aLocalFileShrinkingMidwayFailsWithTheReadText()
    {
        MtpRig rig;
        openTwoFolders(rig);
        const QString local = rig.local(QStringLiteral("p"), patternBytes(3 * 65536));
        // The hook first runs after one block of 65536 bytes and cuts the file to just that, so
        // the next read finds nothing although 131072 bytes are still due. That must count as a
        // read error and not as a normal end of the file.
        rig.backend->setTransferHook([&] { QFile::resize(local, 65536); });
        QString error;
        QVERIFY(!rig.transport->upload(local, QStringLiteral("Request_3.osync"), &error));
        QCOMPARE(error, QStringLiteral("Не удалось передать файл Request_3.osync на телефон: Не "
                                       "удалось прочитать локальный пакет: ошибка чтения или "
                                       "записи"));
        QVERIFY(rig.entries(kFirst).isEmpty());
    }

    void anUnreadableLocalFileIsNamed()
    {
        MtpRig rig;
        openTwoFolders(rig);
        QString error;
        QVERIFY(!rig.transport->upload(rig.dir.path() + QStringLiteral("/missing"),
                                       QStringLiteral("Join_1.txt"), &error));
        QCOMPARE(error, QStringLiteral("Не удалось открыть файл для передачи: файл не найден"));
        // The local file is opened before anything is created on the phone, so there is nothing to
        // clean up there.
        QCOMPARE(rig.backend->calls(FolderMtpCall::Create), 0);
    }

    void anEmptyFileUploadsAndReadsBackAsAnEmptyStream()
    {
        MtpRig rig;
        openTwoFolders(rig);
        QString error;
        QVERIFY2(rig.transport->upload(rig.local(QStringLiteral("e"), {}),
                                       QStringLiteral("Ack_1.txt"), &error),
                 qPrintable(error));
        QCOMPARE(rig.entries(kFirst), QStringList{QStringLiteral("Ack_1.txt")});
        QCOMPARE(QFileInfo(rig.path(kFirst + QStringLiteral("/Ack_1.txt"))).size(), 0);
        // Uploading zero bytes is a success, but a download that yields no data is an error even
        // when the size is 0 as well. An empty file therefore cannot be read back through
        // download().
        QVERIFY(!rig.transport->download(QStringLiteral("Ack_1.txt"),
                                         rig.dir.path() + QStringLiteral("/back"), &error));
        QCOMPARE(error,
                 QStringLiteral("MTP вернул пустой поток для Ack_1.txt (размер 0, буфер 65536 "
                                "байт)."));
    }

    void aStreamOfTheWrongLengthFails_data()
    {
        QTest::addColumn<qint64>("delta");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one byte more")
            << qint64(1)
            << QStringLiteral(
                   "Ошибка чтения MTP-потока (данных больше, чем размер файла 100000 байт)");
        QTest::newRow("one byte less")
            << qint64(-1)
            << QStringLiteral("Ошибка чтения MTP-потока (получено 99999 из 100000 байт)");
        // No data at all is reported as an empty stream and not as 0 of 100000 bytes, so it has a
        // text of its own.
        QTest::newRow("nothing")
            << qint64(-100000)
            << QStringLiteral(
                   "MTP вернул пустой поток для f.bin (размер 100000, буфер 65536 байт).");
    }

    void aStreamOfTheWrongLengthFails()
    {
        QFETCH(qint64, delta);
        QFETCH(QString, expected);
        MtpRig rig;
        rig.folder(kFirst);
        QVERIFY(rig.write(kFirst + QStringLiteral("/f.bin"), patternBytes(100000)));
        QString error;
        QVERIFY2(rig.open(&error), qPrintable(error));
        // The delta changes how much the stream delivers, not the size reported for the file,
        // which stays at 100000 bytes.
        rig.backend->changeReadLength(delta);
        QVERIFY(!rig.transport->download(QStringLiteral("f.bin"),
                                         rig.dir.path() + QStringLiteral("/f"), &error));
        QCOMPARE(error, expected);
    }

    void downloadNamesWhatIsMissing()
    {
        MtpRig rig;
        openTwoFolders(rig);
        QString error;
        QVERIFY(!rig.transport->download(QStringLiteral("Result_9.txt"),
                                         rig.dir.path() + QStringLiteral("/r"), &error));
        QCOMPARE(error, QStringLiteral("Файл Result_9.txt не найден в OvrantSyncMTP"));

        // Written after the open and into the second folder: the download must find it there, and
        // then fail on the local side because the target's folder is missing.
        QVERIFY(rig.write(kSecond + QStringLiteral("/Result_9.txt"), "OK|"));
        QVERIFY(!rig.transport->download(QStringLiteral("Result_9.txt"),
                                         rig.dir.path() + QStringLiteral("/no/such/dir/r"),
                                         &error));
        QCOMPARE(error,
                 QStringLiteral("Не удалось создать локальный файл для MTP-передачи: папка не "
                                "найдена"));
    }

    void uploadToAllFoldersStopsAtTheFirstFailure()
    {
        MtpRig rig;
        openTwoFolders(rig);
        // The second create belongs to the second folder, as each folder takes one. The copy in
        // the first folder stays: a failure does not undo the uploads before it.
        rig.backend->failCalls(FolderMtpCall::Create, 2, 1, MtpFailure::Failed,
                               QStringLiteral("нет"));
        const QString local = rig.local(QStringLiteral("h"), "host");
        QString error;
        QVERIFY(!rig.transport->uploadToAllFolders(local, QStringLiteral("Host_1.txt"), &error));
        QCOMPARE(error, QStringLiteral("Не удалось создать временный файл Host_1.txt на телефоне "
                                       "(телефон отклонил операцию)"));
        QCOMPARE(rig.entries(kFirst), QStringList{QStringLiteral("Host_1.txt")});
        QVERIFY(rig.entries(kSecond).isEmpty());
        // The active folder is cleared: a plain upload goes to the first again.
        QVERIFY2(rig.transport->upload(local, QStringLiteral("Join_1.txt"), &error),
                 qPrintable(error));
        QCOMPARE(rig.entries(kFirst),
                 (QStringList{QStringLiteral("Host_1.txt"), QStringLiteral("Join_1.txt")}));
    }

    void removeDeletesEveryCopy()
    {
        MtpRig rig;
        openTwoFolders(rig);
        QVERIFY(rig.write(kFirst + QStringLiteral("/Host_1.txt"), "h"));
        QVERIFY(rig.write(kSecond + QStringLiteral("/Host_1.txt"), "h"));
        QVERIFY(rig.write(kSecond + QStringLiteral("/Host_2.txt"), "h"));
        QString error;
        QVERIFY2(rig.transport->remove(QStringLiteral("Host_1.txt"), &error), qPrintable(error));
        QVERIFY(rig.entries(kFirst).isEmpty());
        QCOMPARE(rig.entries(kSecond), QStringList{QStringLiteral("Host_2.txt")});
        // Removing a name that is in no folder any more is a success, so a removal can be
        // repeated.
        QVERIFY2(rig.transport->remove(QStringLiteral("Host_1.txt"), &error), qPrintable(error));
    }

    void aRefusedRemovalIsReported()
    {
        MtpRig rig;
        openTwoFolders(rig);
        QVERIFY(rig.write(kFirst + QStringLiteral("/Host_1.txt"), "h"));
        // The library's own words are English: they stay out of the text.
        rig.backend->failCalls(
            FolderMtpCall::Remove, 1, 1, MtpFailure::Failed,
            QStringLiteral("PTP Layer error 02ff: LIBMTP_Delete_Object(): could not delete"));
        QString error;
        QVERIFY(!rig.transport->remove(QStringLiteral("Host_1.txt"), &error));
        QCOMPARE(error, QStringLiteral("Не удалось удалить временный MTP-файл (телефон отклонил "
                                       "операцию)"));
        // Apart from the allowed "MTP", no Latin word may be in the text; it is made from the
        // failure kind and leaves out what the backend said.
        QVERIFY2(ovrant::test::latinWords(error, {QStringLiteral("MTP")}).isEmpty(),
                 qPrintable(error));
        QCOMPARE(rig.entries(kFirst), QStringList{QStringLiteral("Host_1.txt")});
    }
};

OVRANT_TEST_MAIN(TestMtpTransfers)
#include "tst_mtp_transfers.moc"
