#include "ddd/ddd_decoder.h"

namespace ovrant::ddd {

void Decoder::parseTachographData(DddReport& report)
{
    Q_UNUSED(report);
}

} // namespace ovrant::ddd
