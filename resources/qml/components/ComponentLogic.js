.pragma library

// Sizes and rules of the shared components, kept apart from drawing so that
// they can be tested without a window.

function scaleOf(settings) {
    if (!settings || settings.uiScale === undefined || !(settings.uiScale > 0))
        return 1.0;
    return settings.uiScale;
}

function pixelSizeOf(settings) {
    if (!settings || settings.uiPixelSize === undefined || !(settings.uiPixelSize > 0))
        return 16;
    return settings.uiPixelSize;
}

// The wheel's pixel delta when the device gives one, else its angle in notches
// of 120 times the larger of 24 and 48 times the scale.
function wheelStep(pixelDeltaY, angleDeltaY, scale) {
    if (pixelDeltaY !== 0)
        return pixelDeltaY;
    return angleDeltaY / 120 * Math.max(24, 48 * scale);
}

function wheelTakesEvent(scrollable, contentHeight, viewHeight) {
    return !!scrollable && contentHeight > viewHeight;
}

// New content position after a wheel step (a positive step scrolls up), kept
// within 0 and the end of the content.
function scrolledPosition(contentY, step, contentHeight, viewHeight) {
    var maximum = Math.max(0, contentHeight - viewHeight);
    return Math.min(maximum, Math.max(0, contentY - step));
}

function buttonPixelSize(pixelSize, prominent, compact) {
    return Math.max(pixelSize, prominent ? 18 : (compact ? 17 : 16));
}

function buttonHeight(scale, prominent, compact) {
    return Math.max(32, (prominent ? 46 : (compact ? 34 : 40)) * scale);
}

function buttonWidth(scale, compact) {
    return (compact ? 92 : 118) * scale;
}

// A tile's height and its ceiling, both already scaled; the ceiling is
// lifted when the tile may grow with its cell.
function tileHeight(scale, layoutScale, compact, dense, landscape) {
    var base = dense ? 72 : (compact ? 92 : (landscape ? 128 : 160));
    return base * scale * layoutScale;
}

function tileMaximumHeight(scale, layoutScale, compact, dense, landscape, expandHeight) {
    if (expandHeight)
        return Number.POSITIVE_INFINITY;
    var base = dense ? 82 : (compact ? 108 : (landscape ? 142 : 184));
    return base * scale * layoutScale;
}

// Three dots stacked in an item: the dot is at least 3 pixels or 18 % of the
// smaller side, the gap 0.72 of the dot.
function moreIconDot(width, height) {
    return Math.max(3, 0.18 * Math.min(width, height));
}

function moreIconGap(width, height) {
    return 0.72 * moreIconDot(width, height);
}

// The page stack a page pops: its own when it was given one, else the view
// it sits in. Pops only above the first page.
function popPage(navigationStack, ownView) {
    var stack = navigationStack ? navigationStack : ownView;
    if (!stack || stack.depth <= 1)
        return false;
    stack.pop();
    return true;
}

// The buttons of one footer are one size: the widest visible label's width,
// but never more than half the row so that two fit side by side.
function sharedButtonWidth(buttons, rowWidth, spacing) {
    var widest = 0;
    for (var i = 0; i < buttons.length; ++i) {
        var button = buttons[i];
        if (button && button.visible && button.implicitWidth > widest)
            widest = button.implicitWidth;
    }
    return Math.max(1, Math.min(widest, (rowWidth - spacing) / 2));
}

// ... and draw their labels at one size, the smallest at which each fits.
function sharedLabelSize(buttons) {
    var size = 0;
    for (var i = 0; i < buttons.length; ++i) {
        var button = buttons[i];
        if (button && button.visible && button.fitPixelSize > 0 && (size === 0 || button.fitPixelSize < size))
            size = button.fitPixelSize;
    }
    return size;
}

// ... and one height, the tallest's.
function sharedButtonHeight(buttons) {
    var height = 0;
    for (var i = 0; i < buttons.length; ++i) {
        var button = buttons[i];
        if (button && button.visible && button.implicitHeight > height)
            height = button.implicitHeight;
    }
    return height;
}
