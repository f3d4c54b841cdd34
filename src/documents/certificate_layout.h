#pragma once

#include "logging/clock.h"

#include <QDate>
#include <QVariantMap>

class QPainter;

namespace ovrant::documents {

// The A4 calibration certificate, 595 x 842 points, drawn from the field map.
// The "Дата:" row shows `today` (the date on which the page is drawn).
void drawCertificate(QPainter& painter, const QVariantMap& fields, bool pointFonts,
                     const QDate& today = ovrant::logging::Clock::today());

} // namespace ovrant::documents
