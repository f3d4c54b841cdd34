/*
 * Gives a simulated tachograph its calibration side. The constructor loads a table of fixed
 * payloads into the simulator's data-identifier store and then registers one handler, which sees
 * read and write requests. That handler answers the impulse counter, the started speed-source
 * search and the CAN detection from scripted state, and returns nothing for other identifiers.
 * Tests set the scripts through the setters, so scripts, positions and refusals are shared state
 * behind one mutex. The TachoSimulator must outlive this object, whose destructor takes the
 * handler away again.
 */
#include "calibration_sim.h"

namespace ovrant::test {
namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// High byte first, as identifiers travel in requests and answers: 0xFD04 becomes FD 04.
QByteArray be16(quint16 value)
{
    QByteArray out;
    out.append(char(value >> 8));
    out.append(char(value & 0xFF));
    return out;
}

// Of these three only 0xFD10 also has an entry in parameters(), so a read of it can be left to the
// store until its search has been started.
constexpr quint16 kCountImpulses = 0xFD04;
constexpr quint16 kSourceSpeed = 0xFD10;
constexpr quint16 kCanSpeed = 0xFD12;

// The next scripted answer; the last one repeats.
QByteArray next(const QList<QByteArray>& answers, int& index)
{
    // Without a script the payload is empty, and the positive answer carries the identifier alone.
    if (answers.isEmpty())
        return {};
    // The clamp makes the last answer repeat: with two answers and an index of 5, the position
    // read is 1. The index itself keeps counting until a setter or a start write puts it back to
    // 0.
    const QByteArray answer = answers.at(qMin<qsizetype>(index, answers.size() - 1));
    ++index;
    return answer;
}

} // namespace

QList<std::pair<quint16, QByteArray>> CalibrationSim::parameters()
{
    // Payloads stand without their identifier. The registration number is split into two literals
    // because the escape \x05 would otherwise swallow the hex digits of "AB1234CE". The length 19
    // of the driver entry is three leading bytes plus sixteen characters and must follow any
    // change to that text.
    return {
        {0xF90B, hex("001E0C0974297D80")},                        // time and date
        {0xF18B, QByteArray("150124")},                           // manufacturing date
        {0xF192, QByteArray("HW-0042")},                          // hardware number
        {0xF18A, QByteArray("OVR")},                              // supplier
        {0xF18C, QByteArray("12345678")},                         // serial number
        {0xF916, QByteArray("\x01\x02\x03RUD0000012345670", 19)}, // driver 1
        {0xFD0A, QByteArray("e1-84")},                            // approval
        {0xF195, QByteArray("3.1.5")},                            // software version
        {0xF193, QByteArray("2.0")},                              // hardware version
        {0xF19A, hex("0013")},                                    // workshop code
        {0xFD03, hex("FFFFFFFF")},                                // verification
        {0xF190, QByteArray("WVWZZZ1JZXW000001")},                // VIN
        {0xF97D, QByteArray("RUS")},                              // registering nation
        {0xF97E, QByteArray("\x05"
                            "AB1234CE     ")},         // registration number
        {0xF918, hex("0E10")},                         // k
        {0xF91D, hex("0E10")},                         // w
        {0xF91C, hex("42C0")},                         // l
        {0xF921, QByteArray("230/65 R15     ")},       // tyre size
        {0xF92C, hex("5A00")},                         // speed limit
        {0xF922, hex("097429")},                       // next calibration
        {0xF912, hex("000000C8")},                     // odometer
        {0xF91E, hex("0008")},                         // pulses
        {0xFD01, hex("010201FF")},                     // CAN1
        {0xFD02, hex("000100FF")},                     // CAN2
        {0xFD08, hex("00010001")},                     // CAN1 DK
        {0xFD09, hex("00010000")},                     // CAN2 DK
        {0xFD0C, QByteArray("WVWZZZ1JZXW000001")},     // CAN VIN
        {0xF920, hex("0A")},                           // CAN1 interval
        {0xFD14, hex("14")},                           // CAN2 interval
        {0xF90F, hex("06")},                           // CAN1 priority
        {0xFD13, hex("07")},                           // CAN2 priority
        {0xFD05, hex("01010E10")},                     // B6
        {0xFD06, hex("01000E10")},                     // B7
        {0xFD07, hex("00010E10")},                     // D6
        {0xFD0B, hex("00FF010E020D021C000F002D021C")}, // PTO
        {0xFD0F, hex("05")},                           // brightness
        {0xFD10, hex("10FF")},                         // speed source
        {0xFD11, hex("01")},                           // DM1
        {0xF103, hex("0B")},                           // illumination colour
    };
}

CalibrationSim::CalibrationSim(TachoSimulator& tacho) : m_tacho(tacho)
{
    for (const auto& [did, payload] : parameters())
        m_tacho.setDataIdentifier(did, payload);
    // The lambda keeps a pointer to this object, so the object must stay at its address while the
    // handler is registered.
    m_handler = m_tacho.addHandler([this](const TachoRequest& request) { return handle(request); });
}

CalibrationSim::~CalibrationSim()
{
    // Removed while the members are still alive, since a later request would otherwise call into a
    // destroyed object.
    m_tacho.removeHandler(m_handler);
}

void CalibrationSim::setImpulseAnswer(const QByteArray& payload)
{
    std::lock_guard lock(m_mutex);
    m_impulseAnswer = payload;
}

bool CalibrationSim::impulseCounterStarted() const
{
    std::lock_guard lock(m_mutex);
    return m_impulseStarted;
}

// A new script starts from its first answer but does not count as a start: reads still need the 2E
// FD10 write first.
void CalibrationSim::setSourceSpeedAnswers(const QList<QByteArray>& answers)
{
    std::lock_guard lock(m_mutex);
    m_sourceAnswers = answers;
    m_sourceIndex = 0;
}

// The code is kept in an int so that -1 can mean no refusal, leaving all 256 byte values usable.
void CalibrationSim::refuseSourceSpeedReads(quint8 nrc)
{
    std::lock_guard lock(m_mutex);
    m_sourceRefusal = nrc;
}

void CalibrationSim::setCanAnswers(const QList<QByteArray>& answers)
{
    std::lock_guard lock(m_mutex);
    m_canAnswers = answers;
    m_canIndex = 0;
}

// Being optional, the stored value tells "no refusal" from a refusal with empty data.
void CalibrationSim::refuseCanStart(const QByteArray& negativeData)
{
    std::lock_guard lock(m_mutex);
    m_canStartRefusal = negativeData;
}

void CalibrationSim::refuseCanPolls(quint8 nrc)
{
    std::lock_guard lock(m_mutex);
    m_canPollRefusal = nrc;
}

int CalibrationSim::canBus() const
{
    std::lock_guard lock(m_mutex);
    return m_canBus;
}

std::optional<TachoReply> CalibrationSim::handle(const TachoRequest& request)
{
    // Both identifier bytes must be present before they are read below.
    if ((request.sid != 0x22 && request.sid != 0x2E) || request.data.size() < 2)
        return std::nullopt;
    // The quint8 casts matter where char is signed: FD would otherwise widen to a negative number
    // and spoil the result.
    const quint16 did = quint16((quint8(request.data.at(0)) << 8) | quint8(request.data.at(1)));
    const QByteArray value = request.data.mid(2);
    const bool write = request.sid == 0x2E;
    std::lock_guard lock(m_mutex);
    switch (did) {
    case kCountImpulses:
        if (write) {
            // The start is accepted only with four zero bytes; other data gets 7F 2E 31, request
            // out of range in UDS.
            if (value != QByteArray(4, '\0'))
                return TachoReply::negative(0x2E, 0x31);
            m_impulseStarted = true;
            return TachoReply::positive(0x6E, be16(did));
        }
        return TachoReply::positive(0x62, be16(did) + m_impulseAnswer);
    case kSourceSpeed:
        if (write) {
            if (value != hex("00AA"))
                return TachoReply::negative(0x2E, 0x31);
            m_sourceStarted = true;
            // Each start rewinds the script, so a repeated search sees the same answers from the
            // beginning.
            m_sourceIndex = 0;
            return TachoReply::positive(0x6E, be16(did));
        }
        if (!m_sourceStarted)
            return std::nullopt; // the parameter's stored value
        // Tested before next(), so refused reads use up no scripted answer.
        if (m_sourceRefusal >= 0)
            return TachoReply::negative(0x22, quint8(m_sourceRefusal));
        return TachoReply::positive(0x62, be16(did) + next(m_sourceAnswers, m_sourceIndex));
    case kCanSpeed:
        if (write) {
            if (value.size() != 1)
                return TachoReply::negative(0x2E, 0x13);
            // Bus and script position are set before the refusal is considered, so canBus()
            // reports the bus of a refused start too.
            m_canBus = quint8(value.at(0));
            m_canIndex = 0;
            // Passing 7F as the service byte lets the test choose every byte after it.
            if (m_canStartRefusal)
                return TachoReply::positive(0x7F, *m_canStartRefusal);
            return TachoReply::positive(0x6E, be16(did));
        }
        if (m_canPollRefusal >= 0)
            return TachoReply::negative(0x22, quint8(m_canPollRefusal));
        return TachoReply::positive(0x62, be16(did) + next(m_canAnswers, m_canIndex));
    default:
        return std::nullopt;
    }
}

} // namespace ovrant::test
