/*
 * Lets another process ask this one to close, over a local socket named after the process id.
 * listen() prepares the folder, clears a stale socket file and starts the server; answerClient()
 * then serves the connections from the event loop. The handler decides on a close request: an
 * empty string means agreement, other text is the reason for refusal. The class only sends that
 * answer and logs it; closing is not done here.
 */
#include "platform/instance_listener.h"

#include "logging/application_logger.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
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
    // One folder for every start of this user, whatever the runtime folder of
    // the shell that started it (a desktop session, a shell without
    // XDG_RUNTIME_DIR, su, cron): instances meet only where they look alike.
    return QStringLiteral("/tmp/ovrant-%1").arg(::geteuid());
}

namespace {

// The default folder lies in /tmp, where anybody may make a folder of that
// name first: it must be a real folder of ours that nobody else can enter.
bool makePrivateFolder(const QString& folder, QString* reason)
{
    // An existing entry of that name is accepted at first and judged by the checks below, so later
    // starts can reuse the folder.
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat info;
    // lstat does not follow a symbolic link, so a link is refused even when it points to a folder.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *reason = QStringLiteral("это не папка");
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        *reason = QStringLiteral("папка принадлежит другому пользователю");
        return false;
    }
    // The mask picks the group and other bits: 0755 leaves 0055 and is narrowed to 0700, while
    // 0700 leaves 0 and needs no change. The owner is checked before this, since only the owner or
    // root may change the mode.
    if ((info.st_mode & 0077) != 0 && ::chmod(path.constData(), 0700) != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

// For user 1000 and process 4321 the default is /tmp/ovrant-1000/ovrant-instance-4321.socket.
// Whoever knows the process id can work out the path, provided the folder variable is the same for
// both.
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
    const QString folder = instanceFolder();
    QString reason;
    const bool chosen = !qEnvironmentVariableIsEmpty(kInstanceFolderVariable);
    // A folder chosen through the variable is created with its parents; the default one goes
    // through makePrivateFolder(). Only the latter fills in reason, hence the general text for an
    // empty one below.
    if (chosen ? !QDir().mkpath(folder) : !makePrivateFolder(folder, &reason)) {
        const QString text =
            QStringLiteral("Не удалось открыть канал закрытия экземпляра %1: %2")
                .arg(path, reason.isEmpty() ? QStringLiteral("папка не создана") : reason);
        if (error)
            *error = text;
        logging::ApplicationLogger::write(logging::Level::Warning, QStringLiteral("instance"), text,
                                          QStringLiteral("listen"));
        return false;
    }
    // A socket file left by a process that had our id before us.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    // Has to be set before listen(), which applies it when it creates the socket.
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
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QLocalSocket* client = m_server->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            // Data may arrive in pieces: an incomplete line stays in the buffer until the next
            // readyRead. A client that sends more than 256 bytes without a line end is
            // disconnected.
            if (!client->canReadLine()) {
                if (client->bytesAvailable() > 256)
                    client->disconnectFromServer(); // not one of ours
                return;
            }
            const QByteArray request = client->readLine().trimmed();
            QByteArray answer;
            if (request == kCloseRequest) {
                const QString reason = m_handler ? m_handler() : QString();
                // A refusal is the busy word, a space and the reason in UTF-8, all on the one line
                // that the write below ends.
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
