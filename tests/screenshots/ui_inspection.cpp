/*
 * Walks a tree of Qt Quick items and gathers layout facts as plain values: controls past the right
 * edge of their group, texts cut short, and the texts of open dialogs. Items are recognised by
 * class name through inherits() and read by property name, so no private Qt Quick header is
 * needed. Each public function starts its own recursive walk and hands down a pointer to its local
 * result list, so the calls share no state and may come in any order. The body gathered from a
 * dialog is the input the body check expects.
 */
#include "ui_inspection.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QVariant>

#include <functional>

namespace ovrant::test {
namespace {

// A slack of one pixel for rounding of scaled sizes.
constexpr double kSlack = 1.0;

// A popup item counts as a group, so its content is measured against the popup and not against
// whatever lies around it.
bool isGroup(const QQuickItem* item)
{
    return item->inherits("QQuickGroupBox") || item->inherits("QQuickPopupItem");
}

bool isControl(const QQuickItem* item)
{
    // In Qt Quick Controls the popup item is itself a control, so without the exclusion it would
    // be measured against the group outside it.
    return item->inherits("QQuickControl") && !item->inherits("QQuickPopupItem");
}

bool isText(const QQuickItem* item)
{
    return item->inherits("QQuickText");
}

// A flickable whose content is wider than itself scrolls sideways on purpose,
// as does an item that says so (a title that runs through its box).
bool scrollsSideways(const QQuickItem* item)
{
    // An item without this property yields an invalid QVariant, which reads as false.
    if (item->property("scrollsSideways").toBool())
        return true;
    if (!item->inherits("QQuickFlickable"))
        return false;
    return item->property("contentWidth").toDouble() > item->width() + kSlack;
}

QString describe(const QQuickItem* item)
{
    QString kind = QString::fromLatin1(item->metaObject()->className());
    // Types extended in QML carry a generated suffix: "QQuickButton_QMLTYPE_12" becomes
    // "QQuickButton" here and "Button" after the next line.
    kind.remove(QRegularExpression(QStringLiteral("_QML.*$")));
    kind.remove(QRegularExpression(QStringLiteral("^QQuick")));
    QString label;
    // The first property with visible text wins, so a title takes precedence over a text;
    // objectName is the last resort.
    for (const char* key : {"title", "text", "placeholderText", "displayText"}) {
        const QVariant value = item->property(key);
        if (value.isValid() && !value.toString().trimmed().isEmpty()) {
            label = value.toString().trimmed().left(60);
            break;
        }
    }
    if (label.isEmpty())
        label = item->objectName();
    // The two-argument arg() fills both places in one pass, so a "%1" inside the label is not
    // replaced again.
    return label.isEmpty() ? kind : QStringLiteral("%1 \"%2\"").arg(kind, label);
}

// The right edge of what the item draws: a text that neither wraps nor elides
// paints past its own width when it does not fit.
double drawnWidth(const QQuickItem* item)
{
    double width = item->width();
    if (isText(item) && item->property("elide").toInt() == 0 &&
        item->property("wrapMode").toInt() == 0 &&
        item->property("horizontalAlignment").toInt() == Qt::AlignLeft)
        width = qMax(width, item->property("paintedWidth").toDouble());
    return width;
}

bool measured(const QQuickItem* item)
{
    if (isControl(item))
        return true;
    // A control's own label is the control's business.
    return isText(item) && !(item->parentItem() && isControl(item->parentItem()));
}

// A control that holds no other controls: what it draws inside is measured
// as the control.
bool isLeafControl(const QQuickItem* item)
{
    // The test covers subclasses too, so QQuickAbstractButton also stands for check boxes and
    // radio buttons.
    for (const char* kind : {"QQuickAbstractButton", "QQuickComboBox", "QQuickSpinBox",
                             "QQuickSlider", "QQuickProgressBar", "QQuickBusyIndicator"}) {
        if (item->inherits(kind))
            return true;
    }
    return false;
}

// Carries the nearest enclosing group down the tree. An item is measured against the outer group
// first and only then may become the group for its own children.
void visit(QQuickItem* item, QQuickItem* group, QList<Overflow>* found)
{
    // Returning here drops the whole branch, children included.
    if (!item->isVisible() || item->opacity() <= 0.0 || item->width() <= 0.0)
        return;
    if (item != group && measured(item)) {
        // Mapping into the group's coordinates takes in every offset between the two. In a group
        // 200 wide, a right edge at 201 passes and one at 201.5 is reported.
        const double right = item->mapToItem(group, QPointF(drawnWidth(item), 0)).x();
        if (right > group->width() + kSlack)
            found->append({describe(group), describe(item), right, group->width()});
    }
    if (scrollsSideways(item) || isLeafControl(item))
        return;
    // What a clipping item or a group holds must stay inside it.
    QQuickItem* inner = item != group && (isGroup(item) || item->clip()) ? item : group;
    for (QQuickItem* child : item->childItems())
        visit(child, inner, found);
}

void collectTexts(QQuickItem* item, QStringList* texts)
{
    if (!item->isVisible() || item->opacity() <= 0.0)
        return;
    // Single-line input fields are neither of these classes, so what is typed into them does not
    // reach the dialog body.
    if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit")) {
        const QString text = item->property("text").toString().trimmed();
        if (!text.isEmpty())
            texts->append(text);
    }
    for (QQuickItem* child : item->childItems())
        collectTexts(child, texts);
}

bool hasToolTip(const QQuickItem* item)
{
    // Looks at the item and up to three ancestors, because the tooltip usually hangs on the
    // control while the cut text lies inside it. The attached object is a QObject child of its
    // item, so children() is searched and not childItems().
    for (int depth = 0; item && depth < 4; ++depth, item = item->parentItem()) {
        for (QObject* child : item->children()) {
            if (child->inherits("QQuickToolTipAttached") &&
                !child->property("text").toString().isEmpty())
                return true;
        }
    }
    return false;
}

void collectCut(QQuickItem* item, QStringList* cut)
{
    if (!item->isVisible() || item->opacity() <= 0.0)
        return;
    // Qt Quick also sets truncated when a maximum line count drops lines, not just on eliding.
    if (isText(item) && item->property("truncated").toBool() && !hasToolTip(item))
        cut->append(item->property("text").toString().left(80));
    // A field shows the start of a value longer than itself and cuts the rest.
    if (item->inherits("QQuickTextInput") && !item->hasActiveFocus() &&
        item->property("contentWidth").toDouble() > item->width() + kSlack && !hasToolTip(item))
        cut->append(item->property("text").toString().left(80));
    for (QQuickItem* child : item->childItems())
        collectCut(child, cut);
}

} // namespace

QString Overflow::toString() const
{
    // Both numbers are rounded to whole pixels: 311.6 in a group 300 wide reads "reaches 312 px"
    // and "(300 px wide)".
    return QStringLiteral("%1 reaches %2 px in %3 (%4 px wide)")
        .arg(control)
        .arg(right, 0, 'f', 0)
        .arg(group)
        .arg(limit, 0, 'f', 0);
}

QList<Overflow> controlsPastTheirGroup(QQuickItem* root)
{
    QList<Overflow> found;
    // The root starts as its own group and is therefore never measured itself. A null root gives
    // an empty list, the same as a layout with no overflow.
    if (root)
        visit(root, root, &found);
    return found;
}

QStringList cutTexts(QQuickItem* root)
{
    QStringList cut;
    if (root)
        collectCut(root, &cut);
    return cut;
}

QList<OpenDialog> openDialogs(QQuickWindow* window)
{
    QList<OpenDialog> dialogs;
    if (!window)
        return dialogs;
    // Dialogs are QObjects but not items, so they are sought in the object tree and not through
    // childItems().
    for (QObject* object : window->findChildren<QObject*>()) {
        // "opened" turns true only after the enter transition has ended, so a dialog still
        // animating is left out.
        if (!object->inherits("QQuickDialog") || !object->property("opened").toBool())
            continue;
        QStringList texts;
        // Without a content item the body stays empty, which dialogBodyFault() reports as a fault.
        if (auto* content = object->property("contentItem").value<QQuickItem*>())
            collectTexts(content, &texts);
        dialogs.append({object->objectName(), object->property("title").toString(),
                        texts.join(QLatin1Char('\n'))});
    }
    return dialogs;
}

QString dialogBodyFault(const QString& body)
{
    // The checks run in order and only the first fault is returned.
    if (body.trimmed().isEmpty())
        return QStringLiteral("the body is empty");
    if (body.contains(QStringLiteral("()")))
        return QStringLiteral("the body holds \"()\"");
    // A digit must follow the percent sign: "%1" is caught, "50 %" is not.
    static const QRegularExpression placeholder(QStringLiteral("%\\d"));
    if (body.contains(placeholder))
        return QStringLiteral("the body holds an unfilled placeholder");
    return QString();
}

} // namespace ovrant::test
