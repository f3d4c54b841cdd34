/*
 * Compares names one UTF-16 unit at a time with A-Z folded to lower case; names of different
 * length are unequal before the loop starts.
 */
#include "qml/calibration/vehicle_names.h"

namespace ovrant::qml {
namespace {

char16_t foldAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

} // namespace

bool sameVehicleName(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (foldAscii(a.at(i).unicode()) != foldAscii(b.at(i).unicode()))
            return false;
    }
    return true;
}

} // namespace ovrant::qml
