/*
 * Turns the desktop's screen inhibition on and off with a blocking D-Bus call, where the cookie
 * returned by Inhibit is stored and passed back to UnInhibit. The cookie and the held flag change
 * together, only after a successful reply, so a failed call leaves the earlier state in place.
 */
#include "platform/screen_keep_awake.h"

#include "logging/application_logger.h"

#include <QDBusMessage>

namespace ovrant::platform {

namespace {

const QString kRefusedText =
    QStringLiteral("Система не приняла запрос на удержание экрана включённым");

} // namespace

ScreenKeepAwake::ScreenKeepAwake() : m_bus(QDBusConnection::sessionBus()) {}

ScreenKeepAwake::ScreenKeepAwake(const QDBusConnection& bus) : m_bus(bus) {}

bool ScreenKeepAwake::refuse(bool on)
{
    logging::ApplicationLogger::write(
        logging::Level::Warning, QStringLiteral("power"), kRefusedText,
        on ? QStringLiteral("keep-awake") : QStringLiteral("release"));
    return false;
}

bool ScreenKeepAwake::setAwake(bool on)
{
    if (on && m_held)
        return true;
    // Tested before the nothing-held case, so without a bus even a release with nothing held is
    // logged and returns false.
    if (!m_bus.isConnected())
        return refuse(on);
    if (!on && !m_held)
        return true; // nothing was taken, nothing to give back

    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
        on ? QStringLiteral("Inhibit") : QStringLiteral("UnInhibit"));
    if (on)
        call << QStringLiteral("Ovrant") << QStringLiteral("Работа с тахографом");
    else
        call << m_cookie;

    const QDBusMessage reply = m_bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return refuse(on);
    if (on) {
        const QList<QVariant> arguments = reply.arguments();
        // The cookie is what a later UnInhibit sends, so a reply without a number in first place
        // counts as a refusal.
        if (arguments.isEmpty() || !arguments.first().canConvert<quint32>())
            return refuse(on);
        m_cookie = arguments.first().toUInt();
        m_held = true;
    } else {
        m_cookie = 0;
        m_held = false;
    }
    return true;
}

} // namespace ovrant::platform
