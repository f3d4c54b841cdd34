/*
 * Opens a pseudo-terminal pair in raw mode, so binary bytes pass without echo or translation, and
 * closes both ends on destruction. When opening fails, the descriptors are -1 and the reason is
 * kept for errorString(). lineSettings() reads back what was set on the slave end, the numeric
 * rate coming from ptyLineSpeed().
 */
#include "pty_pair.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace ovrant::test {

// Reads the numeric baud rate through TCGETS2 (pty_line_speed.cpp), which
// cannot share a translation unit with <termios.h>.
int ptyLineSpeed(int fd);

PtyPair::PtyPair()
{
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (::openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        m_master = m_slave = -1;
        return;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    // Non-blocking, so a simulator's write cannot hang when nobody drains the line.
    const int flags = ::fcntl(m_master, F_GETFL);
    ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
}

PtyPair::~PtyPair()
{
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

PtyPair::LineSettings PtyPair::lineSettings() const
{
    LineSettings settings;
    if (m_slave < 0)
        return settings;
    termios t{};
    if (::tcgetattr(m_slave, &t) != 0)
        return settings;
    settings.baud = ptyLineSpeed(m_slave);
    settings.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    return settings;
}

} // namespace ovrant::test
