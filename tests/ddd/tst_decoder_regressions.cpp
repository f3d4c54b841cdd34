// Inputs that made the decoder crash, hang or use memory out of proportion to
// the file (found by fuzzing, fuzz/), each kept as one row. Every row is
// decoded whole and must give a report that stays inside the file; in a build
// with AddressSanitizer the heap peak of the decode is held against the row's
// allowance too. A row of a fault that is still open is marked as an
// expected failure with the place of the fault.

#include "ddd/ddd_decoder.h"
#include "ddd/ddd_report.h"
#include "test_main.h"

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define OVRANT_HEAP_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OVRANT_HEAP_HOOKS 1
#endif
#endif

#ifdef OVRANT_HEAP_HOOKS
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                              void (*)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void*);
}
#endif

using namespace ovrant::ddd;

namespace {

#ifdef OVRANT_HEAP_HOOKS
std::atomic<qint64> liveHeap = 0;
std::atomic<qint64> peakHeap = 0;

void onAllocate(const volatile void*, size_t size)
{
    const qint64 live = liveHeap.fetch_add(qint64(size)) + qint64(size);
    qint64 peak = peakHeap.load();
    while (live > peak && !peakHeap.compare_exchange_weak(peak, live)) {
    }
}

void onRelease(const volatile void* pointer)
{
    liveHeap.fetch_sub(qint64(__sanitizer_get_allocated_size(pointer)));
}
#endif

// SEQUENCEs nested `depth` deep (long-form lengths), around `leaves` empty
// OCTET STRINGs: every nesting level is a candidate structure of its own that
// holds all the leaves.
QByteArray nestedSequences(int depth, int leaves)
{
    QByteArray bytes;
    for (int i = 0; i < leaves; ++i)
        bytes.append("\x04\x00", 2);
    for (int i = 0; i < depth; ++i) {
        const qsizetype length = bytes.size();
        QByteArray header("\x30\x83", 2);
        header.append(char((length >> 16) & 0xFF));
        header.append(char((length >> 8) & 0xFF));
        header.append(char(length & 0xFF));
        bytes.prepend(header);
    }
    return bytes;
}

} // namespace

class TestDecoderRegressions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
#ifdef OVRANT_HEAP_HOOKS
        __sanitizer_install_malloc_and_free_hooks(onAllocate, onRelease);
#endif
        // Name tables and expressions are built once on first use; build them
        // before any row is measured.
        Decoder::decode(QByteArray::fromHex("7601") + QByteArray(64, '\x30'));
        Decoder::decode(QByteArray::fromHex("0002") + QByteArray(64, '\x30'));
    }

    void decodesWithinBounds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("heapPerByte"); // allowance of heap bytes per input byte
        QTest::addColumn<QString>("openFault");

        // The ASN.1 scan parses up to 64 candidate roots; it once kept every
        // parsed tree until it had chosen among them, so a file of nested
        // structures was held once per nesting level (about 1.4 kB of heap per
        // file byte at 20 levels; a 1 MB file took 1.4 GB).
        QTest::newRow("nested SEQUENCEs, one tree per level")
            << nestedSequences(20, 64 * 1024) << 128 << QString();
        // The same leaves under two levels: the row above holds the scan to
        // the number of trees it keeps, not to the size of one tree.
        QTest::newRow("nested SEQUENCEs, two levels")
            << nestedSequences(2, 64 * 1024) << 128 << QString();
    }

    void decodesWithinBounds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, heapPerByte);
        QFETCH(QString, openFault);

#ifdef OVRANT_HEAP_HOOKS
        const qint64 start = liveHeap.load();
        peakHeap.store(start);
#endif
        qint64 grown = 0;
        {
            const DddReport report = Decoder::decode(bytes, QStringLiteral("regression.ddd"));
            QCOMPARE(report.size, qint32(bytes.size()));
            QCOMPARE(report.fileType, Decoder::detectType(bytes));
            QVERIFY(report.asn1Fields.size() <= 5003);
            for (const DddBlock& block : report.blocks) {
                QVERIFY(block.offset >= 0 && block.length >= 0);
                QVERIFY(qint64(block.offset) + block.length <= bytes.size());
            }
            QCOMPARE(report.blockRows().size(), report.blocks.size());
#ifdef OVRANT_HEAP_HOOKS
            grown = peakHeap.load() - start;
#endif
        }
#ifndef OVRANT_HEAP_HOOKS
        QSKIP("heap peak measured only in a build with AddressSanitizer");
#endif
        const qint64 allowance = qint64(heapPerByte) * bytes.size() + 16 * 1024 * 1024;
        if (!openFault.isEmpty())
            QEXPECT_FAIL("", qPrintable(openFault), Abort);
        QVERIFY2(grown <= allowance, qPrintable(QStringLiteral("heap peak %1 bytes for %2 input "
                                                               "bytes, allowance %3")
                                                    .arg(grown)
                                                    .arg(bytes.size())
                                                    .arg(allowance)));
    }
};

OVRANT_TEST_MAIN(TestDecoderRegressions)
#include "tst_decoder_regressions.moc"
