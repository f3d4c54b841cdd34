// libFuzzer target: BER parsing, node texts, flattening, the ASN.1 identity
// walk and the cutter of files that begin 76 81, over arbitrary bytes.

#include "ddd/ddd_asn1_identity.h"
#include "ddd/ddd_ber.h"
#include "ddd/ddd_block_names.h"
#include "fuzz_memory.h"

#include <cstddef>
#include <cstdint>

using namespace ovrant::ddd;
using namespace ovrant::ddd::detail;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ovrant::fuzz::installHeapHooks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const std::int64_t start = ovrant::fuzz::startHeapMeasure();
    // A raw view of exactly the input: a read past its end is caught.
    const QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(size));

    {
        int pos = 0;
        BerNode node;
        if (parseBerNode(data, pos, int(data.size()), node, 0)) {
            if (pos <= 0 || pos > data.size())
                __builtin_trap();
            DddReport report;
            QString outline;
            appendBerFields(node, report.asn1Fields, outline, QStringLiteral("0"), 0);
            extractAsn1Identity(report, node, QStringLiteral("0"));
            asn1DateText(node);
            if (report.asn1Fields.size() > asn1FieldsRowLimit)
                __builtin_trap();
        }

        DddReport extended;
        QByteArray prefixed("\x76\x81", 2);
        prefixed.append(data);
        appendExtendedTachographBlocks(extended, prefixed);
        for (const DddBlock& block : extended.blocks)
            if (block.offset < 0 || qint64(block.offset) + block.length > prefixed.size())
                __builtin_trap();
    }
    // A node per two input bytes at most, and at most 5000 rows of a fixed
    // number of keys.
    ovrant::fuzz::checkHeapGrowth(start, size, 256, 16 << 20, "BER reader");
    return 0;
}
