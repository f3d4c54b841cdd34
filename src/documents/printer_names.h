#pragma once

#include <QString>
#include <QStringList>

namespace ovrant::documents {

// The printer choice that stands for the system's default printer. The
// settings store it as an empty text.
inline const QString kDefaultPrinterName = QStringLiteral("По умолчанию");

// Whether the name is a OneNote virtual printer ("onenote" in any case),
// which is never offered and never printed to.
bool isOneNoteName(const QString& name);

// The printers a user may choose: kDefaultPrinterName first, then every
// system printer that is not a OneNote one, in the system's order.
QStringList printerChoices(const QStringList& systemPrinters);

// A stored printer name as the settings show it: kDefaultPrinterName for an
// empty text, the default's own name or a OneNote printer; else trimmed.
QString printerForDisplay(const QString& stored);

// A printer name as the settings store it: an empty text for the default
// printer or a OneNote one; else trimmed.
QString printerForStorage(const QString& held);

} // namespace ovrant::documents
