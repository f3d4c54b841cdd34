#pragma once

#include <QString>

namespace ovrant::test {

// A pseudo-terminal pair for device simulators. The program under test opens
// slavePath() as its serial port (QSerialPort accepts the full path); the
// simulator reads and writes masterFd(). The pair keeps a slave descriptor of
// its own open, so the line survives the program closing and reopening its
// port, and so the line settings the program chose can be read back.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool isValid() const { return m_master >= 0; }
    QString errorString() const { return m_error; }
    QString slavePath() const { return m_slavePath; }
    int masterFd() const { return m_master; }

    // The settings the program has set on the line (baud 0 when unknown).
    // Parity cannot be seen here: the pseudo-terminal driver clears the parity
    // flag and forces 8 data bits whatever the program asks for; a test that
    // cares about parity checks the program's own log ("parity=%1").
    struct LineSettings {
        int baud = 0;
        int stopBits = 1;
    };
    LineSettings lineSettings() const;

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QString m_error;
};

} // namespace ovrant::test
