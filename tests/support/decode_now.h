#pragma once

#include <QDateTime>

namespace ovrant::test {

// The moment tests and benchmarks decode at, so that no result depends on the
// day they run (later than every time in the fixtures).
inline const QDateTime kDecodeNow(QDate(2026, 12, 21), QTime(12, 0), Qt::UTC);

} // namespace ovrant::test
