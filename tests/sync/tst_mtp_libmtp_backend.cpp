/*
 * Tests the libmtp backend in two ways. The helpers for object ids, error stacks, device keys and
 * open failures are called directly with made-up values, and the check for a node held elsewhere
 * uses a plain temporary file and a child process. The last two tests go through
 * makeLibmtpBackend() to the real library; they expect no phone and skip themselves when the
 * library reports one.
 */
#include "sync/mtp_libmtp_internal.h"
#include "sync/mtp_sync_transport.h"
#include "test_main.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;
using namespace ovrant::sync;
using namespace ovrant::sync::libmtp_detail;

// The libmtp backend: the parts that need no phone, and the real library on
// a machine without one.
class TestMtpLibmtpBackend : public QObject {
    Q_OBJECT

private slots:
    void objectIdsCarryStorageAndHandle_data()
    {
        QTest::addColumn<quint32>("storage");
        QTest::addColumn<quint32>("handle");
        QTest::addColumn<quint64>("id");
        QTest::newRow("internal storage")
            << 0x00010001u << 0x0000002Au << Q_UINT64_C(0x000100010000002A);
        QTest::newRow("card root")
            << 0x00020001u << kMtpStorageRootHandle << Q_UINT64_C(0x00020001FFFFFFFF);
        // The storage sits in the upper 32 bits and the handle in the lower 32. Values with the
        // top bit set show that neither half spills into the other through sign extension or a
        // shift done in 32 bits.
        QTest::newRow("high handle")
            << 0xFFFFFFFEu << 0x80000001u << Q_UINT64_C(0xFFFFFFFE80000001);
        QTest::newRow("device") << 0u << 0u << Q_UINT64_C(0);
    }

    void objectIdsCarryStorageAndHandle()
    {
        QFETCH(quint32, storage);
        QFETCH(quint32, handle);
        QFETCH(quint64, id);
        QCOMPARE(packMtpObjectId(storage, handle), id);
        QCOMPARE(mtpStorageOf(id), storage);
        QCOMPARE(mtpHandleOf(id), handle);
    }

    void errorStackBecomesOneText()
    {
        // The stack is built from the tail, since each entry points to the next. The blank third
        // text is replaced by wording for its error number, LIBMTP_ERROR_USB_LAYER, and the three
        // parts are joined with "; " from the top down. The arrays must outlive the entries, which
        // hold bare pointers into them.
        QByteArray third("  ");
        QByteArray second(
            "PTP Layer error 02ff: get_handles_recursively(): could not get object handles.");
        QByteArray first("Error 02ff: PTP I/O Error");
        LIBMTP_error_t last{LIBMTP_ERROR_USB_LAYER, third.data(), nullptr};
        LIBMTP_error_t middle{LIBMTP_ERROR_PTP_LAYER, second.data(), &last};
        LIBMTP_error_t top{LIBMTP_ERROR_GENERAL, first.data(), &middle};
        QCOMPARE(
            errorStackText(&top),
            QStringLiteral("Error 02ff: PTP I/O Error; PTP Layer error 02ff: "
                           "get_handles_recursively(): could not get object handles.; ошибка USB"));
        // A null text is handled like a blank one, by the wording for the number; a null stack
        // gives an empty string.
        LIBMTP_error_t bare{LIBMTP_ERROR_STORAGE_FULL, nullptr, nullptr};
        QCOMPARE(errorStackText(&bare), QStringLiteral("память телефона заполнена"));
        QCOMPARE(errorStackText(nullptr), QString());
    }

    void deviceKeysRoundTrip()
    {
        QCOMPARE(deviceKey(3, 17), QStringLiteral("003:017"));
        quint32 bus = 0;
        quint8 device = 0;
        // Keys are bus and device in decimal, padded to three digits: 3 and 17 give 003:017 and
        // must parse back to the same numbers.
        QVERIFY(parseDeviceKey(QStringLiteral("003:017"), &bus, &device));
        QCOMPARE(bus, 3u);
        QCOMPARE(device, quint8(17));
        QCOMPARE(usbDeviceNode(1, 5), QStringLiteral("/dev/bus/usb/001/005"));
    }

    void malformedDeviceKeysAreRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << QString();
        QTest::newRow("one part") << QStringLiteral("003");
        QTest::newRow("three parts") << QStringLiteral("1:2:3");
        // The device number goes into a quint8, whose largest value is 255; 256 must be refused,
        // not wrapped to 0.
        QTest::newRow("device above 255") << QStringLiteral("001:256");
        QTest::newRow("letters") << QStringLiteral("00a:001");
        QTest::newRow("negative") << QStringLiteral("-1:001");
    }

    void malformedDeviceKeysAreRefused()
    {
        QFETCH(QString, key);
        quint32 bus = 0;
        quint8 device = 0;
        QVERIFY(!parseDeviceKey(key, &bus, &device));
    }

    void openFailuresAreClassified_data()
    {
        QTest::addColumn<bool>("accessible");
        QTest::addColumn<bool>("held");
        QTest::addColumn<int>("kind");
        QTest::newRow("no access") << false << false << int(MtpFailure::NoAccess);
        QTest::newRow("held by a file manager") << true << true << int(MtpFailure::Busy);
        QTest::newRow("other") << true << false << int(MtpFailure::Failed);
    }

    void openFailuresAreClassified()
    {
        QFETCH(bool, accessible);
        QFETCH(bool, held);
        QFETCH(int, kind);
        QCOMPARE(int(classifyOpenFailure(accessible, held)), kind);
    }

    void aNodeOpenInAnotherProcessIsSeen()
    {
        QTemporaryDir dir;
        const QString node = dir.filePath(QStringLiteral("node"));
        QFile file(node);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Held only by this process: not "elsewhere".
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!nodeHeldByOtherProcess(node));
        file.close();

        QProcess holder;
        // The node arrives as $0 and is opened on descriptor 3 before "held" is printed. The final
        // exec puts sleep in the shell's place with the same process id and descriptor, so kill()
        // ends the one process holding the node; a separate sleep would keep it open.
        holder.start(QStringLiteral("sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("exec 3<\"$0\"; echo held; exec sleep 30"), node});
        // Waiting for the output makes sure the node is open before the check, just as
        // waitForFinished() below makes sure it is closed again.
        QVERIFY(holder.waitForReadyRead(5000));
        QVERIFY(nodeHeldByOtherProcess(node));
        holder.kill();
        QVERIFY(holder.waitForFinished(5000));
        QVERIFY(!nodeHeldByOtherProcess(node));
    }

    void theLibraryWithoutAPhoneListsNone()
    {
        auto backend = makeLibmtpBackend();
        // The stale entry shows that listDevices() replaces what the list held. Finding no phone
        // is still a success, not an error.
        QList<MtpDeviceEntry> devices{MtpDeviceEntry{QStringLiteral("stale"), {}}};
        const MtpResult listed = backend->listDevices(&devices);
        QVERIFY2(listed.ok(), qPrintable(listed.text));
        if (!devices.isEmpty())
            QSKIP("an MTP device is attached to this machine");
        std::unique_ptr<MtpDevice> opened;
        const MtpResult open = backend->open({QStringLiteral("001:001"), {}}, &opened);
        QCOMPARE(int(open.kind), int(MtpFailure::ObjectNotFound));
        QVERIFY(!opened);
    }

    void theTransportOverTheLibraryWaitsForAPhone()
    {
        MtpOpenTiming timing;
        timing.limit = 300ms;
        timing.sleep = 50ms;
        MtpSyncTransport transport(makeLibmtpBackend(), timing);
        // The library is asked first, through a backend of its own, since an attached phone would
        // change the outcome.
        QList<MtpDeviceEntry> devices;
        makeLibmtpBackend()->listDevices(&devices);
        if (!devices.isEmpty())
            QSKIP("an MTP device is attached to this machine");
        std::atomic<bool> cancel{false};
        QString error;
        QVERIFY(!transport.open(cancel, {}, &error));
        QCOMPARE(error, QStringLiteral("Не удалось открыть телефон через MTP: Система пока не "
                                       "сообщает подключённых MTP-устройств"));
    }
};

OVRANT_TEST_MAIN(TestMtpLibmtpBackend)
#include "tst_mtp_libmtp_backend.moc"
