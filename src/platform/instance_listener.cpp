#include "platform/instance_listener.h"

#include "logging/application_logger.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace ovrant::platform {

InstanceListener::InstanceListener(CloseHandler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler))
{
}

InstanceListener::~InstanceListener()
{
    if (m_server)
        m_server->close();
}

QString InstanceListener::instanceFolder()
{
    const QString chosen = qEnvironmentVariable(kInstanceFolderVariable);
    if (!chosen.isEmpty())
        return QDir::cleanPath(chosen);
    // The runtime folder is the user's own (mode 0700): nobody else can reach
    // the socket, and it goes when the user's session ends.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

QString InstanceListener::socketPathFor(pid_t pid)
{
    return QDir(instanceFolder()).filePath(QStringLiteral("ovrant-instance-%1.socket").arg(pid));
}

QString InstanceListener::socketPath() const
{
    return socketPathFor(::getpid());
}

bool InstanceListener::listen(QString* error)
{
    const QString path = socketPath();
    QDir().mkpath(instanceFolder());
    // A socket file left by a process that had our id before us.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        if (error)
            *error = m_server->errorString();
        logging::ApplicationLogger::write(
            logging::Level::Warning, QStringLiteral("instance"),
            QStringLiteral("Не удалось открыть канал закрытия экземпляра %1: %2")
                .arg(path, m_server->errorString()),
            QStringLiteral("listen"));
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &InstanceListener::answerClient);
    return true;
}

void InstanceListener::answerClient()
{
    while (QLocalSocket* client = m_server->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            if (!client->canReadLine()) {
                if (client->bytesAvailable() > 256)
                    client->disconnectFromServer(); // not one of ours
                return;
            }
            const QByteArray request = client->readLine().trimmed();
            QByteArray answer;
            if (request == kCloseRequest) {
                const QString reason = m_handler ? m_handler() : QString();
                answer = reason.isEmpty() ? QByteArray(kClosingAnswer)
                                          : QByteArray(kBusyAnswer) + ' ' + reason.toUtf8();
                logging::ApplicationLogger::write(
                    logging::Level::Info, QStringLiteral("instance"),
                    reason.isEmpty()
                        ? QStringLiteral("Новый экземпляр программы попросил закрыться")
                        : QStringLiteral("Новый экземпляр программы попросил закрыться; "
                                         "отказано: %1")
                              .arg(reason),
                    QStringLiteral("close-request"));
            } else {
                answer = "unknown";
            }
            client->write(answer + '\n');
            client->flush();
            client->disconnectFromServer();
        });
    }
}

} // namespace ovrant::platform
