#include "logging/application_logger.h"
#include "storage/app_paths.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvent"));
    QCoreApplication::setApplicationName(QStringLiteral("Ovrant"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.5.0.189"));

    ovrant::storage::AppPaths::ensureDirectories();
    ovrant::logging::ApplicationLogger::initialize(ovrant::storage::AppPaths::logDirectory(), true);
    return 0;
}
