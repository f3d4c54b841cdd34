#pragma once

#include "ddd/ddd_report.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace ovrant::ddd {

// Decodes tachograph data files (".ddd") of driver cards and vehicle units.
// Every operation is static; none keeps state, throws, or stops on bad bytes.
//
// The steps of decode() live in separate sources by topic:
//   ddd_decoder.cpp            entry points, fingerprint, analysis, structure text
//   ddd_blocks.cpp             splitDriverCardBlocks, splitTachographBlocks
//   ddd_asn1_scan.cpp          parseAsn1Data
//   ddd_metadata.cpp           extractMetadata
//   ddd_sections.cpp           buildSectionInventory
//   ddd_card_records.cpp       parseDriverCardData (driver-card elementary files)
//   ddd_vu_records.cpp         parseTachographData (vehicle-unit transfer blocks)
//   ddd_vu_inventory.cpp       buildTachographChildInventory
class Decoder {
public:
    Decoder() = delete;

    // `now` is the moment of decoding (logging::Clock::now() in the program):
    // times the file stores in either byte order, and a birth date, are judged
    // against it. The decoder reads no clock of its own.
    static DddReport decodeFile(const QString& path, const QDateTime& now,
                                QString* error = nullptr);
    static DddReport decode(const QByteArray& data, const QString& path, const QDateTime& now);
    static DddFileType detectType(const QByteArray& data);
    static QString typeName(DddFileType type);
    // The error and note of a second-generation vehicle-unit file.
    static const QString& secondGenerationText();
    static void analyze(DddReport& report);
    static void buildAnalysis(DddReport& report);

    static void splitDriverCardBlocks(DddReport& report, const QByteArray& data);
    static void splitTachographBlocks(DddReport& report, const QByteArray& data);
    static void parseDriverCardData(DddReport& report, const QDateTime& now);
    static void parseTachographData(DddReport& report, const QDateTime& now);
    static void parseAsn1Data(DddReport& report, const QByteArray& data);
    static void extractMetadata(DddReport& report, const QByteArray& data);
    static void buildSectionInventory(DddReport& report);
    static void buildTachographChildInventory(DddReport& report);
};

} // namespace ovrant::ddd
