/*
 * Turns the blocks of a decoded report into key-value rows, and the report as a whole into one
 * summary map. Both kinds of block row start from the same helper, which writes a block's header
 * fields and its bytes as hexadecimal text. The decoder stores its rows in the report, with the
 * bytes also cut into records; the report's own methods are const and build a new result on each
 * call. Both read the block list directly, so neither needs the other to run first. The summary
 * shows the report as it stands when called, so the lists, totals and analysis have to be filled
 * before it.
 */
#include "ddd/ddd_block_names.h"
#include "ddd/ddd_decoder.h"

#include "ddd/ddd_keys.h"
#include "ddd/ddd_row_template.h"

#include <algorithm>

namespace ovrant::ddd {

namespace {

// Upper-case hexadecimal written straight into the text (whole blocks of
// 100 KB pass through here); a null text for no bytes.
QString hexText(QByteArrayView bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    if (bytes.isEmpty()) {
        return {};
    }
    // The buffer starts without defined contents, which is sound only because the loop writes
    // exactly two characters for each byte.
    QString text(bytes.size() * 2, Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        // Plain char may be signed, and a negative value would index outside the digits. As
        // quint8, the byte 0xA5 gives 10 and 5, written as "A5".
        const auto byte = quint8(c);
        *out++ = QLatin1Char(digits[byte >> 4]);
        *out++ = QLatin1Char(digits[byte & 0x0F]);
    }
    return text;
}

// The keys shared by a `sections` row and a block row.
QVariantMap blockBytesRow(const DddBlock& block, const QString& hex)
{
    // The caller passes the hex text in, so the bytes are converted once though the text appears
    // twice, inside the data map and as the payload. The outer length is the block's own field,
    // while the inner one is the number of bytes actually held; the two are not compared here.
    return QVariantMap{
        {keys::fileNumber, block.fileNumber},
        {keys::name, block.name},
        {keys::offset, block.offset},
        {keys::length, block.length},
        {keys::blockStartPosition, 0},
        {keys::fileType, block.fileType},
        {keys::data, QVariantMap{{keys::length, qint64(block.data.size())}, {keys::hex, hex}}},
        {keys::payloadHex, hex},
    };
}

qint64 count(const QVariantList& rows)
{
    // A fixed 64-bit type keeps the type inside the variant the same on 32-bit platforms, where
    // qsizetype is narrower.
    return qint64(rows.size());
}

} // namespace

// Rebuilds the inventory from the blocks. Clearing first means a second call replaces the rows
// instead of doubling them.
void Decoder::buildSectionInventory(DddReport& report)
{
    report.sections.clear();
    // The const view keeps the loop from calling the non-const begin(), which makes a shared Qt
    // list copy itself.
    for (const DddBlock& block : std::as_const(report.blocks)) {
        QVariantMap row = blockBytesRow(block, hexText(block.data));
        row.insert(keys::occurrence, block.occurrence);
        row.insert(keys::recordCount, block.recordCount);
        row.insert(keys::recordLength, block.recordLength);

        QVariantList records;
        // A length of zero would never advance the offset and the loop below would not end, so
        // such a block gets an empty record list.
        if (block.recordLength > 0) {
            const qint64 size = block.data.size();
            qint32 index = 0;
            // Only whole records are cut, and the stored record count is not consulted. With 25
            // bytes and a length of 10, records start at 0 and 10; at 20 the test 30 <= 25 fails,
            // so the last 5 bytes appear only in the block's own hex text. The test also keeps the
            // slice below within the data.
            for (qint64 offset = 0; offset + block.recordLength <= size;
                 offset += block.recordLength, ++index) {
                // Being static, the template learns its keys once and serves every block and every
                // later call, so the key list below must stay the same for each record.
                static detail::RowTemplate recordRow;
                records.append(recordRow.make({
                    {keys::index, index},
                    {keys::offset, qint32(offset)},
                    {keys::length, block.recordLength},
                    {keys::hex,
                     hexText(QByteArrayView(block.data).sliced(offset, block.recordLength))},
                }));
            }
        }
        row.insert(keys::records, records);
        report.sections.append(row);
    }
}

// Gives the block rows without their records. For a driver card the occurrence, record count and
// record length are reported as 0 whatever the block holds, and a fixed description is set; other
// types keep the block's values and get a null description.
QVariantList DddReport::blockRows() const
{
    const bool card = fileType == DddFileType::DriverCard;
    QVariantList rows;
    rows.reserve(blocks.size());
    for (const DddBlock& block : blocks) {
        QVariantMap row = blockBytesRow(block, hexText(block.data));
        row.insert(keys::occurrence, card ? 0 : block.occurrence);
        row.insert(keys::recordCount, card ? 0 : block.recordCount);
        row.insert(keys::recordLength, card ? 0 : block.recordLength);
        row.insert(keys::description,
                   card ? QStringLiteral("Найден по структурированному формату") : QString());
        rows.append(row);
    }
    return rows;
}

// Nearly all keys are present whatever the file type, with empty or zero values where nothing was
// decoded; only the second-generation records and the incomplete reason are left out when there is
// nothing to tell.
QVariantMap DddReport::summary() const
{
    QVariantMap map;
    map.insert(keys::fileName, fileName);
    map.insert(keys::filePath, filePath);
    map.insert(keys::fileType, Decoder::typeName(fileType));
    map.insert(keys::size, size);
    map.insert(keys::blockCount, qint64(blocks.size()));
    map.insert(keys::vin, vin);
    map.insert(keys::registrationNumber, registrationNumber);
    map.insert(keys::vehicleRegistrationNation, vehicleRegistrationNation);
    map.insert(keys::cardNumber, cardNumber);
    map.insert(keys::driverName, driverName);
    map.insert(keys::driverFirstName, driverFirstName);
    map.insert(keys::driverSurname, driverSurname);
    map.insert(keys::issuingAuthorityName, issuingAuthorityName);
    map.insert(keys::birthDate, birthDate);
    map.insert(keys::expiryDate, expiryDate);
    map.insert(keys::lastCardDownload, lastCardDownload);
    map.insert(keys::lastCardDownloadString, lastCardDownloadString);
    map.insert(keys::drivingLicenceNumber, drivingLicenceNumber);
    map.insert(keys::drivingLicenceIssuingAuthority, drivingLicenceIssuingAuthority);
    map.insert(keys::drivingLicenceIssuingNation, drivingLicenceIssuingNation);
    map.insert(keys::dataStartDate, dataStartDate);
    map.insert(keys::dataEndDate, dataEndDate);
    map.insert(keys::nextCalibrationDate, nextCalibrationDate);
    map.insert(keys::vehicleFirstUseDate, vehicleFirstUseDate);
    map.insert(keys::cardWithdrawalTime, cardWithdrawalTime);
    map.insert(keys::asn1Version, asn1Version);
    // The identity read from ASN.1 stays in a nested map because it uses the same keys as the top
    // level, where inserting it would overwrite the values above.
    map.insert(keys::asn1Identity,
               QVariantMap{
                   {keys::version, asn1Identity.version},
                   {keys::vin, asn1Identity.vin},
                   {keys::registrationNumber, asn1Identity.registrationNumber},
                   {keys::vehicleFirstUseDate, asn1Identity.vehicleFirstUseDate},
                   {keys::driverSurname, asn1Identity.driverSurname},
                   {keys::driverFirstName, asn1Identity.driverFirstName},
                   {keys::cardNumber, asn1Identity.cardNumber},
                   {keys::dataStartDate, asn1Identity.dataStartDate},
                   {keys::dataEndDate, asn1Identity.dataEndDate},
                   {keys::cardWithdrawalTime, asn1Identity.cardWithdrawalTime},
               });
    map.insert(keys::eventCount, count(events));
    map.insert(keys::faultCount, count(faults));
    // For a tachograph this equals the daily activity count further down; other file types count a
    // separate list.
    map.insert(keys::activityCount,
               count(fileType == DddFileType::Tachograph ? activityDaily : activities));
    map.insert(keys::activityChangeCount, count(activityChanges));
    map.insert(keys::vehicleCount, count(vehicles));
    map.insert(keys::placeCount, count(places));
    map.insert(keys::dayInformationCount, count(dayInformation));
    map.insert(keys::cardIwCount, count(cardIwData));
    map.insert(keys::tachoEventCount, count(tachoEvents));
    map.insert(keys::tachoFaultCount, count(tachoFaults));
    map.insert(keys::overSpeedingCount, count(overSpeedingEvents));
    map.insert(keys::detailedSpeedCount, count(detailedSpeed));
    map.insert(keys::calibrationCount, count(calibrationData));
    map.insert(keys::activityDailyCount, count(activityDaily));
    map.insert(keys::placeDailyWorkPeriodCount, count(placeDailyWorkPeriod));
    map.insert(keys::specificConditionCount, count(specificConditions));
    map.insert(keys::companyLockCount, count(companyLocks));
    map.insert(keys::controlActivityCount, count(controlActivity));
    map.insert(keys::totalOverSpeeding, totalOverSpeeding);
    map.insert(keys::totalCalibrations, totalCalibrations);
    map.insert(keys::totalDays, totalDays);
    map.insert(keys::totalDistanceKm, totalDistanceKm);
    map.insert(keys::averageSpeed, averageSpeed);
    map.insert(keys::maxSpeed, maxSpeed);
    map.insert(keys::daysWithOverSpeeding, daysWithOverSpeeding);
    map.insert(keys::daysWithFaults, daysWithFaults);
    map.insert(keys::asn1FieldCount, count(asn1Fields));
    // Taken over as stored; a missing score stays a null value, not 0.
    map.insert(keys::complianceScore,
               analysis.value(keys::compliance).toMap().value(keys::overallScore));
    // The block is recognised by its text, so whatever creates it must use exactly the name that
    // secondGenerationText() returns.
    const bool secondGenerationVu =
        fileType == DddFileType::Tachograph &&
        std::any_of(blocks.cbegin(), blocks.cend(), [](const DddBlock& block) {
            return block.fileNumber == QLatin1String("RAW") &&
                   block.name == Decoder::secondGenerationText();
        });
    QString note;
    if (secondGenerationVu) {
        note = Decoder::secondGenerationText();
    } else if (fileType == DddFileType::Tachograph) {
        note = QStringLiteral("Разобраны секции тахографа 7601–7605/7681–7685, цифровые "
                              "подписи, ASN.1/BER и доступные расчёты активности, "
                              "расстояния, скорости и нарушений.");
    } else {
        note = QStringLiteral("Разобраны ASN.1/BER и доступные блоки карты ICC/IC, "
                              "идентификации, событий, неисправностей, активности, "
                              "автомобилей, мест и дополнительных данных; рассчитаны "
                              "рабочее время, лимиты и нарушения.");
    }
    // A card of the second generation: its first-generation part is decoded,
    // the records of the second say so rather than pass as unknown blocks.
    const QStringList secondGenerationIds = detail::secondGenerationCardBlockIds(*this);
    if (!secondGenerationIds.isEmpty()) {
        const QString ids = secondGenerationIds.join(QStringLiteral(", "));
        // The argument is filled into this literal before it is appended, so the text already in
        // the note is not searched for place markers.
        note += QStringLiteral(" Записи второго поколения (Gen2) присутствуют и не "
                               "расшифрованы: %1.")
                    .arg(ids);
        map.insert(keys::secondGenerationRecords, ids);
    }
    map.insert(keys::formatNote, note);
    // The key is absent when no reason is set, so its presence alone marks an incomplete report.
    if (!incompleteReason.isEmpty())
        map.insert(keys::incompleteReason, incompleteReason);
    return map;
}

} // namespace ovrant::ddd
