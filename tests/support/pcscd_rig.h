#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace ovrant::test {

// A private PC/SC resource manager for one test process: `pcscd --foreground`
// with only the vsmartcard virtual reader driver (two slots, "Virtual PCD 00
// 00" and "Virtual PCD 00 01", on a free pair of TCP ports), run by any user.
// Its socket and reader configuration are in a temporary folder: the socket is
// made here and handed to pcscd the way systemd's socket activation does, and
// this process reaches it through PCSCLITE_CSOCK_NAME, which start() sets
// before any PC/SC context is made. When run as root the daemon also gets a
// private /run/pcscd (a mount namespace), so it leaves the system's pid file
// alone. The daemon is stopped by its process id.
//
// The vpcd driver listens for the card on all interfaces: in that mode it
// takes a port, not an address.
class PcscdRig {
public:
    PcscdRig();
    ~PcscdRig();
    PcscdRig(const PcscdRig&) = delete;
    PcscdRig& operator=(const PcscdRig&) = delete;

    // False with the reason when the daemon cannot run here.
    bool start(QString* reason);
    // Before start(): run the daemon without any reader configured.
    void setWithoutReaders(bool without) { m_withoutReaders = without; }
    void stop();
    bool isRunning() const;

    quint16 vpcdPort(int slot = 0) const { return quint16(m_port + slot); }
    static QString readerName(int slot = 0);
    QString daemonOutput() const;
    qint64 processId() const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    bool m_withoutReaders = false;
};

} // namespace ovrant::test
