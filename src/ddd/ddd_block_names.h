#pragma once

// The data-file decoder's block and file names, the marker test, the walk
// over known hexadecimal candidates and the cutter for files that begin 76 81
// (ddd_block_names.cpp).
// Shared by the decoder's sources and by the tests. Nothing here throws or
// stops on bad bytes: a field that cannot be read gives an empty text or 0,
// and the caller decides what an empty value means. Every function is
// reentrant.

#include "ddd/ddd_report.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>

namespace ovrant::ddd::detail {

// Vehicle-unit block name of the two marker bytes (76 01 .. 76 05, 76 81),
// else "Блок DDD".
QString blockName(const QByteArray& id);
// Driver-card elementary file name of the two id bytes, else
// "Неизвестный блок %1" with the id as upper-case hexadecimal.
QString driverBlockName(const QByteArray& id);
// Second-generation files and records, recognised but not decoded: a
// vehicle-unit download of the second generation (76 21..76 25, 76 31..76 35)
// and, on a card, a record of the second-generation appendix (2 data, 3
// signature) or of a file only that generation has (0523, 0524).
bool isSecondGenerationVuHeader(const QByteArray& data);
bool isSecondGenerationCardBlock(const DddBlock& block);
// The ids of the report's second-generation card records, each once, in file
// order; empty for a file without any.
QStringList secondGenerationCardBlockIds(const DddReport& report);
// The name of the raw block kept for bytes behind the last vehicle-unit block
// that begin like card records but do not form whole ones.
const QString& trailingCardDataText();
// True for a block of a vehicle-unit file that holds a card record (the card
// data of a combined download).
bool isCardRecordBlock(const DddBlock& block);
// True when a vehicle-unit block header (76 01..05 or 76 81) starts at pos.
bool isTachographMarker(const QByteArray& data, int pos);

// The distinct trimmed Latin-1 texts of every overlapping 16-byte window that
// holds at least one printable byte, in order of their first window, each
// once: `visit` is called per text and returns false to stop the walk.
void forEachKnownHexCandidate(const QByteArray& data,
                              const std::function<bool(const QString&)>& visit);
// The same walk over only the texts whose trimmed window bytes (one byte per
// Latin-1 character of the text) `wanted` accepts: the others are passed over
// before any text is built or remembered. `wanted` must depend on the bytes
// alone; the visited texts are then those of the walk above, in its order,
// without the rejected ones.
void forEachKnownHexCandidate(const QByteArray& data,
                              const std::function<bool(QByteArrayView)>& wanted,
                              const std::function<bool(const QString&)>& visit);

// For a file that begins 76 81: appends the blocks "ASN1" (the certificate
// SEQUENCE after the two bytes, when there is one), "7684" and the 254-byte
// "7685" records to report.blocks. Does nothing for any other data.
void appendExtendedTachographBlocks(DddReport& report, const QByteArray& data);

} // namespace ovrant::ddd::detail
