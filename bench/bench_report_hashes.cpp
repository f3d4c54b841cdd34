// Fingerprints of what the program makes of a data file: for each input, a
// hash of its decoded datasets (every row as the store's JSON text, the
// summary and the analysis), of everything the report store writes for it
// (every table of a fresh reports database, the save and import times left out) and of
// the text of its PDF report with every section and chart (pdftotext). The
// inputs are the real downloads, cut forms of them (the file ended early at a
// few places), the large downloads made from them (bench_large_inputs.h) and
// the synthetic vehicle unit of bench_decode.
//
// A change that must not alter any result is checked by running this before
// and after it and comparing the lines:
//     bench_report_hashes > before.txt   ...   bench_report_hashes | diff before.txt -
// Not a timed benchmark: it prints one line per input and the seconds each
// took on the error stream. "--quick" leaves out the PDFs of the large inputs;
// "--only NAME" takes that input alone.

#include "bench_fixtures.h"
#include "bench_large_inputs.h"
#include "bench_synthetic_inputs.h"
#include "ddd/ddd_decoder.h"
#include "ddd/ddd_report.h"
#include "decode_now.h"
#include "documents/ddd_report_renderer.h"
#include "logging/clock.h"
#include "reports/compact_json.h"
#include "reports/ddd_repository.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

using ovrant::ddd::DddReport;
using ovrant::ddd::Decoder;

struct Input {
    QString name;
    QByteArray bytes;
    bool large = false;
};

QList<Input> inputs()
{
    using ovrant::bench::realFixture;
    const QByteArray card = realFixture("card-gen1-wrapped.ddd");
    const QByteArray vu = realFixture("vu-gen1-30days-activity.ddd");
    QList<Input> list;
    for (const auto& [name, bytes] :
         {std::pair{QStringLiteral("card"), card}, std::pair{QStringLiteral("vu30"), vu}}) {
        list.append({name, bytes});
        const qsizetype size = bytes.size();
        for (const qsizetype cut :
             {qsizetype(300), size / 4, size / 2, size * 3 / 4, size - 100, size - 1})
            list.append({QStringLiteral("%1-cut%2").arg(name).arg(cut), bytes.left(cut)});
    }
    list.append(
        {QStringLiteral("card-1080days"), ovrant::bench::largeCard(card, 1080, 2000), true});
    list.append({QStringLiteral("vu-365days"), ovrant::bench::largeVehicleUnit(vu, 365), true});
    list.append({QStringLiteral("vu-synthetic-1mb"), ovrant::bench::syntheticVehicleUnit(), true});
    return list;
}

QByteArray hex(QCryptographicHash& hash)
{
    return hash.result().toHex().left(16);
}

QByteArray datasetsHash(const DddReport& report)
{
    using ovrant::reports::store::jsonText;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QStringList& names = ovrant::ddd::datasetNames();
    for (const QString& name : names) {
        const QVariantList& rows = *ovrant::ddd::datasetByName(report, name);
        hash.addData(name.toUtf8());
        hash.addData(QByteArray::number(rows.size()));
        for (const QVariant& row : rows)
            hash.addData(jsonText(row).toUtf8());
    }
    hash.addData(jsonText(report.summary()).toUtf8());
    hash.addData(jsonText(report.analysis).toUtf8());
    hash.addData(jsonText(report.blockRows()).toUtf8());
    hash.addData(report.structureText.toUtf8());
    hash.addData(report.incompleteReason.toUtf8());
    return hex(hash);
}

// Every table of the database at `path`, row by row in insertion order.
// With `dumpPath`, the hashed text is written there too (to find what differs).
QByteArray storeHash(const QString& path, const QString& dumpPath)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray dump;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("hashes"));
        db.setDatabaseName(path);
        if (!db.open()) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
            std::exit(1);
        }
        QSqlQuery tables(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                        "ORDER BY name"),
                         db);
        QStringList names;
        while (tables.next())
            names.append(tables.value(0).toString());
        for (const QString& table : names) {
            hash.addData(table.toUtf8());
            QSqlQuery rows(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table), db);
            while (rows.next()) {
                const QSqlRecord record = rows.record();
                for (int i = 0; i < record.count(); ++i) {
                    if (record.fieldName(i) == QLatin1String("ReportDate") ||
                        record.fieldName(i) == QLatin1String("ImportDate"))
                        continue;
                    const QByteArray cell =
                        record.fieldName(i).toUtf8() + '=' +
                        (rows.value(i).isNull() ? QByteArray("\x01null")
                                                : rows.value(i).toString().toUtf8()) +
                        '\0';
                    hash.addData(cell);
                    if (!dumpPath.isEmpty())
                        dump += table.toUtf8() + ' ' + cell + '\n';
                }
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("hashes"));
    if (!dumpPath.isEmpty()) {
        QFile file(dumpPath);
        if (file.open(QIODevice::WriteOnly))
            file.write(dump);
    }
    return hex(hash);
}

QByteArray pdfTextHash(const DddReport& report, const QString& path)
{
    static const QVariantMap options{
        {QStringLiteral("graphs"),
         QStringList{"activity", "speed", "mileage", "events", "faults", "odometer", "places",
                     "calibration", "workingTime"}}};
    QString error;
    if (!ovrant::documents::DddReportRenderer::writePdf(path, report, options, &error))
        return "no-pdf:" + error.toUtf8();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!text.waitForFinished(600000) || text.exitCode() != 0) {
        std::fprintf(stderr, "pdftotext failed on %s\n", qPrintable(path));
        std::exit(1);
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(text.readAllStandardOutput());
    return hex(hash);
}

QDateTime fixedNow()
{
    return QDateTime(QDate(2026, 12, 21), QTime(12, 30), Qt::UTC);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("TZ", "UTC");
    tzset();
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    // "--dump-dir DIR": the store's hashed text of each input into DIR.
    const qsizetype dumpAt = app.arguments().indexOf(QStringLiteral("--dump-dir"));
    const QString dumpDir = dumpAt > 0 ? app.arguments().value(dumpAt + 1) : QString();
    ovrant::logging::Clock::setSource(&fixedNow);
    QTemporaryDir dir;
    int number = 0;
    const qsizetype onlyAt = app.arguments().indexOf(QStringLiteral("--only"));
    const QString only = onlyAt > 0 ? app.arguments().value(onlyAt + 1) : QString();
    for (const Input& input : inputs()) {
        if (!only.isEmpty() && input.name != only)
            continue;
        QElapsedTimer timer;
        timer.start();
        const DddReport report = Decoder::decode(input.bytes, input.name + QStringLiteral(".ddd"),
                                                 ovrant::test::kDecodeNow);
        const QByteArray datasets = datasetsHash(report);
        const QString database = dir.filePath(QStringLiteral("reports%1.db").arg(++number));
        QByteArray store;
        {
            ovrant::reports::DddRepository repository(database);
            if (repository.save(report) < 0)
                store = "no-save:" + repository.lastError().toUtf8();
        }
        if (store.isEmpty())
            store = storeHash(database, dumpDir.isEmpty()
                                            ? QString()
                                            : QDir(dumpDir).filePath(input.name + ".txt"));
        const QByteArray pdf =
            quick && input.large ? QByteArray("skipped")
                                 : pdfTextHash(report, dir.filePath(QStringLiteral("report.pdf")));
        std::printf("%-22s size=%-8lld datasets=%s store=%s pdf=%s\n", qPrintable(input.name),
                    static_cast<long long>(input.bytes.size()), datasets.constData(),
                    store.constData(), pdf.constData());
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %.1f s\n", qPrintable(input.name),
                     double(timer.elapsed()) / 1000.0);
    }
    return 0;
}
