#pragma once

// The real downloads under tests/fixtures/real, for the benchmarks. They are
// part of the checkout: a missing one stops the program with exit code 2
// (a benchmark that ran on other data would report figures of nothing).

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace ovrant::bench {

inline QString realFixturePath(const char* name)
{
    QString dir = qEnvironmentVariable("OVRANT_FIXTURES_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(OVRANT_FIXTURES_DIR);
    return dir + QStringLiteral("/real/") + QLatin1String(name);
}

inline QByteArray realFixture(const char* name)
{
    QFile file(realFixturePath(name));
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (bytes.isEmpty()) {
        std::fprintf(stderr, "input missing: %s (%s)\n", qPrintable(file.fileName()),
                     qPrintable(file.errorString()));
        std::exit(2);
    }
    return bytes;
}

} // namespace ovrant::bench
