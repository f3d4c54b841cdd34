/*
 * Filters and translates printer names between the system's list, the display and the settings, so
 * that a OneNote printer is treated as the default in both directions.
 */
#include "documents/printer_names.h"

namespace ovrant::documents {

bool isOneNoteName(const QString& name)
{
    return name.contains(QLatin1String("onenote"), Qt::CaseInsensitive);
}

QStringList printerChoices(const QStringList& systemPrinters)
{
    QStringList choices{kDefaultPrinterName};
    for (const QString& name : systemPrinters) {
        if (!isOneNoteName(name))
            choices.append(name);
    }
    return choices;
}

QString printerForDisplay(const QString& stored)
{
    const QString name = stored.trimmed();
    if (name.isEmpty() || name == kDefaultPrinterName || isOneNoteName(name))
        return kDefaultPrinterName;
    return name;
}

QString printerForStorage(const QString& held)
{
    // An empty or blank name needs no test here: trimmed, it already is the stored form of the
    // default.
    const QString name = held.trimmed();
    if (name == kDefaultPrinterName || isOneNoteName(name))
        return QString();
    return name;
}

} // namespace ovrant::documents
