import QtQuick

// Screen insets of the Android build; the desktop has none.
Item {
    readonly property real safeLeft: 0
    readonly property real safeTop: 0
    readonly property real safeRight: 0
    readonly property real safeBottom: 0
}
