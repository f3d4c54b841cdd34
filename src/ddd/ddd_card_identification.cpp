/*
 * Turns the card's chip, application, holder, driving licence and download blocks into description
 * and value rows of the report. The holder block is read with a running offset kept by
 * IdentificationWalk, because optional code-page bytes shift whatever follows them; its calls must
 * therefore stay in the order of the fields. The other decoders read at fixed offsets after one
 * check of the block's size. The holder, licence and download decoders also set single fields of
 * the report, so the order in which blocks are decoded can matter.
 */
#include "ddd/ddd_card_internal.h"
#include "ddd/ddd_fields.h"
#include "ddd/ddd_keys.h"
#include "ddd/ddd_names.h"

#include <QStringDecoder>
#include <QVariantMap>

namespace ovrant::ddd::detail {

namespace {

// Pads to two digits before the upper-casing, so 0x0A gives "0A" and not "A".
QString hexByte(quint8 byte)
{
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

QString decimal(quint32 value)
{
    return QString::number(value);
}

// One character per byte, "?" outside 0x20..0x7E.
QString printableOrQuestion(const QByteArray& data, int offset, int length)
{
    // Does no bounds check of its own: the caller must know that offset + length lies within the
    // data.
    QString text;
    for (int i = 0; i < length; ++i) {
        // The cast to quint8 comes before the range test, so that a byte such as 0xE0 counts as
        // above 0x7E even where char is signed.
        const quint8 byte = quint8(data[offset + i]);
        text += (byte < 0x20 || byte > 0x7E) ? QLatin1Char('?') : QLatin1Char(char(byte));
    }
    return text;
}

// Refuses a negative offset, which a caller stepping back from its position can produce, and adds
// in 64 bits so that a large offset cannot overflow the sum.
bool fits(const QByteArray& data, int offset, int width)
{
    return offset >= 0 && qint64(offset) + width <= data.size();
}

// A birth date is plausible for a card holder from 100 years back up to 16
// years back (relative to the current year).
bool isAcceptableBirthDate(const QDate& date, const QDate& today)
{
    // Only the years are compared, not month and day: with today in 2024 the years 1924 to 2008
    // pass.
    return date.isValid() && date.year() >= today.year() - 100 && date.year() < today.year() - 15;
}

QString readNameText(const QByteArray& data, int offset, int length, int codePage)
{
    return readCodePageText(data, offset, length, codePage);
}

// The running reader of 0520.
class IdentificationWalk {
public:
    // Both arguments are kept as references, so the report and the block's data must outlive the
    // walk.
    IdentificationWalk(DddReport& report, const QByteArray& data) : m_report(report), m_data(data)
    {
    }

    int offset() const { return m_offset; }
    // Moves without a check; callers test fits() or hasByte() first.
    void advance(int width) { m_offset += width; }
    bool fits(int width) const { return detail::fits(m_data, m_offset, width); }
    bool hasByte() const { return fits(1); }
    // Needs hasByte() to be true, since the index is not checked here.
    quint8 byte() const { return quint8(m_data[m_offset]); }

    void append(const QString& description, const QString& value)
    {
        appendDescriptionRow(m_report.cardIdentification, description, value);
    }

    // Skips the code-page byte in front of a text field and keeps its value for
    // the field. Any code-page value is a single byte that belongs to no text,
    // whatever character set it names.
    void skipCodePage()
    {
        // Cleared first, so that a field without a code-page byte does not inherit the page of an
        // earlier field.
        m_codePage = -1;
        if (hasByte() && isCodePageByte(byte())) {
            m_codePage = byte();
            advance(1);
        }
    }
    // The code page of the field at the offset: the byte just before it.
    void takeCodePageBefore()
    {
        m_codePage = -1;
        // Looks back one byte and leaves the offset alone, unlike skipCodePage(), because the byte
        // has already been consumed as part of the field before. At offset 0 there is nothing to
        // look back at and the page stays -1.
        if (m_offset >= 1 && detail::fits(m_data, m_offset - 1, 1) &&
            isCodePageByte(quint8(m_data[m_offset - 1]))) {
            m_codePage = quint8(m_data[m_offset - 1]);
        }
    }

    QString text(int length) const { return readNameText(m_data, m_offset, length, m_codePage); }

    QString readText(const QString& description, int length)
    {
        // A field that does not fit gives an empty string, no row and no move, so the next read
        // starts at the same offset.
        if (!fits(length)) {
            return QString();
        }
        const QString value = text(length);
        advance(length);
        append(description, value);
        return value;
    }

    // Steps over the four bytes even when they give no valid date, which keeps the following
    // fields aligned. The birth date code relies on this when it goes back four bytes to read them
    // again as BCD.
    QDate readDate()
    {
        const QDate date = readPlausibleDate(m_data, m_offset);
        if (fits(4)) {
            advance(4);
        }
        return date;
    }

private:
    DddReport& m_report;
    const QByteArray& m_data;
    int m_offset = 0;
    int m_codePage = -1;
};

} // namespace

// Gives day, month name in the genitive and year padded to four digits: 5 March 2022 becomes "5
// марта 2022 г.".
QString formatGenitiveDate(const QDate& date)
{
    static const QStringList months = {
        QStringLiteral("января"),  QStringLiteral("февраля"), QStringLiteral("марта"),
        QStringLiteral("апреля"),  QStringLiteral("мая"),     QStringLiteral("июня"),
        QStringLiteral("июля"),    QStringLiteral("августа"), QStringLiteral("сентября"),
        QStringLiteral("октября"), QStringLiteral("ноября"),  QStringLiteral("декабря"),
    };
    // Must come before the month lookup: an invalid QDate has month 0, which would index the list
    // at -1.
    if (!date.isValid()) {
        return QStringLiteral("Invalid date");
    }
    return QStringLiteral("%1 %2 %3 г.")
        .arg(date.day())
        .arg(months.at(date.month() - 1))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

// Drops the time of day; a time that is not valid becomes a null QDate, which callers test with
// isValid().
QDate readPlausibleDate(const QByteArray& data, int offset)
{
    const QDateTime time = readCardTimeEitherOrder(data, offset);
    return time.isValid() ? time.date() : QDate();
}

void decodeCardIcc(DddReport& report, const DddBlock& block)
{
    const QByteArray& data = block.data;
    // The last field read below is bytes 23 and 24, hence 25. A shorter block is not split into
    // fields but kept as one row of its printable strings.
    if (data.size() < 25) {
        appendFileRow(report.cardIcc, block, QStringLiteral("ICC"), printableStrings(data));
        return;
    }
    QVariantList& rows = report.cardIcc;
    appendDescriptionRow(rows, keys::clockstop, hexByte(quint8(data[0])));
    // The extended serial number: a big-endian integer, then month and year of
    // manufacture as one BCD byte each, as the vehicle unit stores its own.
    appendDescriptionRow(rows, keys::serialNumber, decimal(readBe32(data, 1)));
    appendDescriptionRow(rows, keys::monthYear, monthYearText(quint8(data[5]), quint8(data[6])));
    appendDescriptionRow(rows, keys::type, cardTypeName(quint8(data[7])));
    appendDescriptionRow(rows, keys::manufacturerCode, decimal(quint8(data[8])));
    QString approval;
    for (int i = 9; i < 17; ++i) {
        const quint8 byte = quint8(data[i]);
        // Tested before the printable range, which would otherwise turn 0xC0 into "?".
        if (byte == 0xC0) {
            approval += QLatin1Char('A');
        } else if (byte < 0x20 || byte > 0x7E) {
            approval += QLatin1Char('?');
        } else {
            approval += QLatin1Char(char(byte));
        }
    }
    appendDescriptionRow(rows, keys::cardApprovalNumber, approval);
    appendDescriptionRow(rows, keys::cardPersonaliserID, hexByte(quint8(data[17])));
    appendDescriptionRow(rows, keys::embedderIcAssemblerID, readFixedText(data, 18, 5));
    appendDescriptionRow(rows, keys::icIdentifier, cardHex(data.mid(23, 2)));
}

void decodeCardIc(DddReport& report, const DddBlock& block)
{
    const QByteArray& data = block.data;
    // Two groups of four bytes are shown as hex; a shorter block becomes one row of printable
    // strings, as with the ICC.
    if (data.size() < 8) {
        appendFileRow(report.cardIc, block, QStringLiteral("IC"), printableStrings(data));
        return;
    }
    appendDescriptionRow(report.cardIc, keys::icSerialNumber, cardHex(data.mid(0, 4)));
    appendDescriptionRow(report.cardIc, keys::icManufacturingReferences, cardHex(data.mid(4, 4)));
}

void decodeApplicationIdentification(DddReport& report, const DddBlock& block)
{
    const QByteArray& data = block.data;
    if (data.size() < 10) {
        return;
    }
    // The card stores its capacities big-endian, within the ranges of a
    // first-generation driver card (activity 5544..13776 bytes, 84..200 vehicle
    // records, 84..112 place records); values outside those ranges are shown
    // read little-endian.
    const quint32 activityBe = readBe16(data, 5);
    const quint32 vehiclesBe = readBe16(data, 7);
    const quint8 places = quint8(data[9]);
    // One decision for both 16-bit values: all three must lie in range, and a single one outside
    // switches the activity length and the vehicle count together. The place count is one byte and
    // reads the same either way.
    const bool bigEndian = activityBe >= 5544 && activityBe <= 13776 && vehiclesBe >= 84 &&
                           vehiclesBe <= 200 && places >= 84 && places <= 112;
    // Low byte first: D0 35 is 53301 big-endian, which is out of range, and 13776 here.
    const auto littleEndian16 = [&](int offset) {
        return quint32(quint8(data[offset])) | (quint32(quint8(data[offset + 1])) << 8);
    };
    QVariantList& rows = report.applicationIdentification;
    appendDescriptionRow(rows, keys::typeOfTachographCardID, cardTypeName(quint8(data[0])));
    appendDescriptionRow(rows, keys::cardStructureVersion, cardHex(data.mid(1, 2)));
    appendDescriptionRow(rows, keys::noOfEventsPerType, decimal(quint8(data[3])));
    appendDescriptionRow(rows, keys::noOfFaultsPerType, decimal(quint8(data[4])));
    appendDescriptionRow(rows, keys::activityStructureLength,
                         decimal(bigEndian ? activityBe : littleEndian16(5)));
    appendDescriptionRow(rows, keys::noOfCardVehicleRecords,
                         decimal(bigEndian ? vehiclesBe : littleEndian16(7)));
    appendDescriptionRow(rows, keys::noOfCardPlaceRecords, decimal(places));
}

// Reads the holder's fields in card order and appends a row for each. Text fields that do not fit
// are left out, while the rows of the dates are appended in any case, an invalid issue, validity
// or expiry date as "Invalid date". `now` only serves to judge the birth date.
void decodeCardIdentification(DddReport& report, const DddBlock& block, const QDateTime& now)
{
    const QByteArray& data = block.data;
    IdentificationWalk walk(report, data);

    if (walk.hasByte()) {
        walk.append(keys::cardIssuingMemberState, countryName(walk.byte()));
        walk.advance(1);
    }
    QString cardNumber;
    if (walk.fits(16)) {
        cardNumber = readFixedText(data, walk.offset(), 16);
        walk.append(keys::cardNumber, cardNumber);
        walk.advance(16);
    }
    // Moves only when the byte is a code page; otherwise the 35 characters start at this very
    // byte.
    walk.skipCodePage();
    const QString authority = walk.readText(keys::cardIssuingAuthorityName, 35);

    const QDate issue = walk.readDate();
    const QDate validityBegin = walk.readDate();
    const QDate expiry = walk.readDate();
    const QString expiryText = formatGenitiveDate(expiry);
    walk.append(keys::cardIssueDate, formatGenitiveDate(issue));
    walk.append(keys::cardValidityBegin, formatGenitiveDate(validityBegin));
    walk.append(keys::cardExpiryDate, expiryText);

    // The surname's 36 bytes take in the code-page byte of the first names.
    walk.skipCodePage();
    const QString surname = walk.readText(keys::cardHolderSurname, 36);
    // A 0x05 right after the surname field is stepped over, and it is then the byte that
    // takeCodePageBefore() looks at. Without one, that is the last of the surname's 36 bytes.
    if (walk.hasByte() && walk.byte() == 0x05) {
        walk.advance(1);
    }
    walk.takeCodePageBefore();
    QString firstNames;
    if (walk.fits(36)) {
        firstNames = walk.text(36);
        walk.append(keys::cardHolderFirstNames, firstNames);
        walk.advance(35);
    }

    // Birth date: seconds in either byte order, else BCD yyyy mm dd; a date that
    // cannot be read either way stays empty.
    const QDate today = now.date();
    QDate birth = walk.readDate();
    if (!isAcceptableBirthDate(birth, today)) {
        // readDate() has already moved past the four bytes, so the second reading starts four
        // back.
        const int p = walk.offset() - 4;
        if (fits(data, p, 4)) {
            // The first two bytes form the year: 19 80 05 17 gives 19 * 100 + 80 = 1980, then
            // month 5 and day 17.
            const QDate bcd(decodeBcdByte(quint8(data[p])) * 100 +
                                decodeBcdByte(quint8(data[p + 1])),
                            decodeBcdByte(quint8(data[p + 2])), decodeBcdByte(quint8(data[p + 3])));
            if (bcd.isValid() && isAcceptableBirthDate(bcd, today) && bcd <= today) {
                birth = bcd;
            }
        }
    }
    // Checked once more because `birth` still holds the rejected first reading when BCD did not
    // help; the row then gets an empty text instead of "Invalid date".
    const QString birthText =
        isAcceptableBirthDate(birth, today) ? formatGenitiveDate(birth) : QString();
    walk.append(keys::cardHolderBirthDate, birthText);

    if (walk.fits(2)) {
        walk.append(keys::cardHolderPreferredLanguage,
                    printableOrQuestion(data, walk.offset(), 2).trimmed());
        walk.advance(2);
    }

    // A card number that was read replaces an earlier one, whereas the fields below are filled
    // only while empty, so the first block to supply them wins.
    if (!cardNumber.isEmpty()) {
        report.cardNumber = cardNumber;
    }
    if (report.driverSurname.isEmpty()) {
        report.driverSurname = surname;
    }
    if (report.driverFirstName.isEmpty()) {
        report.driverFirstName = firstNames;
    }
    if (report.birthDate.isEmpty()) {
        report.birthDate = birthText;
    }
    if (report.expiryDate.isEmpty()) {
        report.expiryDate = expiryText;
    }
    if (report.issuingAuthorityName.isEmpty()) {
        report.issuingAuthorityName = authority;
    }
}

void decodeDrivingLicence(DddReport& report, const DddBlock& block)
{
    const QByteArray& data = block.data;
    // 36 bytes of authority, one of nation and 16 of number make 53; a shorter block leaves the
    // report untouched.
    if (data.size() < 53) {
        return;
    }
    // The authority name is a code-page byte and 35 characters in that
    // character set, as the names of the card identification.
    const quint8 codePage = quint8(data[0]);
    // Without a code-page byte in front, byte 0 is taken as text too. Both readings end at byte
    // 35, just before the nation.
    report.drivingLicenceIssuingAuthority =
        isCodePageByte(codePage) ? readNameText(data, 1, 35, codePage) : readFixedText(data, 0, 36);
    report.drivingLicenceIssuingNation = countryName(quint8(data[36]));
    report.drivingLicenceNumber = readFixedText(data, 37, 16);

    const QList<QPair<QString, QString>> values = {
        {keys::drivingLicenceIssuingAuthority, report.drivingLicenceIssuingAuthority},
        {keys::drivingLicenceIssuingNation, report.drivingLicenceIssuingNation},
        {keys::drivingLicenceNumber, report.drivingLicenceNumber},
    };
    // The hex of the whole block, not of the single field, is repeated in each of the licence
    // rows.
    const QString hex = cardHex(data);
    for (const auto& [description, value] : values) {
        report.drivingLicence.append(QVariantMap{
            {keys::fileNumber, block.fileNumber},
            {keys::description, description},
            {keys::value, value},
            {keys::decodedText, value},
            {keys::hexData, hex},
        });
    }
    // The same values go to the general field list as well, in the same order.
    for (const auto& [description, value] : values) {
        appendDescriptionRow(report.asn1Fields, description, value);
    }
}

void decodeCardDownload(DddReport& report, const DddBlock& block)
{
    // The row below is appended even for a shorter block; it then shows whatever date the report
    // already holds.
    if (block.data.size() >= 4) {
        report.lastCardDownload = formatUnix(readBe32(block.data, 0), false);
        report.lastCardDownloadString = report.lastCardDownload;
    }
    appendDescriptionRow(report.cardDownload, keys::lastCardDownload, report.lastCardDownload);
}

} // namespace ovrant::ddd::detail
