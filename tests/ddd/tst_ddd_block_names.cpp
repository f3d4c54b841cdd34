/*
 * Checks how block identifiers become Russian titles, how markers are recognised, how text
 * candidates are drawn from raw bytes and how data beginning with 76 81 is cut into blocks. For
 * the cutting tests a report is reduced to BlockShape values and printed as one string, which is
 * compared with a literal. The candidate tests build on each other: knownHexCandidates is checked
 * against written-out lists and then serves as the reference for the visitor
 * forEachKnownHexCandidate. The last test applies the same functions to two fixture files.
 */
#include "ddd/ddd_block_names.h"
#include "ddd_oracles.h"
#include "test_main.h"

#include <QFile>

using namespace ovrant::ddd;
using namespace ovrant::ddd::detail;
using ovrant::test::ddd::knownHexCandidates;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// A 76 85 record of `size` bytes: the marker, then a filler byte.
QByteArray record85(int size, char filler)
{
    QByteArray bytes("\x76\x85", 2);
    // The size includes the marker, so it has to be at least 2. Different fillers keep
    // neighbouring records distinguishable.
    bytes.append(QByteArray(size - 2, filler));
    return bytes;
}

// A small certificate-like SEQUENCE { INTEGER 1, OCTET STRING "AB" }.
const QByteArray certificate = QByteArray::fromHex("3007"
                                                   "020101"
                                                   "04024142");

// The place and record layout of a block. shapes() fills the fields by position and five of the
// six are int, so reordering them here alone would still compile and mix up the values.
struct BlockShape {
    QString fileNumber;
    int occurrence;
    int offset;
    int length;
    int recordCount;
    int recordLength;
};

QList<BlockShape> shapes(const DddReport& report)
{
    QList<BlockShape> result;
    for (const DddBlock& block : report.blocks)
        result.append({block.fileNumber, block.occurrence, block.offset, block.length,
                       block.recordCount, block.recordLength});
    return result;
}

// Writes number#occurrence@offset+length(countxrecordLength), joined by blanks: ASN1#1@2+9(1x9) is
// the first ASN1 block, 9 bytes at offset 2, with one record of 9. A failed comparison then shows
// the complete list, and no blocks give an empty string.
QString describe(const QList<BlockShape>& list)
{
    QStringList parts;
    for (const BlockShape& s : list)
        parts << QStringLiteral("%1#%2@%3+%4(%5x%6)")
                     .arg(s.fileNumber)
                     .arg(s.occurrence)
                     .arg(s.offset)
                     .arg(s.length)
                     .arg(s.recordCount)
                     .arg(s.recordLength);
    return parts.join(u' ');
}

} // namespace

class TestDddBlockNames : public QObject {
    Q_OBJECT

private slots:
    // An identifier of the wrong size or with an unlisted value gets the general title instead of
    // an error.
    void vehicleUnitBlockNames_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QString>("expected");
        QTest::newRow("7681") << hex("7681") << QStringLiteral("Основные данные тахографа");
        QTest::newRow("7601") << hex("7601") << QStringLiteral("Идентификация тахографа");
        QTest::newRow("7602") << hex("7602") << QStringLiteral("Данные активности");
        QTest::newRow("7603") << hex("7603") << QStringLiteral("События и неисправности");
        QTest::newRow("7604") << hex("7604") << QStringLiteral("Детальная скорость");
        QTest::newRow("7605") << hex("7605") << QStringLiteral("Калибровка и технические данные");
        QTest::newRow("7606") << hex("7606") << QStringLiteral("Блок DDD");
        QTest::newRow("one byte") << hex("76") << QStringLiteral("Блок DDD");
        QTest::newRow("three bytes") << hex("760100") << QStringLiteral("Блок DDD");
    }

    void vehicleUnitBlockNames()
    {
        QFETCH(QByteArray, id);
        QFETCH(QString, expected);
        QCOMPARE(blockName(id), expected);
    }

    // Here the fallback title carries the identifier in upper-case hex, so unlisted blocks can
    // still be told apart; it copes with a single byte too.
    void driverCardFileNames_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0002") << hex("0002") << QStringLiteral("ICC");
        QTest::newRow("0005") << hex("0005") << QStringLiteral("IC");
        QTest::newRow("C209") << hex("C209") << QStringLiteral("Сертификат");
        QTest::newRow("0501") << hex("0501") << QStringLiteral("Идентификация приложения");
        QTest::newRow("0504") << hex("0504") << QStringLiteral("Активность водителя");
        QTest::newRow("050E") << hex("050E") << QStringLiteral("Загрузка карты");
        QTest::newRow("0507") << hex("0507") << QStringLiteral("Текущее использование");
        QTest::newRow("0520") << hex("0520") << QStringLiteral("Идентификация");
        QTest::newRow("0522") << hex("0522") << QStringLiteral("Особые условия");
        QTest::newRow("050F") << hex("050F") << QStringLiteral("Неизвестный блок 050F");
        QTest::newRow("C108") << hex("C108") << QStringLiteral("Неизвестный блок C108");
        QTest::newRow("one byte 05") << hex("05") << QStringLiteral("Неизвестный блок 05");
    }

    void driverCardFileNames()
    {
        QFETCH(QByteArray, id);
        QFETCH(QString, expected);
        QCOMPARE(driverBlockName(id), expected);
    }

    // A marker is 76 followed by 81 or by 01 to 05, and the rows try the neighbours 00, 06 and 82.
    // A position that does not leave two readable bytes, be it negative, on the last byte or past
    // the end, gives false.
    void markers_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("expected");
        QTest::newRow("76 81") << hex("7681") << 0 << true;
        QTest::newRow("76 01") << hex("007601") << 1 << true;
        QTest::newRow("76 05") << hex("7605") << 0 << true;
        QTest::newRow("76 00") << hex("7600") << 0 << false;
        QTest::newRow("76 06") << hex("7606") << 0 << false;
        QTest::newRow("76 82") << hex("7682") << 0 << false;
        QTest::newRow("77 01") << hex("7701") << 0 << false;
        QTest::newRow("76 at the last byte") << hex("007676") << 2 << false;
        QTest::newRow("negative position") << hex("7601") << -1 << false;
        QTest::newRow("beyond the end") << hex("7601") << 5 << false;
    }

    void markers()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, position);
        QFETCH(bool, expected);
        QCOMPARE(isTachographMarker(data, position), expected);
    }

    // A candidate is the trimmed text of a 16-byte window that advances one byte at a time. Blank
    // windows and windows without a printable byte give nothing, and a text that comes up again is
    // listed once.
    void windowCandidates_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("15 bytes") << QByteArray(15, 'A') << QStringList{};
        QTest::newRow("16 blanks") << QByteArray(16, ' ') << QStringList{};
        // 32 bytes hold 17 windows, which all read the same, so one text remains.
        QTest::newRow("32 identical bytes")
            << QByteArray(32, 'A') << QStringList{QString(16, u'A')};
        QTest::newRow("no printable byte") << QByteArray(20, '\x01') << QStringList{};
        // 01 x 15, 'Z', 01 x 15: only windows holding the Z count; their texts
        // keep the control bytes and differ by the Z's position.
        QByteArray oneLetter(15, '\x01');
        oneLetter += 'Z';
        oneLetter += QByteArray(15, '\x01');
        QStringList expected;
        // Z has index 15 in 31 bytes, so the 16 windows starting at 0 to 15 all contain it.
        for (int i = 0; i < 16; ++i)
            expected << QString::fromLatin1(oneLetter.mid(i, 16));
        QTest::newRow("one printable byte") << oneLetter << expected;
        // 18 bytes hold three windows: the 14 letters with blanks before, around or after them.
        // Trimming makes them equal.
        QTest::newRow("text trimmed, repeats once")
            << QByteArray("  ABCDEFGHIJKLMN  ") << QStringList{QStringLiteral("ABCDEFGHIJKLMN")};
        QTest::newRow("sliding text")
            << QByteArray("ABCDEFGHIJKLMNOPQ")
            << QStringList{QStringLiteral("ABCDEFGHIJKLMNOP"), QStringLiteral("BCDEFGHIJKLMNOPQ")};
    }

    void windowCandidates()
    {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, expected);
        QCOMPARE(knownHexCandidates(data), expected);
    }

    // The visitor must deliver the same texts in the same order as the full list, or a search that
    // stops at its first match would pick a different one.
    void lazyCandidatesFindTheSameFirstMatch()
    {
        QByteArray data;
        // 37 and 251 share no factor, so the bytes run through 0 to 250 and then repeat. This
        // gives many windows that occur more than once.
        for (int i = 0; i < 2000; ++i)
            data.append(char(i * 37 % 251));
        data.append("XMCLLL0000000001");
        data.append(QByteArray(64, '\0'));
        // These 16 characters end the data, so only the last window starts with WDB.
        data.append("WDB1234567890ABC");

        const QStringList all = knownHexCandidates(data);
        const auto matches = [](const QString& text) { return text.startsWith(u"WDB"); };
        QString eagerFirst;
        for (const QString& text : all)
            if (matches(text)) {
                eagerFirst = text;
                break;
            }
        // Without a match both searches would return an empty string and agree for no good reason.
        QVERIFY(!eagerFirst.isEmpty());

        QString lazyFirst;
        qsizetype visited = 0;
        // The callback returns true to ask for the next text and false to end the walk.
        forEachKnownHexCandidate(data, [&](const QString& text) {
            ++visited;
            if (!matches(text))
                return true;
            lazyFirst = text;
            return false;
        });
        QCOMPARE(lazyFirst, eagerFirst);
        // The match itself is counted, hence the index plus 1. Repeated texts must not reach the
        // callback, or the count would be higher.
        QCOMPARE(visited, all.indexOf(eagerFirst) + 1);

        QStringList collected;
        forEachKnownHexCandidate(data, [&](const QString& text) {
            collected << text;
            return true;
        });
        QCOMPARE(collected, all);
    }

    void extendedFileBlocks()
    {
        // 76 81, a certificate, a technical block, then records of 254, 254 and 100 bytes.
        QByteArray data = hex("7681") + certificate;
        const int p84 = int(data.size());
        data += hex("7684") + QByteArray(10, '\x11');
        const int p85 = int(data.size());
        data += record85(254, 'a') + record85(254, 'b') + record85(100, 'c');

        DddReport report;
        // The report already holds a block, which has to stay in front of the appended ones.
        report.blocks.append(
            DddBlock{QStringLiteral("7681"), {}, 1, 0, int(data.size()), -1, -1, data, 0});
        appendExtendedTachographBlocks(report, data);

        // 76 84 lies at 2 + 9 = 11 and the first 76 85 at 23, so the records start at 23, 277 and
        // 531. The last one has the 100 bytes that remain but still reports the nominal record
        // length of 254. A pair of -1 marks a block without record layout.
        QCOMPARE(describe(shapes(report)),
                 QStringLiteral("7681#1@0+%1(-1x-1) ASN1#1@2+9(1x9) 7684#1@%2+12(-1x-1) "
                                "7685#1@%3+254(1x254) 7685#2@%4+254(1x254) 7685#3@%5+100(1x254)")
                     .arg(data.size())
                     .arg(p84)
                     .arg(p85)
                     .arg(p85 + 254)
                     .arg(p85 + 508));
        const DddBlock& asn1 = report.blocks.at(1);
        QCOMPARE(asn1.name, QStringLiteral("ASN.1 сертификат тахографа"));
        // The certificate block leaves out the leading 76 81, whereas the 76 84 and 76 85 blocks
        // keep their markers in the data.
        QCOMPARE(asn1.data, certificate);
        QCOMPARE(asn1.fileType, 0);
        QCOMPARE(report.blocks.at(2).name, QStringLiteral("Расширенные технические данные"));
        QCOMPARE(report.blocks.at(2).data, data.mid(p84, 12));
        QCOMPARE(report.blocks.at(5).name, QStringLiteral("Расширенная запись тахографа"));
        QCOMPARE(report.blocks.at(5).data, record85(100, 'c'));
    }

    void extendedFileEdges_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("expected");

        const QByteArray head = hex("7681") + certificate; // 11 bytes
        QTest::newRow("not 76 81") << hex("7601") + certificate + hex("7684") << QString();
        QTest::newRow("three bytes") << hex("768130") << QString();
        QTest::newRow("certificate only") << head << QStringLiteral("ASN1#1@2+9(1x9)");
        QTest::newRow("no 76 85: technical block to the end")
            << head + hex("768401020304") << QStringLiteral("ASN1#1@2+9(1x9) 7684#1@11+6(-1x-1)");
        // 04 03 is a readable node that reaches to 7 and covers the 76 84 at 4. Since it is no
        // sequence, its end is ignored and the search starts right behind 76 81.
        QTest::newRow("first node is no sequence: search from position 2")
            << hex("7681"
                   "0403"
                   "7684"
                   "00"
                   "7685AABB")
            << QStringLiteral("7684#1@4+3(-1x-1) 7685#1@7+4(1x254)");
        QTest::newRow("broken certificate: search from position 2")
            << hex("7681"
                   "30FF"
                   "7684"
                   "7685AABB")
            << QStringLiteral("7684#1@4+2(-1x-1) 7685#1@6+4(1x254)");
        // The 76 85 at 14 still ends the technical block after 3 bytes, but the three bytes from
        // there on are too few for a record.
        QTest::newRow("76 85 less than 4 bytes before the end is not taken")
            << head + hex("7684"
                          "00"
                          "7685AA")
            << QStringLiteral("ASN1#1@2+9(1x9) 7684#1@11+3(-1x-1)");
        // The next record would have to start at 267, where 00 00 stands, so the run ends and the
        // later 76 85 is not picked up.
        QTest::newRow("run ends where no 76 85 follows")
            << head + hex("7684") + record85(254, 'a') + hex("0000") + record85(10, 'b')
            << QStringLiteral("ASN1#1@2+9(1x9) 7684#1@11+2(-1x-1) 7685#1@13+254(1x254)");
        // The certificate covers 2 to 7 and ends in 76 84. The search begins behind it at 8; from
        // 2 it would already match at 6.
        QTest::newRow("76 84 inside the certificate is not searched")
            << hex("7681"
                   "3004"
                   "04027684"
                   "7684"
                   "7685AABB")
            << QStringLiteral("ASN1#1@2+6(1x6) 7684#1@8+2(-1x-1) 7685#1@10+4(1x254)");
    }

    void extendedFileEdges()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, expected);
        DddReport report;
        appendExtendedTachographBlocks(report, data);
        QCOMPARE(describe(shapes(report)), expected);
        for (const DddBlock& block : report.blocks) {
            // Ties the numbers to the bytes: cutting the input by offset and length has to
            // reproduce the block's data.
            QCOMPARE(block.data, data.mid(block.offset, block.length));
            QCOMPARE(block.fileType, 0);
        }
    }
    void realDownloads()
    {
        const QByteArray vu = ovrant::test::realFixture("vu-gen1-30days-activity.ddd");
        QVERIFY(!vu.isEmpty());
        // The block starts listed with the download: 76 01, the first activity
        // days, 76 03, 76 04 and 76 05.
        const QList<int> starts{0, 721, 1225, 2296, 7511, 10288, 102580};
        const QStringList names{"Идентификация тахографа",
                                "Данные активности",
                                "Данные активности",
                                "Данные активности",
                                "События и неисправности",
                                "Детальная скорость",
                                "Калибровка и технические данные"};
        // The two lists run in parallel, so an added start needs its title at the same index.
        for (int i = 0; i < starts.size(); ++i) {
            QVERIFY(isTachographMarker(vu, starts.at(i)));
            QCOMPARE(blockName(vu.mid(starts.at(i), 2)), names.at(i));
        }
        DddReport report;
        appendExtendedTachographBlocks(report, vu); // begins 76 01: not an extended file
        QVERIFY(report.blocks.isEmpty());

        const QByteArray card = ovrant::test::realFixture("card-gen1-wrapped.ddd");
        QVERIFY(!card.isEmpty());
        QCOMPARE(driverBlockName(card.left(2)), QStringLiteral("ICC"));
        const QStringList candidates = knownHexCandidates(card);
        QVERIFY(candidates.contains(QStringLiteral("E00000000T000001")));
        // The text fills one 16-byte window exactly. A count of 1 confirms that the list holds it
        // without repeats.
        QCOMPARE(candidates.count(QStringLiteral("E00000000T000001")), 1);
    }
};

OVRANT_TEST_MAIN(TestDddBlockNames)
#include "tst_ddd_block_names.moc"
