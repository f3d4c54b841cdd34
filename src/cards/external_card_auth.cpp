#include "cards/external_card_auth.h"

#include "bytes/byte_reader.h"
#include "logging/application_logger.h"
#include "protocol/service_frame.h"
#include "protocol/service_ids.h"
#include "protocol/tachograph_client.h"

#include <QTimeZone>

namespace ovrant::cards {

using logging::ApplicationLogger;
using logging::Level;

namespace {

constexpr quint32 kSuccess = 0x9000;
constexpr quint8 kCardWorkshop = 0x02;
constexpr int kPinBlockSize = 8;
constexpr int kFullCardNumberSize = 18;
constexpr int kVehicleRecordSize = 31;
const QByteArray kTachographApplication = QByteArray::fromHex("FF544143484F");

constexpr quint8 kNkmService = protocol::sid::kExternalNkmCommand;
constexpr quint8 kNkmPositiveService = protocol::sid::positive(kNkmService);
constexpr int kNkmTimeoutMs = 2000;
constexpr int kPendingFrameTimeoutMs = 5000;
constexpr quint8 kAuthenticatedState = 0x20;

constexpr quint8 kStatus = 0x32;
constexpr quint8 kEnterCard = 0x40;
constexpr quint8 kTakeCard = 0x41;
constexpr quint8 kCheckCardCertificate = 0x42;
constexpr quint8 kGetCryptogram = 0x43;
constexpr quint8 kCheckCardCryptogram = 0x44;
constexpr quint8 kRequestCertificate = 0x49;
constexpr quint8 kTransferKeyIdentifier = 0x4A;
constexpr quint8 kRequestKeyIdentifiers = 0x4B;
constexpr quint8 kCertificateCa = 0x00;
constexpr quint8 kCertificateNkm = 0x01;

const QString kCategory = QStringLiteral("cards");
const QString kAuthOperation = QStringLiteral("authenticate-card");
const QString kReadOperation = QStringLiteral("read-card");

// The first 36 bytes, padded with spaces to exactly 36.
QByteArray codeStringFromRaw(const QByteArray& bytes)
{
    QByteArray out = bytes.left(36);
    if (out.size() < 36)
        out.append(QByteArray(36 - out.size(), ' '));
    return out;
}

// The wall-clock date and time unchanged, but read as UTC: the crypto
// module keeps local time in its UTC fields.
QDateTime legacyUtcDateTime(const QDateTime& local)
{
    return QDateTime(local.date(), local.time(), QTimeZone::utc());
}

// A result shown in a message: at least four hexadecimal digits.
QString resultHex(quint32 value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

QString byteHex(quint8 value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
}

bool fromTachograph(const protocol::ServiceFrame& frame)
{
    return frame.target == protocol::address::kTester &&
           frame.source == protocol::address::kTachograph;
}

bool isCardStatusWord(quint32 result)
{
    return result >= 0x6000 && result <= 0x9FFF;
}

void wipe(QByteArray& bytes)
{
    bytes.fill('\0');
    bytes.clear();
}

} // namespace

ExternalCardAuth::ExternalCardAuth()
    : ownReader(std::make_unique<PcscCardReader>()), reader(*ownReader),
      clock([] { return QDateTime::currentDateTime(); })
{
}

ExternalCardAuth::ExternalCardAuth(CardReader& cardReader)
    : reader(cardReader), clock([] { return QDateTime::currentDateTime(); })
{
}

ExternalCardAuth::~ExternalCardAuth()
{
    wipe(pinBlock);
}

void ExternalCardAuth::setClock(Clock newClock)
{
    clock = newClock ? std::move(newClock) : Clock([] { return QDateTime::currentDateTime(); });
}

bool ExternalCardAuth::fail(QString* error, const QString& message) const
{
    ApplicationLogger::write(Level::Warning, kCategory, message, QStringLiteral("card-operation"));
    if (error)
        *error = message;
    return false;
}

quint32 ExternalCardAuth::readBigEndian32(const QByteArray& bytes, int offset)
{
    return bytes::ByteReader(bytes).be32(offset);
}

void ExternalCardAuth::appendBigEndian32(QByteArray& bytes, quint32 value)
{
    bytes::appendBe32(bytes, value);
}

void ExternalCardAuth::disconnect()
{
    if (connected)
        reader.cardDisconnect();
    connected = false;
    applicationSelected = false;
    currentFileId = 0;
}

bool ExternalCardAuth::readForAuth(const QString& readerName, const QByteArray& pin, QString* error)
{
    ApplicationLogger::write(Level::Info, kCategory,
                             QStringLiteral("Начато чтение карты для авторизации"), kReadOperation);
    disconnect();
    // A PIN the card refused is not presented again: every further VERIFY
    // would cost the card one more try.
    if (pinRefused)
        return fail(error, pinRefusal);

    QString answerToReset;
    const quint32 connection = reader.cardConnect(readerName, answerToReset);
    if (connection != 0)
        return fail(
            error,
            QStringLiteral("Не подключена карта: 0x%1").arg(resultHex(connection)).toUpper());
    connected = true;

    pinBlock = QByteArray(kPinBlockSize, char(0xFF));
    // Copied byte by byte: no temporary copy of the PIN is left behind.
    for (qsizetype i = 0; i < qMin<qsizetype>(pin.size(), kPinBlockSize); ++i)
        pinBlock[i] = pin.at(i);
    const quint32 verify = reader.cardVerifyPin(pinBlock);
    wipe(pinBlock);
    if (verify != kSuccess) {
        QString message =
            QStringLiteral("Неверный PIN карты: 0x%1").arg(resultHex(verify)).toUpper();
        if (!isCardStatusWord(verify))
            return fail(error, message); // the exchange failed; the card judged nothing
        if ((verify & 0xFFF0) == 0x63C0)
            message += QStringLiteral(" (осталось попыток: %1)").arg(verify & 0x0F);
        else if (verify == 0x6983)
            message += QStringLiteral(" (PIN заблокирован)");
        pinRefused = true;
        pinRefusal = message;
        return fail(error, message);
    }

    if (!readCardFiles(error))
        return false;
    ApplicationLogger::write(Level::Info, kCategory, QStringLiteral("Данные карты прочитаны"),
                             kReadOperation);
    return true;
}

bool ExternalCardAuth::readFile(quint16 fileId, int length, QByteArray& data, QString* error)
{
    if (!applicationSelected) {
        const quint32 sw = reader.cardSelectCatalog(kTachographApplication);
        if (sw != kSuccess)
            return fail(
                error,
                QStringLiteral("Не выбран каталог карты: 0x%1").arg(resultHex(sw)).toUpper());
        applicationSelected = true;
    }
    if (currentFileId != fileId) {
        const quint32 sw = reader.cardSelectFileId(fileId);
        if (sw != kSuccess)
            return fail(error, QStringLiteral("Не выбран файл карты 0x%1: 0x%2")
                                   .arg(resultHex(fileId), resultHex(sw))
                                   .toUpper());
        currentFileId = fileId;
    }
    quint32 sw = reader.cardReadBinary2B(0, 0, length, data);
    if (sw != kSuccess)
        sw = reader.cardReadBinary2B(0, 0, length, data);
    if (sw != kSuccess)
        return fail(error, QStringLiteral("Не прочитан файл карты 0x%1: 0x%2")
                               .arg(resultHex(fileId), resultHex(sw))
                               .toUpper());
    return true;
}

bool ExternalCardAuth::readCardFiles(QString* error)
{
    QByteArray number;
    const quint32 numberSw = reader.cardGetFullCardNumber(number);
    if (numberSw != kSuccess || number.size() < kFullCardNumberSize)
        return fail(error, QStringLiteral("Не прочитан полный номер карты: 0x%1")
                               .arg(resultHex(numberSw))
                               .toUpper());
    card.fullCardNumber = number.left(kFullCardNumberSize);

    const auto readCertificate = [this, error](quint16 fileId, QByteArray& certificate) {
        QByteArray header;
        if (!readFile(fileId, 4, header, error))
            return false;
        int length = 4;
        if (header.size() >= 4 && quint8(header.at(0)) == 0x30 && quint8(header.at(1)) == 0x82) {
            length = quint16(bytes::ByteReader(header).be16(2));
            if (length > 4)
                length += 4;
        }
        return readFile(fileId, length, certificate, error);
    };
    if (!readCertificate(0xC208, card.cardCaCertificate))
        return false;
    if (!readCertificate(0xC200, card.cardCertificate))
        return false;
    if (!readFile(0xC201, 16, card.cardKeyIdentifier, error))
        return false;

    if (card.fullCardNumber.isEmpty() || quint8(card.fullCardNumber.at(0)) != kCardWorkshop)
        return true;

    QByteArray identification;
    if (!readFile(0x0501, 11, identification, error))
        return false;
    if (identification.size() < 9)
        return fail(error, QStringLiteral("Файл 0501 карты имеет неверную длину"));
    card.cardType = quint8(identification.at(0));
    const int records = int(bytes::ByteReader(identification).be16(7));

    QByteArray cardIdentification;
    if (!readFile(0x0520, 211, cardIdentification, error))
        return false;
    if (cardIdentification.size() < 65)
        return fail(error, QStringLiteral("Файл 0520 карты имеет неверную длину"));
    card.issuingMemberState = quint8(cardIdentification.at(0));
    card.cardNumber = cardIdentification.mid(1, 16);
    card.issuingAuthorityName = codeStringFromRaw(cardIdentification.mid(17, 36));
    card.expiryDate = readBigEndian32(cardIdentification, 61);
    card.fileFullCardNumber.clear();
    card.fileFullCardNumber.append(char(card.cardType));
    card.fileFullCardNumber.append(char(card.issuingMemberState));
    card.fileFullCardNumber.append(card.cardNumber.left(16));

    QByteArray vehicles;
    if (!readFile(0x0505, records * kVehicleRecordSize + 2, vehicles, error))
        return false;
    card.lastVehicleUse = -1;
    card.lastVehicleRegistration = QByteArray(15, ' ');
    if (vehicles.size() >= 2 && records != 0) {
        const int pointer = int(bytes::ByteReader(vehicles).be16(0));
        if (pointer >= records)
            return fail(error,
                        QStringLiteral("Указатель последней записи карты выходит за границы"));
        const qint64 start = qint64(pointer) * kVehicleRecordSize + 2;
        if (start + kVehicleRecordSize > vehicles.size())
            return fail(error, QStringLiteral("Повреждена история транспортных средств карты"));
        card.lastVehicleUse = int(readBigEndian32(vehicles, int(start) + 10));
        card.lastVehicleRegistration = vehicles.mid(start + 14, 1) + vehicles.mid(start + 15, 14);
    }
    return true;
}

QByteArray ExternalCardAuth::serializeFullCardNumber() const
{
    return card.fullCardNumber;
}

QByteArray ExternalCardAuth::buildEnteringRecord(const QDateTime& now) const
{
    QByteArray record = codeStringFromRaw(card.issuingAuthorityName);
    record.append('\0');
    record.append(QByteArray(35, ' '));
    // Always 18 bytes, so the record keeps its layout whatever the card held.
    QByteArray number = card.fileFullCardNumber.left(kFullCardNumberSize);
    number.append(QByteArray(kFullCardNumberSize - number.size(), '\0'));
    record.append(number);
    appendBigEndian32(record, card.expiryDate);
    appendBigEndian32(record, quint32(legacyUtcDateTime(now).toSecsSinceEpoch()));
    record.append(QByteArray(3, '\0'));
    record.append(char(0x02));
    record.append(QByteArray(4, char(0xFF)));
    record.append(QByteArray(3, char(0xFF)));
    QByteArray registration = card.lastVehicleRegistration.left(15);
    registration.append(QByteArray(15 - registration.size(), ' '));
    record.append(registration);
    appendBigEndian32(record, quint32(card.lastVehicleUse));
    record.append('\0');
    return record;
}

QByteArray ExternalCardAuth::serializeEnteringRecord() const
{
    return buildEnteringRecord(clock());
}

QByteArray ExternalCardAuth::serializeTakingRecord() const
{
    const QDateTime now = clock();
    QByteArray record = buildEnteringRecord(now);
    if (record.size() > 105) {
        QByteArray taken;
        appendBigEndian32(taken, quint32(legacyUtcDateTime(now).toSecsSinceEpoch()));
        record.replace(102, 4, taken);
        record.replace(106, 3, QByteArray(3, '\0'));
    }
    return record;
}

void ExternalCardAuth::setPendingDeadline(int milliseconds)
{
    pendingDeadlineMs = milliseconds;
}

bool ExternalCardAuth::sendNkmCommand(protocol::TachographClient& client, quint8 command,
                                      const QByteArray& payload, quint8& status, QByteArray& reply,
                                      QString* error)
{
    return protocol::passOn(nkmCommand(client, command, payload, status, reply), error);
}

protocol::LinkResult ExternalCardAuth::nkmCommand(protocol::TachographClient& client,
                                                  quint8 command, const QByteArray& payload,
                                                  quint8& status, QByteArray& reply)
{
    using protocol::LinkFailure;
    const auto failure = [this](LinkFailure kind, const QString& text, quint8 code = 0) {
        fail(nullptr, text);
        return protocol::LinkResult::failure(kind, text, code);
    };
    status = 0;
    reply.clear();
    const qint64 length = qint64(payload.size()) + 1;
    if (length > 0xFFFF)
        return failure(
            LinkFailure::Protocol,
            QStringLiteral("Команда СКЗИ 0x%1 слишком длинная").arg(byteHex(command)).toUpper());
    QByteArray data;
    data.append(char(length & 0xFF));
    data.append(char((length >> 8) & 0xFF));
    data.append(char(command));
    data.append(payload);

    // The tachograph may ask for more time again and again; the wait as a
    // whole is bounded, and the caller's stop flag ends it.
    const protocol::ExchangePolicy policy{1, kNkmTimeoutMs, kPendingFrameTimeoutMs,
                                          pendingDeadlineMs};
    const protocol::ExchangeResult outcome = client.exchange(kNkmService, data, policy, stopFlag);
    if (!outcome.answered) {
        // A read cut short by the overall bound is the bound's failure.
        if (outcome.pendingBoundHit)
            return failure(LinkFailure::Timeout, QStringLiteral("СКЗИ не ответил на 0x%1 за %2 мс")
                                                     .arg(byteHex(command))
                                                     .arg(pendingDeadlineMs)
                                                     .toUpper());
        return failure(outcome.result.kind, outcome.result.text);
    }
    const protocol::ServiceFrame& answer = outcome.answer;
    if (!fromTachograph(answer))
        return failure(LinkFailure::Protocol,
                       QStringLiteral("СКЗИ: неожиданные адреса ответа 0x%1 -> 0x%2")
                           .arg(byteHex(answer.source), byteHex(answer.target))
                           .toUpper());
    if (answer.sid != kNkmPositiveService)
        return failure(
            outcome.result.kind == LinkFailure::Negative ? LinkFailure::Negative
                                                         : LinkFailure::Protocol,
            QStringLiteral("СКЗИ: неожиданный SID ответа 0x%1").arg(byteHex(answer.sid)).toUpper(),
            outcome.result.code);
    if (answer.data.size() < 3)
        return failure(
            LinkFailure::Protocol,
            QStringLiteral("СКЗИ вернул короткий ответ на 0x%1").arg(byteHex(command)).toUpper());
    const int stated = int(bytes::ByteReader(answer.data).le16(0));
    if (stated == 0 || answer.data.size() < qint64(stated) + 2)
        return failure(LinkFailure::Protocol,
                       QStringLiteral("СКЗИ вернул повреждённый ответ на 0x%1")
                           .arg(byteHex(command))
                           .toUpper());
    status = quint8(answer.data.at(2));
    reply = answer.data.mid(3, stated - 1);
    return protocol::LinkResult::success();
}

bool ExternalCardAuth::readState(protocol::TachographClient& client, QString* error)
{
    quint8 status = 0;
    QByteArray reply;
    if (!sendNkmCommand(client, kStatus, {}, status, reply, error))
        return false;
    if (reply.size() > 3)
        nkmState = quint8(reply.at(3));
    return true;
}

bool ExternalCardAuth::setKey(const QByteArray& key) const
{
    return reader.cardMseSet(key) == kSuccess;
}

bool ExternalCardAuth::authenticate(protocol::TachographClient& client, QString* error)
{
    ApplicationLogger::write(Level::Info, kCategory,
                             QStringLiteral("Начата авторизация карты в СКЗИ"), kAuthOperation);
    if (!connected)
        return fail(error, QStringLiteral("Карта не подключена"));
    // Only a workshop card has the identification the entering record is
    // built from; anything else is refused before the crypto module hears of it.
    if (card.fullCardNumber.isEmpty() || quint8(card.fullCardNumber.at(0)) != kCardWorkshop)
        return fail(error, QStringLiteral("Карта не является картой мастерской"));

    bool entered = false;
    if (runAuthentication(client, entered, error)) {
        withdrawPending = false;
        ApplicationLogger::write(Level::Info, kCategory,
                                 QStringLiteral("Авторизация карты в СКЗИ завершена"),
                                 kAuthOperation);
        return true;
    }
    if (entered) {
        // The crypto module was told that a card is in: tell it that it went,
        // whatever its state byte said before the card was entered.
        QString ignored;
        quint8 status = 0;
        QByteArray reply;
        const bool taken =
            sendNkmCommand(client, kTakeCard, serializeTakingRecord(), status, reply, &ignored);
        const bool stateRead = readState(client, &ignored);
        withdrawPending = !taken;
        if (taken && !stateRead)
            nkmState = quint8(nkmState & ~kAuthenticatedState);
    }
    return false;
}

bool ExternalCardAuth::runAuthentication(protocol::TachographClient& client, bool& entered,
                                         QString* error)
{
    quint8 status = 0;
    QByteArray reply;
    if (!readState(client, error))
        return false;
    if (!sendNkmCommand(client, kEnterCard, serializeEnteringRecord(), status, reply, error))
        return false;
    entered = true;

    QByteArray keyPayload = card.fullCardNumber;
    keyPayload.append(char(0x80));
    keyPayload.append(card.cardKeyIdentifier);
    if (!sendNkmCommand(client, kTransferKeyIdentifier, keyPayload, status, reply, error))
        return false;
    if (status == 0x70) {
        QByteArray caPayload = card.fullCardNumber;
        caPayload.append(char(kCertificateCa));
        caPayload.append(card.cardCaCertificate);
        if (!sendNkmCommand(client, kCheckCardCertificate, caPayload, status, reply, error))
            return false;
    } else if (status != 0x00) {
        return fail(error, QStringLiteral("СКЗИ не принял идентификатор ключа карты: 0x%1")
                               .arg(byteHex(status))
                               .toUpper());
    }
    QByteArray certificatePayload = card.fullCardNumber;
    certificatePayload.append(char(kCertificateNkm));
    certificatePayload.append(card.cardCertificate);
    if (!sendNkmCommand(client, kCheckCardCertificate, certificatePayload, status, reply, error))
        return false;

    if (!sendNkmCommand(client, kRequestKeyIdentifiers, {}, status, reply, error))
        return false;
    if (reply.size() < 48)
        return fail(error, QStringLiteral("СКЗИ вернул неполный список идентификаторов ключей"));
    nkmKeyIdentifier = reply.mid(0, 16);
    caKeyIdentifier = reply.mid(16, 16);
    previousCaKeyIdentifier = reply.mid(32, 16);

    if (!setKey(nkmKeyIdentifier)) {
        QString caText = QStringLiteral("Карта не приняла сертификат CA НКМ");
        if (!setKey(caKeyIdentifier)) {
            if (!setKey(previousCaKeyIdentifier))
                return fail(error, QStringLiteral("Идентификаторы СКЗИ не приняты картой"));
            caText = QStringLiteral("Карта не приняла предыдущий сертификат CA НКМ");
        }
        if (!sendNkmCommand(client, kRequestCertificate, QByteArray(1, char(kCertificateCa)),
                            status, nkmCaCertificate, error))
            return false;
        if (reader.cardVerifyCert(nkmCaCertificate) != kSuccess)
            return fail(error, caText);
        if (!setKey(caKeyIdentifier))
            return fail(error, QStringLiteral("Не установлен ключ CA карты"));
        if (!sendNkmCommand(client, kRequestCertificate, QByteArray(1, char(kCertificateNkm)),
                            status, nkmCertificate, error))
            return false;
        if (reader.cardVerifyCert(nkmCertificate) != kSuccess)
            return fail(error, QStringLiteral("Карта не приняла сертификат НКМ"));
        if (!setKey(nkmKeyIdentifier))
            return fail(error, QStringLiteral("Не установлен ключ НКМ карты"));
    }

    QByteArray challenge;
    if (reader.cardGetChallenge(challenge) != kSuccess)
        return fail(error, QStringLiteral("Не получено случайное число карты"));
    QByteArray cryptogramPayload = card.fullCardNumber;
    cryptogramPayload.append(challenge);
    QByteArray cryptogram;
    if (!sendNkmCommand(client, kGetCryptogram, cryptogramPayload, status, cryptogram, error))
        return false;

    const quint32 mutual = reader.cardMutualAuth(cryptogram);
    const quint8 waiting = (mutual & 0xFF00) == 0x6100 ? quint8(mutual & 0xFF) : quint8(6);
    QByteArray cardAnswer;
    if (reader.cardGetResponse(waiting, cardAnswer) != kSuccess)
        return fail(error, QStringLiteral("Не получена криптограмма карты"));
    QByteArray answerPayload = card.fullCardNumber;
    answerPayload.append(cardAnswer);
    if (!sendNkmCommand(client, kCheckCardCryptogram, answerPayload, status, reply, error))
        return false;
    return readState(client, error);
}

bool ExternalCardAuth::eject(protocol::TachographClient& client, QString* error)
{
    if (!connected || (!(nkmState & kAuthenticatedState) && !withdrawPending))
        return true;
    quint8 status = 0;
    QByteArray reply;
    if (!sendNkmCommand(client, kTakeCard, serializeTakingRecord(), status, reply, error))
        return false;
    withdrawPending = false;
    return readState(client, error);
}

} // namespace ovrant::cards
