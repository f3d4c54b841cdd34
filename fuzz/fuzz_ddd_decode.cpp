// libFuzzer target: the whole decoding pipeline (Decoder::decode) over
// arbitrary bytes, followed by what the data-file page reads from a report
// (block rows, summary). Checks that the report stays within the file and
// that the heap used by one decode stays proportional to the file's size.

#include "ddd/ddd_decoder.h"
#include "ddd/ddd_report.h"
#include "fuzz_memory.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

using namespace ovrant::ddd;

namespace {

// A fixed moment, so that a crash found once reproduces on any day.
const QDateTime kDecodeNow(QDate(2026, 12, 21), QTime(12, 0), Qt::UTC);

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "report invariant broken: %s\n", what);
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ovrant::fuzz::installHeapHooks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    // A raw view of exactly the input: any read past its end is caught.
    const QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(size));

    const std::int64_t start = ovrant::fuzz::startHeapMeasure();
    {
        const DddReport report =
            Decoder::decode(data, QStringLiteral("/fuzz/input.ddd"), kDecodeNow);
        require(report.size == qint32(size), "size is the input size");
        require(report.fileType == Decoder::detectType(data), "kind from the first two bytes");
        require((report.fileType == DddFileType::Unknown) == report.sourceFingerprint.isEmpty(),
                "fingerprint exactly for recognised files");
        require(report.asn1Fields.size() <= 5003, "asn1Fields row cap");
        require(!report.structureText.isEmpty(), "structure text written");
        for (const DddBlock& block : report.blocks) {
            require(block.offset >= 0 && block.length >= 0, "block position not negative");
            require(qint64(block.offset) + block.length <= qint64(size), "block inside the file");
            require(block.data.size() <= qint64(size), "block bytes not larger than the file");
        }
        const QVariantList rows = report.blockRows();
        require(rows.size() == report.blocks.size(), "one block row per block");
        const QVariantMap summary = report.summary();
        require(!summary.isEmpty(), "summary filled");
    }
    // A report keeps rows per record and per recorded second (a full day of
    // detailed speed is some 600 heap bytes per file byte); far more than
    // that per input byte is a runaway.
    ovrant::fuzz::checkHeapGrowth(start, size, 1024, 8 << 20, "Decoder::decode");
    return 0;
}
