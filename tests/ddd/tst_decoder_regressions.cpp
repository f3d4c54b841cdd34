// Inputs that made the decoder crash, hang or use memory out of proportion to
// the file (found by fuzzing, fuzz/), each kept as one row. Every row is
// decoded whole and must give a report that stays inside the file; in a build
// with AddressSanitizer the heap peak of the decode is held against the row's
// allowance too. A row of a fault that is still open is marked as an
// expected failure with the place of the fault.

#include "ddd/ddd_decoder.h"
#include "ddd/ddd_fields.h"
#include "ddd/ddd_report.h"
#include "ddd_builders.h"
#include "ddd_oracles.h"
#include "decode_now.h"
#include "test_main.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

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
using ovrant::test::kDecodeNow;
using ovrant::test::ddd::nestedSequences;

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

// `count` bytes drawn from `alphabet` (seeded, the same every run).
QByteArray drawn(const QByteArray& alphabet, int count, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(count, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = alphabet.at(generator.bounded(int(alphabet.size())));
    return bytes;
}

// The first match, in list order and then in text order, that the shape
// expression accepts (any match when there is none) and the reject
// expression does not find anything in.
QString firstMatch(const QStringList& list, const QString& pattern, bool ignoreCase,
                   const QString& shape = QString(), const QString& reject = QString())
{
    const QRegularExpression expression(pattern, ignoreCase
                                                     ? QRegularExpression::CaseInsensitiveOption
                                                     : QRegularExpression::NoPatternOption);
    const QRegularExpression accepted(shape);
    const QRegularExpression rejected(reject);
    for (const QString& text : list) {
        QRegularExpressionMatchIterator matches = expression.globalMatch(text);
        while (matches.hasNext()) {
            const QString found = matches.next().captured(0);
            if ((shape.isEmpty() || accepted.match(found).hasMatch()) &&
                (reject.isEmpty() || !rejected.match(found).hasMatch()))
                return found;
        }
    }
    return QString();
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
        Decoder::decode(QByteArray::fromHex("7601") + QByteArray(64, '\x30'), {}, kDecodeNow);
        Decoder::decode(QByteArray::fromHex("0002") + QByteArray(64, '\x30'), {}, kDecodeNow);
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
            const DddReport report =
                Decoder::decode(bytes, QStringLiteral("regression.ddd"), kDecodeNow);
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

    // The identity fallback once built a text and ran every expression for
    // each 16-byte window (seconds for 1 MB of random bytes); it now passes
    // over windows that cannot match. Its results must stay those of the
    // plain search: the printable strings, then the distinct window texts not
    // among them, each expression run over that whole list in order.
    void textFallbackFindsWhatThePlainSearchFinds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("fileType");
        QTest::addColumn<bool>("finds"); // the row is made so that a value is found

        // Letters, digits and hyphens cut into short pieces by control,
        // space and high Latin-1 bytes: the values are found in windows only.
        const QByteArray mixed("0123456789ABCDEFGHJKLMNPRSTUVWXYZabcxyz-"
                               "\x01\x81\x0f\x09\x20\xa0\x85\xe9\xff\x00",
                               50);
        const QByteArray digits("0123456789012345678901234567890123456789\x01\x20", 42);
        QByteArray everyByte;
        for (int b = 0; b < 256; ++b)
            everyByte.append(char(b));
        for (const int type : {int(DddFileType::DriverCard), int(DddFileType::Tachograph)}) {
            const QString kind = type == int(DddFileType::DriverCard) ? "card" : "vehicle unit";
            QTest::addRow("letters and digits, %s", qPrintable(kind))
                << drawn(mixed, 8192, 3) << type << true;
            QTest::addRow("long digit runs, %s", qPrintable(kind))
                << drawn(digits, 4096, 5) << type << true;
            QTest::addRow("random bytes, %s", qPrintable(kind))
                << drawn(everyByte, 65536, 7) << type << false;
        }
        QTest::newRow("real card file") << ovrant::test::realFixture("card-gen1-wrapped.ddd")
                                        << int(DddFileType::DriverCard) << true;
    }

    void textFallbackFindsWhatThePlainSearchFinds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, fileType);
        QFETCH(bool, finds);

        DddReport report;
        report.fileType = DddFileType(fileType);
        report.printableStrings = detail::printableStrings(bytes);
        QStringList list = report.printableStrings;
        QSet<QString> seen(list.cbegin(), list.cend());
        for (const QString& text : ovrant::test::ddd::knownHexCandidates(bytes)) {
            if (!seen.contains(text))
                list.append(text);
        }
        const bool card = report.fileType == DddFileType::DriverCard;
        // A card's vehicle texts come from its records only; elsewhere a
        // candidate counts only in the field's shape (a VIN in upper case, a
        // registration without a run of lower-case letters).
        const QString vin =
            card ? QString()
                 : firstMatch(list, "\\b[A-HJ-NPR-Z0-9]{17}\\b", true, "^[A-HJ-NPR-Z0-9]{17}$");
        // Nor does a card's number come from its texts.
        const QString cardNumber;
        QString registration =
            card ? QString()
                 : firstMatch(list,
                              "\\b(?=[A-Z0-9]{6,12}\\b)(?=[A-Z0-9]*[A-Z])(?=[A-Z0-9]*[0-9])"
                              "[A-Z0-9-]+\\b",
                              true, QString(), "[a-z]{2}");
        if (registration == vin || registration == cardNumber)
            registration.clear();

        Decoder::extractMetadata(report, bytes);
        QCOMPARE(report.vin, vin);
        QCOMPARE(report.cardNumber, cardNumber);
        QCOMPARE(report.registrationNumber, registration);
        if (finds && !card)
            QVERIFY(!(vin + registration).isEmpty());
    }
};

OVRANT_TEST_MAIN(TestDecoderRegressions)
#include "tst_decoder_regressions.moc"
