import QtQuick
import QtQuick.Controls

// A combo box as tall as its font: the style's own box keeps the height of a
// small font, and a large one is cut at the top and bottom.
ComboBox {
    id: control

    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding,
                             Math.ceil(metrics.height) + 8 + topPadding + bottomPadding)

    FontMetrics {
        id: metrics
        font: control.font
    }
}
