#pragma once

// The paged A4 PDF report of one decoded data file: a title block, the chosen
// sections in the order of the file kind's layout, the analysis section, the
// chosen charts and a footer on every page.

#include "ddd/ddd_report.h"

#include <QString>
#include <QVariantMap>

namespace ovrant::documents {

class DddReportRenderer {
public:
    // exportOptions: "sections" (section keys or "all"; absent: every section,
    // an empty list: none) and "graphs" (chart keys; absent or empty: none).
    // The file appears only when it is complete; false with a Russian error
    // text when it cannot be created or written.
    static bool writePdf(const QString& path, const ddd::DddReport& report,
                         const QVariantMap& exportOptions, QString* error = nullptr);
    static bool writePdf(const QString& path, const ddd::DddReport& report,
                         QString* error = nullptr);
};

} // namespace ovrant::documents
