/*
 * Probes a serial port for a device by sending one identification request and decoding the answer
 * by fixed byte offsets. The baud rate selects the offset table, the read timeout and the default
 * parity. The probe goes through the transport first, checks the frame's SID and format, and then
 * hands the frame to the parser, which needs no port. Failures come back inside the result as a
 * diagnostic text, to which the probe adds a failure kind.
 */
#include "protocol/download_detector.h"

#include "protocol/serial_transport.h"
#include "protocol/service_ids.h"
#include "protocol/tachograph_client.h"

#include <QSerialPort>

namespace ovrant::protocol {
namespace {

// Byte positions within the response data. indexesFor() fills them by position, so the order of
// the members must match its lists.
struct Offsets {
    int partNumber;
    int serial;
    int mode;
    int skziStatus;
    int leftSlot;
    int rightSlot;
    int softwareVersion;
};

// These two 16-byte blocks adjoin (244 to 259, then 260 to 275) and are read at the same place in
// both layouts.
constexpr int skziNumberFirst = 244;
constexpr int skziNumberSecond = 260;

bool isShortLayoutBaud(int baud)
{
    return baud == 9600 || baud == 10400;
}

// A field's end can be checked against its neighbour: in the short layout the 8-byte serial at 16
// ends just before the mode byte at 24, and the 18-byte left slot at 67 ends just before the right
// one at 85.
Offsets indexesFor(int baud)
{
    if (isShortLayoutBaud(baud))
        return {0, 16, 24, 25, 67, 85, 103};
    return {76, 92, 146, 160, 311, 329, 1329};
}

bool hasRange(const QByteArray& data, qint64 offset, qint64 length)
{
    // Comparing length with what remains after offset avoids the sum offset + length, which could
    // overflow. With 20 bytes of data, offset 16 and length 8, only 4 remain and the answer is
    // false.
    return offset >= 0 && length >= 0 && offset <= data.size() && length <= data.size() - offset;
}

QString utf8String(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

// Drops unprintable bytes, unlike asciiString(), which puts '?' in their place; a block with no
// printable byte gives an empty text.
QString printableCardNumber(const QByteArray& bytes)
{
    QString text;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte <= 0x7E)
            text.append(QChar(byte));
    }
    return text.trimmed();
}

QString hex2(int value)
{
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0'));
}

// A slot takes 18 bytes: a type byte that must be 2, one byte that is skipped, and 16 bytes of
// number. For offset 67 the number is read from 69 to 84. On false, *number is left untouched.
bool readSlot(const QByteArray& data, int offset, QString* number)
{
    QByteArray type;
    QByteArray digits;
    if (!DownloadDeviceDetector::readBytes(data, offset, 1, type) ||
        static_cast<quint8>(type.at(0)) != 2)
        return false;
    if (!DownloadDeviceDetector::readBytes(data, offset + 2, 16, digits))
        return false;
    *number = printableCardNumber(digits);
    return true;
}

// Runs the whole exchange on the calling thread, which blocks meanwhile. A null stop means the
// probe's own cancellation checks never fire, and a negative parity selects the default for the
// baud.
DownloadDeviceInfo probeOnThisThread(const QString& port, int baud, const std::atomic<bool>* stop,
                                     int parity, int expectedSid)
{
    DownloadDeviceInfo info;
    info.port = port;
    info.baud = baud;
    auto stopped = [stop] { return stop && stop->load(); };
    if (stopped()) {
        info.diagnostic = QStringLiteral("probe stopped");
        info.failure = LinkFailure::Cancelled;
        return info;
    }
    if (parity < 0)
        parity = serialParity(DownloadDeviceDetector::defaultParity(baud));
    info.parity = parity;

    SerialTransport transport;
    transport.configure(port, baud, static_cast<QSerialPort::Parity>(parity), QSerialPort::Data8,
                        QSerialPort::OneStop);
    QString error;
    if (!transport.open(&error)) {
        info.diagnostic = QStringLiteral("open: ") + error;
        info.failure = LinkFailure::Io;
        return info;
    }
    const ServiceFrame request = TachographClient::buildRequest(sid::kDeviceIdentification, {});
    if (!transport.writeService(request, &error)) {
        info.diagnostic = QStringLiteral("write: ") + error;
        info.failure = LinkFailure::Io;
        return info;
    }
    ServiceFrame response;
    const int timeoutMs = isShortLayoutBaud(baud) ? 500 : 250;
    const LinkResult read = transport.readServiceFrame(response, timeoutMs, stop);
    if (!read.ok()) {
        info.diagnostic = QStringLiteral("read: ") + read.text;
        info.failure = read.kind;
        return info;
    }
    // A negative expectedSid skips this check; otherwise only its low byte is compared.
    if (expectedSid >= 0 && response.sid != (expectedSid & 0xFF)) {
        info.diagnostic = QStringLiteral("unexpected SID in 0x16 response: 0x%1")
                              .arg(hex2(response.sid))
                              .toUpper();
        info.failure = LinkFailure::Protocol;
        return info;
    }
    if (response.format != 0x80 && response.format != 0x81 && response.format != 0xF0) {
        info.diagnostic =
            QStringLiteral("unexpected format 0x%1").arg(hex2(response.format)).toUpper();
        info.failure = LinkFailure::Protocol;
        return info;
    }
    // Looked at again because the stop may have come during the read; a cancelled probe must not
    // report a device.
    if (stopped()) {
        info.diagnostic = QStringLiteral("probe stopped");
        info.failure = LinkFailure::Cancelled;
        return info;
    }
    // This replaces the whole info, including the parity, which the parser derives from the baud
    // alone. The parity really used on the port is therefore put back afterwards.
    info = DownloadDeviceDetector::parseResponse(port, baud, response);
    info.parity = parity;
    if (!info.matched)
        info.failure = LinkFailure::Protocol;
    if (!info.matched && info.diagnostic.isEmpty()) {
        info.diagnostic =
            QStringLiteral("device signature mismatch; format=0x%1 sid=0x%2 data=%3 bytes first=%4")
                .arg(hex2(response.format), hex2(response.sid))
                .arg(response.data.size())
                .arg(DownloadDeviceDetector::hexString(response.data.left(24)));
    }
    return info;
}

} // namespace

// Keeps one character per input byte, so positions in the text still match those in the data.
QString DownloadDeviceDetector::asciiString(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const bool printable =
            (byte >= 0x20 && byte <= 0x7E) || byte == 0x09 || byte == 0x0A || byte == 0x0D;
        text.append(printable ? QChar(byte) : QLatin1Char('?'));
    }
    return text;
}

QString DownloadDeviceDetector::hexString(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// The destination is changed only on success, so a failed read leaves its earlier contents.
bool DownloadDeviceDetector::readBytes(const QByteArray& data, qint64 offset, qint64 length,
                                       QByteArray& out)
{
    if (!hasRange(data, offset, length))
        return false;
    out = data.mid(offset, length);
    return true;
}

// Only the part number, serial and mode are required: if one is out of range, or the part number
// has another prefix, the result returns early with a diagnostic. The later fields are optional,
// and a shorter response just leaves them out.
DownloadDeviceInfo DownloadDeviceDetector::parseResponse(const QString& port, int baud,
                                                         const ServiceFrame& response)
{
    DownloadDeviceInfo info;
    info.port = port;
    info.baud = baud;
    // The values are those of QSerialPort::NoParity (0) and QSerialPort::EvenParity (2), in line
    // with defaultParity().
    info.parity = baud == 10400 ? 0 : 2;
    const QByteArray& data = response.data;
    const Offsets at = indexesFor(baud);

    QByteArray bytes;
    if (!readBytes(data, at.partNumber, 16, bytes)) {
        info.diagnostic =
            QStringLiteral("response too short for part number: %1 bytes").arg(data.size());
        return info;
    }
    QString partNumber = asciiString(bytes);
    while (partNumber.endsWith(QLatin1Char(' ')))
        partNumber.chop(1);
    info.partNumber = partNumber;
    // The prefix is accepted with and without the space after "47.5190"; whatever follows it does
    // not affect the match.
    if (!partNumber.startsWith(QLatin1String("47.5190000-1")) &&
        !partNumber.startsWith(QLatin1String("47.5190 000-1"))) {
        info.diagnostic = QStringLiteral("part number: %1").arg(partNumber);
        return info;
    }

    QByteArray serial;
    QByteArray mode;
    if (!readBytes(data, at.serial, 8, serial) || !readBytes(data, at.mode, 1, mode)) {
        info.diagnostic =
            QStringLiteral("response too short for serial/mode: %1 bytes").arg(data.size());
        return info;
    }
    info.serial = hexString(serial);

    QByteArray version;
    // Four zero bytes count as no version. Otherwise the bytes are reversed before printing, so 04
    // 03 02 01 becomes "01020304".
    if (readBytes(data, at.softwareVersion, 4, version) && version.count('\0') != 4) {
        std::reverse(version.begin(), version.end());
        info.softwareVersion = hexString(version);
    }

    QByteArray first;
    QByteArray second;
    if (readBytes(data, skziNumberFirst, 16, first) &&
        readBytes(data, skziNumberSecond, 16, second)) {
        // The module number is a NUL-padded text: the padding is not part of it.
        auto unpadded = [](QByteArray block) {
            while (block.endsWith('\0'))
                block.chop(1);
            return utf8String(block);
        };
        info.skziNumber = unpadded(first) + QLatin1Char('-') + unpadded(second);
    }

    QByteArray status;
    if (readBytes(data, at.skziStatus, 4, status)) {
        const auto firstByte = static_cast<quint8>(status.at(0));
        // The 0x10 bit is tested before the exact values, so 0x1F counts as expired whatever its
        // other bits say. A first byte that fits no branch, such as 0x03, sets neither a status
        // text nor a flag.
        if (firstByte & 0x10) {
            info.skziStatus = QStringLiteral("Истек срок");
            info.calibrationBlocked = true;
        } else if (firstByte == 0x0F) {
            info.skziStatus = QStringLiteral("Активированный");
            info.skziActivated = true;
        } else if (firstByte == 0x01) {
            info.skziStatus = QStringLiteral("Неактивированный");
        } else if (firstByte == 0x02) {
            info.skziStatus = QStringLiteral("Проверьте СКЗИ. Статус: 0x") + hexString(status);
            info.calibrationBlocked = true;
            info.downloadBlocked = true;
        }
    }

    // The slots are looked at only when the mode byte is 2. The left one wins if both hold a card
    // of type 2.
    if (static_cast<quint8>(mode.at(0)) == 2) {
        QString number;
        if (readSlot(data, at.leftSlot, &number)) {
            info.masterCardNumber = number;
            info.cardStatus = QStringLiteral("Левый слот. №: ") + number;
            info.workshopCardPresent = true;
        } else if (readSlot(data, at.rightSlot, &number)) {
            info.masterCardNumber = number;
            info.cardStatus = QStringLiteral("Правый слот. №: ") + number;
            info.workshopCardPresent = true;
        }
    }
    // Also reached when the mode is not 2, since the slots were then not read and no workshop card
    // was noted.
    if (info.skziActivated && !info.workshopCardPresent)
        info.cardStatus = QStringLiteral("Вставьте карту мастера");
    // A match says nothing about the module or the card: a device with calibration or download
    // blocked still matches, and callers have to look at those flags.
    info.matched = true;
    return info;
}

DownloadDeviceInfo DownloadDeviceDetector::probe(const QString& port, int baud,
                                                 const std::atomic<bool>* stop, int parity,
                                                 int expectedSid)
{
    return probeOnThisThread(port, baud, stop, parity, expectedSid);
}

DownloadDeviceInfo DownloadDeviceDetector::probe(const LinkSettings& link,
                                                 const std::atomic<bool>* stop, int expectedSid)
{
    return probe(link.port, link.baud, stop, serialParity(link.parity), expectedSid);
}

LinkSettings::Parity DownloadDeviceDetector::defaultParity(int baud)
{
    return baud == 10400 ? LinkSettings::Parity::None : LinkSettings::Parity::Even;
}

} // namespace ovrant::protocol
