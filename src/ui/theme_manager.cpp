#include "ui/theme_manager.h"

#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <QQuickStyle>
#include <QStyle>
#include <QStyleFactory>

namespace ovrant::ui {
namespace {

struct RoleColours {
    QPalette::ColorRole role;
    const char* dark;
    const char* light;
};

// In the order the roles are set.
constexpr RoleColours kRoles[] = {
    {QPalette::Window, "#20252b", "#f3f3f3"},
    {QPalette::WindowText, "#f1f3f5", "#202020"},
    {QPalette::Base, "#252b32", "#ffffff"},
    {QPalette::AlternateBase, "#333b45", "#f7f7f7"},
    {QPalette::Text, "#f1f3f5", "#202020"},
    {QPalette::Button, "#353d48", "#e6e6e6"},
    {QPalette::ButtonText, "#f1f3f5", "#202020"},
    {QPalette::Mid, "#58636f", "#b5b5b5"},
    {QPalette::Dark, "#20252b", "#777777"},
    {QPalette::Light, "#74808d", "#ffffff"},
    {QPalette::Highlight, "#66b3ff", "#2d7fd3"},
    {QPalette::HighlightedText, "#ffffff", "#ffffff"},
    {QPalette::PlaceholderText, "#929ca8", "#777777"},
};

const QString kFusion = QStringLiteral("Fusion");

bool isDark(const QString& themeName)
{
    return themeName.trimmed().compare(QLatin1String("Dark"), Qt::CaseInsensitive) == 0;
}

// The table's colours over the current style's standard palette. A process
// without widgets (the QML tests, a QGuiApplication) has no widget style; its
// palette starts from the current one.
void setPalette(bool dark)
{
    auto* widgets = qobject_cast<QApplication*>(QCoreApplication::instance());
    QPalette palette =
        widgets ? QApplication::style()->standardPalette() : QGuiApplication::palette();
    for (const RoleColours& entry : kRoles)
        palette.setColor(entry.role, QColor(QLatin1String(dark ? entry.dark : entry.light)));
    if (widgets)
        QApplication::setPalette(palette);
    else
        QGuiApplication::setPalette(palette);
}

} // namespace

void ThemeManager::apply(const QString& themeName)
{
    QQuickStyle::setStyle(kFusion);
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (QStyle* fusion = QStyleFactory::create(kFusion))
            QApplication::setStyle(fusion); // the application takes it over
    }
    setPalette(isDark(themeName));
}

void ThemeManager::applyColours(const QString& themeName)
{
    setPalette(isDark(themeName));
}

} // namespace ovrant::ui
