/*
 * Checks the path from raw tachograph bytes to a finished report: kind detection, splitting into
 * blocks, text and BER extraction, analysis and the printable summary. Inputs are hand-built byte
 * strings for the edge cases and two real recordings for whole-file results. Most tests call the
 * in-memory decode with a fixed clock value, so results do not depend on when they run. The
 * file-reading entry is tested separately for what it refuses, what it reports and what it leaves
 * empty in the report.
 */
#include "ddd/ddd_decoder.h"
#include "ddd/ddd_keys.h"
#include "ddd/ddd_pipeline_internal.h"

#include "ddd_builders.h"
#include "decode_now.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <thread>
#include <vector>

using namespace ovrant::ddd;
using ovrant::test::kDecodeNow;
using namespace ovrant::test::ddd;

namespace {

// Qt's parser skips characters that are not hex digits, so a mistyped letter shortens the result
// instead of failing. Literals need an even number of digits to give the bytes one expects.
QByteArray fromHex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// Returns an empty path when the file cannot be opened or fully written, so a failed setup shows
// up in the caller's path checks. The data is flushed when the local QFile is destroyed on return,
// before the caller reads the path. The directory object must outlive that path, since it deletes
// its contents when it goes.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// A device that announces more bytes than it delivers.
class ShortDevice : public QIODevice {
public:
    // The device opens itself because QIODevice refuses reads while closed. The two counts are
    // independent: equal counts model a complete file, and fewer delivered bytes a truncated one.
    ShortDevice(qint64 announced, qint64 delivered) : m_announced(announced), m_left(delivered)
    {
        open(QIODevice::ReadOnly);
    }
    qint64 size() const override { return m_announced; }

protected:
    // Hands out what is left, then returns 0 once the count is used up, which is how the announced
    // size and the delivered bytes drift apart. With 40 left and a request for 100 it fills 40
    // bytes, and the next call gives 0.
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min(maxSize, m_left);
        std::fill(data, data + n, '\x76');
        m_left -= n;
        return n;
    }
    // Pure virtual in QIODevice, so it has to exist; -1 is Qt's error result for a write.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 m_announced;
    qint64 m_left;
};

// An entry that holds no map becomes an empty map, and looking up a key in it gives an empty
// string. An expected empty value therefore proves little unless a non-empty key of the same row
// is checked too.
QVariantMap row(const QVariant& entry)
{
    return entry.toMap();
}

} // namespace

// Qt Test runs the private slots as test cases. The class has no data members, so each test builds
// its own input and can be run alone or in another order.
class TestDecoderPipeline : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this with the test of the same name minus "_data" and runs that test once per
    // row. The rows sit on both sides of each limit: after 76, the bytes 01, 05 and 81 are
    // accepted while 00, 06 and 82 are not. Fewer than two bytes give type 0.
    void detectsTheKindFromTheFirstTwoBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("type");
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("one byte") << fromHex("00") << 0;
        QTest::newRow("card") << fromHex("0002") << 1;
        QTest::newRow("00 03") << fromHex("0003") << 0;
        QTest::newRow("76 00") << fromHex("7600") << 0;
        QTest::newRow("76 01") << fromHex("7601") << 2;
        QTest::newRow("76 05") << fromHex("7605") << 2;
        QTest::newRow("76 06") << fromHex("7606") << 0;
        QTest::newRow("76 81") << fromHex("7681") << 2;
        QTest::newRow("76 82") << fromHex("7682") << 0;
    }

    void detectsTheKindFromTheFirstTwoBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, type);
        // Comparing as numbers also pins the enum values 0, 1 and 2, so reordering the enum breaks
        // this test.
        QCOMPARE(int(Decoder::detectType(bytes)), type);
    }

    void namesTheKinds()
    {
        QCOMPARE(Decoder::typeName(DddFileType::DriverCard), QString("Карта водителя"));
        QCOMPARE(Decoder::typeName(DddFileType::Tachograph), QString("Тахограф"));
        QCOMPARE(Decoder::typeName(DddFileType::Unknown), QString("Неизвестный формат"));
        // A value outside the enumerators must fall back to the unknown text rather than to an
        // empty name.
        QCOMPARE(Decoder::typeName(DddFileType(7)), QString("Неизвестный формат"));
    }

    void emptyFile()
    {
        // The path is only text here: nothing has to exist under it, and the file name is cut from
        // it.
        const DddReport report =
            Decoder::decode({}, QStringLiteral("/tmp/x/empty.ddd"), kDecodeNow);
        QCOMPARE(report.fileType, DddFileType::Unknown);
        QCOMPARE(report.filePath, QString("/tmp/x/empty.ddd"));
        QCOMPARE(report.fileName, QString("empty.ddd"));
        QCOMPARE(report.size, 0);
        // Zero bytes yield no block at all, unlike unrecognised content, which is kept as one raw
        // block. The fingerprint also stays empty instead of being a hash of nothing.
        QVERIFY(report.blocks.isEmpty());
        QVERIFY(report.sourceFingerprint.isEmpty());
        QCOMPARE(report.totalDays, 0);
        QVERIFY(report.sections.isEmpty());
        QVERIFY(report.vehicleIdentification.isEmpty());
        QCOMPARE(
            report.structureText,
            QString("Файл: empty.ddd\nТип: Неизвестный формат\nРазмер: 0 байт\n\nСекции DDD:\n"));
        // Analysis runs even without data, so readers of the map can rely on this key being
        // present.
        QVERIFY(report.analysis.contains("workingHours"));
    }

    void unrecognisedFileIsOneRawBlock()
    {
        // 76 06 lies just past the accepted range, so the kind is unknown although the first byte
        // fits. The 06 byte also separates the leading 76, a printable "v", from the text, which
        // is why the fragment comes out without it.
        const QByteArray bytes = fromHex("7606") + QByteArray("some text here");
        const DddReport report =
            Decoder::decode(bytes, QStringLiteral("C:\\data\\odd.bin"), kDecodeNow);
        // The name is cut at a backslash too, so a Windows path gives a bare file name on other
        // systems as well.
        QCOMPARE(report.fileName, QString("odd.bin"));
        QCOMPARE(report.fileType, DddFileType::Unknown);
        QVERIFY(report.sourceFingerprint.isEmpty());
        QCOMPARE(report.blocks.size(), 1);
        QCOMPARE(report.blocks.first().fileNumber, QString("RAW"));
        QCOMPARE(report.blocks.first().name, QString("Данные"));
        QCOMPARE(report.blocks.first().data, bytes);
        // -1 means that no record count applies, as distinct from 0, which the summary prints as a
        // real count.
        QCOMPARE(report.blocks.first().recordCount, -1);
        QCOMPARE(report.printableStrings, QStringList{"some text here"});
        QCOMPARE(report.sections.size(), 1);
    }

    // The two bytes are enough to recognise a card but too short for a five-byte record header.
    // The content then stays as one block with a general card name, and the fingerprint is still
    // set because the kind is known.
    void twoByteCardFile()
    {
        const DddReport report =
            Decoder::decode(fromHex("0002"), QStringLiteral("card.ddd"), kDecodeNow);
        QCOMPARE(report.fileType, DddFileType::DriverCard);
        QCOMPARE(report.sourceFingerprint,
                 QString("fcf0a6c700dd13e274b6fba8deea8dd9b26e4eedde3495717cac8408c9c5177f"));
        QCOMPARE(report.blocks.size(), 1);
        QCOMPARE(report.blocks.first().name, QString("Данные карты водителя"));
        QVERIFY(report.vehicleIdentification.isEmpty());
    }

    void fingerprintDependsOnBytesOnly()
    {
        const QByteArray bytes = fromHex("760301");
        const DddReport a = Decoder::decode(bytes, QStringLiteral("/a/one.ddd"), kDecodeNow);
        const DddReport b = Decoder::decode(bytes, QStringLiteral("/b/two.ddd"), kDecodeNow);
        // The literal fixes the fingerprint itself, while the next comparison shows that the path
        // has no part in it. Changing how it is computed breaks this and the other literal
        // fingerprints in these tests.
        QCOMPARE(a.sourceFingerprint,
                 QString("9116b3f33e76f8e27ead7e20ac5936fdecf13ce473068c4367c75c793620d499"));
        QCOMPARE(b.sourceFingerprint, a.sourceFingerprint);
        QCOMPARE(a.blocks.size(), 1);
        QCOMPARE(a.blocks.first().name, QString("Данные тахографа"));
    }

    void vehicleUnitGetsThreeIdentificationRows()
    {
        // Three rows appear in a fixed order even when nothing was found, with empty values, so a
        // consumer may address them by index. Card files get no such rows.
        const DddReport empty = Decoder::decode(fromHex("7603AA"), {}, kDecodeNow);
        QCOMPARE(empty.vehicleIdentification.size(), 3);
        QCOMPARE(row(empty.vehicleIdentification.at(0)).value(keys::description).toString(),
                 QString("VIN номер"));
        QCOMPARE(row(empty.vehicleIdentification.at(1)).value(keys::description).toString(),
                 QString("Страна регистрации"));
        QCOMPARE(row(empty.vehicleIdentification.at(2)).value(keys::description).toString(),
                 QString("Регистрационный номер"));
        for (const QVariant& entry : empty.vehicleIdentification)
            QCOMPARE(row(entry).value(keys::value).toString(), QString());

        // A VIN that only the text fallback can find still reaches the rows.
        const QByteArray withText = fromHex("7603") + QByteArray(" WDB9634031L123456 ");
        const DddReport found = Decoder::decode(withText, {}, kDecodeNow);
        QCOMPARE(found.vin, QString("WDB9634031L123456"));
        QCOMPARE(row(found.vehicleIdentification.at(0)).value(keys::value).toString(),
                 QString("WDB9634031L123456"));
    }

    void structureTextListsBlocksAsn1AndFragments()
    {
        // Each card record has a five-byte header: two for the tag, one for the type, two for the
        // length. The first record thus takes 5 + 8 = 13 bytes, which is the offset expected for
        // the second. Event records are 24 bytes long, so 50 bytes hold two and the last two bytes
        // count for none.
        const QByteArray bytes = cardRecord(0x0002, 0, QByteArray("ABCDEFGH")) +
                                 cardRecord(0x0502, 0, QByteArray(50, '\0'));
        const DddReport report = Decoder::decode(bytes, QStringLiteral("d/c.ddd"), kDecodeNow);
        const QStringList lines = report.structureText.split('\n');
        QCOMPARE(lines.at(0), QString("Файл: c.ddd"));
        QCOMPARE(lines.at(1), QString("Тип: Карта водителя"));
        QCOMPARE(lines.at(2), QString("Размер: %1 байт").arg(bytes.size()));
        QCOMPARE(lines.at(3), QString());
        QCOMPARE(lines.at(4), QString("Секции DDD:"));
        QCOMPARE(lines.at(5), QString("  0002  ICC, смещение 0, размер 8 байт, записей 0"));
        QCOMPARE(lines.at(6),
                 QString("  0502  Данные событий, смещение 13, размер 50 байт, записей 2"));
        QVERIFY(report.structureText.contains("\nТекстовые фрагменты:\n  ABCDEFGH\n"));

        // For a vehicle unit block the printed size includes the two marker bytes: 76 01 AA BB is
        // 4 bytes at offset 0. For a card record the printed size is the payload alone, without
        // its header.
        const DddReport vu = Decoder::decode(fromHex("7601AABB"), {}, kDecodeNow);
        QVERIFY2(vu.structureText.contains(
                     "  7601  Идентификация тахографа, смещение 0, размер 4 байт\n"),
                 qPrintable(vu.structureText));
    }

    void structureTextShowsAsn1Rows()
    {
        // A SEQUENCE holding an INTEGER 5 at offset 4.
        const QByteArray bytes = fromHex("7603"
                                         "3003020105");
        const DddReport report = Decoder::decode(bytes, {}, kDecodeNow);
        QVERIFY(!report.asn1Fields.isEmpty());
        QVERIFY2(
            report.structureText.contains("\nASN.1/BER:\n  SEQUENCE @ 2: 5\n  INTEGER @ 4: 5\n"),
            qPrintable(report.structureText));
    }

    void structureTextShowsAtMostEightyFragments()
    {
        // Fragments "fragaa" .. "fragjj", no byte that could start a BER structure.
        QByteArray bytes = fromHex("0002");
        // The 01 byte before each fragment keeps neighbours from merging into one long string. The
        // two letters are the tens and units of the index: 79 gives "fraghj", the 80th and last
        // one printed, and 80 gives "fragia", the first one left out. The limit applies to the
        // text only, as the report's list still holds all 100.
        for (int i = 0; i < 100; ++i)
            bytes += "\x01" + QByteArray("frag") + char('a' + i / 10) + char('a' + i % 10);
        const DddReport report = Decoder::decode(bytes, {}, kDecodeNow);
        QCOMPARE(report.printableStrings.size(), 100);
        QVERIFY(report.structureText.contains("  fraghj\n"));
        QVERIFY(!report.structureText.contains("fragia"));
    }

    void analysisSetsTotalDays()
    {
        DddReport report = Decoder::decode(fromHex("0002"), {}, kDecodeNow);
        QCOMPARE(report.totalDays, 0);
        for (const char* key : {"workingHours", "violations", "drivingCycles", "restBreaks",
                                "efficiency", "classification", "conditions", "compliance"})
            QVERIFY2(report.analysis.contains(key), key);

        // Re-analysis replaces the map and the day count.
        report.analysis = QVariantMap{{"stale", true}};
        report.totalDays = 99;
        Decoder::analyze(report);
        QVERIFY(!report.analysis.contains("stale"));
        QCOMPARE(report.totalDays, int(report.analysis.value("workingHours").toList().size()));
    }

    // Rows of one day and minute keep the order of the card's records.
    void activityChangesOfEqualTimeKeepTheirOrder()
    {
        // Builds one daily record: previous length, own length, date, a two-byte BCD day counter,
        // distance, then the two-byte changes. The fixed part is 2 + 2 + 4 + 2 + 2 = 12 bytes, so
        // 40 changes give a length of 92. The length field must match, since it tells where the
        // record ends.
        const auto dayRecord = [](quint8 counter, quint32 date, const QList<quint16>& changes) {
            QByteArray record = be16(0) + be16(quint16(12 + 2 * changes.size())) + be32(date);
            record += char(0x00);
            record += char(counter);
            record += be16(10);
            for (quint16 change : changes)
                record += be16(change);
            return record;
        };
        QList<quint16> later;
        QList<quint16> tied;
        QStringList expected;
        const QStringList names{"Rest", "Availability", "Work", "Drive"};
        // Forty equal times are needed because common sort implementations use insertion sort on
        // short ranges, which would hide an unstable sort.
        for (int i = 0; i < 40; ++i) {
            // Minutes 0 to 390 stay below 2048, so the bits above the minute remain clear and
            // these are plain driver rest entries.
            later.append(quint16(i * 10));
            // Spreads slots and activities unevenly so that a swapped pair is likely to show. Bit
            // 15 is the slot, bits 11 and 12 the activity, the low 11 bits the minute. For i = 1
            // the activity is 7 / 3 = 2 and the word 0x103C, "Driver Work" at minute 60; for i = 0
            // it is 0x803C, "Co-Driver Rest".
            const int activity = (i * 7 / 3) % 4;
            const bool coDriver = (i % 3) == 0;
            tied.append(quint16((coDriver ? 0x8000 : 0) | (activity << 11) | 60));
            expected.append((coDriver ? "Co-Driver " : "Driver ") + names.at(activity));
        }
        // This record carries the later date, by 86400 seconds, yet is stored first. The rows must
        // therefore be sorted by time, and that sort must leave the tied rows of the other day as
        // they were.
        const QByteArray first = dayRecord(0x12, 1641168000, later);
        // Oldest record at the start of the buffer, newest right after it.
        const QByteArray activityFile =
            be16(0) + be16(quint16(first.size())) + first + dayRecord(0x11, 1641081600, tied);
        // The 0002 record has to come first, because its tag supplies the 00 02 bytes by which the
        // file is recognised as a card.
        const QByteArray bytes =
            cardRecord(0x0002, 0, QByteArray(25, '\0')) + cardRecord(0x0504, 0, activityFile);
        const DddReport report = Decoder::decode(bytes, {}, kDecodeNow);
        QCOMPARE(report.activityChanges.size(), 80);
        QStringList order;
        // The first 40 rows belong to the earlier day, counter 0011, although its record is second
        // in the buffer. Row 40 then opens day 0012.
        for (int i = 0; i < 40; ++i) {
            const QVariantMap row = report.activityChanges.at(i).toMap();
            QCOMPARE(row.value(keys::day).toString(), QString("0011"));
            order.append(row.value(keys::slot).toString() + ' ' +
                         row.value(keys::activity).toString());
        }
        QCOMPARE(order, expected);
        QCOMPARE(report.activityChanges.at(40).toMap().value(keys::day).toString(),
                 QString("0012"));
    }

    void decodeMomentDoesNotChangeWhatTheFileDates_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("driver card") << QStringLiteral("card-gen1-wrapped.ddd");
        QTest::newRow("vehicle unit") << QStringLiteral("vu-gen1-30days-activity.ddd");
    }

    // Every time of the real files is dated by the file itself, so decoding
    // them today or twenty years later gives the same report.
    void decodeMomentDoesNotChangeWhatTheFileDates()
    {
        QFETCH(QString, name);
        const QByteArray bytes = ovrant::test::realFixture(name);
        // A fixture that failed to load would give two equal empty reports, so it is ruled out
        // here, as an unknown kind is below.
        QVERIFY(!bytes.isEmpty());
        const DddReport now = Decoder::decode(bytes, name, kDecodeNow);
        const DddReport later = Decoder::decode(bytes, name, kDecodeNow.addYears(20));
        QVERIFY(now.fileType != DddFileType::Unknown);
        // Walking the names covers newly listed datasets without changing this test. The lookup
        // result is dereferenced directly, so each listed name must resolve to a dataset.
        for (const QString& dataset : datasetNames())
            QVERIFY2(*datasetByName(now, dataset) == *datasetByName(later, dataset),
                     qPrintable(dataset));
        QCOMPARE(now.analysis, later.analysis);
        QCOMPARE(now.summary(), later.summary());
        QCOMPARE(now.blockRows(), later.blockRows());
        QCOMPARE(now.structureText, later.structureText);
    }

    void realCardFileIsAnalysedByDay()
    {
        const QString path = ovrant::test::realFixturePath("card-gen1-wrapped.ddd");
        const DddReport report =
            Decoder::decode(ovrant::test::realFixture("card-gen1-wrapped.ddd"), path, kDecodeNow);
        QCOMPARE(report.fileType, DddFileType::DriverCard);
        QCOMPARE(report.sourceFingerprint,
                 QString("f5a9d9e5cf5661a6eb2bad682876fca0135c27e2deafd9addad7710b8a2f572c"));
        QCOMPARE(report.size, 26635);
        QCOMPARE(report.blocks.size(), 28);
        // Blocks and sections are counted separately but must agree: each block is presented as
        // one section.
        QCOMPARE(report.sections.size(), 28);
        QVERIFY(report.vehicleIdentification.isEmpty());
        QCOMPARE(report.totalDays, int(report.analysis.value("workingHours").toList().size()));
        QVERIFY(
            report.structureText.startsWith("Файл: card-gen1-wrapped.ddd\nТип: Карта водителя\n"));
        QCOMPARE(report.nextCalibrationDate, QString());
    }

    void realVehicleUnitFile()
    {
        const QString path = ovrant::test::realFixturePath("vu-gen1-30days-activity.ddd");
        const DddReport report = Decoder::decode(
            ovrant::test::realFixture("vu-gen1-30days-activity.ddd"), path, kDecodeNow);
        QCOMPARE(report.fileType, DddFileType::Tachograph);
        QCOMPARE(report.sourceFingerprint,
                 QString("ce7a113cd504c7184df9b02fc7237713702da6da586a90c232024fd184fbcf90"));
        QCOMPARE(report.blocks.size(), 34);
        QCOMPARE(report.sections.size(), 34);
        // The VIN is checked both as a report field and as the value of the first identification
        // row, since the rows are filled from what decoding found.
        QCOMPARE(report.vin, QString("ZZZ00000000000002"));
        QCOMPARE(report.vehicleIdentification.size(), 3);
        QCOMPARE(row(report.vehicleIdentification.at(0)).value(keys::value).toString(),
                 QString("ZZZ00000000000002"));
        QCOMPARE(report.nextCalibrationDate, QString());
    }

    // The decoder keeps no mutable shared state: decodes on several threads
    // at once give what one thread gives.
    void concurrentDecodesAgree()
    {
        VuActivityDay day;
        day.activityChanges = {0x2000, 0x0A3C, 0xA000};
        const QByteArray vu = vuOverviewBlock({}) + vuActivityBlock(day) + vuEventsFaultsBlock({});
        const QByteArray card = cardRecord(0x0002, 0, QByteArray(25, '\x01')) +
                                cardFileWithSignature(0x0502, QByteArray(48, '\x05'));
        const DddReport vuReference = Decoder::decode(vu, {}, kDecodeNow);
        const DddReport cardReference = Decoder::decode(card, {}, kDecodeNow);
        // The results are sized before any thread starts, so each thread writes its own element
        // and the vector never reallocates under them. Even indexes decode the vehicle unit and
        // odd ones the card, four each, so both kinds overlap.
        std::vector<DddReport> results(8);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < results.size(); ++i)
            threads.emplace_back(
                [&, i] { results[i] = Decoder::decode(i % 2 ? card : vu, {}, kDecodeNow); });
        // All threads are joined before the first comparison. A failed QCOMPARE returns from the
        // test, and destroying a thread that is still joinable would terminate the program.
        for (std::thread& thread : threads)
            thread.join();
        for (size_t i = 0; i < results.size(); ++i) {
            const DddReport& reference = i % 2 ? cardReference : vuReference;
            QCOMPARE(results[i].structureText, reference.structureText);
            QCOMPARE(results[i].summary(), reference.summary());
            QCOMPARE(results[i].sections, reference.sections);
        }
    }

    void decodeFileOfAMissingPath()
    {
        QString error;
        const DddReport report =
            Decoder::decodeFile(QStringLiteral("/nonexistent/x.ddd"), kDecodeNow, &error);
        QCOMPARE(report.fileType, DddFileType::Unknown);
        // An empty file path in the report is the sign that nothing was read. The message names
        // the file without its directory.
        QVERIFY(report.filePath.isEmpty());
        QVERIFY(report.blocks.isEmpty());
        QCOMPARE(error, QStringLiteral("Файл x.ddd не найден"));
    }

    void decodeFileReadsARealFile()
    {
        QTemporaryDir dir;
        const QByteArray bytes = cardRecord(0x0002, 0, QByteArray(25, '\x01'));
        const QString path = writeFile(dir, "card.ddd", bytes);
        QString error;
        const DddReport report = Decoder::decodeFile(path, kDecodeNow, &error);
        QCOMPARE(report.fileType, DddFileType::DriverCard);
        QCOMPARE(report.filePath, path);
        QCOMPARE(report.fileName, QString("card.ddd"));
        QCOMPARE(report.size, int(bytes.size()));
        QVERIFY(error.isEmpty());
    }

    void decodeFileOfAnUnknownHeader()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir, "x.bin", "hello");
        QString error;
        const DddReport report = Decoder::decodeFile(path, kDecodeNow, &error);
        QCOMPARE(report.fileType, DddFileType::Unknown);
        QCOMPARE(report.filePath, path);
        QCOMPARE(report.blocks.size(), 1);
        // An error text does not mean the report is empty: the file was read, its path is set and
        // its bytes are kept as one raw block. A caller that needs to tell this from a failed read
        // should look at the file path.
        QCOMPARE(error, QString("Файл не похож на DDD: неизвестный заголовок"));
        // A null error pointer is allowed.
        QCOMPARE(Decoder::decodeFile(path, kDecodeNow).blocks.size(), 1);
    }

    void decodeFileRefusesWhatIsNotARegularFile()
    {
        QTemporaryDir dir;
        QString error;
        // A directory exists, so this takes a different branch from a missing path, and the
        // message carries the full path.
        DddReport report = Decoder::decodeFile(dir.path(), kDecodeNow, &error);
        QCOMPARE(report.fileType, DddFileType::Unknown);
        QVERIFY(report.filePath.isEmpty());
        QVERIFY(error.contains(dir.path()));

        // A pipe would block the read until a writer comes: refused at once.
        const QString fifo = dir.filePath("pipe.ddd");
        // The creation result is checked so that the refusal below is known to concern a real
        // pipe.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        error.clear();
        report = Decoder::decodeFile(fifo, kDecodeNow, &error);
        QVERIFY(report.filePath.isEmpty());
        QVERIFY(error.startsWith("Не является обычным файлом"));
    }

    void decodeFileRefusesAFileAboveTheCap()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("huge.ddd");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The two marker bytes are there for the second half of the test: once the size is
        // allowed, the file must be recognised as a vehicle unit. Growing and later shrinking the
        // file leaves them in place.
        QVERIFY(file.write(fromHex("7601")) == 2);
        QVERIFY(file.resize(detail::maxDataFileSize + 1)); // sparse: no disk used
        file.close();
        QString error;
        const DddReport report = Decoder::decodeFile(path, kDecodeNow, &error);
        QCOMPARE(report.fileType, DddFileType::Unknown);
        QVERIFY(report.filePath.isEmpty());
        QVERIFY(error.startsWith("Файл слишком велик"));

        // Exactly at the cap is read.
        QVERIFY(file.resize(detail::maxDataFileSize));
        error.clear();
        QCOMPARE(Decoder::decodeFile(path, kDecodeNow, &error).fileType, DddFileType::Tachograph);
        QVERIFY(error.isEmpty());
    }

    void shortReadIsReportedNotDecoded()
    {
        ShortDevice device(100, 40);
        QByteArray bytes;
        QString error;
        // A short read must fail and leave the buffer empty, so that the 40 bytes that did arrive
        // cannot be decoded as a complete file. The message gives the bytes received and the
        // announced size.
        QVERIFY(!detail::readDataFile(device, bytes, &error));
        QVERIFY(bytes.isEmpty());
        QCOMPARE(error, QString("Файл прочитан не полностью: 40 из 100 байт"));

        // The same buffer is used again to show that an earlier failure does not affect a later
        // complete read.
        ShortDevice whole(30, 30);
        QVERIFY(detail::readDataFile(whole, bytes, &error));
        QCOMPARE(bytes, QByteArray(30, '\x76'));
    }
};

// The moc output is included after this because a Q_OBJECT class defined in a source file needs
// its generated code in the same translation unit, after the class definition.
OVRANT_TEST_MAIN(TestDecoderPipeline)
#include "tst_decoder_pipeline.moc"
