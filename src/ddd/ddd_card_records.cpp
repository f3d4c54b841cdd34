#include "ddd/ddd_decoder.h"

namespace ovrant::ddd {

void Decoder::parseDriverCardData(DddReport& report)
{
    Q_UNUSED(report);
}

} // namespace ovrant::ddd
