/*
 * Keeps decoded reports in an SQLite database: it creates and extends the schema, looks for a
 * stored copy of a report, and writes dataset rows, sections and the report's single values. The
 * store helpers turn reports and rows into table names, dates and JSON text, and the DddRepository
 * methods run the SQL and leave their error text in m_lastError. The constructor opens the
 * connection and brings the schema up to date; a failure there stays in m_schemaError, from which
 * writable() refuses writing. saveSections() writes the DddReportMeta row whose JSON
 * findDuplicateReport() searches.
 */
#include "ddd/ddd_repository.h"

#include "ddd/ddd_repository_internal.h"
#include "storage/database_catalog.h"
#include "storage/sql_records.h"

#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>
#include <limits>

namespace ovrant::ddd {
namespace store {

// The code is stored in the ReportType columns, so changing it would cut existing rows off from
// their report. Unknown falls to 1 like a driver card, which is why findDuplicateReport() turns
// Unknown away before it asks for the code.
int reportTypeCode(DddFileType type)
{
    return type == DddFileType::Tachograph ? 2 : 1;
}

QString reportTypeName(DddFileType type)
{
    return type == DddFileType::Tachograph ? QStringLiteral("Тахограф")
                                           : QStringLiteral("Карта водителя");
}

// Splits the types exactly as reportTypeCode() does, so code and table agree. Each report table
// counts its own ReportId, so id 5 can exist in both, and only id and type together name a report.
QString reportTable(DddFileType type)
{
    return type == DddFileType::Tachograph ? QStringLiteral("TachographReports")
                                           : QStringLiteral("DriverCardReports");
}

// A valid date-time is returned as it is. Anything else is read as trimmed text, first by the
// fixed forms, then by Qt's ISO parser. Blank text and text that nothing can parse give an invalid
// QDateTime, so callers have to check isValid().
QDateTime storedDateTime(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime direct = value.toDateTime();
        if (direct.isValid())
            return direct;
    }
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return {};
    struct Form {
        const char* pattern;
        bool utc;
    };
    // Tried from top to bottom, and the first form that parses wins. The day-first forms are read
    // as local time, the year-first ones as UTC, so "2024-03-05" becomes midnight UTC of that day.
    static const Form forms[] = {
        {"yyyy-MM-dd HH:mm:ss.zzz", true}, {"yyyy-MM-dd HH:mm:ss", true},
        {"yyyy-MM-ddTHH:mm:ss.zzz", true}, {"yyyy-MM-ddTHH:mm:ss", true},
        {"dd.MM.yyyy HH:mm:ss", false},    {"dd.MM.yyyy H:mm:ss", false},
        {"dd.MM.yyyy HH:mm", false},       {"yyyy-MM-dd", true},
    };
    for (const Form& form : forms) {
        // SQLite writes its CURRENT_TIMESTAMP in UTC; reading it as local
        // time would shift every saved report by the zone's offset, and a
        // time in the local clock's spring-forward gap would not parse at all.
        const QDateTime parsed =
            form.utc
                ? QDateTime::fromString(text + QStringLiteral(" UTC"),
                                        QString::fromLatin1(form.pattern) + QStringLiteral(" t"))
                : QDateTime::fromString(text, QString::fromLatin1(form.pattern));
        if (parsed.isValid())
            return parsed;
    }
    // Text with its own offset or a trailing Z fits none of the fixed forms and is read here,
    // where the offset counts.
    const QDateTime withMs = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (withMs.isValid())
        return withMs;
    return QDateTime::fromString(text, Qt::ISODate);
}

// Gives the query's current row under its column names and again with the first letter lowered, so
// "ReportId" can also be read as "reportId". Only that one letter changes: "VIN" becomes "vIN",
// and "vin" is found only by a lookup that ignores case, such as textValue(). The query must stand
// on a row, and the record must list its columns in the same order.
QVariantMap normalizeLegacyRow(const QSqlRecord& record, const QSqlQuery& query)
{
    QVariantMap row;
    for (int i = 0; i < record.count(); ++i) {
        const QString name = record.fieldName(i);
        const QVariant value = query.value(i);
        row.insert(name, value);
        if (!name.isEmpty()) {
            const QString alias = name.left(1).toLower() + name.mid(1);
            // A real column wins over an alias: one that came earlier is not overwritten here, and
            // one that comes later replaces the alias through its own insert. A name that already
            // starts in lower case is its own alias and is skipped here too.
            if (!row.contains(alias))
                row.insert(alias, value);
        }
    }
    return row;
}

// Gathers the report's single values, its printable strings and its analysis, but no datasets or
// blocks. saveSections() stores the result as JSON, and findDuplicateReport() reads
// "sourceFingerprint" and "filePath" back out of it by name, so renaming either key would break
// the search for duplicates.
QVariantMap scalarMap(const DddReport& r)
{
    // Nested instead of merged, because keys such as "vin" and "cardNumber" also occur in the
    // outer map, where they carry the report's own fields.
    QVariantMap identity{
        {QStringLiteral("version"), r.asn1Identity.version},
        {QStringLiteral("vin"), r.asn1Identity.vin},
        {QStringLiteral("registrationNumber"), r.asn1Identity.registrationNumber},
        {QStringLiteral("vehicleFirstUseDate"), r.asn1Identity.vehicleFirstUseDate},
        {QStringLiteral("driverSurname"), r.asn1Identity.driverSurname},
        {QStringLiteral("driverFirstName"), r.asn1Identity.driverFirstName},
        {QStringLiteral("cardNumber"), r.asn1Identity.cardNumber},
        {QStringLiteral("dataStartDate"), r.asn1Identity.dataStartDate},
        {QStringLiteral("dataEndDate"), r.asn1Identity.dataEndDate},
        {QStringLiteral("cardWithdrawalTime"), r.asn1Identity.cardWithdrawalTime},
    };
    // The file type goes in as an int because CompactJsonWriter has cases for plain number types
    // and none for an enum; one enum value would send the whole map through the slower conversion.
    return {
        {QStringLiteral("filePath"), r.filePath},
        {QStringLiteral("fileName"), r.fileName},
        {QStringLiteral("sourceFingerprint"), r.sourceFingerprint},
        {QStringLiteral("fileType"), static_cast<int>(r.fileType)},
        {QStringLiteral("size"), r.size},
        {QStringLiteral("vin"), r.vin},
        {QStringLiteral("registrationNumber"), r.registrationNumber},
        {QStringLiteral("vehicleRegistrationNation"), r.vehicleRegistrationNation},
        {QStringLiteral("cardNumber"), r.cardNumber},
        {QStringLiteral("driverName"), r.driverName},
        {QStringLiteral("driverFirstName"), r.driverFirstName},
        {QStringLiteral("driverSurname"), r.driverSurname},
        {QStringLiteral("issuingAuthorityName"), r.issuingAuthorityName},
        {QStringLiteral("birthDate"), r.birthDate},
        {QStringLiteral("expiryDate"), r.expiryDate},
        {QStringLiteral("lastCardDownload"), r.lastCardDownload},
        {QStringLiteral("lastCardDownloadString"), r.lastCardDownloadString},
        {QStringLiteral("drivingLicenceNumber"), r.drivingLicenceNumber},
        {QStringLiteral("drivingLicenceIssuingAuthority"), r.drivingLicenceIssuingAuthority},
        {QStringLiteral("drivingLicenceIssuingNation"), r.drivingLicenceIssuingNation},
        {QStringLiteral("dataStartDate"), r.dataStartDate},
        {QStringLiteral("dataEndDate"), r.dataEndDate},
        {QStringLiteral("nextCalibrationDate"), r.nextCalibrationDate},
        {QStringLiteral("vehicleFirstUseDate"), r.vehicleFirstUseDate},
        {QStringLiteral("cardWithdrawalTime"), r.cardWithdrawalTime},
        {QStringLiteral("asn1Version"), r.asn1Version},
        {QStringLiteral("asn1Identity"), identity},
        {QStringLiteral("totalOverSpeeding"), r.totalOverSpeeding},
        {QStringLiteral("totalCalibrations"), r.totalCalibrations},
        {QStringLiteral("totalDays"), r.totalDays},
        {QStringLiteral("totalDistanceKm"), r.totalDistanceKm},
        {QStringLiteral("averageSpeed"), r.averageSpeed},
        {QStringLiteral("maxSpeed"), r.maxSpeed},
        {QStringLiteral("daysWithOverSpeeding"), r.daysWithOverSpeeding},
        {QStringLiteral("daysWithFaults"), r.daysWithFaults},
        {QStringLiteral("printableStrings"), r.printableStrings},
        {QStringLiteral("analysis"), r.analysis},
    };
}

// An unknown dataset name and a dataset without rows both give an empty list, so the caller cannot
// tell them apart. The returned list shares its data with the report until one of them is changed.
QVariantList rowsFor(const DddReport& report, const QString& dataset)
{
    const QVariantList* rows = datasetByName(report, dataset);
    return rows ? *rows : QVariantList();
}

namespace {

// The first key of the row equal to `key` in lower case, walking the row's
// own (ascending) key order.
QVariantMap::const_iterator findFolded(const QVariantMap& row, const QString& key)
{
    // The exact spelling goes first, so a row that holds both "ReportId" and "reportId" answers
    // with the one asked for. The walk below costs time in proportion to the row's size and runs
    // only when this lookup misses.
    const auto exact = row.constFind(key);
    if (exact != row.cend())
        return exact;
    const QString folded = key.toLower();
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (it.key().toLower() == folded)
            return it;
    }
    return row.cend();
}

} // namespace

// A missing key gives a null string, so callers that test isEmpty() treat an absent column and an
// empty one alike.
QString textValue(const QVariantMap& row, const QString& key)
{
    const auto it = findFolded(row, key);
    return it == row.cend() ? QString() : it.value().toString();
}

// The keys are alternatives in order of preference. The first one present decides, even when its
// value is null or empty; a later key is used only when the earlier ones are absent from the row.
// With none present the result is an invalid QVariant.
QVariant rowValue(const QVariantMap& row, const QStringList& keys)
{
    for (const QString& key : keys) {
        const auto it = findFolded(row, key);
        if (it != row.cend())
            return it.value();
    }
    return {};
}

namespace {

// A compact JSON writer for the values that dataset rows hold, giving the
// very text of QJsonDocument::fromVariant(...).toJson(Compact) decoded from
// UTF-8, several times faster. A value of any other type makes it give up
// (false), and the caller takes the toolkit's own conversion.
class CompactJsonWriter {
public:
    // The writer appends to the caller's string through a reference, so the string must outlive
    // it. After a false result the string holds a torn piece of JSON and has to be thrown away.
    explicit CompactJsonWriter(QString& out) : m_out(out) {}

    // Chooses by the exact type stored in the variant and calls array() and object() for
    // containers, which call back here for their items. One unsupported value deep inside
    // therefore makes the outermost call return false.
    bool value(const QVariant& value)
    {
        switch (value.metaType().id()) {
        // An invalid variant is written as null and not left out, so a list keeps its positions
        // and an object keeps its key.
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            m_out += QLatin1String("null");
            return true;
        case QMetaType::Bool:
            m_out += value.toBool() ? QLatin1String("true") : QLatin1String("false");
            return true;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
            integer(value.toLongLong());
            return true;
        case QMetaType::ULongLong:
            // A value above 2^63 - 1 does not fit the qint64 that integer() takes, so it is left
            // to the toolkit conversion.
            if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                return false;
            integer(value.toLongLong());
            return true;
        case QMetaType::Double:
            number(value.toDouble());
            return true;
        case QMetaType::QString:
            // Read in place, without copying the string. The cast is valid only because this case
            // has established the exact stored type; the container cases below rely on the same
            // rule.
            string(*static_cast<const QString*>(value.constData()));
            return true;
        case QMetaType::QStringList: {
            const auto& list = *static_cast<const QStringList*>(value.constData());
            m_out += QLatin1Char('[');
            for (qsizetype i = 0; i < list.size(); ++i) {
                if (i > 0)
                    m_out += QLatin1Char(',');
                string(list.at(i));
            }
            m_out += QLatin1Char(']');
            return true;
        }
        case QMetaType::QVariantList:
            return array(*static_cast<const QVariantList*>(value.constData()));
        case QMetaType::QVariantMap:
            return object(*static_cast<const QVariantMap*>(value.constData()));
        default:
            return false;
        }
    }

    // On failure the opening bracket and the items written so far stay in the output. Nothing is
    // rolled back here, because the outermost caller drops the text as a whole.
    bool array(const QVariantList& list)
    {
        m_out += QLatin1Char('[');
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                m_out += QLatin1Char(',');
            if (!value(list.at(i)))
                return false;
        }
        m_out += QLatin1Char(']');
        return true;
    }

    // Members in the map's own (ascending) key order, which is the order of
    // the toolkit's JSON objects as well.
    bool object(const QVariantMap& map)
    {
        m_out += QLatin1Char('{');
        bool first = true;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!first)
                m_out += QLatin1Char(',');
            first = false;
            string(it.key());
            m_out += QLatin1Char(':');
            if (!value(it.value()))
                return false;
        }
        m_out += QLatin1Char('}');
        return true;
    }

private:
    // Fills the buffer from its end towards the front, lowest digit first, and appends the used
    // part in one step. The longest value, -9223372036854775808, takes 20 characters, so 24 are
    // enough.
    void integer(qint64 number)
    {
        char16_t digits[24];
        char16_t* end = digits + 24;
        char16_t* p = end;
        // Negative numbers are built negative so that the smallest one fits.
        const bool negative = number < 0;
        // The body runs at least once, so 0 gives "0" and not an empty text. For -42 the
        // remainders are -2 and -4, each negated into a digit, and the sign is put in front last.
        do {
            const int digit = static_cast<int>(number % 10);
            *--p = char16_t(u'0' + (negative ? -digit : digit));
            number /= 10;
        } while (number != 0);
        if (negative)
            *--p = u'-';
        m_out.append(reinterpret_cast<const QChar*>(p), end - p);
    }

    // A double that is a whole number of at most 53 bits is written as an
    // integer (QJsonValue keeps it as one); any other finite double in its
    // shortest form; infinities and NaN as null.
    void number(double d)
    {
        // Up to this size neighbouring whole numbers are still distinct doubles and the cast to
        // qint64 is exact. So 3.0 is written as 3 and -0.0 as 0, while 0.5 goes to the shortest
        // form.
        constexpr double exact = 9007199254740992.0; // 2^53
        if (!std::isfinite(d))
            m_out += QLatin1String("null");
        else if (std::trunc(d) == d && d >= -exact && d <= exact)
            integer(static_cast<qint64>(d));
        else
            m_out += QString::number(d, 'g', QLocale::FloatingPointShortest);
    }

    // Quote, backslash and control characters escaped as JSON has them, a
    // surrogate without its partner as a backslash-u escape with lower-case
    // digits, everything else (U+007F, all non-ASCII, valid surrogate pairs)
    // unchanged.
    void string(const QString& text)
    {
        static const char hexDigits[] = "0123456789abcdef";
        const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
        const qsizetype n = text.size();
        m_out += QLatin1Char('"');
        // Plain characters are not appended singly: run marks the start of the current plain
        // stretch, which is flushed when an escape interrupts it and once more after the loop. For
        // the three characters a"b, the a is flushed at index 1, the escaped quote follows, run
        // becomes 2, and the last append adds the b.
        qsizetype run = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = s[i];
            if (u >= 0x20 && u != u'"' && u != u'\\' && !QChar::isSurrogate(u))
                continue;
            // Both halves of a valid pair stay in the plain stretch. Without the extra step over
            // the low half, the next round would take it for a surrogate without a partner and
            // escape it.
            if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
                ++i;
                continue;
            }
            m_out.append(reinterpret_cast<const QChar*>(s + run), i - run);
            run = i + 1;
            m_out += QLatin1Char('\\');
            // The backslash is already written, so each case adds only what follows it.
            switch (u) {
            case u'"':
                m_out += QLatin1Char('"');
                break;
            case u'\\':
                m_out += QLatin1Char('\\');
                break;
            case 0x08:
                m_out += QLatin1Char('b');
                break;
            case 0x0C:
                m_out += QLatin1Char('f');
                break;
            case 0x0A:
                m_out += QLatin1Char('n');
                break;
            case 0x0D:
                m_out += QLatin1Char('r');
                break;
            case 0x09:
                m_out += QLatin1Char('t');
                break;
            default: {
                // Reached by control characters without a short form and by lone surrogates. The
                // code unit is cut into four groups of four bits, highest first: 0x001F gives the
                // digits 001f and 0xD800 gives d800.
                const char escape[] = {'u', hexDigits[(u >> 12) & 0xF], hexDigits[(u >> 8) & 0xF],
                                       hexDigits[(u >> 4) & 0xF], hexDigits[u & 0xF]};
                // The length is given because the array has no terminating zero.
                m_out += QLatin1String(escape, 5);
            }
            }
        }
        // Flushes the stretch after the last escape, or the whole text when nothing needed
        // escaping.
        m_out.append(reinterpret_cast<const QChar*>(s + run), n - run);
        m_out += QLatin1Char('"');
    }

    QString& m_out;
};

// The fallback for values the writer gives up on. A QJsonDocument holds an array or an object at
// its top, so this is for maps and lists, which is what both callers pass.
QString toolkitJson(const QVariant& value)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}

} // namespace

// Maps and lists become compact JSON, but a single value becomes its plain text: the string abc
// stays abc, without JSON quotes. A null or invalid value gives a null string, while an empty list
// gives "[]".
QString jsonText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    const int type = value.metaType().id();
    if (type == QMetaType::QVariantMap || type == QMetaType::QVariantList) {
        QString text;
        CompactJsonWriter writer(text);
        const bool written =
            type == QMetaType::QVariantMap
                ? writer.object(*static_cast<const QVariantMap*>(value.constData()))
                : writer.array(*static_cast<const QVariantList*>(value.constData()));
        // When the writer gave up, its partial text is dropped and the value is converted again
        // from the start.
        return written ? text : toolkitJson(value);
    }
    return value.toString();
}

// An empty map gives "{}", never an empty text, so the result always fits the Json columns
// declared NOT NULL. As in jsonText(), a partial text is discarded before the toolkit converts the
// map.
QString compactJson(const QVariantMap& map)
{
    QString text;
    text.reserve(256);
    if (CompactJsonWriter(text).object(map))
        return text;
    return toolkitJson(map);
}

// The result tells whether the number can be used. A null or invalid value leaves *number
// untouched, while text that fails to parse sets it to 0, so its content means nothing after
// false. Text must be a whole number once trimmed: " 12 " gives 12, "2.7" and "" are refused. The
// pointer must not be null.
bool numberValue(const QVariant& value, qint64* number)
{
    if (!value.isValid() || value.isNull())
        return false;
    bool ok = false;
    const int type = value.metaType().id();
    if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
        type == QMetaType::ULongLong || type == QMetaType::Double) {
        *number = value.toLongLong(&ok);
        return ok;
    }
    *number = value.toString().trimmed().toLongLong(&ok);
    return ok;
}

} // namespace store

using namespace store;

namespace {

// Table definitions: name, columns, and for child tables the parent whose
// row they belong to.
struct TableDefinition {
    const char* name;
    // The text between the parentheses of CREATE TABLE. It must not end in a comma, because
    // createTable() appends the foreign key with its own.
    const char* columns;
    // Null for the two report tables. A child names one of them and must have a ReportId column,
    // which the foreign key uses.
    const char* parent;
};

// These definitions take effect only where a table does not exist yet. A column added here does
// not reach a database that already has the table, so it needs an entry in columnMigration as
// well.
const TableDefinition schemaTables[] = {
    {"DriverCardReports",
     "ReportId INTEGER PRIMARY KEY AUTOINCREMENT, ReportDate DATETIME DEFAULT CURRENT_TIMESTAMP, "
     "CardNumber TEXT, DriverFirstName TEXT, DriverSurname TEXT, DriverFullName TEXT, "
     "IssuingAuthorityName TEXT, BirthDate TEXT, ExpiryDate TEXT, LastCardDownload TEXT, "
     "LastCardDownloadString TEXT, DrivingLicenceNumber TEXT, DrivingLicenceIssuingAuthority TEXT, "
     "DrivingLicenceIssuingNation TEXT, TotalEvents INTEGER, TotalFaults INTEGER, "
     "TotalVehiclesUsed INTEGER, TotalActivityRecords INTEGER, TotalActivityChanges INTEGER, "
     "DataStartDate TEXT, DataEndDate TEXT, TotalDrivingHours INTEGER, TotalRestHours INTEGER, "
     "TotalDistanceKm INTEGER, ImportDate DATETIME DEFAULT CURRENT_TIMESTAMP",
     nullptr},
    {"Events",
     "EventId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER, EventType TEXT, "
     "EventBeginTime TEXT, EventEndTime TEXT, VehicleRegistrationNumber TEXT, "
     "VehicleRegistrationNation TEXT, ImportDate DATETIME DEFAULT CURRENT_TIMESTAMP",
     "DriverCardReports"},
    {"Faults",
     "FaultId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER, FaultType TEXT, "
     "FaultBeginTime TEXT, FaultEndTime TEXT, VehicleRegistrationNumber TEXT, "
     "VehicleRegistrationNation TEXT, ImportDate DATETIME DEFAULT CURRENT_TIMESTAMP",
     "DriverCardReports"},
    {"Vehicles",
     "VehicleId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER, "
     "VehicleRegistrationNumber1 TEXT, VehicleRegistrationNation1 TEXT, "
     "VehicleRegistrationNumber2 TEXT, VehicleRegistrationNation2 TEXT, VehicleFirstUsed TEXT, "
     "VehicleLastUsed TEXT, VehicleOdometerBegin TEXT, VehicleOdometerEnd TEXT, "
     "ImportDate DATETIME DEFAULT CURRENT_TIMESTAMP",
     "DriverCardReports"},
    {"ActivityChanges",
     "ActivityChangeId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER, "
     "ActivityDailyPresenceCounter1 TEXT, Slot TEXT, DrivingStatus TEXT, CardStatus TEXT, "
     "Activity TEXT, Time TEXT, ImportDate DATETIME DEFAULT CURRENT_TIMESTAMP",
     "DriverCardReports"},
    {"DriverActivities",
     "ActivityId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER, ActivityRecordDate TEXT, "
     "ActivityDayDistance TEXT, ActivityDailyPresenceCounter TEXT, "
     "ImportDate DATETIME DEFAULT CURRENT_TIMESTAMP",
     "DriverCardReports"},
    {"Places",
     "PlaceId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER, VehicleOdometerValue TEXT, "
     "EntryTime TEXT, EntryTypeDailyWorkPeriod TEXT, DailyWorkPeriodRegion TEXT, "
     "DailyWorkPeriodCountry TEXT, ImportDate DATETIME DEFAULT CURRENT_TIMESTAMP",
     "DriverCardReports"},
    {"TachographReports",
     "ReportId INTEGER PRIMARY KEY AUTOINCREMENT, ReportDate DATETIME DEFAULT CURRENT_TIMESTAMP, "
     "VIN TEXT, VehicleRegistration TEXT, TotalEvents INTEGER, TotalFaults INTEGER, "
     "TotalOverSpeeding INTEGER, TotalCalibrations INTEGER, TotalDays INTEGER, "
     "TotalDistanceKm INTEGER, DataStartDate TEXT, DataEndDate TEXT, AverageSpeed REAL, "
     "MaxSpeed INTEGER, DaysWithOverSpeeding INTEGER, DaysWithFaults INTEGER, "
     "NextCalibrationDate TEXT, ImportDate DATETIME DEFAULT CURRENT_TIMESTAMP",
     nullptr},
    {"TachoEvents",
     "EventId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER NOT NULL, EventType TEXT, "
     "EventRecordPurpose TEXT, EventBeginTime TEXT, EventEndTime TEXT, "
     "CardNumberDriverSlotBegin TEXT, CardNumberCoDriverSlotBegin TEXT, "
     "CardNumberDriverSlotEnd TEXT, CardNumberCoDriverSlotEnd TEXT, SimilarEventsNumber TEXT",
     "TachographReports"},
    {"TachoFaults",
     "FaultId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER NOT NULL, FaultType TEXT, "
     "FaultRecordPurpose TEXT, FaultBeginTime TEXT, FaultEndTime TEXT, "
     "CardNumberDriverSlotBegin TEXT, CardNumberCoDriverSlotBegin TEXT, "
     "CardNumberDriverSlotEnd TEXT, CardNumberCoDriverSlotEnd TEXT",
     "TachographReports"},
    {"TachoOverSpeedingEvents",
     "OverSpeedingId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER NOT NULL, "
     "EventType TEXT, EventRecordPurpose TEXT, EventBeginTime TEXT, EventEndTime TEXT, "
     "MaxSpeedValue TEXT, AverageSpeedValue TEXT, CardNumberDriverSlotBegin TEXT, "
     "SimilarEventsNumber TEXT",
     "TachographReports"},
    {"TachoCalibrationData",
     "CalibrationId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER NOT NULL, "
     "CalibrationPurpose TEXT, WorkshopName TEXT, WorkshopAddress TEXT, WorkshopCardNumber TEXT, "
     "WorkshopCardExpiryDate TEXT, VehicleIdentificationNumber TEXT, "
     "VehicleRegistrationNation TEXT, VehicleRegistrationNumber TEXT, "
     "WVehicleCharacteristicConstant TEXT, KConstantOfRecordingEquipment TEXT, "
     "ITyreCircumference TEXT, TyreSize TEXT, AuthorisedSpeed TEXT, OldOdometerValue TEXT, "
     "NewOdometerValue TEXT, OldTimeValue TEXT, NewTimeValue TEXT, NextCalibrationDate TEXT",
     "TachographReports"},
    {"TachoDayInformation",
     "DayInfoId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER NOT NULL, DayNo INTEGER, "
     "TimeReal DATETIME, OdometerValueMidnight INTEGER",
     "TachographReports"},
    {"TachoCardIWData",
     "CardIWId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER NOT NULL, DayNo INTEGER, "
     "CardHolderSurname TEXT, CardHolderFirstNames TEXT, CardType TEXT, "
     "CardIssuingMemberState TEXT, DriverCardNumber TEXT, CardExpiryDate TEXT, "
     "CardInsertionDate TEXT, VehicleOdometerValueAtInsertion INTEGER, CardSlot TEXT, "
     "CardWithdrawalTime TEXT, VehicleOdometerValueAtWithdrawal INTEGER, "
     "PrevVehicleRegistrationNation TEXT, PrevVehicleRegistrationNumber TEXT, "
     "PrevCardWithdrawalTime TEXT, ManualInputFlag TEXT",
     "TachographReports"},
    {"TachoActivityDaily",
     "ActivityId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER NOT NULL, DayNo INTEGER, "
     "Slot TEXT, DrivingStatus TEXT, CardStatus TEXT, Activity TEXT, TimeOfChange TEXT",
     "TachographReports"},
    {"TachoPlaceDailyWorkPeriod",
     "PlaceId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER NOT NULL, DayNo INTEGER, "
     "CardType TEXT, CardIssuingMemberState TEXT, DriverCardNumber TEXT, EntryTime TEXT, "
     "EntryTypeDailyWorkPeriod TEXT, DailyWorkPeriodCountry TEXT, DailyWorkPeriodRegion TEXT, "
     "VehicleOdometerValue TEXT",
     "TachographReports"},
    {"TachoSpecificConditionData",
     "ConditionId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER NOT NULL, DayNo INTEGER, "
     "EntryTime TEXT, SpecificConditionType TEXT",
     "TachographReports"},
    {"TachoDetailedSpeedData",
     "SpeedId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER NOT NULL, "
     "SpeedBlockBeginDate TEXT, SpeedsPerSecond TEXT, SpeedValuesJson TEXT",
     "TachographReports"},
    {"TachoVUIdentification",
     "IdentificationId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER NOT NULL, "
     "Description TEXT, Value TEXT",
     "TachographReports"},
    {"TachoSensorPaired",
     "SensorId INTEGER PRIMARY KEY AUTOINCREMENT, ReportId INTEGER NOT NULL, Description TEXT, "
     "Value TEXT",
     "TachographReports"},
};

// For Events the text ends in "FOREIGN KEY(ReportId) REFERENCES DriverCardReports(ReportId) ON
// DELETE CASCADE)", so deleting a report row takes its child rows along. That holds only on a
// connection with foreign keys switched on, as the constructor does.
QString createTable(const TableDefinition& table)
{
    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2")
                      .arg(QLatin1String(table.name), QLatin1String(table.columns));
    if (table.parent)
        sql += QStringLiteral(", FOREIGN KEY(ReportId) REFERENCES %1(ReportId) ON DELETE CASCADE")
                   .arg(QLatin1String(table.parent));
    return sql + QLatin1Char(')');
}

// The order matters for the indexes, since each needs its table to exist. Each statement carries
// IF NOT EXISTS, so the list can run against a database that is already complete.
QStringList schemaStatements()
{
    QStringList statements;
    for (const TableDefinition& table : schemaTables)
        statements << createTable(table);
    // DddRows, DddSections and DddReportMeta serve both report kinds, so they are keyed by
    // ReportId together with ReportType and have no foreign key. Deleting a report row does not
    // cascade to them; their rows have to be deleted by a statement of their own.
    statements << QStringLiteral(
        "CREATE TABLE IF NOT EXISTS DddRows (RowId INTEGER PRIMARY KEY AUTOINCREMENT, "
        "ReportId INTEGER NOT NULL, ReportType INTEGER NOT NULL, Dataset TEXT NOT NULL, "
        "RowIndex INTEGER NOT NULL, Json TEXT NOT NULL)");
    // The columns run from report to dataset to position, so the rows of one dataset can be read
    // from the index in their stored order.
    statements << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_ddd_rows_report ON DddRows "
                                 "(ReportId, ReportType, Dataset, RowIndex)");
    statements << QStringLiteral(
        "CREATE TABLE IF NOT EXISTS DddSections (SectionId INTEGER PRIMARY KEY AUTOINCREMENT, "
        "ReportId INTEGER NOT NULL, ReportType INTEGER NOT NULL, FileNumber TEXT, Name TEXT, "
        "Occurrence INTEGER, Offset INTEGER, Length INTEGER, RecordCount INTEGER, "
        "RecordLength INTEGER, PayloadHex TEXT, RecordsJson TEXT)");
    statements << QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_ddd_sections_report ON DddSections (ReportId, ReportType)");
    // The primary key over id and type allows one row per report, and INSERT OR REPLACE in
    // saveSections() depends on it to overwrite the old one.
    statements << QStringLiteral(
        "CREATE TABLE IF NOT EXISTS DddReportMeta (ReportId INTEGER NOT NULL, ReportType INTEGER "
        "NOT NULL, Json TEXT NOT NULL, PRIMARY KEY(ReportId, ReportType))");
    statements << QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_driver_reports_date ON DriverCardReports (ReportDate)");
    statements << QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_tacho_reports_date ON TachographReports (ReportDate)");
    return statements;
}

struct ColumnStep {
    const char* table;
    const char* column;
    const char* type;
};

// Columns to add where an existing table lacks them. They carry no NOT NULL and no default, so
// rows already present simply read NULL there. VehicleRegistrationNation of TachographReports is
// absent from schemaTables, so even a new database gets it through this list, at the end of the
// table.
const ColumnStep columnMigration[] = {
    {"DriverCardReports", "DriverFirstName", "TEXT"},
    {"DriverCardReports", "DriverSurname", "TEXT"},
    {"DriverCardReports", "IssuingAuthorityName", "TEXT"},
    {"DriverCardReports", "BirthDate", "TEXT"},
    {"DriverCardReports", "ExpiryDate", "TEXT"},
    {"DriverCardReports", "LastCardDownload", "TEXT"},
    {"DriverCardReports", "LastCardDownloadString", "TEXT"},
    {"DriverCardReports", "DrivingLicenceNumber", "TEXT"},
    {"DriverCardReports", "DrivingLicenceIssuingAuthority", "TEXT"},
    {"DriverCardReports", "DrivingLicenceIssuingNation", "TEXT"},
    {"DriverCardReports", "DataStartDate", "TEXT"},
    {"DriverCardReports", "DataEndDate", "TEXT"},
    {"DriverCardReports", "TotalDrivingHours", "INTEGER"},
    {"DriverCardReports", "TotalRestHours", "INTEGER"},
    {"DriverCardReports", "TotalDistanceKm", "INTEGER"},
    {"TachographReports", "VehicleRegistrationNation", "TEXT"},
    {"TachographReports", "TotalOverSpeeding", "INTEGER"},
    {"TachographReports", "TotalCalibrations", "INTEGER"},
    {"TachographReports", "DataStartDate", "TEXT"},
    {"TachographReports", "DataEndDate", "TEXT"},
    {"TachographReports", "AverageSpeed", "REAL"},
    {"TachographReports", "MaxSpeed", "INTEGER"},
    {"TachographReports", "DaysWithOverSpeeding", "INTEGER"},
    {"TachographReports", "DaysWithFaults", "INTEGER"},
    {"TachographReports", "NextCalibrationDate", "TEXT"},
    {"TachoDetailedSpeedData", "SpeedValuesJson", "TEXT"},
};

// The general text for a closed connection when no recorded cause is used. It is a constant,
// unlike storage::notOpenText(), which is called with the connection.
const QString notOpenText = QStringLiteral("DDD report database is not open");

} // namespace

// An empty path selects the catalog's reports database, which is prepared before its path is asked
// for. Failures are not thrown: the object exists either way, and isOpen(), lastError() and
// writable() tell its state. Qt ties a connection to the thread that created it, so the repository
// has to be used in that thread.
DddRepository::DddRepository(QString path)
    : m_connectionName(storage::uniqueConnectionName(QStringLiteral("OvrantDdd")))
{
    // Registered before anything can fail, so the destructor has a connection to release after an
    // early return too. The unique name matters because Qt replaces an existing connection when
    // another is added under the same name.
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    if (path.isEmpty()) {
        if (!storage::DatabaseCatalog::prepareReportsDatabase(&m_lastError)) {
            // Kept apart from m_lastError, which later calls overwrite, so that writable() can
            // still name the original cause.
            m_schemaError = m_lastError;
            return;
        }
        path = storage::DatabaseCatalog::path(storage::ReportsDb);
    }
    m_db.setDatabaseName(path);
    if (!m_db.open()) {
        m_lastError = storage::notOpenText(m_db);
        m_schemaError = m_lastError;
        return;
    }
    // SQLite applies foreign keys per connection and commonly starts with them off; without this
    // the ON DELETE CASCADE clauses would have no effect.
    exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    // The connection stays open after a schema failure. Calls that ask only for an open database,
    // such as findDuplicateReport(), still run, while writable() says no.
    if (!initialize())
        m_schemaError = m_lastError;
}

// Qt expects no query or database handle to be using a connection when it is removed, so a
// QSqlQuery made on m_db must not outlive the repository.
DddRepository::~DddRepository()
{
    storage::releaseConnection(m_db, m_connectionName);
}

// Tells only that the connection is open; the schema may still be incomplete, which writable()
// checks in addition.
bool DddRepository::isOpen() const
{
    return m_db.isOpen();
}

// exec() and the save methods leave the text alone when they succeed, so it can stem from an
// earlier call. Read it only after a call that reported failure.
QString DddRepository::lastError() const
{
    return m_lastError;
}

// Const so that const methods can report their failures. A const repository therefore still
// changes state.
void DddRepository::setError(const QString& text) const
{
    m_lastError = text;
}

// Meant for statements without bound values or result rows: the query object ends with the call,
// and any rows would be lost with it.
bool DddRepository::exec(const QString& sql) const
{
    QSqlQuery query(m_db);
    if (!query.exec(sql)) {
        setError(query.lastError().text());
        return false;
    }
    return true;
}

// Runs each time a database is opened. Tables come first, because the column steps alter them. It
// stops at the first failure without undoing earlier steps, and since finished steps are skipped
// on a repeat, the next opening carries on from there.
bool DddRepository::initialize()
{
    const QStringList statements = schemaStatements();
    for (const QString& sql : statements) {
        if (!exec(sql))
            return false;
    }
    for (const ColumnStep& step : columnMigration) {
        if (!ensureColumn(QLatin1String(step.table), QLatin1String(step.column),
                          QLatin1String(step.type)))
            return false;
    }
    return true;
}

// Adds the column unless the table already has it; SQLite would report an error for adding it
// twice. Table and column names cannot be bound as parameters and go straight into the SQL text,
// so pass constants here, as initialize() does from columnMigration.
bool DddRepository::ensureColumn(const QString& table, const QString& column, const QString& type)
{
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
        setError(query.lastError().text());
        return false;
    }
    bool present = false;
    while (query.next()) {
        if (query.value(1).toString().compare(column, Qt::CaseInsensitive) == 0)
            present = true;
    }
    if (present)
        return true;
    return exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, type));
}

// To be asked before writing. It prefers the cause recorded by the constructor over the general
// text, and it also refuses an open database whose schema is incomplete, where an insert could
// meet a missing table or column halfway through a report.
bool DddRepository::writable() const
{
    if (!m_db.isOpen()) {
        setError(m_schemaError.isEmpty() ? notOpenText : m_schemaError);
        return false;
    }
    if (!m_schemaError.isEmpty()) {
        setError(QStringLiteral("DDD report database schema is incomplete: %1").arg(m_schemaError));
        return false;
    }
    return true;
}

// Returns the ReportId of the newest stored match, 0 when there is none, and -1 on an error with
// its text set. Callers must test for a value above 0, since -1 counts as true as well. Only
// reports of the same type are compared.
qint64 DddRepository::findDuplicateReport(const DddReport& report) const
{
    if (!m_db.isOpen()) {
        setError(notOpenText);
        return -1;
    }
    // reportTypeCode() would turn Unknown into the driver card code, and the search would run
    // among reports of the wrong kind.
    if (report.fileType == DddFileType::Unknown) {
        setError(QStringLiteral("DDD report of unknown format is not searched for duplicates"));
        return -1;
    }
    // The stored fingerprint counts only when it is a non-empty JSON string;
    // rows whose JSON cannot be read are passed over, never an error.
    const QString storedFingerprint = QStringLiteral(
        "CASE WHEN json_valid(Json) AND json_type(Json, '$.sourceFingerprint') = 'text' "
        "THEN json_extract(Json, '$.sourceFingerprint') ELSE '' END");
    // The fallback here is NULL, not '': a comparison with NULL is never true in SQL, so a row
    // without a readable path matches no path. The fingerprint falls back to '' because the path
    // search below picks rows without a fingerprint by that very value.
    const QString storedPath =
        QStringLiteral("CASE WHEN json_valid(Json) AND json_type(Json, '$.filePath') = 'text' "
                       "THEN json_extract(Json, '$.filePath') ELSE NULL END");
    const int typeCode = reportTypeCode(report.fileType);

    // Runs one search and returns as the method does: id, 0 or -1. The condition becomes part of
    // the SQL text, so it may hold only fixed expressions, with one question mark per entry of
    // values in the same order; the type is bound first.
    auto firstMatch = [&](const QString& condition, const QVariantList& values) -> qint64 {
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        // The parentheses keep the condition together beside the type test, and the descending
        // order makes the highest, most recently assigned id win.
        query.prepare(
            QStringLiteral("SELECT ReportId FROM DddReportMeta WHERE ReportType = ? AND (%1) "
                           "ORDER BY ReportId DESC LIMIT 1")
                .arg(condition));
        query.addBindValue(typeCode);
        for (const QVariant& value : values)
            query.addBindValue(value);
        if (!query.exec()) {
            setError(query.lastError().text());
            return -1;
        }
        // 0 is free to mean "no match" because automatically assigned ids start at 1.
        return query.next() ? query.value(0).toLongLong() : 0;
    };

    // Equal fingerprints make a duplicate wherever the file lies. A stored report with the same
    // path but another fingerprint is not one, so a file whose content changed under its old name
    // counts as new.
    if (!report.sourceFingerprint.isEmpty()) {
        const qint64 byFingerprint =
            firstMatch(storedFingerprint + QStringLiteral(" = ?"), {report.sourceFingerprint});
        // Not equal to 0 covers a match and -1 alike, so an SQL error is passed on and not hidden
        // by the path search.
        if (byFingerprint != 0)
            return byFingerprint;
        if (report.filePath.isEmpty())
            return 0;
        // A report saved without a fingerprint is recognised by its path.
        return firstMatch(storedFingerprint + QStringLiteral(" = '' AND ") + storedPath +
                              QStringLiteral(" = ?"),
                          {report.filePath});
    }
    if (report.filePath.isEmpty())
        return 0;
    // With no fingerprint to compare, the path alone decides, whatever fingerprint the stored row
    // has.
    return firstMatch(storedPath + QStringLiteral(" = ?"), {report.filePath});
}

// Adds the rows of one dataset and deletes nothing, so a second call for the same report and
// dataset would store them twice. No transaction is opened here: when a row fails, the rows before
// it stay unless the caller's own transaction is rolled back.
bool DddRepository::saveRows(qint64 reportId, DddFileType type, const QString& dataset,
                             const QVariantList& rows) const
{
    if (rows.isEmpty())
        return true;
    // Prepared once and executed for each row, which spares SQLite parsing the same text again for
    // large datasets.
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("INSERT INTO DddRows (ReportId, ReportType, Dataset, RowIndex, "
                                 "Json) VALUES (?, ?, ?, ?, ?)"));
    // Bound values stay with the statement between executions, so only the
    // row's own two change.
    query.bindValue(0, reportId);
    query.bindValue(1, reportTypeCode(type));
    query.bindValue(2, dataset);
    for (int i = 0; i < rows.size(); ++i) {
        // The position in the list is stored as RowIndex, the value by which the original order
        // can be restored.
        query.bindValue(3, i);
        // An item that is not a map is stored as "{}" and keeps its place, so the indexes have no
        // gaps.
        query.bindValue(4, compactJson(rows.at(i).toMap()));
        if (!query.exec()) {
            setError(query.lastError().text());
            return false;
        }
    }
    return true;
}

// Replaces the report's sections, then its DddReportMeta row. The type argument decides the
// ReportType column, while report.fileType only goes into the JSON, so the two should agree. As in
// saveRows(), no transaction is opened, and a failure halfway leaves the earlier steps in place.
bool DddRepository::saveSections(qint64 reportId, DddFileType type, const DddReport& report) const
{
    const int typeCode = reportTypeCode(type);
    // The old sections go first, because DddSections has no unique key that would stop a repeated
    // save from adding them again.
    QSqlQuery remove(m_db);
    remove.prepare(QStringLiteral("DELETE FROM DddSections WHERE ReportId = ? AND ReportType = ?"));
    remove.addBindValue(reportId);
    remove.addBindValue(typeCode);
    if (!remove.exec()) {
        setError(remove.lastError().text());
        return false;
    }
    QSqlQuery insert(m_db);
    insert.prepare(QStringLiteral(
        "INSERT INTO DddSections (ReportId, ReportType, FileNumber, Name, Occurrence, Offset, "
        "Length, RecordCount, RecordLength, PayloadHex, RecordsJson) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The order must follow the INSERT above: the eight keys fill parameters 2 to 9, from
    // FileNumber to PayloadHex. Inserting a key or a column in the middle shifts the rest.
    static const char* const keys[] = {"fileNumber", "name",        "occurrence",   "offset",
                                       "length",     "recordCount", "recordLength", "payloadHex"};
    for (const QVariant& item : report.sections) {
        const QVariantMap row = item.toMap();
        insert.bindValue(0, reportId);
        insert.bindValue(1, typeCode);
        int position = 2;
        // A key missing from the row gives an invalid variant, which is bound as NULL; this also
        // overwrites what the previous section left in that parameter.
        for (const char* key : keys)
            insert.bindValue(position++, row.value(QLatin1String(key)));
        const QVariant records = row.value(QStringLiteral("records"));
        const int recordsType = records.metaType().id();
        // Anything but a list or a map is stored as a typed NULL, so a section without records
        // differs from one with an empty list, which is stored as "[]".
        insert.bindValue(10, recordsType == QMetaType::QVariantList ||
                                     recordsType == QMetaType::QVariantMap
                                 ? QVariant(jsonText(records))
                                 : QVariant(QMetaType::fromType<QString>()));
        if (!insert.exec()) {
            setError(insert.lastError().text());
            return false;
        }
    }
    // Written last, so a first save that fails on a section returns before this row exists and
    // findDuplicateReport() does not find the report.
    QSqlQuery meta(m_db);
    meta.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO DddReportMeta (ReportId, ReportType, Json) VALUES (?, ?, ?)"));
    meta.addBindValue(reportId);
    meta.addBindValue(typeCode);
    meta.addBindValue(compactJson(scalarMap(report)));
    if (!meta.exec()) {
        setError(meta.lastError().text());
        return false;
    }
    return true;
}

} // namespace ovrant::ddd
