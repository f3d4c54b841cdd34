// libFuzzer target: the adapter frame decoder over arbitrary bytes. An answer
// it accepts must encode back to exactly the same bytes, every shorter
// beginning of it must ask for more bytes, and a refusal must say why.

#include "protocol/pelrin_frame.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

using namespace ovrant::protocol;

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "adapter frame decoder: %s\n", what);
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const QByteArray raw =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(size));
    PelrinFrame frame;
    QString error;
    const int outcome = PelrinFrameCodec::decode(raw, frame, &error);
    require(outcome == PelrinFrameCodec::Complete || outcome == PelrinFrameCodec::NeedMoreBytes ||
                outcome == PelrinFrameCodec::Invalid,
            "outcome out of range");
    if (outcome == PelrinFrameCodec::Invalid)
        require(!error.isEmpty(), "refusal without a text");
    if (outcome == PelrinFrameCodec::NeedMoreBytes)
        require(frame.code == 0 && frame.data.isEmpty() && frame.checksum == 0,
                "frame filled while more bytes are needed");
    if (outcome != PelrinFrameCodec::Complete)
        return 0;

    require(raw.size() == PelrinFrameCodec::answerSize, "accepted answer of the wrong size");
    require((frame.code & 0x80) != 0, "accepted answer without bit 7 in its code");
    require(PelrinFrameCodec::encode(frame) == raw, "accepted answer does not encode back");
    for (qsizetype cut = 0; cut < raw.size(); ++cut) {
        PelrinFrame part;
        QString partError;
        require(PelrinFrameCodec::decode(raw.first(cut), part, &partError) ==
                    PelrinFrameCodec::NeedMoreBytes,
                "beginning of an accepted answer not taken as incomplete");
    }
    return 0;
}
