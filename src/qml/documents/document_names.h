#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

namespace ovrant::qml {

// A journal date as the documents list shows it: "dd.MM.yyyy HH:mm" when the
// text holds a time (a colon), "dd.MM.yyyy" when not; a text that reads as no
// date comes back trimmed and unchanged, a blank one empty. A stored date and
// time is UTC (SQLite's CURRENT_TIMESTAMP) and is shown in the local zone; a
// bare date is a calendar day and is shown as it is.
QString documentDate(const QVariant& value);

// The journal's stored UTC date and time ("yyyy-MM-dd HH:mm:ss", also with a
// "T" or fractions) as the documents print it: the same form in the local
// zone, so that the order date, the certificate's and sticker's dates and the
// file name carry the workshop's calendar day. Any other value is returned
// unchanged.
QVariant localOrderDate(const QVariant& stored);

// The file name of a calibration document: "Сертификат_" or "Наклейка_", the
// order date as printed (localOrderDate; "dd_MM_yyyy" when it is an ISO date
// and time; today when it is
// blank), "_", the serial number ("unknown" when blank), ".pdf". Characters
// outside digits, Latin and Cyrillic letters, "_", "." and "-" become "_".
QString documentFileName(bool sticker, const QVariant& orderDate, const QString& serial,
                         const QDate& today);

// folder/name when no file of that name is there, else the first free one
// of name_2.ext, name_3.ext, ...
QString freeFilePath(const QString& folder, const QString& name);

} // namespace ovrant::qml
