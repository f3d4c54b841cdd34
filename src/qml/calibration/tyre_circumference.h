#pragma once

#include <QString>

namespace ovrant::qml {

// The rolling circumference in millimetres of a tyre from its marking
// ("315/80 R22.5", "31X10.5R15", "240-508", "11 R22.5", "1080X425-484",
// "6.15-13"); -1 when no known form of marking accepts it. A comma reads as
// a decimal point and a dash "—" as "-".
int tyreCircumference(const QString& marking);

} // namespace ovrant::qml
