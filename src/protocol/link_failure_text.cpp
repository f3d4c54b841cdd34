/*
 * Turns the outcome of a link operation into the Russian sentence shown to the user, chosen by the
 * kind of failure. The technical detail of the result goes to the log when it differs from that
 * sentence, while a port error with a text is shown as it is. The overload for jobs swaps the
 * job's text in as the detail and hands over to the first function, so both use the same
 * sentences.
 */
#include "protocol/link_failure_text.h"

#include "logging/application_logger.h"
#include "protocol/service_ids.h"

namespace ovrant::protocol {
namespace {

// An empty string means there is no wording for the code; negativeCodeText then shows the number
// alone.
QString codeMeaning(quint8 code)
{
    switch (code) {
    case nrc::kGeneralReject:
        return QStringLiteral("общий отказ");
    case nrc::kServiceNotSupported:
        return QStringLiteral("команда не поддерживается");
    case nrc::kSubFunctionNotSupported:
        return QStringLiteral("вариант команды не поддерживается");
    case nrc::kIncorrectLength:
        return QStringLiteral("неверная длина или формат запроса");
    case nrc::kConditionsNotCorrect:
        return QStringLiteral("условия для команды не выполнены");
    case nrc::kRequestOutOfRange:
        return QStringLiteral("значение вне допустимого диапазона");
    case nrc::kSecurityAccessDenied:
        return QStringLiteral("доступ запрещён");
    case nrc::kInvalidKey:
        return QStringLiteral("неверный ключ доступа");
    case nrc::kExceededNumberOfAttempts:
        return QStringLiteral("превышено число попыток");
    case nrc::kRequiredTimeDelayNotExpired:
        return QStringLiteral("не истекло время ожидания между попытками");
    case nrc::kDataNotAvailable:
        return QStringLiteral("данные недоступны");
    default:
        return QString();
    }
}

} // namespace

QString negativeCodeText(quint8 code)
{
    // toUpper applies to the digits only, so the prefix keeps its small x: 5 gives 0x05 and 0x7f
    // gives 0x7F.
    const QString number =
        QStringLiteral("0x") + QString::number(code, 16).rightJustified(2, u'0').toUpper();
    const QString meaning = codeMeaning(code);
    return meaning.isEmpty() ? QStringLiteral("код %1").arg(number)
                             : QStringLiteral("код %1, %2").arg(number, meaning);
}

QString linkStoppedText()
{
    return QStringLiteral("Операция остановлена");
}

QString linkFailureText(const LinkResult& result)
{
    QString text;
    switch (result.kind) {
    case LinkFailure::None:
        return QString();
    case LinkFailure::Timeout:
        text = QStringLiteral("Тахограф не отвечает. Проверьте кабель, питание и зажигание.");
        break;
    case LinkFailure::Negative:
        text = QStringLiteral("Тахограф отклонил запрос (%1)").arg(negativeCodeText(result.code));
        break;
    case LinkFailure::Protocol:
        text = QStringLiteral("Тахограф прислал неожиданный ответ");
        break;
    case LinkFailure::Io:
        // The port's own texts ("Не удалось открыть порт ...") are the user's.
        text = result.text.isEmpty() ? QStringLiteral("Порт недоступен") : result.text;
        break;
    case LinkFailure::Cancelled:
        return linkStoppedText();
    }
    // A port text passed through is equal and is not logged again; an empty one was replaced
    // above, so it is logged with a blank detail. Success and a stop have already returned.
    if (text != result.text)
        logging::ApplicationLogger::write(logging::Level::Warning, QStringLiteral("link"), text,
                                          QStringLiteral("detail: ") + result.text);
    return text;
}

QString linkFailureText(const LinkResult& link, const QString& jobText)
{
    // After a successful link the job's text is returned even if empty. A failed link without a
    // job text is described from its own result.
    if (link.ok() || jobText.isEmpty())
        return link.ok() ? jobText : linkFailureText(link);
    if (link.kind == LinkFailure::Io)
        return jobText;
    // Kind and code stay those of the link, so the job's text can reach the log but not the user.
    // For a stop it reaches neither.
    return linkFailureText(LinkResult::failure(link.kind, jobText, link.code));
}

} // namespace ovrant::protocol
