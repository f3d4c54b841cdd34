#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace ovrant::ui {

QString qtTranslationsFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool installQtTranslations(const QLocale& locale, QString* error)
{
    QLocale::setDefault(locale);
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return true;
    // "qt" loads the base, declarative and other modules' catalogues the
    // package holds; one translator per language is kept for the process.
    static QTranslator* installed = nullptr;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          qtTranslationsFolder())) {
        delete translator;
        if (error)
            *error = QStringLiteral("Не найдены переводы Qt для языка %1 в %2")
                         .arg(QLocale::languageToString(locale.language()), qtTranslationsFolder());
        return false;
    }
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

} // namespace ovrant::ui
