#pragma once

// The driving and rest analysis as one section of the data file report:
// nine key figures, the working days and the compliance lists. It presents the
// analysis map and computes nothing. Internal to the report renderer.

#include <QVariantMap>

namespace ovrant::documents {
class ReportPainter;
}

namespace ovrant::documents::report {

struct DisplayRules;

// Headings, labels and the compliance messages through the rules' texts.
void addAnalysis(ReportPainter& painter, const QVariantMap& analysis, const DisplayRules& rules);

} // namespace ovrant::documents::report
