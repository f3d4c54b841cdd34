#pragma once

// Helpers shared by the calibration codec's files.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QtGlobal>

namespace ovrant::calibration::detail {

inline bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// True when bytes holds at least n bytes; otherwise the "too short" text.
bool need(const QByteArray& bytes, qsizetype n, QString* error);

// Bytes in the workshop PCs' 8-bit code page (Windows-1251), NULs removed, trimmed.
QString localString(const QByteArray& bytes);
// One character per byte 0x20..0x7E, other bytes dropped, trimmed.
QString printableAscii(const QByteArray& bytes);
// Latin-1 bytes of text cut or padded with blanks to exactly n bytes.
QByteArray paddedAscii(const QString& text, qsizetype n);
// Registration number bytes in ISO/IEC 8859-5 (code page 5 of the tachograph
// records), so the Cyrillic letters the input rule admits keep one byte each.
QByteArray registrationBytes(const QString& text);
QString registrationText(const QByteArray& bytes);

// A base-10 unsigned 32-bit number made of ASCII digits only (no sign, no
// blanks); the caller trims first where the rule says so.
bool readUnsigned(QStringView text, quint32* result);

} // namespace ovrant::calibration::detail
