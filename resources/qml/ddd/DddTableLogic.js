.pragma library
.import "DddSections.js" as Sections

// Texts of the data-file tables: field labels, cell texts in Russian and
// English, and column widths. The table only draws what these give.

// Field names of the key/value datasets and of the block inventories, with
// their Russian and English labels.
var fieldLabels = {
    "vuManufacturerName": ["Производитель тахографа", "Tachograph manufacturer"],
    "vuManufacturerAddress": ["Адрес производителя тахографа", "Tachograph manufacturer address"],
    "vuPartNumber": ["Номер детали тахографа", "Tachograph part number"],
    "vuSerialNumber": ["Серийный номер тахографа", "Tachograph serial number"],
    "vuManufacturingDate": ["Дата изготовления тахографа", "Tachograph manufacturing date"],
    "vuSoftwareVersion": ["Версия программного обеспечения", "Software version"],
    "vuSoftInstallationDate": ["Дата установки программного обеспечения", "Software installation date"],
    "vuApprovalNumber": ["Номер утверждения тахографа", "Tachograph approval number"],
    "sensorSerialNumber": ["Серийный номер датчика", "Sensor serial number"],
    "sensorApprovalNumber": ["Номер утверждения датчика", "Sensor approval number"],
    "sensorPairingDateFirst": ["Дата первого сопряжения", "First pairing date"],
    "sensorPairingDateLast": ["Дата последнего сопряжения", "Last pairing date"],
    "manufacturerCode": ["Код производителя", "Manufacturer code"],
    "monthYear": ["Месяц и год изготовления", "Month and year of manufacture"],
    "cardHolderSurname": ["Фамилия держателя карты", "Card holder surname"],
    "cardHolderFirstNames": ["Имя держателя карты", "Card holder first names"],
    "cardIssuingMemberState": ["Государство выдачи карты", "Card issuing state"],
    "cardNumber": ["Номер карты", "Card number"],
    "cardIssuingAuthorityName": ["Орган, выдавший карту", "Card issuing authority"],
    "cardIssueDate": ["Дата выдачи карты", "Card issue date"],
    "cardValidityBegin": ["Начало действия карты", "Card validity begin"],
    "cardExpiryDate": ["Срок действия карты", "Card expiry date"],
    "cardHolderBirthDate": ["Дата рождения держателя", "Card holder birth date"],
    "cardHolderPreferredLanguage": ["Предпочитаемый язык", "Preferred language"],
    "sessionOpenTime": ["Начало сеанса", "Session open time"],
    "controlType": ["Тип контроля", "Control type"],
    "controlTime": ["Время контроля", "Control time"],
    "cardType": ["Тип карты", "Card type"],
    "controlDownloadPeriodBegin": ["Начало выгруженного периода", "Downloaded period begin"],
    "controlDownloadPeriodEnd": ["Конец выгруженного периода", "Downloaded period end"],
    "cardInsertionDate": ["Время вставки карты", "Card insertion time"],
    "cardWithdrawalTime": ["Время извлечения карты", "Card withdrawal time"],
    "vehicleIdentificationNumber": ["VIN транспортного средства", "Vehicle identification number"],
    "vehicleRegistrationNation": ["Страна регистрации ТС", "Vehicle registration nation"],
    "vehicleRegistrationNumber": ["Регистрационный номер ТС", "Vehicle registration number"],
    "workshopName": ["Название мастерской", "Workshop name"],
    "workshopAddress": ["Адрес мастерской", "Workshop address"],
    "workshopCardNumber": ["Номер карты мастерской", "Workshop card number"],
    "workshopCardExpiryDate": ["Срок действия карты мастерской", "Workshop card expiry date"],
    "calibrationPurpose": ["Цель калибровки", "Calibration purpose"],
    "oldOdometerValue": ["Прежнее показание одометра", "Old odometer value"],
    "newOdometerValue": ["Новое показание одометра", "New odometer value"],
    "oldTimeValue": ["Прежнее время", "Old time value"],
    "newTimeValue": ["Новое время", "New time value"],
    "nextCalibrationDate": ["Дата следующей калибровки", "Next calibration date"],
    "wVehicleCharacteristicConstant": ["Константа W автомобиля", "Vehicle characteristic constant W"],
    "kConstantOfRecordingEquipment": ["Константа K тахографа", "Recording equipment constant K"],
    "iTyreCircumference": ["Окружность шины L", "Tyre circumference L"],
    "tyreSize": ["Размер шин", "Tyre size"],
    "authorisedSpeed": ["Разрешённая скорость", "Authorised speed"],
    "currentDateTime": ["Текущая дата и время", "Current date and time"],
    "downloadablePeriod": ["Доступный для выгрузки период", "Downloadable period"],
    "minDownloadableTime": ["Начало доступного периода", "Downloadable period begin"],
    "maxDownloadableTime": ["Конец доступного периода", "Downloadable period end"],
    "driverCardSlot": ["Слот карты водителя", "Driver card slot"],
    "co-driverCardSlot": ["Слот карты второго водителя", "Co-driver card slot"],
    "downloadingTime": ["Время выгрузки", "Downloading time"],
    "companyOrWorkshopName": ["Предприятие или мастерская", "Company or workshop name"],
    "vehicleIdentification": ["Идентификация транспортного средства", "Vehicle identification"],
    "VIN номер": ["VIN номер", "VIN number"],
    "Страна регистрации": ["Страна регистрации", "Registration nation"],
    "Регистрационный номер": ["Регистрационный номер", "Registration number"],
    "clockstop": ["Состояние часов", "Clock stop status"],
    "serialNumber": ["Серийный номер", "Serial number"],
    "cardApprovalNumber": ["Номер утверждения карты", "Card approval number"],
    "cardPersonaliserID": ["Код персонализатора карты", "Card personaliser ID"],
    "embedderIcAssemblerID": ["Код сборщика микросхемы", "Embedder IC assembler ID"],
    "icIdentifier": ["Идентификатор микросхемы", "IC identifier"],
    "icSerialNumber": ["Серийный номер микросхемы", "IC serial number"],
    "icManufacturingReferences": ["Данные изготовления микросхемы", "IC manufacturing references"],
    "typeOfTachographCardID": ["Тип карты тахографа", "Type of tachograph card"],
    "cardStructureVersion": ["Версия структуры карты", "Card structure version"],
    "noOfEventsPerType": ["Число событий каждого типа", "Events per type"],
    "noOfFaultsPerType": ["Число неисправностей каждого типа", "Faults per type"],
    "activityStructureLength": ["Размер области активности", "Activity structure length"],
    "noOfCardVehicleRecords": ["Число записей о ТС", "Vehicle records"],
    "noOfCardPlaceRecords": ["Число записей о местах", "Place records"],
    "drivingLicenceIssuingAuthority": ["Орган, выдавший права", "Driving licence issuing authority"],
    "drivingLicenceIssuingNation": ["Страна выдачи прав", "Driving licence issuing nation"],
    "drivingLicenceNumber": ["Номер водительского удостоверения", "Driving licence number"],
    "lastCardDownload": ["Последняя выгрузка карты", "Last card download"],
    "overspeedingControlRecordCount": ["Записей контроля превышения", "Overspeeding control records"],
    "lastOverspeedControlTime": ["Последний контроль превышения", "Last overspeed control time"],
    "firstOverspeedSince": ["Первое превышение после контроля", "First overspeed since"],
    "numberOfOverspeedSince": ["Превышений после контроля", "Overspeeds since"],
    "companyLocks": ["Блокировки предприятий", "Company locks"],
    "recordIndex": ["Номер записи", "Record index"],
    "fileNumber": ["Номер файла", "File number"],
    "fileType": ["Тип файла", "File type"],
    "blockStartPosition": ["Начало блока", "Block start position"],
    "payloadHex": ["Данные блока HEX", "Block payload HEX"],
    "hexData": ["Данные HEX", "HEX data"],
    "decodedText": ["Расшифрованный текст", "Decoded text"],
    "fields": ["Поля", "Fields"],
    "path": ["Путь", "Path"],
    "tag": ["Тег", "Tag"],
    "class": ["Класс", "Class"],
    "constructed": ["Составной", "Constructed"],
    "integer": ["Целое число", "Integer"],
    "index": ["Индекс", "Index"],
    "data": ["Данные", "Data"],
    "value": ["Значение", "Value"],
    "type": ["Тип", "Type"],
    "Signature": ["Электронная подпись", "Digital signature"],
    "MemberStateCertificate": ["Сертификат государства-члена", "Member state certificate"],
    "VUCertificate": ["Сертификат тахографа", "VU certificate"],
    "VehicleIdentification": ["Идентификация транспортного средства", "Vehicle identification"],
    "CurrentDateTime": ["Текущие дата и время", "Current date and time"],
    "VUDownloadablePeriod": ["Доступный для выгрузки период", "VU downloadable period"],
    "CardSlotsStatus": ["Тип вставленной карты", "Card slots status"],
    "VUDownloadActivityData": ["Данные о выгрузках", "VU download activity data"],
    "VUCompanyLocksData": ["Блокировки предприятий", "VU company locks data"],
    "VUControlActivityData": ["Контрольная активность", "VU control activity data"],
    "DayInformation": ["Сведения о дне", "Day information"],
    "VUCardIWData": ["Данные карты ИУ тахографа", "VU card IW data"],
    "VUActivityDailyData": ["Активность за день", "VU activity daily data"],
    "VUPlaceDailyWorkPeriodData": ["Места начала и окончания работы", "VU place daily work period data"],
    "VUSpecificConditionData": ["Особые условия", "VU specific condition data"],
    "VUFaultData": ["Неисправности", "VU fault data"],
    "VUEventData": ["События", "VU event data"],
    "VUOverSpedingControlData": ["Контроль превышения скорости", "VU overspeeding control data"],
    "VUOverSpedingEventData": ["Превышения скорости", "VU overspeeding event data"],
    "VUTimeAdjustmentData": ["Корректировки времени", "VU time adjustment data"],
    "VUDetailedSpeedData": ["Детальная скорость", "VU detailed speed data"],
    "VUIdentification": ["Идентификация тахографа", "VU identification"],
    "SensorPaired": ["Сопряжённый датчик", "Paired sensor"],
    "VUCalibrationData": ["Данные калибровки", "VU calibration data"],
    "TachoVUIdentification": ["Идентификация тахографа", "Tachograph identification"],
    "recordCount": ["Число записей", "Record count"],
    "recordLength": ["Длина записи", "Record length"],
    "occurrence": ["Вхождение", "Occurrence"],
    "dayInformation": ["Информация о дне", "Day information"],
    "activityDaily": ["Ежедневные данные активности", "Daily activity data"],
    "specificConditions": ["Особые условия", "Specific conditions"],
    "eventRecordPurpose": ["Назначение записи события", "Event record purpose"],
    "faultRecordPurpose": ["Назначение записи неисправности", "Fault record purpose"]
};

// The label of a field name; unknown names are split at their lower-to-upper
// case changes and "_", and capitalised in English.
function fieldLabel(name, english) {
    var key = name === undefined || name === null ? "" : String(name);
    var record = Sections.recordName(key, english);
    if (record !== "")
        return record;
    var entry = fieldLabels[key];
    if (entry)
        return english ? entry[1] : entry[0];
    var spaced = key.replace(/_/g, " ").replace(/([a-zа-яё])([A-ZА-ЯЁ])/g, "$1 $2");
    if (english && spaced.length > 0)
        spaced = spaced.charAt(0).toUpperCase() + spaced.slice(1);
    return spaced;
}

var englishTwins = {
    "eventType": "eventTypeEnglish",
    "eventRecordPurpose": "eventRecordPurposeEnglish",
    "faultType": "faultTypeEnglish",
    "faultRecordPurpose": "faultRecordPurposeEnglish",
    "calibrationPurpose": "calibrationPurposeEnglish"
};

// English values (in lower case) and their Russian texts.
var russianValues = {
    "workshop card": "Мастерская", "driver": "Водитель", "driver card": "Водительская карта",
    "control card": "Карта контролёра", "company card": "Карта предприятия",
    "manufacturing card": "Карта изготовителя", "no card inserted": "Карта не вставлена",
    "inserted": "Вставлена", "not inserted": "Не вставлена", "single": "Одиночный режим",
    "crew": "Экипаж", "co-driver": "Сопряжённый водитель",
    "russian federation": "Российская Федерация", "break/rest": "Перерыв/отдых",
    "rest": "Отдых", "no activity": "Нет активности", "control": "Контроль",
    "surveillance": "Наблюдение", "technical control": "Технический контроль",
    "company control": "Контроль предприятия", "availability": "Доступность",
    "work": "Работа", "driving": "Вождение",
    // The decoders name the driving activity "Drive".
    "drive": "Вождение", "unknown": "Неизвестно",
    "vehicle unit": "Тахограф", "begin": "Начало", "end": "Окончание", "no data": "Нет данных",
    "no information available": "Нет информации", "moscow region": "Московская область",
    "motion sensor": "Датчик движения", "reserved": "Зарезервировано",
    "unknown type": "Неизвестный тип"
};

// Russian values and their English texts.
var englishValues = {
    "Мастерская": "Workshop Card", "Водитель": "Driver", "Водительская карта": "Driver Card",
    "Карта не вставлена": "No card inserted", "No card inserted": "No card inserted",
    "Вставлена": "Inserted", "Не вставлена": "Not inserted", "Одиночный режим": "Single",
    "Экипаж": "Crew", "Сопряжённый водитель": "Co-driver",
    "Российская Федерация": "Russian Federation", "Перерыв/отдых": "Break/rest",
    "Доступность": "Availability", "Работа": "Work", "Вождение": "Driving",
    "Неизвестно": "Unknown", "Тахограф": "Vehicle unit", "Начало": "Begin",
    "Окончание": "End", "Нет данных": "No data", "Нет информации": "No information available",
    "Московская область": "Moscow Region", "Зарезервировано": "Reserved",
    "Неизвестный тип": "Unknown type", "НЕТ ДАННЫХ": "NO DATA", "Да": "Yes", "Нет": "No",
    "Превышение скорости": "Over speeding",
    // The nations the decoder names.
    "Австрия": "Austria", "Албания": "Albania", "Андорра": "Andorra", "Армения": "Armenia",
    "Азербайджан": "Azerbaijan", "Бельгия": "Belgium", "Болгария": "Bulgaria",
    "Босния и Герцеговина": "Bosnia and Herzegovina", "Беларусь": "Belarus", "Швейцария": "Switzerland",
    "Кипр": "Cyprus", "Чешская Республика": "Czech Republic", "Германия": "Germany", "Дания": "Denmark",
    "Испания": "Spain", "Эстония": "Estonia", "Франция": "France", "Финляндия": "Finland",
    "Лихтенштейн": "Liechtenstein", "Фарерские острова": "Faroe Islands", "Великобритания": "United Kingdom",
    "Грузия": "Georgia", "Греция": "Greece", "Венгрия": "Hungary", "Хорватия": "Croatia", "Италия": "Italy",
    "Ирландия": "Ireland", "Исландия": "Iceland", "Казахстан": "Kazakhstan", "Люксембург": "Luxembourg",
    "Литва": "Lithuania", "Латвия": "Latvia", "Мальта": "Malta", "Монако": "Monaco",
    "Республика Молдова": "Republic of Moldova", "Македония": "Macedonia", "Норвегия": "Norway",
    "Нидерланды": "Netherlands", "Португалия": "Portugal", "Польша": "Poland", "Румыния": "Romania",
    "Сан-Марино": "San Marino", "Швеция": "Sweden", "Словакия": "Slovakia", "Словения": "Slovenia",
    "Туркменистан": "Turkmenistan", "Турция": "Turkey", "Украина": "Ukraine", "Ватикан": "Vatican City",
    "Югославия": "Yugoslavia", "Черногория": "Montenegro", "Сербия": "Serbia", "Узбекистан": "Uzbekistan",
    "Таджикистан": "Tajikistan", "Европейское сообщество": "European Community",
    "Остальная Европа": "Rest of Europe", "Остальной мир": "Rest of the world"
};

var yesTexts = ["да", "yes", "true", "1"];
var noTexts = ["нет", "no", "false", "0"];

// The text of one cell: `row` is the dataset row (a map), `key` the column's
// row key. `android` turns the manual-input flag into yes/no.
// A cell shows one line, elided: of a longer text (a block's hex runs to
// hundreds of thousands of characters) only the start is laid out.
var kDrawnCellChars = 500;

function drawnCellText(text) {
    var t = String(text);
    return t.length > kDrawnCellChars ? t.slice(0, kDrawnCellChars) + "…" : t;
}

function cellText(row, key, english, android) {
    if (key === "name" && row && row.fileNumber !== undefined) {
        var block = Sections.blockName(row, english);
        if (block !== "")
            return block;
    }
    var value = row ? row[sourceKey(key, english)] : undefined;
    return valueText(value, key, english, android);
}

// The row key a column reads: in English five keys read their English twin.
function sourceKey(key, english) {
    if (english && englishTwins[key] !== undefined)
        return englishTwins[key];
    return key;
}

// A time of day with a one-digit hour ("5:09:48", "01.02.2022 5:09")
// takes two digits, so that times in one column share one form.
function paddedTime(text) {
    var m = /^(\d{2}\.\d{2}\.\d{4}\s+)?(\d):(\d{2})(:\d{2})?$/.exec(text);
    if (!m)
        return text;
    return (m[1] || "") + "0" + m[2] + ":" + m[3] + (m[4] || "");
}

function valueText(value, key, english, android) {
    if (value === undefined || value === null)
        return "—";
    if (typeof value === "object")
        return JSON.stringify(value);
    var text = paddedTime(String(value));
    if (text.length === 0)
        return "—";
    if (key === "description" || key === "field" || key === "name")
        return fieldLabel(text, english);
    if (String(key).indexOf("cardNumber") === 0 && text.charAt(0) === "+")
        text = text.slice(1);
    if (android && key === "manualInputFlag") {
        var flag = text.trim().toLowerCase();
        if (yesTexts.indexOf(flag) >= 0)
            return english ? "Yes" : "Да";
        if (noTexts.indexOf(flag) >= 0)
            return english ? "No" : "Нет";
    }
    if (!english) {
        var lower = text.trim().toLowerCase();
        if (russianValues[lower] !== undefined)
            return russianValues[lower];
        var unknown = /^unknown\s*\((0x[0-9a-f]+)\)$/i.exec(text.trim());
        if (unknown)
            return "Неизвестно (" + unknown[1].toUpperCase() + ")";
        if (lower === "invalid date")
            return "Некорректная дата";
        return text;
    }
    if (key === "cardType") {
        if (text === "Водитель")
            return "Driver Card";
        if (text === "Мастерская")
            return "Workshop Card";
    }
    if (englishValues[text] !== undefined)
        return englishValues[text];
    return text;
}

// The header text of a column entry [key, header, width].
function headerText(column, english) {
    if (column && column.length > 1 && column[1] !== undefined && column[1] !== null &&
            String(column[1]).length > 0)
        return String(column[1]);
    return fieldLabel(column ? column[0] : "", english);
}

// Column widths in pixels: a dragged width (at least 56 × scale), else the
// nominal width × scale (at least 56), 150 × scale without one, and never
// narrower than its header (`headerWidths`, the drawn header texts with
// their margins, when given); the last column takes the rest when asked and
// not dragged.
function columnWidths(columns, dragged, scale, tableWidth, fillLast, headerWidths) {
    var minimum = 56 * scale;
    var widths = [];
    var total = 0;
    for (var i = 0; i < columns.length; ++i) {
        var width;
        if (dragged && dragged[i] !== undefined && dragged[i] !== null)
            width = Math.max(minimum, dragged[i]);
        else if (columns[i] && columns[i].length > 2 && columns[i][2] > 0)
            width = Math.max(56, columns[i][2] * scale);
        else
            width = 150 * scale;
        var isDragged = dragged && dragged[i] !== undefined && dragged[i] !== null;
        if (!isDragged && headerWidths && headerWidths[i] > width)
            width = Math.ceil(headerWidths[i]);
        widths.push(width);
        total += width;
    }
    var last = columns.length - 1;
    var lastDragged = dragged && dragged[last] !== undefined && dragged[last] !== null;
    if (fillLast && last >= 0 && !lastDragged && total < tableWidth)
        widths[last] += tableWidth - total;
    return widths;
}

// The width a drag gives a column: the width at the press plus the distance.
function draggedWidth(widthAtPress, distance, scale) {
    return Math.max(56 * scale, widthAtPress + distance);
}

// The tables the PDF report prints its values by, in one language: every
// field label, and every value text the page shows otherwise (Russian ones
// keyed by the English value in lower case, English ones by the Russian).
function displayTexts(english) {
    var labels = {}, values = {};
    for (var name in fieldLabels)
        labels[name] = fieldLabel(name, english);
    for (var record in Sections.recordSections)
        labels[record] = fieldLabel(record, english);
    var source = english ? englishValues : russianValues;
    for (var value in source)
        values[value] = source[value];
    return { labels: labels, values: values };
}
