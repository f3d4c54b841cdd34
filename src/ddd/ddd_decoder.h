#pragma once

#include "ddd/ddd_report.h"

#include <QByteArray>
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

    static DddReport decodeFile(const QString& path, QString* error = nullptr);
    static DddReport decode(const QByteArray& data, const QString& path = QString());
    static DddFileType detectType(const QByteArray& data);
    static QString typeName(DddFileType type);
    static void analyze(DddReport& report);
    static void buildAnalysis(DddReport& report);

    static void splitDriverCardBlocks(DddReport& report, const QByteArray& data);
    static void splitTachographBlocks(DddReport& report, const QByteArray& data);
    static void parseDriverCardData(DddReport& report);
    static void parseTachographData(DddReport& report);
    static void parseAsn1Data(DddReport& report, const QByteArray& data);
    static void extractMetadata(DddReport& report, const QByteArray& data);
    static void buildSectionInventory(DddReport& report);
    static void buildTachographChildInventory(DddReport& report);
};

} // namespace ovrant::ddd
