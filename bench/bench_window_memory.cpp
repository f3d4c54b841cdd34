// What the program's window holds once a file is open and its PDF exported,
// against the idle window: the main window is started offscreen as the
// program starts it (its session, application controller and engine), with
// the software renderer, and its data-file page opened; the figures are taken
// idle, then the largest real vehicle unit is opened, its PDF is exported
// through the data-file controller's own export into a temporary folder, the
// event loop settles, and the figures are taken again.
//
// Figures: the resident set (VmRSS of /proc/self/status), the heap in use
// (mallinfo2) and the growth of the live heap counted by this program's
// malloc (bench_heap.h). Bound: the resident set grows by at most 25 MB.
// It is printed as met or MISSED; the exit code is 3 when it was missed.
// Printed besides, not judged: what the decoded report holds by itself (of
// the growth, the rest is the page's), and what stays once the page is cleared.
// The controller's start-up work (version checks, device monitoring) is not
// started: it reaches the network and the ports and holds nothing of a file.
//
// A plain program, not a Google Benchmark case; the smoke run's arguments
// are accepted and change nothing.

#include "bench_fixtures.h"
#include "bench_heap.h"
#include "bench_offscreen.h"
#include "ddd/ddd_decoder.h"
#include "qml/ddd/ddd_controller.h"
#include "qml/shell/app_controller.h"
#include "shell/session.h"
#include "shell/startup_options.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariant>
#include <QtQml/qqmlextensionplugin.h>

#include <malloc.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(OvrantPlugin)

namespace {

using ovrant::bench::settle;
using ovrant::bench::waitFor;

constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGrowthBoundMb = 25.0;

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
    QTemporaryDir profile;
    if (!profile.isValid())
        return 2;
    ovrant::bench::useOffscreenProfile(profile.path());

    // The program's own start of its window: the session, its controller and
    // engine, the main window; the smoke run's arguments are not passed on.
    int sessionArgc = 1;
    char* sessionArgv[] = {argv[0], nullptr};
    const QStringList arguments{QString::fromLocal8Bit(argv[0])};
    Q_UNUSED(argc);
    ovrant::shell::Session session(sessionArgc, sessionArgv, arguments,
                                   ovrant::shell::chooseStartup(arguments));
    ovrant::qml::QmlAppController& app = session.createController();
    session.createEngine();
    QObject* window = session.loadRoot(QStringLiteral("shell/Main.qml"));
    if (!window) {
        std::printf("the main window did not load\n");
        return session.finish(2);
    }

    // The largest real vehicle unit.
    const char* const unitName = "vu-gen1-30days-activity.ddd";
    const QByteArray unit = ovrant::bench::realFixture(unitName);
    const QString path = QDir(profile.path()).filePath(QLatin1String(unitName));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(unit) != unit.size()) {
            std::printf("the input could not be written\n");
            return session.finish(2);
        }
    }
    std::printf("%s: %lld bytes\n", unitName, static_cast<long long>(unit.size()));

    // The data-file page, opened as its menu entry opens it.
    QVariant page;
    QMetaObject::invokeMethod(window, "openPage", Q_RETURN_ARG(QVariant, page),
                              Q_ARG(QVariant, QStringLiteral("ddd/DddPage.qml")),
                              Q_ARG(QVariant, false));
    if (!page.value<QObject*>()) {
        std::printf("the data-file page did not open\n");
        return session.finish(2);
    }
    settle(1500);
    const Figures idle = measure("idle window, data-file page");
    ovrant::bench::startHeapCount();

    ovrant::qml::QmlDddController& controller = *app.ddd();
    if (!controller.openFile(path) || !waitFor([&] { return !controller.busy(); }, 60000)) {
        std::printf("the file was not opened\n");
        return session.finish(2);
    }
    settle(500);
    measure("file open");
    const QString pdf = QDir(profile.path()).filePath(QStringLiteral("report.pdf"));
    if (!controller.exportReportPdf(pdf)) {
        std::printf("the PDF was not exported: %s\n", qPrintable(controller.lastError()));
        return session.finish(2);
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
    // Of the growth, what the decoded report holds by itself (not judged).
    {
        ovrant::bench::startHeapCount();
        const ovrant::ddd::DddReport report =
            ovrant::ddd::Decoder::decode(unit, path, QDateTime::currentDateTimeUtc());
        const double held = static_cast<double>(ovrant::bench::heap_detail::liveHeap.load()) / kMiB;
        ovrant::bench::stopHeapCount();
        std::printf("%-34s live heap %7.1f MB (%lld detailed-speed rows)\n", "the report alone",
                    held, static_cast<long long>(report.detailedSpeed.size()));
    }
    // What stays once the page is cleared (not judged): caches and anything kept.
    controller.clear();
    settle(500);
    const Figures cleared = measure("file cleared");
    std::printf("%-34s resident %+7.1f MB, heap in use %+7.1f MB\n", "kept after clearing",
                cleared.rss - idle.rss, cleared.heap - idle.heap);
    std::fflush(stdout);
    return session.finish(met ? 0 : 3);
}
