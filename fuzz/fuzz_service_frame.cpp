// libFuzzer target: the service frame decoder over arbitrary bytes. A frame
// it accepts must encode back to exactly the same bytes, every shorter
// beginning of it must ask for more bytes, and a refusal must say why.

#include "protocol/service_frame.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

using namespace ovrant::protocol;

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "service frame decoder: %s\n", what);
        __builtin_trap();
    }
}

bool untouched(const ServiceFrame& frame)
{
    const ServiceFrame fresh;
    return frame.format == fresh.format && frame.target == fresh.target &&
           frame.source == fresh.source && frame.length == fresh.length && frame.sid == fresh.sid &&
           frame.data.isEmpty() && frame.checksum == fresh.checksum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const QByteArray raw =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(size));
    ServiceFrame frame;
    QString error;
    const int outcome = ServiceFrameCodec::decode(raw, frame, &error);
    require(outcome == ServiceFrameCodec::Complete || outcome == ServiceFrameCodec::NeedMoreBytes ||
                outcome == ServiceFrameCodec::Invalid,
            "outcome out of range");
    if (outcome == ServiceFrameCodec::Invalid)
        require(!error.isEmpty(), "refusal without a text");
    if (outcome == ServiceFrameCodec::NeedMoreBytes)
        require(untouched(frame), "frame filled while more bytes are needed");
    if (outcome != ServiceFrameCodec::Complete)
        return 0;

    require(ServiceFrameCodec::encode(frame) == raw, "accepted frame does not encode back");
    for (qsizetype cut = 0; cut < raw.size(); ++cut) {
        ServiceFrame part;
        QString partError;
        require(ServiceFrameCodec::decode(raw.first(cut), part, &partError) ==
                    ServiceFrameCodec::NeedMoreBytes,
                "beginning of an accepted frame not taken as incomplete");
    }
    return 0;
}
