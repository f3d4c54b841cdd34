// The service stream reader over any bytes: the first byte chooses how many of
// the next bytes are the echo, and 0xFF after a 0x00 stands for a quiet line.
// Every frame it hands out must be a whole frame by the codec's own rules.
#include "protocol/service_frame.h"
#include "protocol/service_frame_reader.h"

#include <cstdlib>

using ovrant::protocol::ServiceFrame;
using ovrant::protocol::ServiceFrameCodec;
using ovrant::protocol::ServiceFrameReader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t echoSize = qMin<size_t>(data[0] % 32, size - 1);
    ServiceFrameReader reader(
        QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(echoSize)));
    for (size_t i = 1 + echoSize; i < size; ++i) {
        if (data[i] == 0x00 && i + 1 < size && data[i + 1] == 0xFF) {
            reader.gap();
            ++i;
            continue;
        }
        if (reader.push(data[i]) != ServiceFrameReader::Step::Frame)
            continue;
        const QByteArray raw = reader.frame();
        ServiceFrame frame;
        QString error;
        // Checksums are the decoder's task; the layout must always be whole.
        const int outcome = ServiceFrameCodec::decode(raw, frame, &error);
        if (outcome == ServiceFrameCodec::NeedMoreBytes)
            std::abort();
        if (raw.size() < 5 || !ServiceFrameCodec::isTarget(quint8(raw.at(1))))
            std::abort();
    }
    return 0;
}
