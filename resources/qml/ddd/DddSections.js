.pragma library

// The sections of the data-file page for each kind of file, in order: the
// controller's dataset property, the Russian and English titles, and the
// table columns as [row key, Russian header, English header, nominal width].

var fieldColumn = ["description", "Поле", "Field", 260];
var valueColumn = ["value", "Значение", "Value", 420];

var driverCard = [
    { property: "sections", ru: "Содержание файла", en: "File contents", always: true,
      columns: [["fileNumber", "Файл", "File", 80], ["name", "Раздел", "Section", 280],
                ["offset", "Смещение", "Offset", 125], ["length", "Размер", "Size", 100],
                ["recordCount", "Записей", "Records", 110]] },
    { property: "cardIcc", ru: "ICC", en: "ICC", columns: [fieldColumn, valueColumn] },
    { property: "cardIc", ru: "IC", en: "IC", columns: [fieldColumn, valueColumn] },
    { property: "applicationIdentification", ru: "Идентификация приложения",
      en: "Application identification", columns: [fieldColumn, valueColumn] },
    { property: "cardIdentification", ru: "Идентификация карты", en: "Card identification",
      columns: [fieldColumn, valueColumn] },
    { property: "drivingLicence", ru: "Водительское удостоверение", en: "Driving licence",
      columns: [["fileNumber", "Файл", "File", 80], fieldColumn, valueColumn] },
    { property: "cardDownload", ru: "Загрузка карты", en: "Card download", columns: [fieldColumn, valueColumn] },
    { property: "events", ru: "Данные событий", en: "Events Data", fileId: "0502",
      columns: [["eventType", "Событие", "Event", 320], ["eventBeginTime", "Начало", "Start", 195],
                ["eventEndTime", "Окончание", "End", 195], ["vehicleRegistrationNation", "Страна", "Country", 120],
                ["vehicleRegistrationNumber", "Регистрационный номер", "Registration number", 225]] },
    { property: "faults", ru: "Данные неисправностей", en: "Faults Data", fileId: "0503",
      columns: [["faultType", "Неисправность", "Fault", 320], ["faultBeginTime", "Начало", "Start", 195],
                ["faultEndTime", "Окончание", "End", 195], ["faultVehicleRegistrationNation", "Страна", "Country", 120],
                ["faultVehicleRegistrationNumber", "Регистрационный номер", "Registration number", 225]] },
    { property: "activityChanges", ru: "Данные активности водителя", en: "Driver Activity Data", fileId: "0504",
      columns: [["day", "День", "Day", 110], ["time", "Время", "Time", 90], ["cardStatus", "Карта", "Card", 160],
                ["activity", "Активность", "Activity", 160], ["slot", "Слот", "Slot", 140]] },
    { property: "vehicles", ru: "Использованные автомобили", en: "Vehicles Used", fileId: "0505",
      columns: [["vehicleOdometerBegin", "Одометр начало", "Odometer at start", 175],
                ["vehicleOdometerEnd", "Одометр конец", "Odometer at end", 170],
                ["vehicleFirstUsed", "Первое использование", "First use", 245],
                ["vehicleLastUsed", "Последнее использование", "Last use", 265],
                ["vehicleRegistrationNation1", "Страна", "Country", 110],
                ["vehicleRegistrationNumber1", "Регистрационный номер", "Registration number", 225],
                ["vuDataBlockCounter", "Счётчик блока", "Data block counter", 160]] },
    { property: "places", ru: "Места", en: "Places", fileId: "0506",
      columns: [["entryTime", "Время", "Time", 195], ["entryTypeDailyWorkPeriod", "Операция", "Operation", 150],
                ["dailyWorkPeriodCountry", "Страна", "Country", 130], ["dailyWorkPeriodRegion", "Регион", "Region", 130],
                ["vehicleOdometerValue", "Одометр", "Odometer", 110]] },
    { property: "currentUsage", ru: "Текущее использование", en: "Current Usage", fileId: "0507",
      columns: [fieldColumn, valueColumn] },
    { property: "controlActivity", ru: "Контрольная активность", en: "Control activity", fileId: "0508",
      columns: [fieldColumn, valueColumn] },
    { property: "specificConditions", ru: "Особые условия", en: "Specific Conditions", fileId: "0522",
      columns: [["specificConditionType", "Условие", "Condition", 300], ["entryTime", "Время", "Time", 195],
                ["conditionCode", "Код", "Code", 90]] }
];

var cardNumberColumns = [
    ["cardNumberDriverSlotBegin", "Карта водителя: начало", "Driver card: start", 230],
    ["cardNumberCoDriverSlotBegin", "Карта второго водителя: начало", "Co-driver card: start", 300],
    ["cardNumberDriverSlotEnd", "Карта водителя: окончание", "Driver card: end", 260],
    ["cardNumberCoDriverSlotEnd", "Карта второго водителя: окончание", "Co-driver card: end", 330]
];

var vehicleUnit = [
    { property: "tachoChildSections", ru: "Содержание файла", en: "File contents", always: true,
      columns: [["fileNumber", "Файл", "File", 80], ["name", "Раздел", "Section", 260],
                ["occurrence", "Экземпляр", "Occurrence", 125], ["recordCount", "Записей", "Records", 110],
                ["recordLength", "Запись, байт", "Record bytes", 140], ["offset", "Смещение", "Offset", 125],
                ["length", "Размер", "Size", 100]] },
    { property: "vehicleIdentification", ru: "Идентификация транспортного средства", en: "Vehicle identification",
      columns: [fieldColumn, valueColumn] },
    { property: "vuIdentification", ru: "Идентификация тахографа", en: "Tachograph identification",
      columns: [fieldColumn, valueColumn] },
    { property: "sensorPaired", ru: "Сопряжённый датчик", en: "Paired sensor", columns: [fieldColumn, valueColumn] },
    { property: "currentDateTime", ru: "Текущая дата и время", en: "Current date and time",
      columns: [fieldColumn, valueColumn] },
    { property: "downloadablePeriod", ru: "Загружаемый период", en: "Downloadable period",
      columns: [fieldColumn, valueColumn] },
    { property: "insertedCardType", ru: "Тип вставленной карты", en: "Inserted card type",
      columns: [fieldColumn, valueColumn] },
    { property: "downloadActivity", ru: "Данные загрузки активности", en: "Activity download data",
      columns: [fieldColumn, ["time", "Время", "Time", 195], valueColumn] },
    { property: "companyLocks", ru: "Блокировки предприятий", en: "Company locks",
      columns: [["lockType", "Тип блокировки", "Lock type", 160], ["begin", "Начало", "Start", 195],
                ["end", "Окончание", "End", 195], ["company", "Компания", "Company", 260]] },
    { property: "controlActivity", ru: "Контрольная активность", en: "Control activity",
      columns: [fieldColumn, valueColumn] },
    { property: "dayInformation", ru: "Информация о дне", en: "Day information",
      columns: [["dayNo", "День", "Day", 70], ["timeReal", "Дата/время", "Date/time", 195],
                ["odometerValueMidnight", "Одометр", "Odometer", 110]] },
    { property: "cardIwData", ru: "Данные карты ИУ тахографа", en: "VU card IW data",
      columns: [["dayNo", "День", "Day", 70], ["cardHolderSurname", "Фамилия", "Surname", 150],
                ["cardHolderFirstNames", "Имя", "First names", 150], ["cardType", "Тип карты", "Card type", 130],
                ["cardIssuingMemberState", "Государство", "Member state", 130],
                ["driverCardNumber", "Номер карты", "Card number", 170], ["cardExpiryDate", "Срок действия", "Expiry", 120],
                ["cardInsertionDate", "Вставка", "Insertion", 195],
                ["vehicleOdometerValueAtInsertion", "Одометр при вставке", "Odometer at insertion", 200],
                ["cardSlotNumber", "Слот", "Slot", 110], ["cardWithdrawalTime", "Изъятие", "Withdrawal", 195],
                ["vehicleOdometerValueAtWithdrawal", "Одометр при изъятии", "Odometer at withdrawal", 200],
                ["prevVehicleRegistrationNation", "Пред. страна", "Previous country", 120],
                ["prevVehicleRegistrationNumber", "Пред. номер", "Previous registration", 140],
                ["prevCardWithdrawalTime", "Пред. изъятие", "Previous withdrawal", 195],
                ["manualInputFlag", "Ручной ввод", "Manual input", 100]] },
    { property: "activityDaily", ru: "Ежедневные данные активности", en: "Daily activity data",
      columns: [["dayNo", "День", "Day", 70], ["slot", "Слот", "Slot", 140], ["drivingStatus", "Режим", "Driving status", 140],
                ["cardStatus", "Карта", "Card", 150], ["activity", "Активность", "Activity", 150],
                ["timeOfChange", "Время изменения", "Time of change", 130]] },
    { property: "placeDailyWorkPeriod", ru: "Места рабочего периода", en: "Work period places",
      columns: [["dayNo", "День", "Day", 70], ["entryTime", "Время", "Time", 195],
                ["entryTypeDailyWorkPeriod", "Операция", "Operation", 150], ["dailyWorkPeriodCountry", "Страна", "Country", 130],
                ["dailyWorkPeriodRegion", "Регион", "Region", 120], ["vehicleOdometerValue", "Одометр", "Odometer", 110]] },
    { property: "specificConditions", ru: "Особые условия", en: "Specific conditions",
      columns: [["specificConditionType", "Условие", "Condition", 300], ["entryTime", "Время", "Time", 195],
                ["conditionCode", "Код", "Code", 90]] },
    { property: "tachoFaults", ru: "Данные неисправностей тахографа", en: "Tachograph fault data",
      columns: [["faultType", "Неисправность", "Fault", 320], ["faultRecordPurpose", "Назначение", "Purpose", 280],
                ["faultBeginTime", "Начало", "Start", 195], ["faultEndTime", "Окончание", "End", 195]].concat(cardNumberColumns) },
    { property: "tachoEvents", ru: "Данные событий тахографа", en: "Tachograph event data",
      columns: [["eventType", "Событие", "Event", 320], ["eventRecordPurpose", "Назначение", "Purpose", 280],
                ["eventBeginTime", "Начало", "Start", 195], ["eventEndTime", "Окончание", "End", 195]]
                .concat(cardNumberColumns).concat([["similarEventsNumber", "Похожие события", "Similar events", 170]]) },
    { property: "overSpeedingControl", ru: "Контроль превышения скорости", en: "Overspeeding control",
      columns: [fieldColumn, valueColumn] },
    { property: "overSpeedingEvents", ru: "Превышение скорости", en: "Overspeeding events",
      columns: [["eventType1", "Событие", "Event", 320], ["eventBeginTime1", "Начало", "Start", 195],
                ["eventEndTime1", "Окончание", "End", 195], ["maxSpeedValue", "Макс. скорость", "Max speed", 150],
                ["averageSpeedValue", "Средняя скорость", "Average speed", 180]] },
    { property: "detailedSpeed", ru: "Детальная скорость", en: "Detailed speed",
      columns: [["speedBlockBeginDate", "Начало блока", "Block start", 195], ["averageSpeed", "Средняя", "Average", 90],
                ["maxSpeed", "Максимальная", "Maximum", 110], ["speedsPerSecond", "Значения по секундам", "Values per second", 600]] },
    { property: "calibrationData", ru: "Калибровка и технические данные", en: "Calibration and technical data",
      columns: [["calibrationPurpose", "Назначение калибровки", "Calibration purpose", 200],
                ["workshopName", "Название мастерской", "Workshop name", 200],
                ["workshopAddress", "Адрес мастерской", "Workshop address", 240],
                ["workshopCardNumber", "Карта мастерской", "Workshop card", 170],
                ["workshopCardExpiryDate", "Срок карты мастерской", "Workshop card expiry", 150],
                ["vehicleIdentificationNumber", "VIN", "VIN", 170],
                ["vehicleRegistrationNation", "Страна регистрации", "Registration country", 140],
                ["vehicleRegistrationNumber", "Регистрационный номер", "Registration number", 225],
                ["wVehicleCharacteristicConstant", "W", "W", 70], ["kConstantOfRecordingEquipment", "K", "K", 70],
                ["iTyreCircumference", "L", "L", 70], ["tyreSize", "Размер шин", "Tyre size", 110],
                ["authorisedSpeed", "Разрешённая скорость", "Authorised speed", 140],
                ["oldOdometerValue", "Старый одометр", "Old odometer", 120], ["newOdometerValue", "Новый одометр", "New odometer", 120],
                ["oldTimeValue", "Старое время", "Old time", 195], ["newTimeValue", "Новое время", "New time", 195],
                ["nextCalibrationDate", "Следующая калибровка", "Next calibration", 150]] },
    { property: "currentUsage", ru: "Текущее использование", en: "Current usage", columns: [fieldColumn, valueColumn] },
    { property: "timeAdjustments", ru: "Корректировки времени", en: "Time adjustments",
      columns: [["oldTimeValue", "Старое время", "Old time", 195], ["newTimeValue", "Новое время", "New time", 195],
                ["workshopName", "Мастерская", "Workshop", 200], ["workshopAddress", "Адрес", "Address", 240],
                ["workshopCardNumber", "Карта", "Card", 170]] }
];

function catalogue(tachograph) {
    return tachograph ? vehicleUnit : driverCard;
}

// The section of a dataset property in either catalogue, or null.
function byProperty(property) {
    var all = vehicleUnit.concat(driverCard);
    for (var i = 0; i < all.length; ++i)
        if (all[i].property === property)
            return all[i];
    return null;
}

function title(section, english) {
    return english ? section.en : section.ru;
}

// The table columns of a section in the form the table takes: [key, header, width].
function tableColumns(section, english) {
    var out = [];
    for (var i = 0; i < section.columns.length; ++i) {
        var c = section.columns[i];
        out.push([c[0], english ? c[2] : c[1], c[3]]);
    }
    return out;
}

// One name per block: the contents tables, the section list, the export
// dialog, the hex view and the PDF all name a block of the file by its page
// section's title. A vehicle unit's records are named by their type name, a
// driver card's elementary files by their number; a card file's signature
// record is "Подпись: " and the file's name.
var recordSections = {
    "VehicleIdentification": "vehicleIdentification", "CurrentDateTime": "currentDateTime",
    "VUDownloadablePeriod": "downloadablePeriod", "CardSlotsStatus": "insertedCardType",
    "VUDownloadActivityData": "downloadActivity", "VUCompanyLocksData": "companyLocks",
    "VUControlActivityData": "controlActivity", "DayInformation": "dayInformation",
    "VUCardIWData": "cardIwData", "VUActivityDailyData": "activityDaily",
    "VUPlaceDailyWorkPeriodData": "placeDailyWorkPeriod", "VUSpecificConditionData": "specificConditions",
    "VUFaultData": "tachoFaults", "VUEventData": "tachoEvents",
    "VUOverSpedingControlData": "overSpeedingControl", "VUOverSpedingEventData": "overSpeedingEvents",
    "VUTimeAdjustmentData": "timeAdjustments", "VUDetailedSpeedData": "detailedSpeed",
    "VUIdentification": "vuIdentification", "TachoVUIdentification": "vuIdentification",
    "SensorPaired": "sensorPaired", "VUCalibrationData": "calibrationData"
};

var cardFileSections = {
    "0002": "cardIcc", "0005": "cardIc", "0501": "applicationIdentification", "0520": "cardIdentification",
    "0521": "drivingLicence", "050E": "cardDownload", "0502": "events", "0503": "faults",
    "0504": "activityChanges", "0505": "vehicles", "0506": "places", "0507": "currentUsage",
    "0508": "controlActivity", "0522": "specificConditions"
};

// Blocks without a section of their own.
var otherBlockNames = {
    "C100": ["Сертификат карты", "Card certificate"],
    "C108": ["Сертификат органа государства-члена", "Member state certificate"],
    "7601": ["Обзор", "Overview"],
    "7602": ["Данные активности", "Activities"],
    "7603": ["События и неисправности", "Events and faults"],
    "7604": ["Детальная скорость", "Detailed speed"],
    "7605": ["Калибровка и технические данные", "Calibration and technical data"],
    "MemberStateCertificate": ["Сертификат государства-члена", "Member state certificate"],
    "VUCertificate": ["Сертификат тахографа", "VU certificate"],
    "Signature": ["Электронная подпись", "Digital signature"]
};

// The name of a record type of a vehicle unit's block ("CurrentDateTime"),
// or "" when it has none here.
function recordName(name, english) {
    var property = recordSections[name];
    var section = property !== undefined ? byProperty(property) : null;
    if (section)
        return title(section, english);
    var other = otherBlockNames[name];
    return other !== undefined ? other[english ? 1 : 0] : "";
}

// The name of a row of a contents table ({ fileNumber, name, fileType }),
// or "" when the table has none for it.
function blockName(row, english) {
    if (!row)
        return "";
    var own = recordName(String(row.name === undefined || row.name === null ? "" : row.name), english);
    if (own !== "")
        return own;
    var number = String(row.fileNumber === undefined || row.fileNumber === null ? "" : row.fileNumber).toUpperCase();
    var property = cardFileSections[number];
    var section = property !== undefined ? byProperty(property) : null;
    var name = section ? title(section, english)
             : otherBlockNames[number] !== undefined ? otherBlockNames[number][english ? 1 : 0] : "";
    if (name !== "" && Number(row.fileType) === 1 && section)
        return (english ? "Signature: " : "Подпись: ") + name;
    return name;
}
