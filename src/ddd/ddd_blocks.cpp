#include "bytes/byte_reader.h"
#include "ddd/ddd_decoder.h"

#include "ddd/ddd_block_names.h"
#include "ddd/ddd_fields.h"

#include <QHash>

#include <algorithm>
#include <iterator>
#include <optional>

namespace ovrant::ddd {

namespace {

// Callers check the range first; outside it the shared reader gives 0.
quint8 byteAt(const QByteArray& data, qsizetype pos)
{
    return bytes::ByteReader(data).u8(pos);
}

QString hexId(const QByteArray& data, qsizetype pos)
{
    return QString::fromLatin1(data.mid(pos, 2).toHex().toUpper());
}

// ---------------------------------------------------------------------------
// Driver card

struct CardRecordShape {
    qint32 recordLength = 0;
    qint32 recordCount = 0;
};

CardRecordShape cardRecordShape(const QString& fileNumber, qint32 length)
{
    if (fileNumber == QLatin1String("0505"))
        return {31, length > 1 ? (length - 2) / 31 : 0};
    if (fileNumber == QLatin1String("0506"))
        return {10, length > 0 ? (length - 1) / 10 : 0};
    if (fileNumber == QLatin1String("0502") || fileNumber == QLatin1String("0503"))
        return {24, length / 24};
    return {};
}

// ---------------------------------------------------------------------------
// Vehicle unit

// Which block kind has begun last: 1 overview, 2 activities, 3 events and
// faults, 4 detailed speed, 5 technical data, 6 main data (76 81).
int stageOf(quint8 id)
{
    return id == 0x81 ? 6 : int(id);
}

// Whether a marker at pos starts a new block after a block of `stage`.
bool acceptedBoundary(const QByteArray& data, qsizetype pos, int stage)
{
    if (!detail::isTachographMarker(data, int(pos)))
        return false;
    switch (byteAt(data, pos + 1)) {
    case 0x02: {
        if (stage > 2 || pos + 6 > data.size())
            return false;
        const quint32 time = detail::readBe32(data, int(pos + 2));
        return time >= 1 && time <= 0xF0000000u;
    }
    case 0x03:
        return stage <= 3;
    case 0x04:
        return stage <= 4;
    case 0x05:
        return stage <= 5;
    case 0x81:
        return stage >= 5;
    default: // 76 01 only ever at offset 0
        return false;
    }
}

// Walks the first-generation layout of one transfer block from its own counts.
class LayoutCursor {
public:
    LayoutCursor(const QByteArray& data, qsizetype start) : m_data(data), m_pos(start + 2) {}

    void skip(qint64 bytes) { m_pos += bytes; }
    // A count of `width` bytes (big-endian) followed by that many records.
    void counted(int width, qint64 recordSize)
    {
        if (!m_ok || m_pos + width > m_data.size()) {
            m_ok = false;
            return;
        }
        qint64 count = byteAt(m_data, m_pos);
        if (width == 2)
            count = count * 256 + byteAt(m_data, m_pos + 1);
        m_pos += width + count * recordSize;
    }
    // Where the counts say the block ends, even beyond the data; none when
    // a count itself lies beyond them.
    std::optional<qint64> layoutEnd() const
    {
        if (!m_ok)
            return std::nullopt;
        return m_pos;
    }

private:
    const QByteArray& m_data;
    qint64 m_pos;
    bool m_ok = true;
};

constexpr qint64 signatureSize = 128;
constexpr qint64 certificateSize = 194;

// End of a first-generation transfer block as its counts give it, possibly
// beyond the data; none when a count lies beyond the data (or for 76 81,
// which has no such layout).
std::optional<qint64> gen1LayoutEnd(const QByteArray& data, qsizetype start)
{
    LayoutCursor cursor(data, start);
    switch (byteAt(data, start + 1)) {
    case 0x01:
        // certificates, vehicle identification, current time, downloadable
        // period, card slots status, download activity
        cursor.skip(2 * certificateSize + 17 + 15 + 4 + 8 + 1 + 58);
        cursor.counted(1, 98); // company locks
        cursor.counted(1, 31); // control activities
        break;
    case 0x02:
        cursor.skip(4 + 3);     // time of the day, odometer at midnight
        cursor.counted(2, 129); // card insertions and withdrawals
        cursor.counted(2, 2);   // activity change words
        cursor.counted(1, 28);  // places
        cursor.counted(2, 5);   // specific conditions
        break;
    case 0x03:
        cursor.counted(1, 82); // faults
        cursor.counted(1, 83); // events
        cursor.skip(9);        // over-speeding control
        cursor.counted(1, 31); // over-speeding events
        cursor.counted(1, 98); // time adjustments
        break;
    case 0x04:
        cursor.counted(2, 64); // speed blocks of one minute
        break;
    case 0x05:
        cursor.skip(116 + 20);  // identification, paired sensor
        cursor.counted(1, 167); // calibrations
        break;
    default:
        return std::nullopt;
    }
    cursor.skip(signatureSize);
    return cursor.layoutEnd();
}

// End of a first-generation transfer block computed from its counts, or none
// when the counts run past the data.
std::optional<qint64> gen1BlockEnd(const QByteArray& data, qsizetype start)
{
    const std::optional<qint64> end = gen1LayoutEnd(data, start);
    if (!end || *end > data.size())
        return std::nullopt;
    return end;
}

// A byte count as the page shows it: groups of three digits from 10 000 on.
QString byteCountText(qint64 count)
{
    QString text = QString::number(count);
    if (count < 10000)
        return text;
    for (qsizetype at = text.size() - 3; at > 0; at -= 3)
        text.insert(at, QChar(0x00A0));
    return text;
}

QString cutBlockText(const QString& fileNumber, qint64 present, std::optional<qint64> whole)
{
    QString text = QStringLiteral("блок %1 обрезан на %2 байте").arg(fileNumber).arg(present);
    if (whole)
        text += QStringLiteral(" из %1").arg(byteCountText(*whole));
    return text;
}

// "нет блока 7605", "нет блоков 7603–7605", "нет блоков 0505, 0507–0508".
QString missingBlocksText(const QList<quint16>& missing)
{
    QStringList parts;
    for (qsizetype i = 0; i < missing.size();) {
        qsizetype last = i;
        while (last + 1 < missing.size() && missing.at(last + 1) == missing.at(last) + 1)
            ++last;
        const QString first = QStringLiteral("%1").arg(missing.at(i), 4, 16, QLatin1Char('0'));
        parts << (last == i
                      ? first
                      : first + QChar(0x2013) +
                            QStringLiteral("%1").arg(missing.at(last), 4, 16, QLatin1Char('0')));
        i = last + 1;
    }
    if (parts.isEmpty())
        return {};
    const QString prefix =
        missing.size() == 1 ? QStringLiteral("нет блока ") : QStringLiteral("нет блоков ");
    return prefix + parts.join(QStringLiteral(", ")).toUpper();
}

// The elementary files a first-generation driver card download holds, in
// the order they are read from the card, and whether a signature record
// follows each.
struct CardFileNeed {
    quint16 id;
    bool signedFile;
};
constexpr CardFileNeed kCardFiles[] = {
    {0x0002, false}, {0x0005, false}, {0x0501, true}, {0xC100, false},
    {0xC108, false}, {0x0520, true},  {0x050E, true}, {0x0521, true},
    {0x0502, true},  {0x0503, true},  {0x0504, true}, {0x0505, true},
    {0x0506, true},  {0x0507, true},  {0x0508, true}, {0x0522, true},
};

QString idText(quint16 id)
{
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')).toUpper();
}

QString headerCutText(const QByteArray& data, qsizetype at, qsizetype headerSize,
                      const QString& after)
{
    const qsizetype present = data.size() - at;
    if (present >= 2) {
        return QStringLiteral("заголовок блока %1 обрезан на %2 байте из %3")
            .arg(hexId(data, at))
            .arg(present)
            .arg(headerSize);
    }
    if (after.isEmpty()) {
        return QStringLiteral("заголовок первого блока обрезан на %1 байте из %2")
            .arg(present)
            .arg(headerSize);
    }
    return QStringLiteral("заголовок блока после %1 обрезан на %2 байте из %3")
        .arg(after)
        .arg(present)
        .arg(headerSize);
}

// Names the files a driver card download must hold that this one lacks
// (`cut`, the file the download ends in, aside), then the signatures missing
// behind the files it holds.
void noteMissingCardFiles(DddReport& report, const QString& cut)
{
    QList<quint16> missing;
    QStringList unsignedFiles;
    for (const CardFileNeed& need : kCardFiles) {
        const QString number = idText(need.id);
        if (number == cut)
            continue;
        const auto holds = [&](qint32 type) {
            return std::any_of(report.blocks.cbegin(), report.blocks.cend(),
                               [&](const DddBlock& block) {
                                   return block.fileNumber == number && block.fileType == type;
                               });
        };
        if (!holds(0))
            missing << need.id;
        else if (need.signedFile && !holds(1))
            unsignedFiles << number;
    }
    report.noteIncomplete(missingBlocksText(missing));
    if (unsignedFiles.size() == 1)
        report.noteIncomplete(QStringLiteral("нет подписи блока ") + unsignedFiles.first());
    else if (!unsignedFiles.isEmpty())
        report.noteIncomplete(QStringLiteral("нет подписей блоков ") +
                              unsignedFiles.join(QStringLiteral(", ")));
}

// True when a card elementary-file record header with a known file id and a
// record type of 0..3 starts at pos.
bool startsKnownCardRecord(const QByteArray& data, qsizetype pos)
{
    if (pos < 0 || pos + 5 > data.size() || byteAt(data, pos + 2) > 3)
        return false;
    // Tried at every byte of a block: the id is compared as a number, without
    // making its display name (the ids driverBlockName names).
    static constexpr quint16 knownIds[] = {0x0002, 0x0005, 0xC100, 0xC108, 0xC209, 0x0501, 0x0520,
                                           0x0521, 0x0502, 0x0503, 0x0504, 0x0505, 0x0506, 0x0508,
                                           0x0522, 0x050E, 0x0507, 0x0523, 0x0524};
    const quint16 id = quint16(byteAt(data, pos) << 8 | byteAt(data, pos + 1));
    return std::find(std::begin(knownIds), std::end(knownIds), id) != std::end(knownIds);
}

// True when the bytes from pos to the end are whole card records, one after
// the other, the first of them with a known file id.
bool isCardRecordChain(const QByteArray& data, qsizetype pos)
{
    if (!startsKnownCardRecord(data, pos))
        return false;
    const qsizetype size = data.size();
    while (pos < size) {
        if (pos + 5 > size || byteAt(data, pos + 2) > 3)
            return false;
        const qint32 length = qint32(byteAt(data, pos + 3)) * 256 + byteAt(data, pos + 4);
        if (length < 1 || pos + 5 + length > size)
            return false;
        pos += 5 + length;
    }
    return true;
}

// Where card records begin behind the last vehicle-unit block (the card
// data of a combined download follow it without a header of their own): at
// the block's computed end, else at the first place from which the rest of
// the file is a chain of card records. -1 when there is none.
qsizetype cardDataStart(const QByteArray& data, qsizetype lastBlockStart)
{
    const std::optional<qint64> end = gen1BlockEnd(data, lastBlockStart);
    if (end && *end < data.size() && isCardRecordChain(data, qsizetype(*end)))
        return qsizetype(*end);
    for (qsizetype p = lastBlockStart + 2; p + 5 <= data.size(); ++p) {
        if (isCardRecordChain(data, p))
            return p;
    }
    return -1;
}

// A vehicle-unit download holds 76 01 to 76 05, in that order, each whole
// with its signature. Names a last block cut short (in its data or in its
// signature), the header of a next block cut short, and the kinds missing.
void noteTachographCompleteness(DddReport& report, const QByteArray& data,
                                const QList<qsizetype>& boundaries, qsizetype vuEnd)
{
    const qsizetype size = data.size();
    const qsizetype last = boundaries.last();
    quint8 cutKind = 0;
    if (vuEnd == size) {
        const quint8 kind = byteAt(data, last + 1);
        const std::optional<qint64> end = gen1LayoutEnd(data, last);
        if (kind >= 0x01 && kind <= 0x05 && (!end || *end > size)) {
            cutKind = kind;
            if (end && *end - signatureSize < size) {
                report.noteIncomplete(QStringLiteral("подпись блока %1 обрезана на %2 байте из %3")
                                          .arg(hexId(data, last))
                                          .arg(size - (*end - signatureSize))
                                          .arg(signatureSize));
            } else {
                report.noteIncomplete(
                    cutBlockText(hexId(data, last), size - last,
                                 end ? std::optional<qint64>(*end - last) : std::nullopt));
            }
        } else if (kind >= 0x01 && kind <= 0x05 && end && *end < size &&
                   byteAt(data, qsizetype(*end)) == 0x76) {
            // After a whole block the file holds the start of another that
            // the splitter could not take as one: its marker alone, or an
            // activity block too short for its date.
            const qsizetype at = qsizetype(*end);
            const quint8 next = size - at >= 2 ? byteAt(data, at + 1) : 0;
            if (size - at < 2) {
                report.noteIncomplete(headerCutText(data, at, 2, hexId(data, last)));
            } else if (next >= 0x01 && next <= 0x05) {
                cutKind = next;
                report.noteIncomplete(cutBlockText(hexId(data, at), size - at, std::nullopt));
            }
        }
    }
    QList<quint16> missing;
    for (quint8 kind = 0x02; kind <= 0x05; ++kind) {
        const bool present = kind == cutKind ||
                             std::any_of(boundaries.cbegin(), boundaries.cend(), [&](qsizetype at) {
                                 return byteAt(data, at + 1) == kind;
                             });
        if (!present)
            missing << quint16(0x7600 + kind);
    }
    report.noteIncomplete(missingBlocksText(missing));
}

} // namespace

void Decoder::splitDriverCardBlocks(DddReport& report, const QByteArray& data)
{
    QString cutFile; // the file the download ends in, when it ends inside one
    QHash<QString, qint32> counts;
    const qsizetype size = data.size();
    bool found = false;
    qsizetype p = 0;
    // Where the records that follow one another without a gap end.
    qsizetype chainEnd = 0;
    while (p + 5 <= size) {
        const qint32 length = qint32(byteAt(data, p + 3)) * 256 + byteAt(data, p + 4);
        if (length >= 1 && p + 5 + length > size && p == chainEnd &&
            startsKnownCardRecord(data, p)) {
            // The file ends inside a record that follows the others: the
            // file is cut; what follows is that record's own data.
            const QString cut = hexId(data, p);
            // Type 1 is the signature record of the file before it.
            report.noteIncomplete(
                byteAt(data, p + 2) == 1
                    ? QStringLiteral("подпись блока %1 обрезана на %2 байте из %3")
                          .arg(cut)
                          .arg(size - p - 5)
                          .arg(byteCountText(length))
                    : cutBlockText(cut, size - p - 5, length));
            cutFile = cut;
            break;
        }
        if (length < 1 || p + 5 + length > size) {
            ++p;
            continue;
        }
        const QString fileNumber = hexId(data, p);
        const CardRecordShape shape = cardRecordShape(fileNumber, length);
        report.blocks.append(DddBlock{fileNumber, detail::driverBlockName(data.mid(p, 2)),
                                      ++counts[fileNumber], qint32(p), length, shape.recordCount,
                                      shape.recordLength, data.mid(p + 5, length),
                                      qint32(byteAt(data, p + 2))});
        found = true;
        p += 5 + length;
        chainEnd = p;
    }
    // The file ends inside the 5-byte header of a record that follows the
    // others.
    if (cutFile.isEmpty() && p == chainEnd && p < size && p + 5 > size) {
        const QString after = report.blocks.isEmpty() ? QString() : report.blocks.last().fileNumber;
        report.noteIncomplete(headerCutText(data, p, 5, after));
        if (size - p >= 2)
            cutFile = hexId(data, p);
    }
    noteMissingCardFiles(report, cutFile);
    if (!found) {
        report.blocks.append(DddBlock{QStringLiteral("RAW"),
                                      QStringLiteral("Данные карты водителя"), 1, 0, qint32(size),
                                      -1, -1, data, 0});
    }
}

void Decoder::splitTachographBlocks(DddReport& report, const QByteArray& data)
{
    const qsizetype size = data.size();
    const bool hasMarker = size >= 2 && byteAt(data, 0) == 0x76;
    if (hasMarker && byteAt(data, 1) == 0x81) {
        report.blocks.append(DddBlock{QStringLiteral("7681"), detail::blockName(data.left(2)), 1, 0,
                                      qint32(size), -1, -1, data, 0});
        detail::appendExtendedTachographBlocks(report, data);
        return;
    }
    if (!hasMarker || byteAt(data, 1) != 0x01) {
        report.blocks.append(DddBlock{QStringLiteral("RAW"), QStringLiteral("Данные тахографа"), 1,
                                      0, qint32(size), -1, -1, data, 0});
        return;
    }

    // A block ends where its own counts say, when that end is the end of the
    // file or an acceptable next marker; otherwise at the next acceptable
    // marker. So a pair 76 0x inside a block's data (a speed of 118 km/h, an
    // activity word, a time) does not cut a block whose layout is intact.
    QList<qsizetype> boundaries{0};
    int stage = 1;
    qsizetype start = 0;
    while (true) {
        const std::optional<qint64> end = gen1BlockEnd(data, start);
        if (end && *end == size)
            break;
        if (end && *end > start + 2 && acceptedBoundary(data, *end, stage)) {
            start = qsizetype(*end);
            boundaries.append(start);
            stage = stageOf(byteAt(data, start + 1));
            continue;
        }
        qsizetype next = -1;
        for (qsizetype p = data.indexOf('\x76', start + 2); p >= 0 && p + 1 < size;
             p = data.indexOf('\x76', p + 1)) {
            if (acceptedBoundary(data, p, stage)) {
                next = p;
                break;
            }
        }
        if (next < 0)
            break;
        start = next;
        boundaries.append(start);
        stage = stageOf(byteAt(data, start + 1));
    }

    // Card records behind the last block are split off as the card's own;
    // bytes that start like one but do not form whole records are kept as
    // one raw block. Neither is ever glued to a vehicle-unit block.
    qsizetype vuEnd = size;
    bool cardChain = false;
    const qsizetype cardStart = cardDataStart(data, boundaries.last());
    if (cardStart > boundaries.last()) {
        vuEnd = cardStart;
        cardChain = true;
    } else if (const std::optional<qint64> end = gen1BlockEnd(data, boundaries.last());
               end && *end < size && startsKnownCardRecord(data, qsizetype(*end))) {
        vuEnd = qsizetype(*end);
    }

    noteTachographCompleteness(report, data, boundaries, vuEnd);

    QHash<QString, qint32> counts;
    for (qsizetype i = 0; i < boundaries.size(); ++i) {
        const qsizetype offset = boundaries.at(i);
        const qsizetype blockEnd = i + 1 < boundaries.size() ? boundaries.at(i + 1) : vuEnd;
        const QString fileNumber = hexId(data, offset);
        report.blocks.append(DddBlock{fileNumber, detail::blockName(data.mid(offset, 2)),
                                      ++counts[fileNumber], qint32(offset),
                                      qint32(blockEnd - offset), -1, -1,
                                      data.mid(offset, blockEnd - offset), 0});
    }
    if (vuEnd == size)
        return;
    const QByteArray tail = data.mid(vuEnd);
    if (!cardChain) {
        report.blocks.append(DddBlock{QStringLiteral("RAW"), detail::trailingCardDataText(), 1,
                                      qint32(vuEnd), qint32(tail.size()), -1, -1, tail, 0});
        return;
    }
    DddReport card;
    splitDriverCardBlocks(card, tail);
    for (DddBlock& block : card.blocks) {
        block.offset += qint32(vuEnd);
        report.blocks.append(std::move(block));
    }
}

} // namespace ovrant::ddd
