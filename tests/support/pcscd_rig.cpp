/*
 * Starts a private pcscd as a child process, waits until it is usable and stops it again. start()
 * prepares a temporary folder, a port pair, a reader configuration and a listening socket, then
 * launches a shell that turns into the daemon. The log file in that folder tells start() when the
 * daemon is ready and supplies the text when it fails. The folder outlives the process, so the log
 * can be read after stop(), until the next start() replaces it.
 */
#include "pcscd_rig.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ovrant::test {

namespace {

// Applied twice in start(), once to launching the process and once to its getting ready, so these
// two waits can add up to 20 seconds.
constexpr int kStartTimeoutMs = 10000;

// Listens on all interfaces, as the vpcd driver will, so a port taken on one address counts as
// taken. The probe closes on return and leaves the port for pcscd.
bool portFree(quint16 port)
{
    QTcpServer probe;
    return probe.listen(QHostAddress::Any, port);
}

// A port p with p and p + 1 both free (the driver's two slots).
quint16 freePortPair()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::Any, 0))
            return 0;
        const quint16 port = probe.serverPort();
        probe.close();
        // 65535 has no upper neighbour: port + 1 would wrap to 0 as a quint16, which means "any
        // port" and would pass the probe.
        if (port < 65535 && portFree(port) && portFree(quint16(port + 1)))
            return port;
    }
    return 0;
}

bool fail(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
    return false;
}

// The daemon's listening socket, made here and handed over as systemd would
// (descriptor 3, LISTEN_FDS=1, LISTEN_PID): pcscd then serves it instead of
// its built-in /run/pcscd/pcscd.comm, which only root may create.
int listeningSocket(const QString& path, QString* error)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    // An equal length is refused too: the zeroed array must keep one byte for the terminator, so
    // with Linux's 108-byte sun_path the longest name is 107 bytes.
    if (name.size() >= qsizetype(sizeof(address.sun_path))) {
        *error = QStringLiteral("socket path too long: %1").arg(path);
        return -1;
    }
    std::copy(name.cbegin(), name.cend(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = QStringLiteral("no socket for pcscd: %1").arg(qt_error_string(errno));
        return -1;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 64) != 0) {
        *error = QStringLiteral("cannot listen on %1: %2").arg(path, qt_error_string(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

PcscdRig::PcscdRig() = default;

PcscdRig::~PcscdRig()
{
    stop();
}

QString PcscdRig::readerName(int slot)
{
    return QStringLiteral("Virtual PCD 00 %1").arg(slot, 2, 10, QLatin1Char('0'));
}

bool PcscdRig::start(QString* reason)
{
    stop();
    const QString pcscd = QStandardPaths::findExecutable(
        QStringLiteral("pcscd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    if (pcscd.isEmpty())
        return fail(reason, QStringLiteral("pcscd is not installed (./scripts/setup installs it)"));
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    const QString driver = QStringLiteral("/usr/lib/pcsc/drivers/serial/libifdvpcd.so");
    if (!QFileInfo::exists(driver))
        return fail(reason, QStringLiteral("the vpcd driver %1 is missing (./scripts/setup "
                                           "installs vsmartcard-vpcd)")
                                .arg(driver));

    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid())
        return fail(reason, QStringLiteral("no temporary folder for pcscd"));
    const QString runDir = m_dir->filePath(QStringLiteral("run"));
    const QString confDir = m_dir->filePath(QStringLiteral("reader.conf.d"));
    QDir().mkpath(runDir);
    QDir().mkpath(confDir);

    m_port = freePortPair();
    if (m_port == 0)
        return fail(reason, QStringLiteral("no free TCP port pair for vpcd"));
    QFile conf(confDir + (m_withoutReaders ? QStringLiteral("/none") : QStringLiteral("/vpcd")));
    if (!conf.open(QIODevice::WriteOnly))
        return fail(reason, QStringLiteral("cannot write %1").arg(conf.fileName()));
    // The port goes into both lines in hexadecimal, so 40000 becomes 0x9C40. Without readers the
    // file stays empty.
    if (!m_withoutReaders)
        conf.write(QStringLiteral("FRIENDLYNAME \"Virtual PCD\"\n"
                                  "DEVICENAME   /dev/null:0x%1\n"
                                  "LIBPATH      %2\n"
                                  "CHANNELID    0x%1\n")
                       .arg(m_port, 4, 16, QLatin1Char('0'))
                       .arg(driver)
                       .toUtf8());
    conf.close();

    const QString socket = m_dir->filePath(QStringLiteral("pcscd.comm"));
    QString socketError;
    const int listener = listeningSocket(socket, &socketError);
    if (listener < 0)
        return fail(reason, socketError);

    // LISTEN_PID must be the daemon's own process id: the shell sets it to
    // its own and then becomes pcscd.
    const QString launch = QStringLiteral(
        "LISTEN_FDS=1 LISTEN_PID=$$ exec \"$0\" --foreground --info --config \"$1\"");
    m_process = std::make_unique<QProcess>();
    if (::geteuid() == 0 && !unshare.isEmpty()) {
        // As root pcscd would write its pid file into the system's /run/pcscd:
        // in a mount namespace of its own that folder is a temporary one.
        m_process->setProgram(unshare);
        // The shell takes the arguments after the script as $0, $1 and $2: the daemon, the
        // configuration folder and the folder mounted over /run/pcscd. Private propagation keeps
        // that mount from reaching the system's namespace.
        m_process->setArguments({QStringLiteral("--mount"), QStringLiteral("--propagation"),
                                 QStringLiteral("private"), QStringLiteral("--"),
                                 QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                 QStringLiteral("mkdir -p /run/pcscd && mount --bind \"$2\" "
                                                "/run/pcscd && ") +
                                     launch,
                                 pcscd, confDir, runDir});
    } else {
        m_process->setProgram(QStringLiteral("/bin/sh"));
        m_process->setArguments({QStringLiteral("-c"), launch, pcscd, confDir});
    }
    m_process->setStandardOutputFile(m_dir->filePath(QStringLiteral("pcscd.log")));
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // Runs in the child between fork and exec, so it must keep to plain system calls: no
    // allocation, no locks, no Qt.
    m_process->setChildProcessModifier([listener] {
        // The daemon goes with this process, also when a test crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // dup2(3, 3) would do nothing and leave close-on-exec set, so pcscd would find no socket;
        // in that case the flag is cleared instead.
        if (listener == 3)
            ::fcntl(3, F_SETFD, 0);
        else
            ::dup2(listener, 3); // the copy is kept across exec
    });
    m_process->start();
    // The child has its own copy of the listener by now, so this process closes its one next; held
    // open, it would keep the socket accepting connections after the daemon had gone.
    const bool started = m_process->waitForStarted(kStartTimeoutMs);
    ::close(listener);
    if (!started)
        return fail(reason,
                    QStringLiteral("pcscd did not start: %1").arg(m_process->errorString()));

    // Ready once it has set up its readers; clients that come earlier would
    // wait in the socket's queue, but a listing could miss a reader.
    QDeadlineTimer deadline(kStartTimeoutMs);
    while (!daemonOutput().contains(QStringLiteral("daemon ready"))) {
        // No event loop runs here, so waitForFinished(0) is what lets QProcess notice that the
        // child has exited.
        if (m_process->state() != QProcess::Running || m_process->waitForFinished(0)) {
            const QString output = daemonOutput().trimmed();
            stop();
            return fail(reason, QStringLiteral("pcscd stopped at once: %1").arg(output));
        }
        if (deadline.hasExpired()) {
            stop();
            return fail(
                reason,
                QStringLiteral("pcscd did not get ready: %1").arg(daemonOutput().trimmed()));
        }
        QThread::msleep(20);
    }
    qputenv("PCSCLITE_CSOCK_NAME", socket.toLocal8Bit());
    return true;
}

// Asks with SIGTERM and, after 5 seconds, forces with SIGKILL. The process id is the daemon's own
// because the shell, and unshare before it, replace themselves through exec.
void PcscdRig::stop()
{
    if (m_process) {
        // The check matters for kill() too: a finished process has id 0, and signalling 0 would
        // hit this process's whole group.
        if (m_process->state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process->processId()), SIGTERM);
            if (!m_process->waitForFinished(5000)) {
                ::kill(pid_t(m_process->processId()), SIGKILL);
                m_process->waitForFinished(2000);
            }
        }
        m_process.reset();
    }
}

bool PcscdRig::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

qint64 PcscdRig::processId() const
{
    return m_process ? m_process->processId() : 0;
}

QString PcscdRig::daemonOutput() const
{
    if (!m_dir)
        return {};
    QFile log(m_dir->filePath(QStringLiteral("pcscd.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll());
}

} // namespace ovrant::test
