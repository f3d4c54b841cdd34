#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace ovrant::ui {
namespace {

// Qt Quick's own dialogs (the save dialog of the data-file page, the message
// dialog) carry texts Qt's catalogues have no Russian for; they are given
// here, and every other text falls through to Qt's catalogues.
class QuickDialogTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        struct Text {
            const char* context;
            const char* source;
            const char16_t* russian;
        };
        static constexpr Text texts[] = {
            {"FileDialog", "File name", u"Имя файла"},
            {"FileDialog", "Filter", u"Фильтр"},
            {"MessageDialog", "Show Details...", u"Подробнее..."},
            {"MessageDialog", "Hide Details...", u"Скрыть подробности..."},
        };
        if (!context || !sourceText)
            return QString();
        for (const Text& text : texts) {
            if (qstrcmp(context, text.context) == 0 && qstrcmp(sourceText, text.source) == 0)
                return QString::fromUtf16(text.russian);
        }
        return QString();
    }
};

} // namespace

QString qtTranslationsFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool installQtTranslations(const QLocale& locale, QString* error)
{
    QLocale::setDefault(locale);
    static QTranslator* dialogTexts = nullptr;
    if (dialogTexts) {
        QCoreApplication::removeTranslator(dialogTexts);
        delete dialogTexts;
        dialogTexts = nullptr;
    }
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return true;
    if (locale.language() == QLocale::Russian) {
        dialogTexts = new QuickDialogTexts(QCoreApplication::instance());
        QCoreApplication::installTranslator(dialogTexts);
    }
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
