/*
 * Applies themes through ThemeManager and reads the outcome back from the application palette, the
 * widget style and the Qt Quick style. The expected colours stand in one table, which
 * verifyPalette compares with the live palette after a theme change. Palette and styles are shared
 * by the whole process, so each test first applies a theme of its own.
 */
#include "gui_test_main.h"
#include "ui/theme_manager.h"

#include <QApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QStyle>

#include <memory>

using ovrant::ui::ThemeManager;

namespace {

// What one palette role must be under either theme; name serves only the failure message.
struct RoleColour {
    QPalette::ColorRole role;
    const char* name;
    QColor dark;
    QColor light;
};

const QList<RoleColour>& roles()
{
    static const QList<RoleColour> list{
        {QPalette::Window, "Window", QColor("#20252b"), QColor("#f3f3f3")},
        {QPalette::WindowText, "WindowText", QColor("#f1f3f5"), QColor("#202020")},
        {QPalette::Base, "Base", QColor("#252b32"), QColor("#ffffff")},
        {QPalette::AlternateBase, "AlternateBase", QColor("#333b45"), QColor("#f7f7f7")},
        {QPalette::Text, "Text", QColor("#f1f3f5"), QColor("#202020")},
        {QPalette::Button, "Button", QColor("#353d48"), QColor("#e6e6e6")},
        {QPalette::ButtonText, "ButtonText", QColor("#f1f3f5"), QColor("#202020")},
        {QPalette::Mid, "Mid", QColor("#58636f"), QColor("#b5b5b5")},
        {QPalette::Dark, "Dark", QColor("#20252b"), QColor("#777777")},
        {QPalette::Light, "Light", QColor("#74808d"), QColor("#ffffff")},
        {QPalette::Highlight, "Highlight", QColor("#66b3ff"), QColor("#2d7fd3")},
        {QPalette::HighlightedText, "HighlightedText", QColor("#ffffff"), QColor("#ffffff")},
        {QPalette::PlaceholderText, "PlaceholderText", QColor("#929ca8"), QColor("#777777")},
    };
    return list;
}

// Every role of the table in every colour group.
void verifyPalette(bool dark)
{
    const QPalette palette = QApplication::palette();
    // All three groups are held to the same colour, so a disabled control's text is expected to
    // look like an active one's.
    const QPalette::ColorGroup groups[] = {QPalette::Active, QPalette::Inactive,
                                           QPalette::Disabled};
    for (const RoleColour& entry : roles()) {
        for (QPalette::ColorGroup group : groups) {
            const QColor expected = dark ? entry.dark : entry.light;
            // On a mismatch QVERIFY2 records the failure and returns from this helper only: later
            // roles go unchecked, while the calling test carries on with its next statement.
            QVERIFY2(
                palette.color(group, entry.role) == expected,
                qPrintable(QString("%1 in group %2: %3, expected %4")
                               .arg(entry.name)
                               .arg(int(group))
                               .arg(palette.color(group, entry.role).name(), expected.name())));
        }
    }
}

} // namespace

class TestThemeManager : public QObject {
    Q_OBJECT

private slots:
    void apply_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dark");
        QTest::newRow("Dark") << "Dark" << true;
        // Surrounding blanks, tabs included, and letter case must not matter.
        QTest::newRow(" dark ") << " dark " << true;
        QTest::newRow("DARK with tab") << "\tDARK" << true;
        QTest::newRow("Light") << "Light" << false;
        // A name that is not recognised, the empty one too, falls back to the light colours.
        QTest::newRow("empty") << "" << false;
        QTest::newRow("unknown") << "Solarized" << false;
        // Guards against matching by prefix: "Darker" begins with "Dark" but must still give the
        // light theme.
        QTest::newRow("darker") << "Darker" << false;
    }

    void apply()
    {
        QFETCH(QString, name);
        QFETCH(bool, dark);
        // Start from the other theme so that a role left unset shows.
        ThemeManager::apply(dark ? "Light" : "Dark");
        ThemeManager::apply(name);
        verifyPalette(dark);
        // The widget style's name is lowered first, so its case is free; the Qt Quick style's name
        // must match exactly.
        QCOMPARE(QApplication::style()->name().toLower(), QString("fusion"));
        QCOMPARE(QQuickStyle::name(), QString("Fusion"));
    }

    void darkThenLightReplacesEveryRole()
    {
        ThemeManager::apply("Dark");
        verifyPalette(true);
        // Going from dark to light within one process exposes a role that only the dark theme
        // sets, since its old colour would remain.
        ThemeManager::apply("Light");
        verifyPalette(false);
        ThemeManager::apply("Light"); // the same theme twice: the same palette
        verifyPalette(false);
        QCOMPARE(QApplication::palette().color(QPalette::HighlightedText), QColor("#ffffff"));
    }

    // A theme change once Qt Quick Controls is loaded changes the colours and
    // asks Qt for nothing it refuses at that point (it would warn on every
    // settings save).
    void themeChangeAfterTheInterfaceLoadedOnlyChangesColours()
    {
        ThemeManager::apply("Light");
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // Creating a Button makes the engine load Qt Quick Controls, after which Qt no longer
        // accepts a change of the Quick style. The check on the button below ensures that this
        // state was really reached.
        component.setData("import QtQuick.Controls\nButton { text: \"x\" }", QUrl());
        std::unique_ptr<QObject> button(component.create());
        QVERIFY2(button, qPrintable(component.errorString()));

        // Static because a message handler is a plain function pointer: the lambda can capture
        // nothing, yet may use a static local. The list outlives the call, hence the clear().
        static QStringList warnings;
        warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& text) {
                // Anything above debug level counts, information messages included.
                if (type != QtDebugMsg)
                    warnings << text;
            });
        // applyColours instead of apply: the palette has to change while the style is left alone.
        ThemeManager::applyColours("Dark");
        // Put back before the checks, because a failing QVERIFY2 returns at once and would leave
        // the capturing handler installed for later tests.
        qInstallMessageHandler(previous);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
        verifyPalette(true);
        QCOMPARE(QQuickStyle::name(), QString("Fusion"));
    }

    void otherRolesKeepTheStylePalette()
    {
        ThemeManager::apply("Dark");
        // Taken after apply(), so the reference comes from the style that the theme has put in
        // place.
        const QPalette standard = QApplication::style()->standardPalette();
        const QPalette palette = QApplication::palette();
        // Shadow, Link and ToolTipBase are not in the roles() table; the theme must pass them
        // through from the style unchanged.
        QCOMPARE(palette.color(QPalette::Shadow), standard.color(QPalette::Shadow));
        QCOMPARE(palette.color(QPalette::Link), standard.color(QPalette::Link));
        QCOMPARE(palette.color(QPalette::ToolTipBase), standard.color(QPalette::ToolTipBase));
    }
};

OVRANT_WIDGETS_TEST_MAIN(TestThemeManager)
#include "tst_theme_manager.moc"
