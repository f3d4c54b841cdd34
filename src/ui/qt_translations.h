#pragma once

#include <QLocale>
#include <QString>

namespace ovrant::ui {

// Qt's own texts (the standard dialogs, sizes, dates) in the interface
// language: Qt's translations for the locale are installed into the
// application and the locale becomes the default one. True when Qt's
// translations for that language were found; a missing translation leaves
// Qt's English texts and is said in `error`.
bool installQtTranslations(const QLocale& locale, QString* error = nullptr);

// The folder Qt's translations are read from.
QString qtTranslationsFolder();

} // namespace ovrant::ui
