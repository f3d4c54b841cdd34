// What the data-file page holds once a file is open and its PDF exported,
// against the idle page: the page is opened offscreen over the real data-file
// controller with the software renderer, as the window shows it; its figures
// are taken idle, then the largest real vehicle unit is opened, its PDF is
// exported through the controller's own export into a temporary folder, the
// event loop settles, and the figures are taken again.
//
// Figures: the resident set (VmRSS of /proc/self/status), the heap in use
// (mallinfo2) and the growth of the live heap counted by this program's
// malloc (bench_heap.h). Bound: the resident set grows by at most 25 MB.
// It is printed as met or MISSED; the exit code is 3 when it was missed.
//
// A plain program, not a Google Benchmark case; the smoke run's arguments
// are accepted and change nothing.

#include "bench_fixtures.h"
#include "bench_heap.h"
#include "qml/ddd/ddd_controller.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <malloc.h>

#include <cstdio>
#include <functional>

Q_IMPORT_QML_PLUGIN(OvrantPlugin)

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGrowthBoundMb = 25.0;

// What the page reaches of the application controller.
class AppStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* ddd READ ddd CONSTANT)
    Q_PROPERTY(QObject* settings READ settings CONSTANT)

public:
    explicit AppStandIn(QObject* ddd) : m_ddd(ddd) {}
    QObject* ddd() const { return m_ddd; }
    QObject* settings() const { return nullptr; }
    Q_INVOKABLE void resumeDeviceMonitoring() {}
    Q_INVOKABLE void quit() {}
    Q_INVOKABLE void writeDiagnosticLog(const QString&) {}

private:
    QObject* m_ddd;
};

// Runs the interface thread's event loop until done() or the time is up.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void settle(int ms)
{
    waitFor([] { return false; }, ms);
}

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            const QByteArray kb = line.mid(6).trimmed().split(' ').value(0);
            return kb.toDouble() / 1024.0;
        }
    }
    return -1;
}

double heapInUseMb()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / kMiB;
}

struct Figures {
    double rss = 0;
    double heap = 0;
};

Figures measure(const char* name)
{
    const Figures figures{residentMb(), heapInUseMb()};
    std::printf("%-34s resident %7.1f MB, heap in use %7.1f MB\n", name, figures.rss, figures.heap);
    std::fflush(stdout);
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QTemporaryDir profile;
    if (!profile.isValid())
        return 2;
    qputenv("LOCALAPPDATA", QDir(profile.path()).filePath(QStringLiteral("data")).toUtf8());
    qputenv("OVRANT_PROGRAM_DIR",
            QDir(profile.path()).filePath(QStringLiteral("program")).toUtf8());
    QGuiApplication app(argc, argv);

    // The largest real vehicle unit.
    const char* const unitName = "vu-gen1-30days-activity.ddd";
    const QByteArray unit = ovrant::bench::realFixture(unitName);
    const QString path = QDir(profile.path()).filePath(QLatin1String(unitName));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(unit) != unit.size()) {
            std::printf("the input could not be written\n");
            return 2;
        }
    }
    std::printf("%s: %lld bytes\n", unitName, static_cast<long long>(unit.size()));

    ovrant::qml::QmlDddController controller;
    AppStandIn stand(&controller);
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qml"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1280, 800);
    view.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue<QObject*>(&stand)},
                               {QStringLiteral("navigationStack"), QVariant()}});
    view.setSource(QUrl(QStringLiteral("qrc:/qml/Ovrant/ddd/DddPage.qml")));
    if (view.status() != QQuickView::Ready) {
        std::printf("the page did not load\n");
        return 2;
    }
    view.show();
    settle(800);
    const Figures idle = measure("idle page");
    ovrant::bench::startHeapCount();

    if (!controller.openFile(path) || !waitFor([&] { return !controller.busy(); }, 60000)) {
        std::printf("the file was not opened\n");
        return 2;
    }
    settle(500);
    measure("file open");
    const QString pdf = QDir(profile.path()).filePath(QStringLiteral("report.pdf"));
    if (!controller.exportReportPdf(pdf)) {
        std::printf("the PDF was not exported: %s\n",
                    qPrintable(controller.property("lastError").toString()));
        return 2;
    }
    std::printf("%-34s %lld bytes\n", "PDF", static_cast<long long>(QFileInfo(pdf).size()));
    settle(1000);
    const Figures loaded = measure("file open, PDF exported");
    const double counted = static_cast<double>(ovrant::bench::heap_detail::liveHeap.load()) / kMiB;
    ovrant::bench::stopHeapCount();

    const double growth = loaded.rss - idle.rss;
    const bool met = growth <= kGrowthBoundMb;
    std::printf("%-34s resident %+7.1f MB, heap in use %+7.1f MB, live heap counted %+7.1f MB\n",
                "growth", growth, loaded.heap - idle.heap, counted);
    std::printf("resident growth %.1f MB (bound %.0f MB): %s\n", growth, kGrowthBoundMb,
                met ? "met" : "MISSED");
    view.setSource(QUrl());
    return met ? 0 : 3;
}

#include "bench_window_memory.moc"
