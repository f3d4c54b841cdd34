// A file that ends inside a block, or whose records had to be given up on,
// decodes what it holds and says what is missing; a whole file says nothing.
#include "ddd/ddd_decoder.h"
#include "ddd/ddd_keys.h"
#include "ddd_builders.h"
#include "ddd_card_builders.h"
#include "ddd_sample_files.h"
#include "decode_now.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace ovrant::ddd;
using namespace ovrant::test;
using namespace ovrant::test::ddd;

namespace {

// Builds a speed block whose records are 64 bytes each, a big-endian time and 60 speeds of 40,
// with the times one minute apart.
QByteArray speedBlocks(int count)
{
    QList<QByteArray> blocks;
    for (int i = 0; i < count; ++i)
        blocks << be32(quint32(1600000000 + 60 * i)) + QByteArray(60, char(40));
    return vuDetailedSpeedBlock(blocks);
}

QByteArray realFile(const QString& name)
{
    QFile file(QDir(fixturesDir()).filePath(QStringLiteral("real/") + name));
    // A fixture that cannot be opened gives an empty array, not an error. Tests have to check for
    // that first, or they would blame the decoder for a file that was not there.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A card download with every file a driver card holds, each signed, up to
// its activity file (without its signature).
QByteArray cardUpToActivity(const QByteArray& activity)
{
    QByteArray card = cardRecord(0x0002, 0, QByteArray(25, '\x01')) +
                      cardRecord(0x0005, 0, QByteArray(8, '\x01')) +
                      cardFileWithSignature(0x0501, QByteArray(10, '\x02')) +
                      cardRecord(0xC100, 0, QByteArray(194, '\0')) +
                      cardRecord(0xC108, 0, QByteArray(194, '\0'));
    // The contents are 24 zero bytes, not real data. Whether a file counts as missing depends on
    // its record being there, so filler is enough for these tests.
    for (const quint16 id : {0x0520, 0x050E, 0x0521, 0x0502, 0x0503})
        card += cardFileWithSignature(id, QByteArray(24, '\0'));
    return card + cardRecord(0x0504, 0, activity);
}

// The same card whole: the activity file signed, the files after it.
QByteArray cardWithActivity(const QByteArray& activity)
{
    // Type 1 makes this record the signature that cardUpToActivity leaves out. Tests cutting
    // inside the activity data need the card to end with those data, hence two builders.
    QByteArray card = cardUpToActivity(activity) + cardRecord(0x0504, 1, zeroSignature());
    for (const quint16 id : {0x0505, 0x0506, 0x0507, 0x0508, 0x0522})
        card += cardFileWithSignature(id, QByteArray(24, '\0'));
    return card;
}

const QString kNbsp = QString(QChar(0x00A0));

// The real card's activity ring: file 0504's data begin at this offset, the
// ring 4 bytes further; a day record's length field is 2 bytes into it.
constexpr int kRealCardActivityData = 4364;

// The real card with the length of the day records at these ring positions
// set to 0.
QByteArray realCardWithDamagedDays(const QList<int>& ringPositions)
{
    QByteArray card = realFile("card-gen1-wrapped.ddd");
    for (const int position : ringPositions) {
        // For ring position 1350 this gives 4364 + 4 + 1350 + 2 = 5720. The position is not
        // wrapped, so the two length bytes must lie before the end of the ring.
        const int at = kRealCardActivityData + 4 + position + 2;
        // Also catches a fixture that could not be read. The empty result makes the caller's check
        // fail instead of writing past the array.
        if (at + 2 > card.size())
            return {};
        card[at] = '\0';
        card[at + 1] = '\0';
    }
    return card;
}

// One record of a card download as its 5-byte header gives it.
struct CardRecordAt {
    // Position of the header's first byte in the file, so a cut at this offset removes the whole
    // record.
    int offset;
    QString id;
    // 0 for a file's data, 1 for its signature. Both carry the same id.
    int type;
};

// Walks the headers without using the Decoder, so the expectations in everyCardCutIsNamed do not
// depend on the code under test.
QList<CardRecordAt> cardRecordsOf(const QByteArray& file)
{
    QList<CardRecordAt> records;
    for (int p = 0; p + 5 <= file.size();) {
        // The casts matter because char may be signed. The length 13780 is stored as 35 D4, and D4
        // would otherwise be added as a negative number.
        const int length = quint8(file[p + 3]) * 256 + quint8(file[p + 4]);
        records.append(
            {p, QString::fromLatin1(file.mid(p, 2).toHex().toUpper()), quint8(file[p + 2])});
        // Moves on by at least 5 even for an empty record, so the loop ends. Whether the data
        // really fit in the file is not checked, which suits whole files only.
        p += 5 + length;
    }
    return records;
}

// The ids a "нет блока …" / "нет блоков A–B, C" part of a reason names.
QStringList missingIds(const QString& reason)
{
    QStringList ids;
    // Parts about a cut block or a missing signature begin with other words and are skipped, so
    // the result names wholly absent blocks and nothing else.
    for (const QString& part : reason.split(QStringLiteral("; "))) {
        QString list;
        if (part.startsWith(QStringLiteral("нет блоков ")))
            list = part.mid(11);
        else if (part.startsWith(QStringLiteral("нет блока ")))
            list = part.mid(10);
        else
            continue;
        // A single id splits into a list of one, making first and last equal. A range is counted
        // through as hex numbers: 7602–7605 yields 7602, 7603, 7604 and 7605.
        for (const QString& item : list.split(QStringLiteral(", "))) {
            const QStringList ends = item.split(QChar(0x2013));
            bool ok = false;
            const int first = ends.first().toInt(&ok, 16);
            const int last = ends.last().toInt(&ok, 16);
            for (int id = first; ok && id <= last; ++id)
                ids << QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')).toUpper();
        }
    }
    return ids;
}

} // namespace

// Decodes whole, cut and damaged downloads and compares the exact Russian sentence in
// incompleteReason. Small built files cover single causes, cuts of the fixtures at chosen sizes
// cover the wording, and two loops cut at every block boundary. The reason is empty for whole
// files.
class TestDecoderIncomplete : public QObject {
    Q_OBJECT

private slots:
    void whatIsMissingIsNamed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");

        QTest::newRow("whole sample card") << sampleDriverCardFile() << QString();
        QTest::newRow("whole sample vehicle unit") << sampleVehicleUnitFile() << QString();
        QTest::newRow("whole real card") << realFile("card-gen1-wrapped.ddd") << QString();
        QTest::newRow("whole real vehicle unit")
            << realFile("vu-gen1-30days-activity.ddd") << QString();

        // Too little is left of the overview to work out its full size, so the sentence gives the
        // cut position without a total.
        QTest::newRow("four bytes of an overview")
            << QByteArray::fromHex("76010000")
            << QString("блок 7601 обрезан на 4 байте; нет блоков 7602–7605");

        // The cut keeps the count of 200 at the start of the speed block, so the full size can
        // still be computed and named, although most of the records are gone.
        const QByteArray overview = vuOverviewBlock({});
        const QByteArray speed = speedBlocks(200); // 2 + 2 + 200 * 64 + 128 bytes
        QCOMPARE(speed.size(), 12932);
        // Missing kinds are listed whether they belong before or after the cut block, so the list
        // skips 7604 and falls into a range and a single number. The total 12932 is written with a
        // no-break space between thousands, while 3000 stays undivided.
        QTest::newRow("speed block cut") << (overview + speed).left(overview.size() + 3000)
                                         << QString("блок 7604 обрезан на 3000 байте из 12" +
                                                    kNbsp + "932; нет блоков 7602–7603, 7605");

        QByteArray ring(1000, '\0');
        ring.replace(0, 12, cardDayRecord(0, 1600000000, 0, 1, 10, {}).left(12));
        const QByteArray activity = cardActivityFile(0, 0, ring);
        const QByteArray card = cardUpToActivity(activity);
        // The card ends with the activity data, so dropping 400 bytes from the card drops exactly
        // 400 from that file. The expected numbers are taken from the built size for this reason.
        QTest::newRow("card cut in its activity")
            << card.left(card.size() - 400)
            << QString("блок 0504 обрезан на %1 байте из %2; нет блоков 0505–0508, 0522")
                   .arg(activity.size() - 400)
                   .arg(activity.size());

        // This card leaves out 0005, which belongs between the two files it has. The reason must
        // list such a gap as well as what would follow the cut.
        const QByteArray signed_ = cardRecord(0x0002, 0, QByteArray(25, '\x01')) +
                                   cardFileWithSignature(0x0501, QByteArray(50, '\x02'));
        // The signature is the last 128 bytes, so removing 28 leaves 100 of them. The block is
        // then reported as cut and not as lacking a signature.
        QTest::newRow("card cut in a signature")
            << signed_.left(signed_.size() - 28)
            << QString("подпись блока 0501 обрезана на 100 байте из 128; нет блоков 0005, C100, "
                       "C108, 0520, 050E, 0521, 0502–0508, 0522");

        // The ring is filled with 0x11, not zeros, to keep it apart from the unused ring below. A
        // day record of length 0 gives no way to step to the next one, so no day can be read.
        QByteArray zeroLength(1000, '\x11');
        zeroLength.replace(0, 12, cardDayRecordAnnounced(0, 1600000000, QByteArray(8, '\0')));
        QTest::newRow("activity record of length 0")
            << cardWithActivity(cardActivityFile(0, 0, zeroLength))
            << QString("Данные активности повреждены: дни не прочитаны");
        // The opposite extreme: 65535 bytes cannot fit in a ring of about 1000.
        QByteArray overlong(1000, '\x11');
        overlong.replace(0, 12, cardDayRecordAnnounced(0xFFFF, 1600000000, QByteArray(8, '\0')));
        QTest::newRow("activity record of length 0xFFFF")
            << cardWithActivity(cardActivityFile(0, 0, overlong))
            << QString("Данные активности повреждены: дни не прочитаны");
        // An all-zero ring means no day was ever recorded. That is a complete card and must not be
        // reported as damage.
        QTest::newRow("never used activity ring")
            << cardWithActivity(cardActivityFile(0, 0, QByteArray(1000, '\0'))) << QString();
    }

    void whatIsMissingIsNamed()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        // An unreadable fixture would arrive here as empty bytes.
        QVERIFY(!bytes.isEmpty());
        const DddReport report = Decoder::decode(bytes, QStringLiteral("/x/f.ddd"), kDecodeNow);
        // A cut or damaged file must still be recognised as a card or a vehicle unit. Without a
        // known type the list of missing blocks would have no basis.
        QVERIFY(report.fileType != DddFileType::Unknown);
        QCOMPARE(report.incompleteReason, reason);
        const QVariantMap summary = report.summary();
        // The summary has the key just when there is something to say, so its presence alone can
        // serve as a test for an incomplete file.
        QCOMPARE(summary.contains(keys::incompleteReason), !reason.isEmpty());
        QCOMPARE(summary.value(keys::incompleteReason).toString(), reason);
    }

    void realFilesCutShortSayWhere_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        // The card's first 3000 bytes end in the signature of its events
        // file; the unit's in the signature of its second activity day.
        QTest::newRow("card") << "card-gen1-wrapped.ddd"
                              << "подпись блока 0502 обрезана на 59 байте из 128; нет блоков "
                                 "0503–0508, 0522";
        QTest::newRow("vehicle unit") << "vu-gen1-30days-activity.ddd"
                                      << "подпись блока 7602 обрезана на 19 байте из 128; нет "
                                         "блоков 7603–7605";
    }

    void realFilesCutShortSayWhere()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        const QByteArray whole = realFile(name);
        // Guards against a missing fixture and also against one so short that left(3000) would cut
        // nothing.
        QVERIFY2(whole.size() > 3000, qPrintable(name));
        const DddReport report =
            Decoder::decode(whole.left(3000), QStringLiteral("/x/cut.ddd"), kDecodeNow);
        QCOMPARE(report.incompleteReason, reason);
    }

    void damagedDaysAreLostAlone_data()
    {
        QTest::addColumn<QList<int>>("ringPositions");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("firstDay");
        QTest::addColumn<QString>("lastDay");
        QTest::addColumn<QString>("reason");
        // Ring positions of the 1st (oldest), 101st, 150th and 227th (newest)
        // day of the real card.
        const QString head = QStringLiteral("Данные активности повреждены: ");
        // The newest day at 1282 lies below the oldest at 1350, so the ring has wrapped and its
        // records run past the end back to the start. Only the length field is destroyed, so the
        // date is still in the record and can be named.
        QTest::newRow("oldest day")
            << QList<int>{1350} << 226 << "29.01.2022"
            << "28.04.2023" << head + "прочитано 226 дней из 227, потерян день 28.01.2022";
        QTest::newRow("101st day")
            << QList<int>{8396} << 226 << "28.01.2022"
            << "28.04.2023" << head + "прочитано 226 дней из 227, потерян день 25.05.2022";
        QTest::newRow("newest day")
            << QList<int>{1282} << 226 << "28.01.2022"
            << "27.04.2023" << head + "прочитано 226 дней из 227, потерян день 28.04.2023";
        // Two separate gaps test that reading picks up again after each damaged day. The sentence
        // also changes to the plural form and lists the dates oldest first.
        QTest::newRow("101st and 150th day")
            << QList<int>{8396, 10738} << 225 << "28.01.2022"
            << "28.04.2023"
            << head + "прочитано 225 дней из 227, потеряны дни 25.05.2022, 07.08.2022";
        // With both ends of the ring lost, the first and the last readable day each move by one.
        QTest::newRow("oldest and newest day")
            << QList<int>{1350, 1282} << 225 << "29.01.2022"
            << "27.04.2023"
            << head + "прочитано 225 дней из 227, потеряны дни 28.01.2022, 28.04.2023";
    }

    void damagedDaysAreLostAlone()
    {
        QFETCH(QList<int>, ringPositions);
        QFETCH(int, days);
        QFETCH(QString, firstDay);
        QFETCH(QString, lastDay);
        QFETCH(QString, reason);
        const QByteArray card = realCardWithDamagedDays(ringPositions);
        // realCardWithDamagedDays returns an empty array for a missing fixture or a position
        // outside the file.
        QVERIFY(!card.isEmpty());
        const DddReport report = Decoder::decode(card, QStringLiteral("/x/card.ddd"), kDecodeNow);
        QCOMPARE(report.incompleteReason, reason);
        QCOMPARE(report.activities.size(), days);
        // Oldest first, each day once.
        QDate previous;
        for (const QVariant& row : report.activities) {
            const QDate day =
                QDate::fromString(row.toMap().value(keys::activityRecordDate).toString(),
                                  QStringLiteral("dd.MM.yyyy"));
            QVERIFY(day.isValid());
            // The default QDate is invalid, which lets the first row pass. Later rows need only be
            // later, not the next day, since 227 records are spread over 456 calendar days.
            QVERIFY2(!previous.isValid() || day > previous, qPrintable(day.toString()));
            previous = day;
        }
        QCOMPARE(report.activities.first().toMap().value(keys::activityRecordDate).toString(),
                 firstDay);
        QCOMPARE(report.activities.last().toMap().value(keys::activityRecordDate).toString(),
                 lastDay);
        // Losing the newest day must also pull the end of the data back, to 27.04.2023 in those
        // rows. Only the beginning of the string is compared.
        QVERIFY(report.dataEndDate.startsWith(lastDay));
    }

    void realFilesCutAtBoundariesSayWhat_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("reason");
        const QString card = QStringLiteral("card-gen1-wrapped.ddd");
        const QString unit = QStringLiteral("vu-gen1-30days-activity.ddd");
        QTest::newRow("card: its ICC record only")
            << card << 30 << "нет блоков 0005, 0501, C100, C108, 0520, 050E, 0521, 0502–0508, 0522";
        // Two header bytes are enough to read the identifier, so the cut block is named and 0005
        // drops out of the list of missing ones.
        QTest::newRow("card: 2 bytes into the IC header")
            << card << 32
            << "заголовок блока 0005 обрезан на 2 байте из 5; нет блоков 0501, C100, C108, 0520, "
               "050E, 0521, 0502–0508, 0522";
        // One byte does not give an identifier. The sentence then refers to the block before, and
        // 0005 stays in the missing list.
        QTest::newRow("card: 1 byte into the IC header")
            << card << 31
            << "заголовок блока после 0002 обрезан на 1 байте из 5; нет блоков 0005, 0501, C100, "
               "C108, 0520, 050E, 0521, 0502–0508, 0522";
        // The record C100 starts at 191 and its data at 196, which leaves 300 - 196 = 104 bytes of
        // 194.
        QTest::newRow("card: in its card certificate")
            << card << 300
            << "блок C100 обрезан на 104 байте из 194; нет блоков C108, 0520, 050E, 0521, "
               "0502–0508, 0522";
        QTest::newRow("card: in the header of its CA certificate")
            << card << 394
            << "заголовок блока C108 обрезан на 4 байте из 5; нет блоков 0520, 050E, 0521, "
               "0502–0508, 0522";
        // The data of 0504 end at 4364 + 13780 = 18144. The file itself is whole, so only its
        // signature is reported, after the missing blocks.
        QTest::newRow("card: after the activity data, before their signature")
            << card << 18144 << "нет блоков 0505–0508, 0522; нет подписи блока 0504";
        QTest::newRow("card: 3 bytes into the activity signature's header")
            << card << 18147
            << "заголовок блока 0504 обрезан на 3 байте из 5; нет блоков 0505–0508, 0522";
        QTest::newRow("card: in the activity signature")
            << card << 18200
            << "подпись блока 0504 обрезана на 51 байте из 128; нет блоков 0505–0508, 0522";
        QTest::newRow("card: after EF 0504 and its signature")
            << card << 18277 << "нет блоков 0505–0508, 0522";
        QTest::newRow("card: without its specific conditions") << card << 26217 << "нет блока 0522";
        // The last signature record takes 5 + 128 = 133 bytes, and the whole card is 26635 bytes
        // long.
        QTest::newRow("card: without the last signature")
            << card << 26502 << "нет подписи блока 0522";
        // Negative sizes are not byte counts but select one of the cut positions worked out in the
        // test function, -1 being the first.
        QTest::newRow("unit: its overview only") << unit << -1 << "нет блоков 7602–7605";
        QTest::newRow("unit: overview and the activity days")
            << unit << -2 << "нет блоков 7603–7605";
        QTest::newRow("unit: without its technical data") << unit << -3 << "нет блока 7605";
        QTest::newRow("unit: a lone marker behind the technical data")
            << unit << -4 << "заголовок блока после 7605 обрезан на 1 байте из 2";
        // The technical data end with their signature, so 28 bytes less leave 100 of its 128.
        QTest::newRow("unit: in the signature of its technical data")
            << unit << 103348 - 28 << "подпись блока 7605 обрезана на 100 байте из 128";
    }

    void realFilesCutAtBoundariesSayWhat()
    {
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(QString, reason);
        QByteArray file = realFile(name);
        QVERIFY(!file.isEmpty());
        // Taking the positions from the decoded whole file keeps block offsets out of the table.
        // It does mean that these rows rely on the splitting being right.
        if (size < 0) {
            // Cut where the whole file's blocks begin: before the first
            // activity day, before the events, before the technical data;
            // or with one byte of a marker more than the whole file.
            const DddReport whole = Decoder::decode(file, QStringLiteral("/x/f.ddd"), kDecodeNow);
            QCOMPARE(whole.blocks.size(), 34);
            const int ends[] = {whole.blocks.at(1).offset, whole.blocks.at(31).offset,
                                whole.blocks.at(33).offset, int(file.size())};
            // Maps -1 to index 0 and -4 to index 3. A further negative row needs a further entry
            // in the array.
            size = ends[-size - 1];
            // The last entry equals the file size, where cutting would change nothing, so this
            // case adds the first byte of a marker instead.
            if (size == file.size())
                file.append('\x76');
            else
                file = file.left(size);
        } else {
            file = file.left(size);
        }
        const DddReport report = Decoder::decode(file, QStringLiteral("/x/cut.ddd"), kDecodeNow);
        QCOMPARE(report.incompleteReason, reason);
    }

    // Every cut at a record boundary of the real card, and 1 to 4 bytes into
    // each record's header, names what begins there.
    void everyCardCutIsNamed()
    {
        const QByteArray file = realFile("card-gen1-wrapped.ddd");
        const QList<CardRecordAt> records = cardRecordsOf(file);
        QCOMPARE(records.size(), 28);
        // Starts at the second record, because a cut before the first leaves an empty file and
        // there would be no previous id to name.
        for (qsizetype i = 1; i < records.size(); ++i) {
            const CardRecordAt& next = records.at(i);
            const QString previous = records.at(i - 1).id;
            // A header has five bytes, so 0 to 4 covers the clean boundary and each incomplete
            // header.
            for (int into = 0; into <= 4; ++into) {
                const DddReport report = Decoder::decode(file.left(next.offset + into),
                                                         QStringLiteral("/x/cut.ddd"), kDecodeNow);
                const QString reason = report.incompleteReason;
                const QString where =
                    QStringLiteral("%1 + %2: %3").arg(next.offset).arg(into).arg(reason);
                // The file's data are present when its signature is what comes next, so the id
                // must appear under the missing signatures and not under the missing blocks.
                if (into == 0 && next.type == 1)
                    QVERIFY2(reason.contains("нет подписи блока " + next.id) ||
                                 reason.contains("нет подписей блоков " + next.id),
                             qPrintable(where));
                else if (into == 0)
                    QVERIFY2(missingIds(reason).contains(next.id), qPrintable(where));
                else if (into == 1)
                    QVERIFY2(reason.startsWith("заголовок блока после " + previous +
                                               " обрезан на 1 байте из 5"),
                             qPrintable(where));
                else
                    QVERIFY2(reason.startsWith(QStringLiteral("заголовок блока %1 обрезан на %2 "
                                                              "байте из 5")
                                                   .arg(next.id)
                                                   .arg(into)),
                             qPrintable(where));
                // The card's number is its identification file's, or none.
                const bool identified = next.offset > records.at(6).offset;
                // Record 6 is the data of 0520. The card number can be read once that record is
                // complete, which holds for cuts at or behind the start of any later record, but
                // not for cuts in its own header.
                QCOMPARE(report.cardNumber.isEmpty(), !identified);
            }
        }
    }

    // Every cut of the real vehicle unit at a block boundary, and 1 to 4
    // bytes into each block's marker and data, names what is missing there.
    void everyUnitCutIsNamed()
    {
        const QByteArray file = realFile("vu-gen1-30days-activity.ddd");
        const DddReport whole = Decoder::decode(file, QStringLiteral("/x/f.ddd"), kDecodeNow);
        QCOMPARE(whole.blocks.size(), 34);
        for (qsizetype i = 1; i < whole.blocks.size(); ++i) {
            const DddBlock& next = whole.blocks.at(i);
            const QString previous = whole.blocks.at(i - 1).fileNumber;
            // A marker is two bytes, so 1 leaves half a marker, 2 leaves it bare, and 3 and 4 go
            // into the block's data.
            for (int into = 0; into <= 4; ++into) {
                const DddReport report = Decoder::decode(file.left(next.offset + into),
                                                         QStringLiteral("/x/cut.ddd"), kDecodeNow);
                const QString reason = report.incompleteReason;
                const QString where =
                    QStringLiteral("%1 + %2: %3").arg(next.offset).arg(into).arg(reason);
                if (into == 0) {
                    // A further activity day cannot be known to be missing;
                    // the kinds behind it are.
                    const QString missing =
                        next.fileNumber == "7602" && previous == "7602" ? "7603" : next.fileNumber;
                    // Between two days the expected id is 7603, but before the first day it is
                    // 7602, since then no activity block is there at all.
                    QVERIFY2(missingIds(reason).contains(missing), qPrintable(where));
                } else if (into == 1) {
                    QVERIFY2(reason.startsWith("заголовок блока после " + previous +
                                               " обрезан на 1 байте из 2"),
                             qPrintable(where));
                } else {
                    // Marker bytes count towards the block, so a cut right behind the marker reads
                    // as 2. The comparison stops before a total, which is given only where it can
                    // be computed.
                    QVERIFY2(reason.startsWith(QStringLiteral("блок %1 обрезан на %2 байте")
                                                   .arg(next.fileNumber)
                                                   .arg(into)),
                             qPrintable(where));
                }
            }
        }
    }

    void emptyFileSaysSo()
    {
        // The directory and the file in it are removed when this object goes out of scope, also
        // when a check returns early.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("empty.ddd"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QString error;
        // Uses decodeFile and a file on disk, not decode as elsewhere, because the message for an
        // empty file comes back through the error argument.
        const DddReport report = Decoder::decodeFile(path, kDecodeNow, &error);
        QCOMPARE(report.fileType, DddFileType::Unknown);
        QCOMPARE(error, QString("Файл пуст"));
    }
};

OVRANT_TEST_MAIN(TestDecoderIncomplete)
#include "tst_decoder_incomplete.moc"
