#pragma once

#include "ddd/activity_analyzer.h"
#include "ddd/ddd_report.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace ovrant::ddd::detail {

// Far above any real download (a vehicle unit's full download is a few
// hundred kilobytes); a larger file is refused instead of read into memory.
inline constexpr qint64 maxDataFileSize = 16 * 1024 * 1024;

// Reads all size() bytes of an open device into `bytes`. False, with the
// error text, when the device is larger than maxDataFileSize or delivers
// fewer bytes than it announced (a short read is never decoded as if whole).
bool readDataFile(QIODevice& device, QByteArray& bytes, QString* error);

// What the analysis needs to know of a report's days beyond its change rows:
// the date of each day and where the newest day's data end (the card's last
// download, the vehicle unit's current time). Read from the report only.
ActivityContext activityContext(const DddReport& report);

} // namespace ovrant::ddd::detail
