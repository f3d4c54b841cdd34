#pragma once

#include <QString>

namespace ovrant::ui {

// The program's light or dark appearance for what Qt draws from the
// application palette: the Fusion style for widgets and Qt Quick Controls, and
// fixed colours for thirteen palette roles.
class ThemeManager {
public:
    ThemeManager() = delete;

    // "Dark" in any case, blanks around it allowed, is the dark theme; every
    // other name the light one. Interface thread, once the application exists.
    static void apply(const QString& themeName);

    // The same colours without choosing the styles again: for a theme change
    // once the interface is loaded, when Qt Quick Controls no longer takes a
    // style (it would only warn).
    static void applyColours(const QString& themeName);
};

} // namespace ovrant::ui
