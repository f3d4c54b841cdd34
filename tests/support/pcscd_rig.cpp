#include "pcscd_rig.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace ovrant::test {

namespace {

constexpr int kStartTimeoutMs = 10000;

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
        return fail(reason, QStringLiteral("pcscd is not installed"));
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        return fail(reason, QStringLiteral("unshare (util-linux) is not installed"));
    const QString driver = QStringLiteral("/usr/lib/pcsc/drivers/serial/libifdvpcd.so");
    if (!QFileInfo::exists(driver))
        return fail(reason, QStringLiteral("the vpcd driver %1 is missing").arg(driver));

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
    if (!m_withoutReaders)
        conf.write(QStringLiteral("FRIENDLYNAME \"Virtual PCD\"\n"
                                  "DEVICENAME   /dev/null:0x%1\n"
                                  "LIBPATH      %2\n"
                                  "CHANNELID    0x%1\n")
                       .arg(m_port, 4, 16, QLatin1Char('0'))
                       .arg(driver)
                       .toUtf8());
    conf.close();

    m_process = std::make_unique<QProcess>();
    m_process->setProgram(unshare);
    m_process->setArguments({QStringLiteral("--mount"), QStringLiteral("--propagation"),
                             QStringLiteral("private"), QStringLiteral("--"),
                             QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                             QStringLiteral("mkdir -p /run/pcscd && mount --bind \"$0\" /run/pcscd "
                                            "&& exec \"$1\" --foreground --config \"$2\""),
                             runDir, pcscd, confDir});
    m_process->setStandardOutputFile(m_dir->filePath(QStringLiteral("pcscd.log")));
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // The daemon goes with this process, also when a test crashes.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process->start();
    if (!m_process->waitForStarted(kStartTimeoutMs))
        return fail(reason,
                    QStringLiteral("pcscd did not start: %1").arg(m_process->errorString()));

    const QString socket = runDir + QStringLiteral("/pcscd.comm");
    QDeadlineTimer deadline(kStartTimeoutMs);
    while (!QFileInfo::exists(socket)) {
        if (m_process->state() != QProcess::Running || m_process->waitForFinished(0)) {
            const QString output = daemonOutput().trimmed();
            stop();
            return fail(reason, QStringLiteral("pcscd in a private mount namespace stopped at "
                                               "once (needs root or CAP_SYS_ADMIN): %1")
                                    .arg(output));
        }
        if (deadline.hasExpired()) {
            stop();
            return fail(reason, QStringLiteral("pcscd did not create its socket"));
        }
        QThread::msleep(20);
    }
    qputenv("PCSCLITE_CSOCK_NAME", socket.toLocal8Bit());
    return true;
}

void PcscdRig::stop()
{
    if (m_process) {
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
