/*
 * Opens one QML page in a QQuickView and drives it with synthetic mouse and wheel input. The
 * constructor prepares the engine and window; then openAlone or openOnStack loads the page, binds
 * the palette and waits for the window to be exposed. Both set the page pointer that child
 * searches, and the click, wheel and shot helpers act on the same window. Closing resets the view
 * and both raw pointers, so a new PageView is needed to open another page.
 */
#include "page_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <QWheelEvent>

namespace ovrant::test {
namespace {

// A stack with the menu's place taken by an empty item; pages are pushed on it
// as the main window pushes them.
const char kStackScene[] = R"(
import QtQuick
import QtQuick.Controls

StackView {
    id: stack
    property var app: null
    initialItem: Item {}
    function openPage(url) {
        return stack.push(url, { "app": app, "navigationStack": stack }, StackView.Immediate);
    }
}
)";

// Binds the root's palette to the theme as the main window binds its own, so
// that a page alone looks as it does in the program (disabled controls, the
// dark theme).
const char kPaletteBinder[] = R"(
import QtQuick
import Ovrant
import "qrc:/qml/Ovrant/components/WindowPalette.js" as WindowPalette

QtObject {
    required property Item target
    Component.onCompleted: WindowPalette.bind(target.palette, Theme)
}
)";

// The binding runs in the helper's Component.onCompleted, so it is in place when this returns. The
// target is a required property and has to be given at creation.
bool bindWindowPalette(QQmlEngine* engine, QQuickItem* root, QString* error)
{
    QQmlComponent component(engine);
    component.setData(kPaletteBinder, QUrl(QStringLiteral("qrc:/page_view/PaletteBinder.qml")));
    QObject* binder = component.createWithInitialProperties(
        {{QStringLiteral("target"), QVariant::fromValue<QObject*>(root)}});
    if (!binder) {
        *error = component.errorString();
        return false;
    }
    // Parented to the root, the binder lives as long as the palette it serves and is deleted with
    // it.
    binder->setParent(root);
    return true;
}

QString firstError(const QQuickView& view)
{
    const QList<QQmlError> errors = view.errors();
    return errors.isEmpty() ? QStringLiteral("the page did not load") : errors.first().toString();
}

} // namespace

// Samples every ninth pixel both ways and takes the left edge at half height as the background. A
// 1280 by 800 image gives 143 by 89, or 12727 samples, of which at least 51 must differ.
bool drawn(const QImage& image)
{
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, image.height() / 2);
    int different = 0;
    for (int y = 0; y < image.height(); y += 9)
        for (int x = 0; x < image.width(); x += 9)
            different += image.pixel(x, y) != first ? 1 : 0;
    return different > 50;
}

PageView::PageView()
{
    m_view = std::make_unique<QQuickView>();
    m_view->engine()->addImportPath(QStringLiteral("qrc:/qml"));
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->resize(1280, 800);
}

PageView::~PageView()
{
    close();
}

bool PageView::show(QString* error)
{
    m_view->show();
    if (!QTest::qWaitForWindowExposed(m_view.get())) {
        *error = QStringLiteral("the window was not shown");
        return false;
    }
    return true;
}

bool PageView::openAlone(const QString& url, QObject* app, QString* error)
{
    // Initial properties are applied while the root object is created, so they have to be set
    // before the source.
    m_view->setInitialProperties({{QStringLiteral("app"), QVariant::fromValue<QObject*>(app)},
                                  {QStringLiteral("navigationStack"), QVariant()}});
    m_view->setSource(QUrl(url));
    if (m_view->status() != QQuickView::Ready) {
        *error = firstError(*m_view);
        return false;
    }
    if (!bindWindowPalette(m_view->engine(), m_view->rootObject(), error) || !show(error))
        return false;
    m_page = m_view->rootObject();
    return m_page != nullptr;
}

bool PageView::openOnStack(const QString& url, QObject* app, QString* error)
{
    const QString scene = m_sceneDir.filePath(QStringLiteral("PageStack.qml"));
    QFile file(scene);
    if (!file.open(QIODevice::WriteOnly) || file.write(kStackScene) < 0) {
        *error = file.errorString();
        return false;
    }
    // Closing flushes the buffered scene to disk before the engine reads it by its URL.
    file.close();
    m_view->setSource(QUrl::fromLocalFile(scene));
    if (m_view->status() != QQuickView::Ready) {
        *error = firstError(*m_view);
        return false;
    }
    m_stack = m_view->rootObject();
    // openPage hands the stack's own app property to the page, so it must be set before the push.
    m_stack->setProperty("app", QVariant::fromValue<QObject*>(app));
    if (!bindWindowPalette(m_view->engine(), m_view->rootObject(), error) || !show(error))
        return false;
    QVariant page;
    // A QML function with untyped parameters is invoked with QVariant for its arguments and its
    // result.
    if (!QMetaObject::invokeMethod(m_stack, "openPage", Q_RETURN_ARG(QVariant, page),
                                   Q_ARG(QVariant, url))) {
        *error = QStringLiteral("the stack could not push the page");
        return false;
    }
    m_page = page.value<QObject*>();
    if (!m_page) {
        *error = QStringLiteral("the page was not pushed");
        return false;
    }
    return true;
}

void PageView::close()
{
    if (m_view) {
        // An empty source deletes the root object, and with it the page, while the window still
        // exists.
        m_view->setSource(QUrl());
        // A copy of the list, because deleting a child removes it from the view's own list.
        const QList<QObject*> owned = m_view->children();
        for (QObject* object : owned)
            if (object->inherits("QQuickPopup"))
                delete object;
        // Runs the event loop so that deferred deletions are carried out before the window goes.
        QTest::qWait(50);
        m_view->releaseResources();
    }
    // Later calls find no view and skip the block above, so the destructor may follow an explicit
    // close.
    m_view.reset();
    m_page = nullptr;
    m_stack = nullptr;
}

bool PageView::setTheme(const QString& mode)
{
    QQmlComponent component(m_view->engine());
    component.setData("import QtQuick\nimport Ovrant\n"
                      "QtObject { required property string mode\n"
                      "    Component.onCompleted: Theme.mode = mode }\n",
                      QUrl(QStringLiteral("qrc:/page_view/ThemeSetter.qml")));
    // The mode is assigned during creation, so the setter object can go at once; it is null if the
    // component fails to compile.
    std::unique_ptr<QObject> setter(
        component.createWithInitialProperties({{QStringLiteral("mode"), mode}}));
    return setter != nullptr;
}

int PageView::depth() const
{
    return m_stack ? m_stack->property("depth").toInt() : 0;
}

QObject* PageView::child(const char* name) const
{
    QObject* found = m_page ? m_page->findChild<QObject*>(QLatin1String(name)) : nullptr;
    if (!found)
        qWarning("no child %s", name);
    return found;
}

void PageView::shot(const QString& name, int settleMs)
{
    QTest::qWait(settleMs);
    const QImage image = m_view->grabWindow();
    // A failed check returns from this function only, before any picture is written; the calling
    // test goes on unless it looks at currentTestFailed.
    QVERIFY2(drawn(image), qPrintable(name));
    const QString dir = qEnvironmentVariable("OVRANT_SHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        QVERIFY(image.save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    }
}

void PageView::click(const char* name)
{
    // A name that is not found gives null, which the overload below turns into a test failure.
    click(child(name));
}

void PageView::click(QObject* object)
{
    auto* item = qobject_cast<QQuickItem*>(object);
    QVERIFY(item);
    QVERIFY(item->isVisible());
    QVERIFY(item->isEnabled());
    // Item coordinates become window coordinates: a 100 by 40 item is clicked at its own point
    // (50, 20), wherever it is scrolled to.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centre.toPoint());
}

void PageView::wheel(QObject* object, QPointF at, int angle)
{
    auto* item = qobject_cast<QQuickItem*>(object);
    QVERIFY(item);
    const QPointF scene = item->mapToScene(at);
    const QPointF global = m_view->mapToGlobal(scene.toPoint());
    // The empty pixel delta leaves only the angle for the receiver to scroll by.
    QWheelEvent event(scene, global, QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent delivers before it returns, so the event can live on the stack.
    QCoreApplication::sendEvent(m_view.get(), &event);
}

} // namespace ovrant::test
