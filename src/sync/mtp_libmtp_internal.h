#pragma once

#include "sync/mtp_backend.h"

#include <libmtp.h>

#include <QString>

// The parts of the libmtp backend that need no phone, for its tests.
namespace ovrant::sync::libmtp_detail {

// The library's error stack as one text: the entries' texts joined by "; ",
// empty for an empty stack.
QString errorStackText(const LIBMTP_error_t* stack);

// The name of a libmtp error number, for the texts of the device list.
QString errorNumberText(LIBMTP_error_number_t number);

// A raw device's key "BBB:DDD" (bus location and device number) and back.
QString deviceKey(quint32 busLocation, quint8 deviceNumber);
bool parseDeviceKey(const QString& key, quint32* busLocation, quint8* deviceNumber);

// The usbfs node of a device: "/dev/bus/usb/BBB/DDD".
QString usbDeviceNode(quint32 busLocation, quint8 deviceNumber);

// Why an open failed when libmtp says nothing more: the node is not ours to
// open (udev rules), another process holds it (gvfs-mtp, the KDE worker), or
// something else.
MtpFailure classifyOpenFailure(bool nodeAccessible, bool nodeHeldElsewhere);

// Whether a process other than this one has `node` open (only the processes
// whose descriptors this user may read are seen, which covers the desktop's
// own MTP service).
bool nodeHeldByOtherProcess(const QString& node);

// A text libmtp hands out, taken over as UTF-8 and freed; null gives "".
QString takeLibmtpString(char* text);

} // namespace ovrant::sync::libmtp_detail
