#pragma once

// What a picture of the interface cannot show by itself, read from the items
// at the moment it is taken: controls that reach past the right edge of their
// group (a GroupBox, an open dialog, the window), texts cut short without a
// tooltip, and the texts of the dialogs that are open. The screenshot writer
// records these beside each picture; the layout test checks the pages with
// them.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class QQuickItem;
class QQuickWindow;

namespace ovrant::test {

// One control beyond its group: who, where its right edge is and where the
// group's is (in the group's coordinates).
struct Overflow {
    QString group;
    QString control;
    double right = 0;
    double limit = 0;
    QString toString() const;
};

// Every visible control or text below `root` (and in the open popups of its
// window) whose right edge lies more than one pixel past the inner right edge
// of the nearest group around it. Items inside a clipping item (a list, a
// table, a flickable) are measured against that item only where they can be
// seen: the clipping item itself is measured instead.
QList<Overflow> controlsPastTheirGroup(QQuickItem* root);

// Visible texts that are elided (cut with "…") and whose control offers no
// tooltip.
QStringList cutTexts(QQuickItem* root);

struct OpenDialog {
    QString name;
    QString title;
    // The visible texts of the dialog's content, one per line.
    QString body;
};
QList<OpenDialog> openDialogs(QQuickWindow* window);

// What makes a dialog's picture mislead: an empty body, an empty pair of
// brackets or a placeholder ("%1") left unfilled. Empty when the body is fine.
QString dialogBodyFault(const QString& body);

} // namespace ovrant::test
