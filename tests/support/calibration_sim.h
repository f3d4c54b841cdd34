#pragma once

#include "tacho_simulator.h"

#include <QByteArray>
#include <QList>

#include <mutex>
#include <optional>
#include <utility>

namespace ovrant::test {

// The calibration side of a simulated tachograph, attached to a TachoSimulator
// through its data-identifier store and one handler:
//   - the 39 calibration parameters, each with a payload in its own layout
//     (written here byte by byte, apart from the program's codec);
//   - the impulse counter 0xFD04: 2E FD04 00000000 starts it, 22 FD04 gives
//     impulseAnswer();
//   - the speed-source search 0xFD10: after 2E FD10 00 AA every 22 FD10 gives
//     the next of the scripted answers (the last one repeats); before the
//     start the parameter's stored value;
//   - the CAN bit-rate detection 0xFD12: 2E FD12 bus starts it (or is
//     refused), then every 22 FD12 gives the next scripted answer (the last
//     one repeats), or is refused.
// SecurityAccess, the sessions, TesterPresent and StopCommunication are the
// simulator's standard services.
class CalibrationSim {
public:
    explicit CalibrationSim(TachoSimulator& tacho);
    ~CalibrationSim();
    CalibrationSim(const CalibrationSim&) = delete;
    CalibrationSim& operator=(const CalibrationSim&) = delete;

    // The served parameters in the tachograph's table order.
    static QList<std::pair<quint16, QByteArray>> parameters();

    void setImpulseAnswer(const QByteArray& payload);
    bool impulseCounterStarted() const;

    void setSourceSpeedAnswers(const QList<QByteArray>& answers);
    // Every speed-source read after the start is refused with this code.
    void refuseSourceSpeedReads(quint8 nrc);

    void setCanAnswers(const QList<QByteArray>& answers);
    // The start write is answered 7F with exactly these data bytes.
    void refuseCanStart(const QByteArray& negativeData);
    // Every poll is refused with 7F 22 nrc.
    void refuseCanPolls(quint8 nrc);
    // The bus byte of the last start write; -1 before one.
    int canBus() const;

private:
    std::optional<TachoReply> handle(const TachoRequest& request);

    TachoSimulator& m_tacho;
    int m_handler = 0;
    mutable std::mutex m_mutex;
    QByteArray m_impulseAnswer = QByteArray(4, '\0');
    bool m_impulseStarted = false;
    QList<QByteArray> m_sourceAnswers;
    int m_sourceIndex = 0;
    bool m_sourceStarted = false;
    int m_sourceRefusal = -1;
    QList<QByteArray> m_canAnswers;
    int m_canIndex = 0;
    std::optional<QByteArray> m_canStartRefusal;
    int m_canPollRefusal = -1;
    int m_canBus = -1;
};

} // namespace ovrant::test
