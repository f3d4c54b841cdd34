#pragma once

// A QML page opened in a real engine as the main window opens it: with the
// initial properties `app` and `navigationStack`, either as the root of its
// window or pushed on a page stack above a stand-in for the menu. The page
// tests share it for opening, finding and clicking items, pictures (written
// to OVRANT_SHOT_DIR when it is set) and the orderly close.

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QQuickView>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace ovrant::test {

// Something other than the background was drawn.
bool drawn(const QImage& image);

class PageView {
public:
    PageView();
    ~PageView();
    PageView(const PageView&) = delete;
    PageView& operator=(const PageView&) = delete;

    // The page (a "qrc:/qml/Ovrant/..." address) as the root of the window,
    // with no stack. False with the engine's first error.
    bool openAlone(const QString& url, QObject* app, QString* error);
    // The page pushed on a stack whose first item stands for the menu; the
    // page gets the stack as `navigationStack` and pops itself from it.
    bool openOnStack(const QString& url, QObject* app, QString* error);
    // The page first, while its window can still free what the scene graph
    // holds for it; Qt's own dialogs that the window owns go with it.
    void close();

    QQuickView* view() const { return m_view.get(); }
    QObject* page() const { return m_page; }
    QObject* stack() const { return m_stack; }
    // Pages on the stack (the menu's stand-in counts); 0 without a stack.
    int depth() const;
    // The named object below the page; a warning when there is none.
    QObject* child(const char* name) const;

    // The theme ("Light" or "Dark") as the main window sets it from the
    // settings; false when the engine has no theme.
    bool setTheme(const QString& mode);

    // Checks (with QVERIFY) that the window shows something, and writes it
    // as name.png when OVRANT_SHOT_DIR is set.
    void shot(const QString& name, int settleMs = 80);
    // Checks that the (named) item is visible and enabled, and clicks its
    // centre.
    void click(const char* name);
    void click(QObject* item);

    // One notch of the mouse wheel (a positive angle scrolls up) at a point
    // of an item, as a mouse without pixel deltas gives it.
    void wheel(QObject* item, QPointF at, int angle);

private:
    bool show(QString* error);

    QTemporaryDir m_sceneDir;
    std::unique_ptr<QQuickView> m_view;
    QObject* m_page = nullptr;
    QObject* m_stack = nullptr;
};

} // namespace ovrant::test
