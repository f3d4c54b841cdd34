#pragma once

// The data-file decoder's name tables (ddd_names.cpp): static read-only data
// built once with thread-safe initialisation.
// Shared by the decoder's sources and by the tests. Nothing here throws or
// stops on bad bytes: a field that cannot be read gives an empty text or 0,
// and the caller decides what an empty value means. Every function is
// reentrant.

#include <QString>
#include <QtGlobal>

namespace ovrant::ddd::detail {

// `pattern` with "%1" filled by the code as two hexadecimal digits, the whole
// text then upper-cased ("Неизвестное событие (0x%1)", 0x0B ->
// "НЕИЗВЕСТНОЕ СОБЫТИЕ (0X0B)").
QString upperHexCodeText(const QString& pattern, quint8 code);

QString countryName(quint8 code);           // NationNumeric, else "0X%1"
QString cardTypeName(quint8 code);          // English, else "Unknown type"
QString cardSlotStatusName(quint8 code);    // 0 "No card inserted", else cardTypeName
QString specificConditionName(quint8 code); // else "СПЕЦИАЛЬНОЕ УСЛОВИЕ 0X%1"
QString eventName(quint8 code);             // EventFaultType events
QString faultName(quint8 code);             // EventFaultType faults
// The English name of a fault code, as faultName() names it in Russian.
QString faultTypeEnglishName(quint8 code);

} // namespace ovrant::ddd::detail
