/*
 * Checks the sync package format from both sides: packages made by writePackage() are compared
 * with fixed byte offsets or read back, and byte arrays built by hand from RawPackage go through
 * readPackageFrom() in memory. In this layout a string is a 4-byte big-endian byte length followed
 * by UTF-16 units, and file content is such a length followed by the raw bytes. The remaining
 * tests make a write, an open or a folder creation fail and check the error text, and for the
 * failed write also what is left on disk. Tests that touch the disk work in their own temporary
 * folder, so they can run in any order.
 */
#include "file_size_limit.h"
#include "sync/sync_package.h"
#include "test_main.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

using namespace ovrant::sync;

namespace {

// A package written field by field, independently of the writer, so that the
// reader is checked against the layout rather than against itself.
struct RawPackage {
    // These defaults form a valid header of 22 + 1 + 24 characters. With three 4-byte lengths and
    // the 4-byte count that is 12 + 94 + 4 = 110 bytes.
    QString magic = QStringLiteral("OVRANT_SYNC_PACKAGE_V1");
    QString version = QStringLiteral("1");
    QString created = QStringLiteral("2026-12-15T07:16:07.123Z");
    // Set separately from entries, so that a package can announce more entries than it holds.
    quint32 count = 0;
    QList<QPair<QString, QByteArray>> entries;
    QByteArray tail;

    QByteArray bytes() const
    {
        QByteArray out;
        QDataStream stream(&out, QIODevice::WriteOnly);
        // The version is fixed because QDataStream otherwise takes the default of the Qt library
        // in use, and the stored form could then change with it.
        stream.setVersion(19);
        stream << magic << version << created << count;
        for (const auto& [path, data] : entries)
            stream << path << data;
        return out + tail;
    }
};

// High byte first, without a length in front: callers check the length field on its own. For "1"
// the result is 00 31.
QByteArray utf16(const QString& text)
{
    QByteArray out;
    for (QChar c : text) {
        out.append(char(c.unicode() >> 8));
        out.append(char(c.unicode() & 0xff));
    }
    return out;
}

QByteArray be32(quint32 value)
{
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

// The buffer gets its bytes before it is opened, since QBuffer ignores setData() on an open
// buffer.
bool readBytes(const QByteArray& bytes, QList<PackageEntry>* entries, QString* error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readPackageFrom(buffer, entries, error);
}

// A file that cannot be opened gives the same empty result as an empty file, so callers compare
// with content or a size that is not empty.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

// QtTest runs the private slots as tests. A slot ending in _data only fills the table for the slot
// of the same name, which then runs once per row.
class TestSyncPackage : public QObject {
    Q_OBJECT

private slots:
    void headerHasTheExchangeLayout();
    void writtenPackageReadsBackInOrder();
    void readerChecksEveryField_data();
    void readerChecksEveryField();
    void acceptsTheLargestEntryCount();
    void failedWriteLeavesTheOlderPackage();
    void missingFileIsReportedWithItsReason();
    void parentFolderThatCannotBeMade();
};

void TestSyncPackage::headerHasTheExchangeLayout()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.osync"));
    const QList<PackageEntry> entries{{QStringLiteral("db/SettingsDB.db"), QByteArray("xyz")}};
    QString error;
    QVERIFY2(writePackage(path, entries, &error), qPrintable(error));
    const QByteArray bytes = fileBytes(path);

    // 0x2C is 44: the length counts bytes, not characters, and the magic has 22 characters of two
    // bytes.
    QCOMPARE(bytes.mid(0, 4), be32(0x2C));
    QCOMPARE(bytes.mid(4, 44), utf16(QStringLiteral("OVRANT_SYNC_PACKAGE_V1")));
    QCOMPARE(bytes.mid(48, 4), be32(0x02));
    QCOMPARE(bytes.mid(52, 2), QByteArray::fromHex("0031"));
    QCOMPARE(bytes.mid(54, 4), be32(0x30));
    QString time;
    // The time differs from run to run, so its 24 characters (bytes 58 to 105) are decoded and
    // matched by form only. The quint8 casts keep a byte above 0x7F from being sign-extended when
    // the two halves are joined.
    for (int i = 58; i < 106; i += 2)
        time.append(QChar(quint16((quint8(bytes[i]) << 8) | quint8(bytes[i + 1]))));
    QVERIFY2(
        QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"))
            .match(time)
            .hasMatch(),
        qPrintable(time));
    QCOMPARE(bytes.mid(106, 4), be32(1));
    QCOMPARE(bytes.mid(110, 4), be32(2 * 16));
    QCOMPARE(bytes.mid(114, 32), utf16(QStringLiteral("db/SettingsDB.db")));
    QCOMPARE(bytes.mid(146, 4), be32(3));
    QCOMPARE(bytes.mid(150), QByteArray("xyz"));
}

void TestSyncPackage::writtenPackageReadsBackInOrder()
{
    QTemporaryDir dir;
    // The folder does not exist yet: the writer creates it.
    const QString path = dir.filePath(QStringLiteral("new/folder/b.osync"));
    // The order is deliberately not alphabetical, so a writer or reader that sorted would fail.
    // The list also covers content above 64 KiB, a path outside ASCII and a file without content.
    const QList<PackageEntry> entries{
        {QStringLiteral("files/XML/b.xml"), QByteArray("second")},
        {QStringLiteral("db/MasterDB.db"), QByteArray(70000, '\x5a')},
        {QStringLiteral("files/DATA/пусто.ddd"), QByteArray()},
    };
    QString error;
    QVERIFY2(writePackage(path, entries, &error), qPrintable(error));
    QList<PackageEntry> read;
    QVERIFY2(readPackage(path, &read, &error), qPrintable(error));
    QCOMPARE(read.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(read[i].path, entries[i].path);
        QCOMPARE(read[i].data, entries[i].data);
    }

    // The list still holds three entries from the first read, so this also shows that reading
    // replaces the old contents instead of appending. What remains on disk is the bare 110-byte
    // header.
    QVERIFY(writePackage(path, {}, &error));
    QVERIFY(readPackage(path, &read, &error));
    QVERIFY(read.isEmpty());
    QCOMPARE(fileBytes(path).size(), 110);
}

void TestSyncPackage::readerChecksEveryField_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error"); // empty: accepted
    QTest::addColumn<int>("entries");

    const QString notPackage = QStringLiteral("Файл не является пакетом Ovrant.");
    const QString badPath = QStringLiteral("Пакет содержит повреждённый путь.");
    RawPackage one;
    one.count = 1;
    one.entries = {{QStringLiteral("files/DATA/a.ddd"), QByteArray("abc")}};

    QTest::newRow("empty file") << QByteArray() << notPackage << 0;
    // The explicit length 16 keeps the zero byte that ends the SQLite signature.
    QTest::newRow("another kind of file") << QByteArray("SQLite format 3\0", 16) << notPackage << 0;
    RawPackage small = one;
    small.magic = QStringLiteral("ovrant_sync_package_v1");
    QTest::newRow("magic in small letters") << small.bytes() << notPackage << 0;
    RawPackage v2 = one;
    v2.version = QStringLiteral("2");
    QTest::newRow("version 2") << v2.bytes() << notPackage << 0;
    RawPackage blank = one;
    blank.version = QStringLiteral(" 1");
    QTest::newRow("version with a blank") << blank.bytes() << notPackage << 0;
    RawPackage many;
    // No entry follows the header. A reader that started on the entries before checking the count
    // would report a damaged path instead.
    many.count = 100001;
    QTest::newRow("100001 entries, refused before any is read")
        << many.bytes() << QStringLiteral("Пакет содержит слишком много файлов.") << 0;
    RawPackage dots = one;
    // The dots are part of a longer name and do not lead to a parent folder, yet the path is
    // refused: two dots in a row are enough.
    dots.entries[0].first = QStringLiteral("files/XML/a..b.xml");
    QTest::newRow("two dots in a file name") << dots.bytes() << badPath << 0;
    RawPackage rooted = one;
    rooted.entries[0].first = QStringLiteral("/db/x");
    QTest::newRow("leading slash") << rooted.bytes() << badPath << 0;
    RawPackage backslash = one;
    backslash.entries[0].first = QStringLiteral("\\db\\x");
    QTest::newRow("leading backslash") << backslash.bytes() << badPath << 0;
    RawPackage empty = one;
    // A null string is stored as the length 0xFFFFFFFF with nothing after it, which is a different
    // form from the length 0 of the next row. Both must be refused.
    empty.entries[0].first = QString();
    QTest::newRow("null path") << empty.bytes() << badPath << 0;
    empty.entries[0].first = QStringLiteral("");
    QTest::newRow("empty path") << empty.bytes() << badPath << 0;
    // The stored length still says 3, but only two bytes of "abc" are left.
    QTest::newRow("data cut short") << one.bytes().chopped(1) << badPath << 0;
    RawPackage missing = one;
    missing.count = 2;
    QTest::newRow("fewer entries than announced") << missing.bytes() << badPath << 0;
    RawPackage trailing = one;
    trailing.tail = QByteArray("garbage after the last entry");
    QTest::newRow("trailing bytes ignored") << trailing.bytes() << QString() << 1;
    RawPackage nullTime = one;
    nullTime.created = QString();
    QTest::newRow("null creation time") << nullTime.bytes() << QString() << 1;
    RawPackage nullData;
    nullData.count = 1;
    QByteArray nullArray = nullData.bytes();
    {
        QDataStream stream(&nullArray, QIODevice::Append);
        stream.setVersion(19);
        stream << QStringLiteral("files/DATA/e.ddd");
    }
    // 0xFFFFFFFF is the length QDataStream uses for a null array. It must not be taken for a size
    // of 4 GiB.
    nullArray += be32(0xFFFFFFFF);
    QTest::newRow("null array reads as empty content") << nullArray << QString() << 1;
    QTest::newRow("zero entries") << RawPackage().bytes() << QString() << 0;
}

void TestSyncPackage::readerChecksEveryField()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QFETCH(int, entries);
    QList<PackageEntry> read;
    QString text;
    const bool ok = readBytes(bytes, &read, &text);
    // An empty error column means the row must be accepted, so the result and the column have to
    // agree before the text or the entries are looked at.
    QCOMPARE(ok, error.isEmpty());
    if (!ok) {
        QCOMPARE(text, error);
        return;
    }
    QCOMPARE(read.size(), entries);
    for (const PackageEntry& entry : read)
        QVERIFY(!entry.path.isEmpty());
}

void TestSyncPackage::acceptsTheLargestEntryCount()
{
    RawPackage full;
    // The header announces the limit itself, which is still allowed.
    full.count = kMaxPackageEntries;
    QByteArray bytes = full.bytes();
    QByteArray entry;
    {
        QDataStream stream(&entry, QIODevice::WriteOnly);
        stream.setVersion(19);
        stream << QStringLiteral("files/DATA/x") << QByteArray("1");
    }
    // One entry takes 4 + 24 + 4 + 1 = 33 bytes. Reserving the total avoids repeated reallocation
    // in the loop. All entries share one path, so the reader must also accept duplicates.
    bytes.reserve(bytes.size() + entry.size() * qsizetype(kMaxPackageEntries));
    for (quint32 i = 0; i < kMaxPackageEntries; ++i)
        bytes += entry;
    QList<PackageEntry> read;
    QString error;
    QVERIFY2(readBytes(bytes, &read, &error), qPrintable(error));
    QCOMPARE(read.size(), qsizetype(kMaxPackageEntries));
    QCOMPARE(read.last().data, QByteArray("1"));
}

void TestSyncPackage::failedWriteLeavesTheOlderPackage()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.osync"));
    QString error;
    QVERIFY(writePackage(path, {{QStringLiteral("files/XML/old.xml"), QByteArray("old")}}, &error));
    const QByteArray before = fileBytes(path);
    {
        // The new content is 65536 bytes against a limit of 4096, so the write cannot complete.
        // The block ends the limit's lifetime before the results are checked.
        ovrant::test::FileSizeLimit limit(4096);
        QVERIFY(limit.active());
        QVERIFY(!writePackage(path, {{QStringLiteral("db/VehicleDB.db"), QByteArray(65536, 'v')}},
                              &error));
    }
    QCOMPARE(error, QStringLiteral("Не удалось записать пакет синхронизации."));
    QCOMPARE(fileBytes(path), before);
    // Hidden files are listed too, so a temporary file left by the failed write would be noticed.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, QStringList{QStringLiteral("c.osync")});
}

void TestSyncPackage::missingFileIsReportedWithItsReason()
{
    QTemporaryDir dir;
    QList<PackageEntry> read;
    QString error;
    QVERIFY(!readPackage(dir.filePath(QStringLiteral("none.osync")), &read, &error));
    QCOMPARE(error, QStringLiteral("Не удалось открыть пакет: файл не найден"));
}

void TestSyncPackage::parentFolderThatCannotBeMade()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plain"));
    {
        // A regular file where a folder is needed makes the creation fail even for root, which
        // file modes would not.
        QFile plain(file);
        QVERIFY(plain.open(QIODevice::WriteOnly));
    }
    QString error;
    // The argument is the path of a file. Only its parent is to be made, so the message names
    // "plain/sub" and not "x.osync".
    QVERIFY(!ensureParent(file + QStringLiteral("/sub/x.osync"), &error));
    QCOMPARE(error, QStringLiteral("Не удалось создать каталог: %1").arg(file + "/sub"));
    // Here the parent itself already exists, but as a file. Existence alone must not pass for a
    // usable folder.
    QVERIFY(!writePackage(file + QStringLiteral("/x.osync"), {}, &error));
    QCOMPARE(error, QStringLiteral("Не удалось создать каталог: %1").arg(file));
    QVERIFY(ensureParent(dir.filePath(QStringLiteral("a/b/c.osync")), &error));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("a/b"))).isDir());
}

// The .moc include below supplies the meta-object code for the Q_OBJECT class, which is needed
// because the class is defined in a source file and not in a header.
OVRANT_TEST_MAIN(TestSyncPackage)
#include "tst_sync_package.moc"
