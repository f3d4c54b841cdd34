#include "platform/instance_takeover.h"

#include "logging/application_logger.h"
#include "platform/instance_listener.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ovrant::platform {
namespace {

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

QString systemError(int code)
{
    const QString text = QString::fromLocal8Bit(std::strerror(code)).trimmed();
    return text.isEmpty() ? QStringLiteral("код ошибки %1").arg(code) : text;
}

void takeoverEntry(logging::Level level, const QString& message)
{
    logging::ApplicationLogger::write(level, QStringLiteral("instance"), message,
                                      QStringLiteral("take-over"));
}

// Still there and not a zombie (a process that has ended but whose parent has
// not collected it yet counts as ended).
bool processIsRunning(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return errno != ENOENT && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
    const QByteArray line = stat.readAll();
    // "pid (comm) S ...": the state follows the last ')'.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return true;
    const char state = line.at(close + 2);
    return state != 'Z' && state != 'X';
}

// Waits for the end through a pidfd where the kernel gives one, else by
// looking every pollMs, with one last look at the end.
bool waitForExit(pid_t pid, const TakeOverTimes& times)
{
    QDeadlineTimer deadline(times.waitMs);
#ifdef SYS_pidfd_open
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        bool ended = false;
        for (;;) {
            pollfd entry{fd, POLLIN, 0};
            const int left = int(std::max<qint64>(0, deadline.remainingTime()));
            const int ready = ::poll(&entry, 1, left);
            if (ready > 0) {
                ended = true;
                break;
            }
            if (ready == 0 || errno != EINTR)
                break;
        }
        ::close(fd);
        return ended || !processIsRunning(pid);
    }
    if (errno == ESRCH)
        return true;
#endif
    while (!deadline.hasExpired()) {
        if (!processIsRunning(pid))
            return true;
        QThread::msleep(ulong(std::min<qint64>(times.pollMs, deadline.remainingTime())));
    }
    return !processIsRunning(pid);
}

// Sends the close request where the process listens; false when it has no
// listener. The answer is only logged: a refusal shows as a process that stays.
bool askToClose(pid_t pid, int waitMs)
{
    QLocalSocket socket;
    socket.connectToServer(InstanceListener::socketPathFor(pid));
    if (!socket.waitForConnected(std::min(waitMs, 1000)))
        return false;
    socket.write(QByteArray(InstanceListener::kCloseRequest) + '\n');
    socket.waitForBytesWritten(std::min(waitMs, 1000));
    QByteArray answer;
    QDeadlineTimer deadline(std::min(waitMs, 2000));
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState &&
           !deadline.hasExpired())
        socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    answer = socket.readLine().trimmed();
    if (answer.startsWith(InstanceListener::kBusyAnswer))
        takeoverEntry(logging::Level::Warning,
                      QStringLiteral("Экземпляр PID %1 не может закрыться: %2")
                          .arg(pid)
                          .arg(QString::fromUtf8(
                              answer.mid(qsizetype(sizeof(InstanceListener::kBusyAnswer))))));
    socket.disconnectFromServer();
    return true;
}

// The paths of the Unix sockets the process listens on, as the kernel lists
// them (the path it bound, which for a listener made private to its user is
// a hidden folder beside the socket's own name, in the same instance folder).
QStringList listeningSocketPaths(pid_t pid)
{
    QSet<QByteArray> inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd :
         fds.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        char buffer[64];
        const QByteArray link = QFile::encodeName(fds.filePath(fd));
        const ssize_t length = ::readlink(link.constData(), buffer, sizeof(buffer) - 1);
        const QByteArray target(buffer, length > 0 ? length : 0);
        if (target.startsWith("socket:[") && target.endsWith(']'))
            inodes.insert(target.mid(8, target.size() - 9));
    }
    QStringList paths;
    QFile sockets(QStringLiteral("/proc/net/unix"));
    if (inodes.isEmpty() || !sockets.open(QIODevice::ReadOnly))
        return paths;
    constexpr quint32 kListening = 0x10000; // __SO_ACCEPTCON
    for (const QByteArray& line : sockets.readAll().split('\n')) {
        // Num RefCount Protocol Flags Type St Inode Path
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 8)
            continue;
        bool ok = false;
        const quint32 flags = fields.at(3).toUInt(&ok, 16);
        if (!ok || !(flags & kListening) || !inodes.contains(fields.at(6)))
            continue;
        paths << QString::fromLocal8Bit(fields.mid(7).join(' '));
    }
    return paths;
}

// True when the process listens on Unix sockets but none of them lies in our
// instance folder: it cannot be asked from here.
bool listensElsewhere(pid_t pid)
{
    const QStringList paths = listeningSocketPaths(pid);
    if (paths.isEmpty())
        return false;
    const QString folder = QDir::cleanPath(InstanceListener::instanceFolder()) + QLatin1Char('/');
    return std::none_of(paths.begin(), paths.end(),
                        [&](const QString& path) { return path.startsWith(folder); });
}

// The value of the variable in the environment the process was started with;
// null when it has none or the environment cannot be read.
QString startEnvironmentValue(pid_t pid, const QByteArray& name)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray prefix = name + '=';
    for (const QByteArray& entry : file.readAll().split('\0')) {
        if (entry.startsWith(prefix))
            return QString::fromLocal8Bit(entry.mid(prefix.size()));
    }
    return {};
}

// The instance folder's variable as a process was started with it: a value
// that names no folder counts as none, a folder compares as its clean path.
QString instanceFolderKey(const QString& value)
{
    return value.isEmpty() ? QString() : QDir::cleanPath(value);
}

QString executableName(pid_t pid)
{
    char buffer[4096];
    const QByteArray link = QStringLiteral("/proc/%1/exe").arg(pid).toLocal8Bit();
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return {};
    QString path = QString::fromLocal8Bit(buffer, length);
    // An executable replaced on disk while it runs (an update).
    if (path.endsWith(QLatin1String(" (deleted)")))
        path.chop(10);
    return QFileInfo(path).fileName();
}

} // namespace

bool isTargetExecutableName(const QString& fileName)
{
    static const QStringList names{QStringLiteral("ovrant"), QStringLiteral("ovrantqt"),
                                   QStringLiteral("ovrant.exe"), QStringLiteral("ovrantqt.exe")};
    return names.contains(fileName.toLower());
}

bool findOlderInstances(QList<pid_t>* found, QString* error)
{
    found->clear();
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return fail(
            error,
            QStringLiteral("Не удалось получить список процессов: %1").arg(systemError(errno)));
    const pid_t self = ::getpid();
    const uid_t user = ::geteuid();
    int readError = 0;
    for (;;) {
        // Only readdir's own failure fails the scan: errno is cleared right
        // before it, since a process that ends during the scan leaves the
        // errno of its failed look behind.
        errno = 0;
        const dirent* entry = ::readdir(proc);
        if (!entry) {
            readError = errno;
            break;
        }
        bool isNumber = false;
        const pid_t pid = pid_t(QByteArray(entry->d_name).toLong(&isNumber));
        if (!isNumber || pid <= 0 || pid == self)
            continue;
        struct stat info;
        const QByteArray path = QByteArray("/proc/") + entry->d_name;
        if (::stat(path.constData(), &info) != 0 || info.st_uid != user)
            continue;
        if (isTargetExecutableName(executableName(pid)) && processIsRunning(pid))
            found->append(pid);
    }
    ::closedir(proc);
    if (readError != 0)
        return fail(
            error,
            QStringLiteral("Не удалось перечислить процессы: %1").arg(systemError(readError)));
    std::sort(found->begin(), found->end());
    return true;
}

bool sharesInstanceFolder(pid_t pid)
{
    const QByteArray name(InstanceListener::kInstanceFolderVariable);
    return instanceFolderKey(startEnvironmentValue(pid, name)) ==
           instanceFolderKey(qEnvironmentVariable(name.constData()));
}

bool takeOverProcesses(const QList<pid_t>& processes, const TakeOverTimes& times, QString* error)
{
    for (const pid_t pid : processes) {
        if (!processIsRunning(pid))
            continue; // ended between the look and now
        // Listening where we cannot ask it (another instance folder): it is
        // nobody's to wait for here.
        if (listensElsewhere(pid)) {
            takeoverEntry(logging::Level::Info,
                          QStringLiteral("Экземпляр программы PID %1 ждёт запросов не в папке "
                                         "экземпляров %2; его не ждём")
                              .arg(pid)
                              .arg(InstanceListener::instanceFolder()));
            continue;
        }
        const bool asked = askToClose(pid, times.waitMs);
        takeoverEntry(
            logging::Level::Info,
            asked ? QStringLiteral("Закрываем прежний экземпляр программы (PID %1)").arg(pid)
                  : QStringLiteral("Прежний экземпляр программы (PID %1) не принимает "
                                   "запросов; ждём его завершения")
                        .arg(pid));
        if (!waitForExit(pid, times)) {
            const QString text =
                QStringLiteral("Старый процесс Ovrant (PID %1) не закрылся штатно. "
                               "Закройте его вручную и повторите запуск.")
                    .arg(pid);
            takeoverEntry(logging::Level::Error, text);
            return fail(error, text);
        }
    }
    return true;
}

bool takeOverOvrantProcesses(QString* error)
{
    QList<pid_t> processes;
    if (!findOlderInstances(&processes, error))
        return false;
    processes.removeIf([](pid_t pid) { return !sharesInstanceFolder(pid); });
    return takeOverProcesses(processes, TakeOverTimes{}, error);
}

} // namespace ovrant::platform
