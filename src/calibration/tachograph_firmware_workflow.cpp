/*
 * Runs a tachograph firmware update over a serial port, from the first checks to the restart
 * command, and blocks the caller meanwhile. writeImage refuses an unfit port, image size, speed or
 * device before it opens its own client, then starts a session, erases, sends the blocks and asks
 * for the restart, in that order and on that one client. A step begins only once the tachograph
 * has confirmed the one before it. A failing step hands back its text and leaves the link open,
 * because writeImage alone picks the failure kind, ends the communication and closes the port.
 */
#include "calibration/tachograph_firmware_workflow.h"

#include "bytes/byte_reader.h"
#include "calibration/firmware_handshake.h"
#include "logging/application_logger.h"
#include "protocol/download_detector.h"
#include "protocol/service_ids.h"
#include "protocol/tachograph_client.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

namespace ovrant::calibration {
namespace {

using logging::Level;
using protocol::ServiceFrame;
using protocol::TachographClient;
using Stage = TachographFirmwareWorkflow::ProgressStage;

const QString kCategory = QStringLiteral("firmware.update");

// Takes the operation before the message, while the logger's write wants them the other way round.
// Code that knows the port passes it as the operation; the steps that get only the client pass an
// empty string.
void entry(Level level, const QString& operation, const QString& message)
{
    logging::ApplicationLogger::write(level, kCategory, message, operation);
}

// The result is always false, so a failing step can store its text and leave in one statement.
// With a null error the text is dropped.
bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

QString hex8(quint32 value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0'));
}

QString hex2(quint8 value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
}

QString spacedHex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

void appendBigEndian32(QByteArray& bytes, quint32 value)
{
    bytes::appendBe32(bytes, value);
}

// The callers check the length first: four bytes for an echoed address, five for the restart
// answer, whose word starts at offset 1.
quint32 readBigEndian32(const QByteArray& bytes, qsizetype offset)
{
    return bytes::ByteReader(bytes).be32(offset);
}

// A bitwise CRC-32 over the eight bytes of both words, with no final XOR. Each word goes in from
// its lowest byte up and each byte from its top bit down: 0x11223344 is fed as 44 33 22 11,
// although the same word travels on the line as 11 22 33 44. Changing either order changes the
// checksum.
quint32 calcFirmwareHandshakeCrc(quint32 word1, quint32 word2)
{
    quint32 crc = kHandshakeCrcInitial;
    for (const quint32 word : {word1, word2}) {
        for (int byteIndex = 0; byteIndex < 4; ++byteIndex) {
            const quint8 byte = quint8(word >> (8 * byteIndex));
            for (int bit = 7; bit >= 0; --bit) {
                const bool in = (byte >> bit) & 1;
                // The top bit has to be read before the shift drops it. Where it differs from the
                // input bit, the polynomial is folded in.
                const bool out = (crc >> 31) & 1;
                crc <<= 1;
                if (in != out)
                    crc ^= kHandshakeCrcPolynomial;
            }
        }
    }
    return crc;
}

QString describeResetResponse(const ServiceFrame& frame)
{
    return QStringLiteral("SID=0x%1; data=%2")
        .arg(hex2(frame.sid), spacedHex(frame.data))
        .toUpper();
}

// Time a frame of this many bytes takes on the line: 8 data bits, a parity
// bit, a start and a stop bit per byte.
int wireMs(qsizetype frameBytes, int baud)
{
    // Adding baud - 1 rounds up, so the wait is never shorter than the transmission: 2062 bytes at
    // 115200 baud give 22682000 / 115200 = 196.9, returned as 197. The speed must be positive,
    // which writeImage checks beforehand.
    return int((qint64(frameBytes) * 11 * 1000 + baud - 1) / baud);
}

// The erase: one request, then an acknowledgement for sector 0 and every
// fifth sector after it, up to 255.
bool eraseSpi(TachographClient& client, const TachographFirmwareWorkflow::Progress& progress,
              QString* error, const FirmwareUpdatePolicy& policy)
{
    entry(Level::Info, QString(),
          QStringLiteral("Запрос очистки SPI Flash: SID_DK=0xC7; CMD_START_ERASE_SPI=0x1053; "
                         "ожидается 256 секторов"));
    QByteArray command;
    command.append(char(kStartEraseSpiCommandHigh));
    command.append(char(kStartEraseSpiCommandLow));
    // Drops what earlier exchanges left on the line, so that an old frame is not taken for the
    // first acknowledgement.
    client.discardInput();
    const protocol::LinkResult sent = client.sendRequest(kSidDk, command);
    if (!sent.ok())
        return fail(
            error,
            QStringLiteral("Не удалось отправить команду очистки SPI Flash: %1").arg(sent.text));

    // The last sector acknowledged, -1 while there is none. With a step of five the loop takes 52
    // acknowledgements: 0, 5, 10 and so on to 255.
    int last = -1;
    while (last < kSpiSectors - 1) {
        ServiceFrame frame;
        // The wait starts anew for each acknowledgement, so eraseAckMs limits the silence between
        // two of them, not the length of the whole erase.
        const protocol::LinkResult got = client.readAnswer(frame, policy.eraseAckMs);
        if (!got.ok())
            return fail(
                error,
                QStringLiteral("Не получен прогресс очистки SPI Flash после сектора %1 из %2: %3")
                    .arg(last + 1)
                    .arg(kSpiSectors)
                    .arg(got.text));
        // An acknowledgement repeats the two command bytes and adds the sector number. The size
        // test keeps at(2) below in range. A frame of any other shape, a negative response
        // included, ends the erase at once.
        const bool shaped = frame.target == protocol::address::kTester &&
                            frame.source == protocol::address::kTachograph &&
                            frame.sid == kSidDkPositive && frame.data.size() == 3 &&
                            frame.data.startsWith(command);
        if (!shaped) {
            const QString message = QStringLiteral("Некорректный ответ очистки SPI Flash (%1)")
                                        .arg(QStringLiteral("SID=0x%1; payload=%2")
                                                 .arg(hex2(frame.sid), spacedHex(frame.data))
                                                 .toUpper());
            entry(Level::Error, QString(), message);
            return fail(error, message);
        }
        // Goes through quint8 because char may be signed, and sectors from 128 up would then come
        // out negative.
        const int sector = quint8(frame.data.at(2));
        // The last sector fully determines the next: after -1 comes 0, after 0 comes 5, after 250
        // comes 255. A skipped or repeated acknowledgement, such as 15 after 5, is therefore a
        // failure and not progress.
        const int expected = last < 0 ? 0 : qMin(last + kSpiAckStep, kSpiSectors - 1);
        if (sector != expected || sector % kSpiAckStep != 0) {
            const QString message =
                QStringLiteral(
                    "Нарушен порядок пакетов очистки SPI Flash: получен сектор %1 после %2")
                    .arg(sector)
                    .arg(last);
            entry(Level::Error, QString(), message);
            return fail(error, message);
        }
        last = sector;
        entry(Level::Info, QString(),
              QStringLiteral("Очистка SPI Flash: получено подтверждение сектора %1 из %2 (%3%%)")
                  .arg(sector + 1)
                  .arg(kSpiSectors)
                  .arg((sector + 1) * 100 / kSpiSectors));
        if (progress)
            progress(Stage::SpiErase, sector + 1, kSpiSectors);
    }
    entry(Level::Info, QString(),
          QStringLiteral("Очистка SPI Flash подтверждена: все 256 секторов обработаны"));
    // Removes text the caller may have left in error, so that a true result comes with an empty
    // one.
    if (error)
        error->clear();
    return true;
}

// What one answer frame says about the block just sent.
enum class BlockAnswer {
    Acknowledged, // this block's acknowledgement
    Earlier,      // the late acknowledgement of a block already acknowledged
    Ambiguous,    // a bare acknowledgement after a retry: which send it answers is unknown
    Pending,      // the loader asks for more time
    Wrong,        // a refusal or an answer that fits no block
};

// The loader echoes the address it wrote; a bare acknowledgement carries
// nothing to tell one block from another.
BlockAnswer classifyBlockAnswer(TachographClient& client, const ServiceFrame& frame,
                                quint32 address, bool retried, QString* text)
{
    // Has to come first: a pending answer is itself a negative response, and expectPositive would
    // make it Wrong.
    if (TachographClient::isResponsePending(frame) &&
        frame.source == protocol::address::kTachograph)
        return BlockAnswer::Pending;
    if (!client.expectPositive(frame, protocol::sid::positive(protocol::sid::kWriteMemoryByAddress),
                               text))
        return BlockAnswer::Wrong;
    // Before a retry only one send of this block is out, so an empty acknowledgement can be given
    // to it. After a retry, accepting it could leave the other send's acknowledgement on its way,
    // where it might pass for the next block's.
    if (frame.data.isEmpty()) {
        if (!retried)
            return BlockAnswer::Acknowledged;
        *text = QStringLiteral("подтверждение без адреса пришло после повторной отправки блока: "
                               "неизвестно, какой отправке оно принадлежит");
        return BlockAnswer::Ambiguous;
    }
    // The 0 given for a short answer is never compared, since each use of echoed below repeats the
    // size test. Bytes after the fourth are not looked at.
    const quint32 echoed = frame.data.size() >= 4 ? readBigEndian32(frame.data, 0) : 0;
    if (frame.data.size() >= 4 && echoed == address)
        return BlockAnswer::Acknowledged;
    // Only the address of a block already sent passes: not below the flash base, below the current
    // address and on a block boundary. While block 3 is awaited, kFlashBase + 2048 is a late echo
    // of block 1, but kFlashBase + 100 or the address of block 4 is Wrong.
    if (frame.data.size() >= 4 && echoed >= kFlashBase && echoed < address &&
        (echoed - kFlashBase) % kBlockSize == 0)
        return BlockAnswer::Earlier;
    *text = QStringLiteral("подтверждение записи по адресу 0x%1 вместо 0x%2")
                .arg(frame.data.size() >= 4 ? hex8(echoed) : spacedHex(frame.data), hex8(address));
    return BlockAnswer::Wrong;
}

// One block, its acknowledgement awaited for the block's time on the wire
// and the tachograph's own time; a lost acknowledgement sends it again.
// Input left on the line is dropped before each send, and an answer counts
// only when it is this block's: a late acknowledgement of an earlier block
// must never stand for a later one.
protocol::LinkResult writeBlock(TachographClient& client, quint32 address, const QByteArray& block,
                                int baud, const FirmwareUpdatePolicy& policy)
{
    // The request data is the byte 0x24, the address and the length, both big-endian, and then the
    // block. A full block of 2048 bytes makes 2055 bytes here and 2062 as a frame.
    QByteArray request(1, char(0x24));
    appendBigEndian32(request, address);
    bytes::appendBe16(request, quint16(block.size()));
    request.append(block);
    // Format, addresses, two length bytes, the service and the checksum.
    const qsizetype frameBytes = request.size() + 7;
    // With the default policy a full block at 115200 baud gets 2000 + 197 = 2197 ms for each send.
    const int waitMs = policy.blockAckMs + wireMs(frameBytes, baud);
    // A negative retry count still gives one send, so the outcome returned at the end comes from a
    // real exchange.
    const int sends = 1 + qMax(0, policy.blockRetries);
    protocol::LinkResult outcome;
    for (int send = 0; send < sends; ++send) {
        client.discardInput();
        outcome = client.sendRequest(protocol::sid::kWriteMemoryByAddress, request);
        if (!outcome.ok())
            return outcome;
        // One deadline covers all the frames read after this send. Late and pending answers are
        // read past without starting it again.
        const QDeadlineTimer deadline(waitMs);
        for (;;) {
            ServiceFrame frame;
            // Once the deadline has run out remainingTime gives 0; the floor of 1 ms keeps a zero
            // wait from being passed on.
            outcome = client.readAnswer(frame, int(qMax<qint64>(1, deadline.remainingTime())));
            if (!outcome.ok())
                break;
            QString text;
            switch (classifyBlockAnswer(client, frame, address, send > 0, &text)) {
            case BlockAnswer::Acknowledged:
                return protocol::LinkResult::success();
            case BlockAnswer::Earlier:
                entry(Level::Warning, QString(),
                      QStringLiteral("Пропущено запоздавшее подтверждение предыдущего блока "
                                     "(address=0x%1)")
                          .arg(hex8(readBigEndian32(frame.data, 0))));
                continue;
            case BlockAnswer::Pending:
                continue;
            case BlockAnswer::Ambiguous:
                return protocol::LinkResult::failure(protocol::LinkFailure::Protocol, text);
            case BlockAnswer::Wrong:
                // A refusal is reported as Negative with its last data byte, or 0 if it has none;
                // any other misfit becomes Protocol. Neither leads to another send.
                return frame.sid == protocol::sid::kNegativeResponse
                           ? protocol::LinkResult::failure(
                                 protocol::LinkFailure::Negative, text,
                                 frame.data.isEmpty() ? quint8(0) : quint8(frame.data.back()))
                           : protocol::LinkResult::failure(protocol::LinkFailure::Protocol, text);
            }
        }
        // Reached only when a read failed. A timeout goes on to the next send, and after the last
        // send that timeout is the result; other link failures end the block at once.
        if (outcome.kind != protocol::LinkFailure::Timeout)
            return outcome;
    }
    return outcome;
}

// The two-stage restart: a fresh random word out, the tachograph's word back,
// then the checksum of both with the silent-restart flag.
bool sendFirmwareReset(TachographClient& client, QString* error, const FirmwareUpdatePolicy& policy)
{
    // The checksum of stage 2 depends on this word, so it is drawn anew for each restart and both
    // stages have to run within one call.
    const quint32 word1 = QRandomGenerator::system()->generate();
    entry(Level::Info, QString(),
          QStringLiteral("Перезагрузка тахографа: отправка стадии 1 CMD_RESET_TACHO (0x1052); "
                         "word1=0x%1")
              .arg(hex8(word1)));
    QByteArray stage1;
    stage1.append(char(kResetTachoCommandHigh));
    stage1.append(char(kResetTachoCommandLow));
    stage1.append(char(kResetStageOne));
    appendBigEndian32(stage1, word1);
    ServiceFrame answer;
    QString text;
    client.discardInput();
    if (!client.requestFrame(kSidDk, stage1, answer, policy.resetAnswerMs, &text))
        return fail(error,
                    QStringLiteral("Не удалось получить ответ первой стадии сброса: %1").arg(text));
    // A valid answer is the stage number followed by the four bytes of word2, and the size test
    // also covers the read at offset 1 below.
    if (answer.sid != kResetTachoPositive || answer.data.size() != 5 ||
        quint8(answer.data.at(0)) != kResetStageOne)
        return fail(error, QStringLiteral("Некорректный ответ первой стадии сброса (%1)")
                               .arg(describeResetResponse(answer)));

    const quint32 word2 = readBigEndian32(answer.data, 1);
    // A CRC depends on the order of its input, so word1 has to stay first.
    const quint32 checksum = calcFirmwareHandshakeCrc(word1, word2);
    entry(Level::Info, QString(),
          QStringLiteral("Перезагрузка тахографа: получен word2=0x%1; CRC32=0x%2")
              .arg(hex8(word2), hex8(checksum)));

    entry(Level::Info, QString(),
          QStringLiteral(
              "Перезагрузка тахографа: отправка стадии 2; timeout=%1 с; flag=SILENT_UPDATE")
              .arg(kResetTimeoutSeconds));
    // The field order is the message format: two command bytes, the stage, the delay in seconds as
    // one byte, the checksum big-endian, the silent flag and two zero bytes.
    QByteArray stage2;
    stage2.append(char(kResetTachoCommandHigh));
    stage2.append(char(kResetTachoCommandLow));
    stage2.append(char(kResetStageTwo));
    stage2.append(char(kResetTimeoutSeconds));
    appendBigEndian32(stage2, checksum);
    for (const quint8 byte : kSilentUpdateFlag)
        stage2.append(char(byte));
    stage2.append(QByteArray(2, '\0'));
    client.discardInput();
    if (!client.requestFrame(kSidDk, stage2, answer, policy.resetAnswerMs, &text))
        return fail(
            error,
            QStringLiteral("Не удалось получить подтверждение второй стадии сброса: %1").arg(text));
    // The answer confirms only that the command was accepted. The restart follows after the delay
    // and is not watched here, so success does not mean that the new firmware has started.
    if (answer.sid != kResetTachoPositive || answer.data.size() != 1 ||
        quint8(answer.data.at(0)) != kResetStageTwo)
        return fail(error, QStringLiteral("Тахограф не подтвердил вторую стадию сброса (%1)")
                               .arg(describeResetResponse(answer)));
    entry(
        Level::Info, QString(),
        QStringLiteral("Тахограф подтвердил команду тихой перезагрузки; ожидается сброс через %1 с")
            .arg(kResetTimeoutSeconds));
    if (error)
        error->clear();
    return true;
}

QString withoutSpaces(QString text)
{
    text.remove(QLatin1Char(' '));
    return text;
}

// Identifies the tachograph before anything is erased: the probe opens the
// port itself, so it runs before the update's client does.
bool identifyDevice(const QString& port, int baud, const FirmwareUpdatePolicy& policy,
                    QString* error, protocol::LinkFailure& kind)
{
    const protocol::DownloadDeviceInfo info =
        protocol::DownloadDeviceDetector::probe(port, baud, nullptr, QSerialPort::EvenParity);
    // The order of the tests picks the message: no part number, then a number of another device,
    // then a fitting number on a device the probe did not match. Spaces are ignored and the
    // device's number need only begin with the policy's, so a device reporting 47.5190000-1 02
    // fits 47.5190000-1.
    QString message;
    const QString unknown = QStringLiteral("Тахограф не опознан; прошивка не записывалась: %1");
    if (info.partNumber.isEmpty())
        message = unknown.arg(info.diagnostic);
    else if (!withoutSpaces(info.partNumber).startsWith(withoutSpaces(policy.devicePartNumber)))
        message = QStringLiteral("Прошивка предназначена для тахографа %1, подключён %2; "
                                 "прошивка не записывалась")
                      .arg(policy.devicePartNumber, info.partNumber);
    else if (!info.matched)
        message = unknown.arg(info.diagnostic);
    else
        return true;
    // A device that answered as another one is refused like a wrong answer.
    kind = info.failure == protocol::LinkFailure::None || !info.partNumber.isEmpty()
               ? protocol::LinkFailure::Protocol
               : info.failure;
    entry(Level::Error, port, message);
    return fail(error, message);
}

} // namespace

bool TachographFirmwareWorkflow::isDirectTransport(const QString& port)
{
    // Anchored at both ends, so the whole name has to fit: ttyUSB0 and pts/3 match, rfcomm0 and
    // ttyUSB0x do not.
    static const QRegularExpression directPort(
        QStringLiteral("^(tty(S|USB|ACM|AMA)[0-9]+|pts/[0-9]+)$"),
        QRegularExpression::CaseInsensitiveOption);
    QString name = port.trimmed();
    // "pts/N" is how a pseudo-terminal's port is stored and shown: a name
    // under /dev, not a path of the working folder.
    if (directPort.match(name).hasMatch())
        return true;
    if (name.contains(QLatin1Char('/'))) {
        // A link made to the device (by udev or a test) names that device.
        const QString target = QFileInfo(name).canonicalFilePath();
        // The canonical path is empty when nothing exists under the name, and the name then stays
        // as given. /dev/ttyUSB7 passes even with no device attached: the kind of port is tested,
        // not its presence.
        if (!target.isEmpty())
            name = target;
        if (!name.startsWith(QLatin1String("/dev/")))
            return false;
        // Cutting off "/dev/" lets the same pattern serve paths: /dev/ttyUSB0 becomes ttyUSB0 and
        // /dev/pts/3 becomes pts/3.
        name = name.mid(5);
    }
    return directPort.match(name).hasMatch();
}

bool TachographFirmwareWorkflow::writeImage(const QString& port, int baud, const QByteArray& image,
                                            const Progress& progress, QString* error,
                                            const FirmwareUpdatePolicy& policy,
                                            protocol::LinkFailure* failure)
{
    protocol::LinkFailure unused = protocol::LinkFailure::None;
    // Gives the code below a place to write the kind whether or not the caller asked for it. It is
    // None from the start and stays None on success.
    protocol::LinkFailure& kind = failure ? *failure : unused;
    kind = protocol::LinkFailure::None;
    entry(Level::Info, port,
          QStringLiteral("Начато обновление: endpoint=%1; baud=%2; imageBytes=%3")
              .arg(port)
              .arg(baud)
              .arg(image.size()));
    if (!isDirectTransport(port)) {
        entry(Level::Error, port,
              QStringLiteral("Отказ до начала обмена: транспорт не является прямым COM/USB VCOM"));
        kind = protocol::LinkFailure::Io;
        return fail(error,
                    QStringLiteral("Обновление разрешено только через прямой COM/USB VCOM-порт"));
    }
    // The transfer loop cuts the image into a fixed number of blocks without looking at its
    // length, so the size has to be exact. With 328 blocks of 2048 bytes that is 671744 bytes.
    if (image.size() != kImageSize) {
        const QString message =
            QStringLiteral("Неверный размер файла прошивки: %1 байт; требуется ровно %2 байт")
                .arg(image.size())
                .arg(kImageSize);
        entry(Level::Error, port, message);
        kind = protocol::LinkFailure::Protocol;
        return fail(error, message);
    }
    // A speed of zero would make wireMs divide by zero later, in the middle of the transfer.
    if (baud < 1) {
        const QString message = QStringLiteral("Не задана корректная скорость COM/USB VCOM-порта");
        entry(Level::Error, port, message);
        kind = protocol::LinkFailure::Io;
        return fail(error, message);
    }
    // On a refusal identifyDevice has already written the log entry, the error text and the kind.
    if (!identifyDevice(port, baud, policy, error, kind))
        return false;

    TachographClient client; // no stop flag: the update cannot be interrupted
    client.setLogCategory(kCategory);
    client.configure(port, baud, QSerialPort::EvenParity, QSerialPort::Data8, QSerialPort::OneStop);
    entry(Level::Info, port, QStringLiteral("Подключение к порту и запуск связи с тахографом"));
    QString text;
    if (!client.openAndStartCommunication(2, &text)) {
        // A port that did not open says so itself; the wrapper is for a
        // tachograph that did not start talking.
        entry(Level::Error, port,
              client.isOpen()
                  ? QStringLiteral("Не удалось открыть порт или начать связь: %1").arg(text)
                  : text);
        // When the client's last result is ok although the opening failed, there is no link
        // failure to pass on and the kind is Io.
        kind = client.lastResult().ok() ? protocol::LinkFailure::Io : client.lastResult().kind;
        client.close();
        return fail(error, text);
    }
    entry(Level::Info, port, QStringLiteral("Связь с тахографом установлена"));

    QString mainText;
    bool succeeded = false;
    bool resetReached = false;
    // Comes before the client's last result when the kind is chosen. A block's answer may arrive
    // without a link error and still be refused, and a Negative kind would then be reported as
    // Protocol.
    protocol::LinkFailure blockFailure = protocol::LinkFailure::None;
    // A lambda lets each step leave early and still reach the common ending below. The steps
    // report through the captured variables, and their text goes to mainText, not to error,
    // because StopCommunication may still add to it.
    const auto transfer = [&] {
        entry(Level::Info, port, QStringLiteral("Запрос программной диагностической сессии 0x85"));
        if (!client.startDiagnosticSession(0x85, nullptr, &mainText)) {
            entry(Level::Error, port,
                  QStringLiteral("Не удалось включить диагностическую сессию 0x85: %1")
                      .arg(mainText));
            return;
        }
        entry(Level::Info, port, QStringLiteral("Диагностическая сессия 0x85 подтверждена"));
        // The checks and the session start above are the last steps that leave the flash
        // untouched.
        if (!eraseSpi(client, progress, &mainText, policy)) {
            entry(Level::Error, port,
                  QStringLiteral("Очистка SPI Flash не завершилась; прошивка не записывалась: %1")
                      .arg(mainText));
            return;
        }
        for (int i = 0; i < kBlockCount; ++i) {
            // Block 3 goes to kFlashBase + 6144 and holds the image bytes 6144 to 8191. Addresses
            // rise in steps of one block, which classifyBlockAnswer relies on to recognise a late
            // echo.
            const quint32 address = kFlashBase + quint32(i) * kBlockSize;
            const QByteArray block = image.mid(qsizetype(i) * kBlockSize, kBlockSize);
            entry(Level::Debug, port,
                  QStringLiteral("Передача блока %1/%2: address=0x%3; bytes=%4")
                      .arg(i + 1)
                      .arg(kBlockCount)
                      .arg(hex8(address))
                      .arg(block.size()));
            const protocol::LinkResult written = writeBlock(client, address, block, baud, policy);
            if (!written.ok()) {
                blockFailure = written.kind;
                entry(Level::Error, port,
                      QStringLiteral("Тахограф не подтвердил блок %1/%2 по адресу 0x%3: %4")
                          .arg(i + 1)
                          .arg(kBlockCount)
                          .arg(hex8(address), written.text));
                // The tachograph keeps its loader after a broken transfer: the
                // whole update, erase included, can simply run again.
                mainText =
                    QStringLiteral("%1; блок %2/%3 не подтверждён, обновление можно повторить")
                        .arg(written.text)
                        .arg(i + 1)
                        .arg(kBlockCount);
                return;
            }
            entry(Level::Debug, port,
                  QStringLiteral("Блок %1/%2 подтверждён тахографом").arg(i + 1).arg(kBlockCount));
            // Runs between two blocks, so a slow callback holds up the transfer.
            if (progress)
                progress(Stage::BlockTransfer, i + 1, kBlockCount);
        }
        entry(Level::Info, port,
              QStringLiteral("Все блоки прошивки подтверждены; сразу отправляем команду "
                             "перезагрузки тахографа"));
        // Set before the restart is tried, so that a failed restart also skips StopCommunication:
        // the tachograph may already be going down.
        resetReached = true;
        succeeded = sendFirmwareReset(client, &mainText, policy);
        if (!succeeded)
            entry(Level::Error, port,
                  QStringLiteral("Не удалось выполнить команду перезагрузки тахографа: %1")
                      .arg(mainText));
    };
    transfer();
    // Before the closing StopCommunication has its own exchange.
    if (!succeeded)
        kind = blockFailure != protocol::LinkFailure::None ? blockFailure
               : client.lastResult().ok()                  ? protocol::LinkFailure::Protocol
                                                           : client.lastResult().kind;

    if (!resetReached) {
        entry(Level::Info, port,
              QStringLiteral("Отправка StopCommunication после незавершённой передачи"));
        QString stopText;
        // A late block acknowledgement must not be read as the answer to StopCommunication.
        client.discardInput();
        // The outcome can only add to the text; succeeded and kind stay as the transfer left them.
        if (client.stopCommunication(nullptr, &stopText)) {
            entry(Level::Info, port, QStringLiteral("StopCommunication подтверждена"));
        } else {
            entry(Level::Error, port,
                  QStringLiteral("StopCommunication не подтверждена: %1").arg(stopText));
            if (mainText.isEmpty())
                mainText = stopText;
            else if (!stopText.isEmpty())
                mainText += QStringLiteral("; StopCommunication: ") + stopText;
        }
    }
    // Every path after a successful opening comes through here, restart failures included.
    client.close();

    if (succeeded) {
        if (error)
            error->clear();
        entry(Level::Info, port,
              QStringLiteral("Обновление завершено: %1 блоков и двухэтапная команда тихой "
                             "перезагрузки подтверждены тахографом")
                  .arg(kBlockCount));
        return true;
    }
    entry(Level::Error, port, QStringLiteral("Обновление завершилось ошибкой: %1").arg(mainText));
    return fail(error, mainText);
}

} // namespace ovrant::calibration
