/*
 * Turns two-byte block ids into display names, tells second-generation and card records apart from
 * the rest, walks the short texts hidden in raw bytes and cuts files that begin 76 81 into blocks.
 * The names and tests are independent lookups that keep no state beyond constants built on first
 * use. The text walk reduces each window to its trimmed bytes, packs them into a fixed-size key
 * and builds a string only for a key not met before. The cutter works forward through the data,
 * each search starting where the previous part ended. Its caller has already appended the whole
 * file as block 7681, so the blocks cut here overlap that one.
 */
#include "ddd/ddd_block_names.h"
#include "bytes/byte_reader.h"
#include "ddd/ddd_ber.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace ovrant::ddd::detail {

namespace {

// Callers check the range first; outside it the shared reader gives 0.
uchar byteAt(const QByteArray& data, qsizetype index)
{
    return bytes::ByteReader(data).u8(index);
}

// The first byte is the high half: 76 01 gives 0x7601, the form the case labels and table keys
// below use.
quint16 idValue(const QByteArray& id)
{
    if (id.size() != 2)
        return 0xFFFF; // no valid id: never in a table
    return static_cast<quint16>((byteAt(id, 0) << 8) | byteAt(id, 1));
}

bool isPrintable(uchar b)
{
    return b >= 0x20 && b <= 0x7E;
}

// The characters QString::trimmed() removes, among the Latin-1 ones.
bool isLatin1Space(uchar b)
{
    return b == 0x20 || (b >= 0x09 && b <= 0x0D) || b == 0x85 || b == 0xA0;
}

// WindowKey holds exactly this many bytes in its two 64-bit halves, so a larger window needs a
// larger key as well.
constexpr int windowSize = 16;

// A trimmed window's bytes (at most 16) as a fixed-size value.
struct WindowKey {
    quint64 low = 0;
    quint64 high = 0;
    // Tells apart texts that differ only in trailing zero bytes, which trimming keeps: "AB" and
    // "AB" followed by 00 pack to the same halves but have lengths 2 and 3.
    int length = 0;
    bool operator==(const WindowKey&) const = default;
};

// Must cover the same fields as operator==, so that equal keys land in the same bucket of the
// QSet.
size_t qHash(const WindowKey& key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.low, key.high, key.length);
}

// The view must hold at most windowSize bytes, or the copy would run past the buffer. Unused bytes
// stay zero, so equal texts give equal keys. The halves follow the host's byte order, which is
// enough for comparing keys within one run.
WindowKey windowKey(QByteArrayView bytes)
{
    WindowKey key;
    key.length = int(bytes.size());
    uchar packed[windowSize] = {};
    std::copy(bytes.begin(), bytes.end(), packed);
    std::memcpy(&key.low, packed, sizeof key.low);
    std::memcpy(&key.high, packed + sizeof key.low, sizeof key.high);
    return key;
}

DddBlock extendedBlock(const QByteArray& data, const QString& fileNumber, const QString& name,
                       int occurrence, int offset, int length, int recordCount, int recordLength)
{
    DddBlock block;
    block.fileNumber = fileNumber;
    block.name = name;
    block.occurrence = occurrence;
    block.offset = offset;
    block.length = length;
    block.recordCount = recordCount;
    block.recordLength = recordLength;
    block.data = data.mid(offset, length);
    // Keeps these blocks out of the second-generation test, which looks for types 2 and 3.
    block.fileType = 0;
    return block;
}

} // namespace

QString blockName(const QByteArray& id)
{
    switch (idValue(id)) {
    case 0x7681:
        return QStringLiteral("Основные данные тахографа");
    case 0x7601:
        return QStringLiteral("Идентификация тахографа");
    case 0x7602:
        return QStringLiteral("Данные активности");
    case 0x7603:
        return QStringLiteral("События и неисправности");
    case 0x7604:
        return QStringLiteral("Детальная скорость");
    case 0x7605:
        return QStringLiteral("Калибровка и технические данные");
    default:
        return QStringLiteral("Блок DDD");
    }
}

QString driverBlockName(const QByteArray& id)
{
    static const QHash<quint16, QString> names{
        {0x0002, QStringLiteral("ICC")},
        {0x0005, QStringLiteral("IC")},
        {0xC209, QStringLiteral("Сертификат")},
        {0x0501, QStringLiteral("Идентификация приложения")},
        {0x0520, QStringLiteral("Идентификация")},
        {0x0521, QStringLiteral("Водительское удостоверение")},
        {0x0502, QStringLiteral("Данные событий")},
        {0x0503, QStringLiteral("Данные неисправностей")},
        {0x0504, QStringLiteral("Активность водителя")},
        {0x0505, QStringLiteral("Использованные автомобили")},
        {0x0506, QStringLiteral("Места")},
        {0x0508, QStringLiteral("Контрольная активность")},
        {0x0522, QStringLiteral("Особые условия")},
        {0x050E, QStringLiteral("Загрузка карты")},
        {0x0507, QStringLiteral("Текущее использование")},
        {0x0523, QStringLiteral("Использованные тахографы (Gen2)")},
        {0x0524, QStringLiteral("Места GNSS (Gen2)")},
    };
    if (id.size() == 2) {
        const auto it = names.constFind(idValue(id));
        if (it != names.constEnd())
            return *it;
    }
    // Also reached for an id that is not two bytes long; its hexadecimal text is then shorter or
    // longer than four digits.
    return QStringLiteral("Неизвестный блок %1").arg(QString::fromLatin1(id.toHex().toUpper()));
}

bool isSecondGenerationVuHeader(const QByteArray& data)
{
    if (data.size() < 2 || quint8(data[0]) != 0x76)
        return false;
    const quint8 id = quint8(data[1]);
    return (id >= 0x21 && id <= 0x25) || (id >= 0x31 && id <= 0x35);
}

bool isSecondGenerationCardBlock(const DddBlock& block)
{
    return block.fileType == 2 || block.fileType == 3 ||
           block.fileNumber == QLatin1String("0523") || block.fileNumber == QLatin1String("0524");
}

QStringList secondGenerationCardBlockIds(const DddReport& report)
{
    QStringList ids;
    // A vehicle-unit file with card records appended also gives an empty list here.
    if (report.fileType != DddFileType::DriverCard)
        return ids;
    for (const DddBlock& block : report.blocks) {
        // A data record and its signature share a file number, so the pair adds one id.
        if (isSecondGenerationCardBlock(block) && !ids.contains(block.fileNumber))
            ids.append(block.fileNumber);
    }
    return ids;
}

const QString& trailingCardDataText()
{
    static const QString text =
        QStringLiteral("Данные карты после блоков тахографа: записи повреждены, не разобраны");
    return text;
}

bool isCardRecordBlock(const DddBlock& block)
{
    // "RAW" already fails the length test, but "ASN1" has four characters and needs its own
    // comparison. The answer means something only for a vehicle-unit file; on a card, ordinary
    // records pass too.
    return block.fileNumber.size() == 4 && !block.fileNumber.startsWith(QLatin1String("76")) &&
           block.fileNumber != QLatin1String("RAW") && block.fileNumber != QLatin1String("ASN1");
}

bool isTachographMarker(const QByteArray& data, int pos)
{
    // Both marker bytes must lie inside the data. The 64-bit sum keeps pos + 1 from overflowing at
    // the largest int.
    if (pos < 0 || qint64(pos) + 1 >= data.size())
        return false;
    if (byteAt(data, pos) != 0x76)
        return false;
    const uchar kind = byteAt(data, pos + 1);
    return kind == 0x81 || (kind >= 0x01 && kind <= 0x05);
}

void forEachKnownHexCandidate(const QByteArray& data,
                              const std::function<bool(QByteArrayView)>& wanted,
                              const std::function<bool(const QString&)>& visit)
{
    if (data.size() < windowSize || !visit)
        return;
    // Texts already visited, remembered by their trimmed bytes: a Latin-1 text
    // has one character per byte, so equal texts are equal byte runs.
    QSet<WindowKey> seen;
    const uchar* const bytes = reinterpret_cast<const uchar*>(data.constData());
    // Printable bytes in the current window, kept as the window slides.
    int printable = 0;
    for (int i = 0; i < windowSize; ++i)
        printable += isPrintable(bytes[i]) ? 1 : 0;
    for (qsizetype start = 0;; ++start) {
        // The count lets windows without printable bytes be skipped without trimming them.
        if (printable > 0) {
            // The trimming of QString::trimmed(), on the bytes.
            int first = 0;
            int last = windowSize;
            while (first < last && isLatin1Space(bytes[start + first]))
                ++first;
            while (last > first && isLatin1Space(bytes[start + last - 1]))
                --last;
            const QByteArrayView trimmed(bytes + start + first, last - first);
            // A window of spaces counts as printable yet trims to nothing, hence the empty test.
            // The filter runs before the key is made, so rejected texts take no room in the set.
            if (!trimmed.isEmpty() && (!wanted || wanted(trimmed))) {
                const WindowKey key = windowKey(trimmed);
                // Padding makes one text fill many windows: 13 spaces, "ABC" and 13 more spaces
                // are 29 bytes, and all 14 windows trim to "ABC", which is visited once.
                if (!seen.contains(key)) {
                    seen.insert(key);
                    if (!visit(QString::fromLatin1(trimmed)))
                        return;
                }
            }
        }
        // Leaves after the last full window, before the slide below would read one byte past the
        // data.
        if (start + windowSize >= data.size())
            break;
        printable -= isPrintable(bytes[start]) ? 1 : 0;
        printable += isPrintable(bytes[start + windowSize]) ? 1 : 0;
    }
}

void forEachKnownHexCandidate(const QByteArray& data,
                              const std::function<bool(const QString&)>& visit)
{
    // An empty filter accepts every text.
    forEachKnownHexCandidate(data, std::function<bool(QByteArrayView)>(), visit);
}

void appendExtendedTachographBlocks(DddReport& report, const QByteArray& data)
{
    const int size = static_cast<int>(data.size());
    if (size <= 3 || byteAt(data, 0) != 0x76 || byteAt(data, 1) != 0x81)
        return;

    // Stays just behind the marker when no SEQUENCE follows, so the search for 76 84 still covers
    // the rest.
    int rootEnd = 2;
    BerNode root;
    int pos = 2;
    // Universal constructed tag 16 is a SEQUENCE. For 76 81 30 03 02 01 05 the parser moves pos
    // from 2 to 7, giving a block at offset 2 of length 5.
    if (parseBerNode(data, pos, size, root, 0) && pos > 2 && root.tagClass == 0 &&
        root.constructed && root.tag == 16) {
        rootEnd = pos;
        report.blocks.append(extendedBlock(data, QStringLiteral("ASN1"),
                                           QStringLiteral("ASN.1 сертификат тахографа"), 1, 2,
                                           rootEnd - 2, 1, rootEnd - 2));
    }

    // Starting behind the certificate keeps a 76 84 pair inside it from being taken as the block's
    // marker.
    const qsizetype p84 = data.indexOf(QByteArrayView("\x76\x84", 2), rootEnd);
    if (p84 < 0)
        return;
    qsizetype p85 = data.indexOf(QByteArrayView("\x76\x85", 2), p84 + 2);
    // Without a 76 85 the 7684 block runs to the end of the data, and the record loop below finds
    // nothing to do.
    if (p85 < 0)
        p85 = size;
    report.blocks.append(extendedBlock(data, QStringLiteral("7684"),
                                       QStringLiteral("Расширенные технические данные"), 1,
                                       int(p84), int(p85 - p84), -1, -1));

    constexpr int recordSize = 254;
    int p = int(p85);
    int index = 0;
    // Records must follow one another at exact 254-byte steps; the first step that does not land
    // on 76 85 ends the walk, and the bytes from there on get no block of their own.
    while (qint64(p) + 4 <= size && byteAt(data, p) == 0x76 && byteAt(data, p + 1) == 0x85) {
        const int remaining = size - p;
        const int length = std::min(recordSize, remaining);
        // The last record may be short while its recordLength stays 254: with records from 1000 in
        // 1600 bytes, the blocks start at 1000, 1254 and 1508, and the third has length 92.
        report.blocks.append(extendedBlock(data, QStringLiteral("7685"),
                                           QStringLiteral("Расширенная запись тахографа"), ++index,
                                           p, length, 1, recordSize));
        if (remaining < recordSize)
            break;
        p += recordSize;
    }
}

} // namespace ovrant::ddd::detail
