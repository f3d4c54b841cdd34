#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

namespace ovrant::qml {

// A journal date as the documents list shows it: "dd.MM.yyyy HH:mm" when the
// text holds a time (a colon), "dd.MM.yyyy" when not; a text that reads as no
// date comes back trimmed and unchanged, a blank one empty.
QString documentDate(const QVariant& value);

// The file name of a calibration document: "Сертификат_" or "Наклейка_", the
// order date ("dd_MM_yyyy" when it is an ISO date and time; today when it is
// blank), "_", the serial number ("unknown" when blank), ".pdf". Characters
// outside digits, Latin and Cyrillic letters, "_", "." and "-" become "_".
QString documentFileName(bool sticker, const QVariant& orderDate, const QString& serial,
                         const QDate& today);

// folder/name when no file of that name is there, else the first free one
// of name_2.ext, name_3.ext, ...
QString freeFilePath(const QString& folder, const QString& name);

} // namespace ovrant::qml
