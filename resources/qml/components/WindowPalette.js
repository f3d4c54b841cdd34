.pragma library

// The palette of the main window, from the theme's colour roles: palette role
// -> [theme role of an enabled control, theme role of a disabled one]. A
// disabled control shows its texts in the theme's disabled colour over a
// muted ground, so that it reads as one in both themes.
var roles = {
    "window": ["window", "window"],
    "windowText": ["text", "disabledText"],
    "base": ["input", "disabledSurface"],
    "alternateBase": ["surfaceAlt", "disabledSurface"],
    "text": ["text", "disabledText"],
    "button": ["button", "disabledSurface"],
    "buttonText": ["buttonText", "disabledText"],
    "brightText": ["text", "disabledText"],
    "mid": ["border", "border"],
    "dark": ["window", "window"],
    "light": ["borderStrong", "border"],
    "highlight": ["accent", "border"],
    "highlightedText": ["buttonText", "disabledText"],
    "placeholderText": ["mutedText", "disabledText"]
};

function bindRole(group, role, theme, themeRole) {
    group[role] = Qt.binding(function () { return theme[themeRole]; });
}

// Binds every group of `palette` (an item's or a window's) to `theme`. Each
// group is bound on its own: a role set for all groups at once would give a
// disabled control the normal colour again.
function bind(palette, theme) {
    for (var role in roles) {
        bindRole(palette.active, role, theme, roles[role][0]);
        bindRole(palette.inactive, role, theme, roles[role][0]);
        bindRole(palette.disabled, role, theme, roles[role][1]);
    }
}
