// Writes the small driver-card and vehicle-unit downloads of the test builders
// into the folder given as the only argument, as "driver-card.ddd" and
// "vehicle-unit.ddd", for tests that open a data file through the interface.
#include "ddd_sample_files.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return file.flush();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    const QDir dir(folder);
    const bool ok = write(dir.filePath(QStringLiteral("driver-card.ddd")),
                          ovrant::test::ddd::sampleDriverCardFile()) &&
                    write(dir.filePath(QStringLiteral("vehicle-unit.ddd")),
                          ovrant::test::ddd::sampleVehicleUnitFile());
    return ok ? 0 : 1;
}
