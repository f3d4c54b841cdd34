/*
 * Converts what libmtp reports into Qt values: error numbers and stacks into text, a device's bus
 * location and number into a key or a usbfs path, and library strings into QString. It also sorts
 * a failed open into an MtpFailure kind. The functions share no state. The key can be parsed back,
 * while the path is the form in which nodeHeldByOtherProcess looks for a device among the open
 * descriptors of running processes.
 */
#include "sync/mtp_libmtp_internal.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cstdlib>
#include <unistd.h>

namespace ovrant::sync::libmtp_detail {

QString errorNumberText(LIBMTP_error_number_t number)
{
    switch (number) {
    case LIBMTP_ERROR_NONE:
        return QStringLiteral("нет ошибки");
    case LIBMTP_ERROR_GENERAL:
        return QStringLiteral("общая ошибка libmtp");
    case LIBMTP_ERROR_PTP_LAYER:
        return QStringLiteral("ошибка протокола PTP");
    case LIBMTP_ERROR_USB_LAYER:
        return QStringLiteral("ошибка USB");
    case LIBMTP_ERROR_MEMORY_ALLOCATION:
        return QStringLiteral("не хватает памяти");
    case LIBMTP_ERROR_NO_DEVICE_ATTACHED:
        return QStringLiteral("устройство не подключено");
    case LIBMTP_ERROR_STORAGE_FULL:
        return QStringLiteral("память телефона заполнена");
    case LIBMTP_ERROR_CONNECTING:
        return QStringLiteral("ошибка подключения");
    case LIBMTP_ERROR_CANCELLED:
        return QStringLiteral("операция отменена");
    }
    return QStringLiteral("ошибка libmtp %1").arg(int(number));
}

QString errorStackText(const LIBMTP_error_t* stack)
{
    QStringList parts;
    for (const LIBMTP_error_t* entry = stack; entry; entry = entry->next) {
        const QString text =
            entry->error_text ? QString::fromUtf8(entry->error_text).trimmed() : QString();
        // An entry whose text is null or blank falls back to the name of its number, so the joined
        // text has no empty piece between separators.
        parts << (text.isEmpty() ? errorNumberText(entry->errornumber) : text);
    }
    return parts.join(QStringLiteral("; "));
}

QString deviceKey(quint32 busLocation, quint8 deviceNumber)
{
    // Width 3 is a minimum: bus 1 and device 7 give "001:007", while bus 1234 keeps its four
    // digits.
    return QStringLiteral("%1:%2")
        .arg(busLocation, 3, 10, QLatin1Char('0'))
        .arg(deviceNumber, 3, 10, QLatin1Char('0'));
}

bool parseDeviceKey(const QString& key, quint32* busLocation, quint8* deviceNumber)
{
    const QStringList parts = key.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return false;
    bool busOk = false;
    bool deviceOk = false;
    const uint bus = parts[0].toUInt(&busOk);
    const uint device = parts[1].toUInt(&deviceOk);
    // Without the range check device 256 would wrap to 0 in the quint8 and name another device.
    // The outputs are written after it, so a rejected key leaves them untouched.
    if (!busOk || !deviceOk || device > 255)
        return false;
    *busLocation = bus;
    *deviceNumber = quint8(device);
    return true;
}

QString usbDeviceNode(quint32 busLocation, quint8 deviceNumber)
{
    return QStringLiteral("/dev/bus/usb/%1/%2")
        .arg(busLocation, 3, 10, QLatin1Char('0'))
        .arg(deviceNumber, 3, 10, QLatin1Char('0'));
}

MtpFailure classifyOpenFailure(bool nodeAccessible, bool nodeHeldElsewhere)
{
    // Access comes first: a node that is both closed to us and held elsewhere reports NoAccess.
    if (!nodeAccessible)
        return MtpFailure::NoAccess;
    if (nodeHeldElsewhere)
        return MtpFailure::Busy;
    return MtpFailure::Failed;
}

bool nodeHeldByOtherProcess(const QString& node)
{
    const QString ownPid = QString::number(getpid());
    // The links under /proc show resolved paths, so the node is resolved before comparing. A node
    // that does not exist gives an empty path and counts as not held.
    const QString target = QFileInfo(node).canonicalFilePath();
    if (target.isEmpty())
        return false;
    const QStringList pids =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        pid.toUInt(&numeric);
        if (!numeric || pid == ownPid)
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        // QDir::System is needed because a descriptor leading to a device node is no regular file,
        // and QDir::Files alone would skip it.
        const QStringList entries =
            fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& fd : entries) {
            if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target)
                return true;
        }
    }
    return false;
}

QString takeLibmtpString(char* text)
{
    if (!text)
        return {};
    const QString result = QString::fromUtf8(text);
    std::free(text);
    return result;
}

} // namespace ovrant::sync::libmtp_detail
