/*
 * Gives the names of report rows and maps as compile-time constants, so that code that stores a
 * value and code that looks it up can share one spelling. Each constant is a view of a string
 * literal: it owns nothing, needs no start-up and stays valid for the whole run. The compiler
 * catches a misspelt constant, but nothing here ties a key to a dataset, so a valid key used on
 * the wrong row goes unnoticed. The group headings are comments only; all the constants share one
 * namespace.
 */
#pragma once

#include <QLatin1StringView>

// The keys of the rows of the report's datasets, of the analysis map and of
// the summary map, and the data-dictionary names that the key/value datasets
// carry under "description". The report store, the PDF report and the pages
// read rows by these names, so they are frozen: add new ones, never rename.
//
// A constant is named as its key; "class" is keys::class_ and
// "co-driverCardSlot" is keys::coDriverCardSlot. A name is listed once, in the
// first group that uses it.
namespace ovrant::ddd::keys {

// Shared by many datasets
inline constexpr QLatin1StringView description{"description"};
// The length is counted at compile time without the closing zero, so this view has size 5. The
// constructor that takes a C string is explicit, which is why the constants are written with
// braces and not with an equals sign.
inline constexpr QLatin1StringView value{"value"};
// hex, hexData and payloadHex are three separate keys: a lookup under one does not find what was
// stored under another.
inline constexpr QLatin1StringView hex{"hex"};
inline constexpr QLatin1StringView hexData{"hexData"};
inline constexpr QLatin1StringView fileNumber{"fileNumber"};
inline constexpr QLatin1StringView name{"name"};
inline constexpr QLatin1StringView occurrence{"occurrence"};
// The field readers use offset, length and data as parameter names. Such a local name hides the
// constant even under a using-directive, so write keys::offset in full.
inline constexpr QLatin1StringView offset{"offset"};
inline constexpr QLatin1StringView length{"length"};
inline constexpr QLatin1StringView recordCount{"recordCount"};
inline constexpr QLatin1StringView recordLength{"recordLength"};
inline constexpr QLatin1StringView blockStartPosition{"blockStartPosition"};
inline constexpr QLatin1StringView fileType{"fileType"};
// Opening both this namespace and std would make a plain "data" ambiguous with std::data; the
// keys:: prefix avoids that. The same goes for size in the summary group.
inline constexpr QLatin1StringView data{"data"};
inline constexpr QLatin1StringView payloadHex{"payloadHex"};
inline constexpr QLatin1StringView records{"records"};
inline constexpr QLatin1StringView index{"index"};
inline constexpr QLatin1StringView sourceBlock{"sourceBlock"};
inline constexpr QLatin1StringView decodedText{"decodedText"};
inline constexpr QLatin1StringView fields{"fields"};
// Separate from index above, although both names stand in the shared group; one cannot replace the
// other in a lookup.
inline constexpr QLatin1StringView recordIndex{"recordIndex"};

// ASN.1 structure and identity rows (asn1Fields)
inline constexpr QLatin1StringView path{"path"};
inline constexpr QLatin1StringView tag{"tag"};
// The underscore is needed because class is a reserved word of C++. It is not part of the key,
// which has five characters.
inline constexpr QLatin1StringView class_{"class"};
inline constexpr QLatin1StringView constructed{"constructed"};
inline constexpr QLatin1StringView type{"type"};
// integer, signedInteger and boolean are no reserved words, so these constants need no underscore.
// They are three keys, and a reader has to ask for the right one.
inline constexpr QLatin1StringView integer{"integer"};
inline constexpr QLatin1StringView signedInteger{"signedInteger"};
inline constexpr QLatin1StringView boolean{"boolean"};
inline constexpr QLatin1StringView oid{"oid"};
inline constexpr QLatin1StringView rawTagClass{"rawTagClass"};
inline constexpr QLatin1StringView isIndefiniteLength{"isIndefiniteLength"};
inline constexpr QLatin1StringView semanticField{"semanticField"};
// Spelled with a z, while cardPersonaliserID and authorisedSpeed have an s. Keys are compared
// character by character, so the spelling must not be made uniform.
inline constexpr QLatin1StringView normalizedValue{"normalizedValue"};

// Driver card: events and faults
inline constexpr QLatin1StringView eventType{"eventType"};
// The suffix makes a second key, so one row can hold this text beside eventType without either
// replacing the other. Later groups use the same suffix for the fault type and for the record and
// calibration purposes.
inline constexpr QLatin1StringView eventTypeEnglish{"eventTypeEnglish"};
inline constexpr QLatin1StringView eventBeginTime{"eventBeginTime"};
inline constexpr QLatin1StringView eventEndTime{"eventEndTime"};
// A registration takes two keys, nation and number, and both must be read to have it whole.
// Variants of the pair with a prefix or a digit follow below, each a pair of its own.
inline constexpr QLatin1StringView vehicleRegistrationNation{"vehicleRegistrationNation"};
inline constexpr QLatin1StringView vehicleRegistrationNumber{"vehicleRegistrationNumber"};
inline constexpr QLatin1StringView faultType{"faultType"};
inline constexpr QLatin1StringView faultBeginTime{"faultBeginTime"};
inline constexpr QLatin1StringView faultEndTime{"faultEndTime"};
// The prefix sets this pair apart from the one above: code that handles events and faults alike
// cannot fetch the registration of both with a single pair of keys.
inline constexpr QLatin1StringView faultVehicleRegistrationNation{"faultVehicleRegistrationNation"};
inline constexpr QLatin1StringView faultVehicleRegistrationNumber{"faultVehicleRegistrationNumber"};

// Driver card: activities, activity changes and the activity chart
inline constexpr QLatin1StringView activityPreviousRecordLength{"activityPreviousRecordLength"};
// Not the recordLength of the shared group; the prefix is part of the key.
inline constexpr QLatin1StringView activityRecordLength{"activityRecordLength"};
inline constexpr QLatin1StringView activityRecordDate{"activityRecordDate"};
inline constexpr QLatin1StringView activityDailyPresenceCounter{"activityDailyPresenceCounter"};
inline constexpr QLatin1StringView activityDayDistance{"activityDayDistance"};
// Change is singular here, while a day of the analysis uses activityChangesCount. The two are
// easily confused and do not match each other.
inline constexpr QLatin1StringView activityChangeCount{"activityChangeCount"};
// The digit at the end belongs to the key and makes it different from
// activityDailyPresenceCounter, so it must not be dropped as a slip.
inline constexpr QLatin1StringView activityDailyPresenceCounter1{"activityDailyPresenceCounter1"};
inline constexpr QLatin1StringView slot{"slot"};
inline constexpr QLatin1StringView drivingStatus{"drivingStatus"};
inline constexpr QLatin1StringView cardStatus{"cardStatus"};
inline constexpr QLatin1StringView activity{"activity"};
// A using-directive at global scope would set this name beside the C library's time() and make a
// plain "time" ambiguous.
inline constexpr QLatin1StringView time{"time"};
// Four similar names exist: day, dayNo, dayNumber and dayKey. Check which one the row at hand
// carries before reading it.
inline constexpr QLatin1StringView day{"day"};
inline constexpr QLatin1StringView minutes{"minutes"};

// Driver card: vehicles used and places
inline constexpr QLatin1StringView vehicleOdometerBegin{"vehicleOdometerBegin"};
inline constexpr QLatin1StringView vehicleOdometerEnd{"vehicleOdometerEnd"};
inline constexpr QLatin1StringView vehicleFirstUsed{"vehicleFirstUsed"};
inline constexpr QLatin1StringView vehicleLastUsed{"vehicleLastUsed"};
// With the digit this pair can lie in one map together with vehicleRegistrationNation and
// vehicleRegistrationNumber; without it the later insert would replace the earlier value.
inline constexpr QLatin1StringView vehicleRegistrationNation1{"vehicleRegistrationNation1"};
inline constexpr QLatin1StringView vehicleRegistrationNumber1{"vehicleRegistrationNumber1"};
inline constexpr QLatin1StringView vuDataBlockCounter{"vuDataBlockCounter"};
inline constexpr QLatin1StringView entryTime{"entryTime"};
inline constexpr QLatin1StringView entryTypeDailyWorkPeriod{"entryTypeDailyWorkPeriod"};
inline constexpr QLatin1StringView dailyWorkPeriodCountry{"dailyWorkPeriodCountry"};
inline constexpr QLatin1StringView dailyWorkPeriodRegion{"dailyWorkPeriodRegion"};
inline constexpr QLatin1StringView vehicleOdometerValue{"vehicleOdometerValue"};

// Driver card: descriptions of the key/value rows of ICC, IC and application identification
inline constexpr QLatin1StringView clockstop{"clockstop"};
// The names in this group are what a row holds under description, so they are compared with that
// value and not used to look up a field of the row.
inline constexpr QLatin1StringView serialNumber{"serialNumber"};
inline constexpr QLatin1StringView monthYear{"monthYear"};
inline constexpr QLatin1StringView manufacturerCode{"manufacturerCode"};
inline constexpr QLatin1StringView cardApprovalNumber{"cardApprovalNumber"};
// ID has two capitals here, as in embedderIcAssemblerID and typeOfTachographCardID. A spelling
// that ends in Id would be another key.
inline constexpr QLatin1StringView cardPersonaliserID{"cardPersonaliserID"};
inline constexpr QLatin1StringView embedderIcAssemblerID{"embedderIcAssemblerID"};
inline constexpr QLatin1StringView icIdentifier{"icIdentifier"};
inline constexpr QLatin1StringView icSerialNumber{"icSerialNumber"};
inline constexpr QLatin1StringView icManufacturingReferences{"icManufacturingReferences"};
inline constexpr QLatin1StringView typeOfTachographCardID{"typeOfTachographCardID"};
inline constexpr QLatin1StringView cardStructureVersion{"cardStructureVersion"};
// The names that start with noOf are not the summary's counts: noOfEventsPerType and eventCount
// are unrelated as keys.
inline constexpr QLatin1StringView noOfEventsPerType{"noOfEventsPerType"};
inline constexpr QLatin1StringView noOfFaultsPerType{"noOfFaultsPerType"};
inline constexpr QLatin1StringView activityStructureLength{"activityStructureLength"};
inline constexpr QLatin1StringView noOfCardVehicleRecords{"noOfCardVehicleRecords"};
inline constexpr QLatin1StringView noOfCardPlaceRecords{"noOfCardPlaceRecords"};

// Driver card: identification, driving licence, last download
inline constexpr QLatin1StringView cardIssuingMemberState{"cardIssuingMemberState"};
inline constexpr QLatin1StringView cardNumber{"cardNumber"};
// The summary has a shorter issuingAuthorityName. A value stored under one name is not found under
// the other, so a copy between the two has to name both keys.
inline constexpr QLatin1StringView cardIssuingAuthorityName{"cardIssuingAuthorityName"};
inline constexpr QLatin1StringView cardIssueDate{"cardIssueDate"};
inline constexpr QLatin1StringView cardValidityBegin{"cardValidityBegin"};
inline constexpr QLatin1StringView cardExpiryDate{"cardExpiryDate"};
inline constexpr QLatin1StringView cardHolderSurname{"cardHolderSurname"};
inline constexpr QLatin1StringView cardHolderFirstNames{"cardHolderFirstNames"};
inline constexpr QLatin1StringView cardHolderBirthDate{"cardHolderBirthDate"};
inline constexpr QLatin1StringView cardHolderPreferredLanguage{"cardHolderPreferredLanguage"};
// Licence is written with a c in the middle and at the end in all three keys of this kind; the
// spelling license finds nothing.
inline constexpr QLatin1StringView drivingLicenceIssuingAuthority{"drivingLicenceIssuingAuthority"};
inline constexpr QLatin1StringView drivingLicenceIssuingNation{"drivingLicenceIssuingNation"};
inline constexpr QLatin1StringView drivingLicenceNumber{"drivingLicenceNumber"};
inline constexpr QLatin1StringView lastCardDownload{"lastCardDownload"};

// Driver card: current usage, control activity, specific conditions
inline constexpr QLatin1StringView sessionOpenTime{"sessionOpenTime"};
inline constexpr QLatin1StringView controlType{"controlType"};
inline constexpr QLatin1StringView controlTime{"controlTime"};
inline constexpr QLatin1StringView cardType{"cardType"};
inline constexpr QLatin1StringView controlDownloadPeriodBegin{"controlDownloadPeriodBegin"};
inline constexpr QLatin1StringView controlDownloadPeriodEnd{"controlDownloadPeriodEnd"};
inline constexpr QLatin1StringView specificConditionType{"specificConditionType"};
inline constexpr QLatin1StringView conditionCode{"conditionCode"};

// Vehicle unit: overview rows and their descriptions
inline constexpr QLatin1StringView vin{"vin"};
inline constexpr QLatin1StringView vehicleIdentification{"vehicleIdentification"};
inline constexpr QLatin1StringView currentDateTime{"currentDateTime"};
inline constexpr QLatin1StringView minDownloadableTime{"minDownloadableTime"};
inline constexpr QLatin1StringView maxDownloadableTime{"maxDownloadableTime"};
inline constexpr QLatin1StringView driverCardSlot{"driverCardSlot"};
// A hyphen cannot stand in a C++ name, so the constant drops it and raises the D. The key has 17
// characters, and a text search for the constant's name will not find the key in stored data.
inline constexpr QLatin1StringView coDriverCardSlot{"co-driverCardSlot"};
inline constexpr QLatin1StringView downloadingTime{"downloadingTime"};
inline constexpr QLatin1StringView driverCardNumber{"driverCardNumber"};
inline constexpr QLatin1StringView companyOrWorkshopName{"companyOrWorkshopName"};

// Vehicle unit: day information, card insertions, activities, places
inline constexpr QLatin1StringView dayNo{"dayNo"};
inline constexpr QLatin1StringView timeReal{"timeReal"};
inline constexpr QLatin1StringView odometerValueMidnight{"odometerValueMidnight"};
inline constexpr QLatin1StringView blockNumber{"blockNumber"};
inline constexpr QLatin1StringView recordInBlock{"recordInBlock"};
inline constexpr QLatin1StringView cardInsertionDate{"cardInsertionDate"};
inline constexpr QLatin1StringView vehicleOdometerValueAtInsertion{
    "vehicleOdometerValueAtInsertion"};
inline constexpr QLatin1StringView cardSlot{"cardSlot"};
// slot, cardSlot and cardSlotNumber are three keys; the first stands in the activity group of the
// driver card.
inline constexpr QLatin1StringView cardSlotNumber{"cardSlotNumber"};
inline constexpr QLatin1StringView cardWithdrawalTime{"cardWithdrawalTime"};
inline constexpr QLatin1StringView vehicleOdometerValueAtWithdrawal{
    "vehicleOdometerValueAtWithdrawal"};
// Another registration pair, told apart by the prefix prev, which the withdrawal time below
// shares.
inline constexpr QLatin1StringView prevVehicleRegistrationNation{"prevVehicleRegistrationNation"};
inline constexpr QLatin1StringView prevVehicleRegistrationNumber{"prevVehicleRegistrationNumber"};
inline constexpr QLatin1StringView prevCardWithdrawalTime{"prevCardWithdrawalTime"};
inline constexpr QLatin1StringView manualInputFlag{"manualInputFlag"};
inline constexpr QLatin1StringView timeOfChange{"timeOfChange"};

// Vehicle unit: events, faults, over-speeding, time adjustments
inline constexpr QLatin1StringView eventRecordPurpose{"eventRecordPurpose"};
inline constexpr QLatin1StringView eventRecordPurposeEnglish{"eventRecordPurposeEnglish"};
inline constexpr QLatin1StringView faultRecordPurpose{"faultRecordPurpose"};
// faultType itself stands in the driver card's group, so code that needs the type and its English
// text takes its constants from two groups.
inline constexpr QLatin1StringView faultTypeEnglish{"faultTypeEnglish"};
inline constexpr QLatin1StringView faultRecordPurposeEnglish{"faultRecordPurposeEnglish"};
// Four keys cover driver and co-driver at begin and end. CoDriver has no hyphen here, unlike the
// key of coDriverCardSlot.
inline constexpr QLatin1StringView cardNumberDriverSlotBegin{"cardNumberDriverSlotBegin"};
inline constexpr QLatin1StringView cardNumberCoDriverSlotBegin{"cardNumberCoDriverSlotBegin"};
inline constexpr QLatin1StringView cardNumberDriverSlotEnd{"cardNumberDriverSlotEnd"};
inline constexpr QLatin1StringView cardNumberCoDriverSlotEnd{"cardNumberCoDriverSlotEnd"};
inline constexpr QLatin1StringView similarEventsNumber{"similarEventsNumber"};
inline constexpr QLatin1StringView lastOverspeedControlTime{"lastOverspeedControlTime"};
inline constexpr QLatin1StringView firstOverspeedSince{"firstOverspeedSince"};
inline constexpr QLatin1StringView numberOfOverspeedSince{"numberOfOverspeedSince"};
// This key and the next three repeat eventType, eventRecordPurpose, eventBeginTime and
// eventEndTime with a 1 added. Take all four from the same set: a mixture would still compile.
inline constexpr QLatin1StringView eventType1{"eventType1"};
inline constexpr QLatin1StringView eventRecordPurpose1{"eventRecordPurpose1"};
inline constexpr QLatin1StringView eventBeginTime1{"eventBeginTime1"};
inline constexpr QLatin1StringView eventEndTime1{"eventEndTime1"};
// Separate from maxSpeed in the speed group, just as averageSpeedValue is from averageSpeed; the
// ending Value decides which one is found.
inline constexpr QLatin1StringView maxSpeedValue{"maxSpeedValue"};
inline constexpr QLatin1StringView averageSpeedValue{"averageSpeedValue"};
// The key ends in two digits. No constant ends in a single 1 after Begin, so the pattern of the
// keys above cannot be carried over.
inline constexpr QLatin1StringView cardNumberDriverSlotBegin11{"cardNumberDriverSlotBegin11"};
inline constexpr QLatin1StringView oldTimeValue{"oldTimeValue"};
inline constexpr QLatin1StringView newTimeValue{"newTimeValue"};
inline constexpr QLatin1StringView workshopName{"workshopName"};
inline constexpr QLatin1StringView workshopAddress{"workshopAddress"};
inline constexpr QLatin1StringView workshopCardNumber{"workshopCardNumber"};

// Vehicle unit: detailed speed and the speed chart
inline constexpr QLatin1StringView speedBlockBeginDate{"speedBlockBeginDate"};
inline constexpr QLatin1StringView speedsPerSecond{"speedsPerSecond"};
inline constexpr QLatin1StringView speedValues{"speedValues"};
inline constexpr QLatin1StringView validSpeedCount{"validSpeedCount"};
inline constexpr QLatin1StringView averageSpeed{"averageSpeed"};
inline constexpr QLatin1StringView maxSpeed{"maxSpeed"};

// Vehicle unit: technical data (identification, paired sensor, calibrations)
inline constexpr QLatin1StringView vuManufacturerName{"vuManufacturerName"};
inline constexpr QLatin1StringView vuManufacturerAddress{"vuManufacturerAddress"};
inline constexpr QLatin1StringView vuPartNumber{"vuPartNumber"};
inline constexpr QLatin1StringView vuSerialNumber{"vuSerialNumber"};
inline constexpr QLatin1StringView vuSoftwareVersion{"vuSoftwareVersion"};
// Soft is shortened here but written out in vuSoftwareVersion; a key put together from the longer
// word would not match.
inline constexpr QLatin1StringView vuSoftInstallationDate{"vuSoftInstallationDate"};
inline constexpr QLatin1StringView vuManufacturingDate{"vuManufacturingDate"};
inline constexpr QLatin1StringView vuApprovalNumber{"vuApprovalNumber"};
inline constexpr QLatin1StringView sensorSerialNumber{"sensorSerialNumber"};
inline constexpr QLatin1StringView sensorApprovalNumber{"sensorApprovalNumber"};
inline constexpr QLatin1StringView sensorPairingDateFirst{"sensorPairingDateFirst"};
// Counterpart in name to semanticField of the ASN.1 group, but a key of its own and not the same
// as value or normalizedValue.
inline constexpr QLatin1StringView semanticValue{"semanticValue"};
inline constexpr QLatin1StringView calibrationPurpose{"calibrationPurpose"};
inline constexpr QLatin1StringView calibrationPurposeEnglish{"calibrationPurposeEnglish"};
inline constexpr QLatin1StringView workshopCardExpiryDate{"workshopCardExpiryDate"};
// vin, vehicleIdentification and this name are three keys. Nothing here makes them aliases, so
// code that accepts more than one must try each.
inline constexpr QLatin1StringView vehicleIdentificationNumber{"vehicleIdentificationNumber"};
// The lower-case first letter is part of this key, as it is in the next two; taking it off gives a
// name that no constant here has.
inline constexpr QLatin1StringView wVehicleCharacteristicConstant{"wVehicleCharacteristicConstant"};
inline constexpr QLatin1StringView kConstantOfRecordingEquipment{"kConstantOfRecordingEquipment"};
inline constexpr QLatin1StringView iTyreCircumference{"iTyreCircumference"};
inline constexpr QLatin1StringView tyreSize{"tyreSize"};
inline constexpr QLatin1StringView authorisedSpeed{"authorisedSpeed"};
// Old and new values come as pairs of keys, here for the odometer and above for the time; swapping
// the two constants still compiles.
inline constexpr QLatin1StringView oldOdometerValue{"oldOdometerValue"};
inline constexpr QLatin1StringView newOdometerValue{"newOdometerValue"};
inline constexpr QLatin1StringView nextCalibrationDate{"nextCalibrationDate"};

// Activity analysis map (top level and the entries other parts read)
inline constexpr QLatin1StringView workingHours{"workingHours"};
inline constexpr QLatin1StringView violations{"violations"};
inline constexpr QLatin1StringView drivingCycles{"drivingCycles"};
inline constexpr QLatin1StringView restBreaks{"restBreaks"};
inline constexpr QLatin1StringView efficiency{"efficiency"};
inline constexpr QLatin1StringView classification{"classification"};
// The inner keys of this entry and of workingHours have headings of their own further down, so
// reading them takes two lookups: first the entry, then the key inside it.
inline constexpr QLatin1StringView conditions{"conditions"};
inline constexpr QLatin1StringView compliance{"compliance"};
inline constexpr QLatin1StringView overallScore{"overallScore"};
inline constexpr QLatin1StringView totalWorkMinutes{"totalWorkMinutes"};
inline constexpr QLatin1StringView totalRestMinutes{"totalRestMinutes"};

// Report summary
inline constexpr QLatin1StringView fileName{"fileName"};
inline constexpr QLatin1StringView filePath{"filePath"};
inline constexpr QLatin1StringView size{"size"};
inline constexpr QLatin1StringView blockCount{"blockCount"};
inline constexpr QLatin1StringView registrationNumber{"registrationNumber"};
// The whole name and its two parts have separate keys. Setting one does not update the others, so
// a writer has to fill each that is to be read.
inline constexpr QLatin1StringView driverName{"driverName"};
inline constexpr QLatin1StringView driverFirstName{"driverFirstName"};
inline constexpr QLatin1StringView driverSurname{"driverSurname"};
inline constexpr QLatin1StringView issuingAuthorityName{"issuingAuthorityName"};
// birthDate and expiryDate are the summary's short names; the card's rows say cardHolderBirthDate
// and cardExpiryDate.
inline constexpr QLatin1StringView birthDate{"birthDate"};
inline constexpr QLatin1StringView expiryDate{"expiryDate"};
// The ending String keeps this key apart from lastCardDownload, so both can stand in one map.
inline constexpr QLatin1StringView lastCardDownloadString{"lastCardDownloadString"};
inline constexpr QLatin1StringView dataStartDate{"dataStartDate"};
inline constexpr QLatin1StringView dataEndDate{"dataEndDate"};
// Close to vehicleFirstUsed of the vehicle rows, but a different key: Use without a d, followed by
// Date.
inline constexpr QLatin1StringView vehicleFirstUseDate{"vehicleFirstUseDate"};
inline constexpr QLatin1StringView asn1Version{"asn1Version"};
inline constexpr QLatin1StringView asn1Identity{"asn1Identity"};
// Separate from asn1Version above; a lookup of the plain name does not fall back to the longer
// one.
inline constexpr QLatin1StringView version{"version"};
inline constexpr QLatin1StringView eventCount{"eventCount"};
inline constexpr QLatin1StringView faultCount{"faultCount"};
inline constexpr QLatin1StringView activityCount{"activityCount"};
inline constexpr QLatin1StringView vehicleCount{"vehicleCount"};
inline constexpr QLatin1StringView placeCount{"placeCount"};
inline constexpr QLatin1StringView dayInformationCount{"dayInformationCount"};
inline constexpr QLatin1StringView cardIwCount{"cardIwCount"};
// Events and faults each have two counts in this group, with and without the prefix tacho. Adding
// or comparing them needs both keys.
inline constexpr QLatin1StringView tachoEventCount{"tachoEventCount"};
inline constexpr QLatin1StringView tachoFaultCount{"tachoFaultCount"};
inline constexpr QLatin1StringView overSpeedingCount{"overSpeedingCount"};
inline constexpr QLatin1StringView detailedSpeedCount{"detailedSpeedCount"};
inline constexpr QLatin1StringView calibrationCount{"calibrationCount"};
inline constexpr QLatin1StringView activityDailyCount{"activityDailyCount"};
inline constexpr QLatin1StringView placeDailyWorkPeriodCount{"placeDailyWorkPeriodCount"};
inline constexpr QLatin1StringView specificConditionCount{"specificConditionCount"};
inline constexpr QLatin1StringView companyLockCount{"companyLockCount"};
inline constexpr QLatin1StringView controlActivityCount{"controlActivityCount"};
// Over-speeding has three keys in this group, this one, overSpeedingCount and
// daysWithOverSpeeding. All have a capital S, unlike lastOverspeedControlTime and its neighbours.
inline constexpr QLatin1StringView totalOverSpeeding{"totalOverSpeeding"};
inline constexpr QLatin1StringView totalCalibrations{"totalCalibrations"};
inline constexpr QLatin1StringView totalDays{"totalDays"};
inline constexpr QLatin1StringView totalDistanceKm{"totalDistanceKm"};
inline constexpr QLatin1StringView daysWithOverSpeeding{"daysWithOverSpeeding"};
inline constexpr QLatin1StringView daysWithFaults{"daysWithFaults"};
inline constexpr QLatin1StringView asn1FieldCount{"asn1FieldCount"};
// Separate from overallScore and compliance in the analysis group, so a change to one of those
// entries does not reach this one by itself.
inline constexpr QLatin1StringView complianceScore{"complianceScore"};
inline constexpr QLatin1StringView formatNote{"formatNote"};
inline constexpr QLatin1StringView secondGenerationRecords{"secondGenerationRecords"};
inline constexpr QLatin1StringView incompleteReason{"incompleteReason"};
inline constexpr QLatin1StringView lastDayEndMinute{"lastDayEndMinute"};
inline constexpr QLatin1StringView coDriverAnalysis{"coDriverAnalysis"};

// A day of the analysis's "workingHours"
inline constexpr QLatin1StringView activityChangesCount{"activityChangesCount"};
inline constexpr QLatin1StringView availableMinutes{"availableMinutes"};
// Available, rest, unknown and work each have a Minutes key and a Time key. Driving has Minutes
// only, so a loop that builds names from these endings would miss.
inline constexpr QLatin1StringView availableTime{"availableTime"};
inline constexpr QLatin1StringView dayNumber{"dayNumber"};
inline constexpr QLatin1StringView drivingMinutes{"drivingMinutes"};
inline constexpr QLatin1StringView manualInputCount{"manualInputCount"};
// restActivityMinutes and restMinutes are two keys, as are workActivityMinutes and workMinutes;
// the analysis map adds totalRestMinutes and totalWorkMinutes.
inline constexpr QLatin1StringView restActivityMinutes{"restActivityMinutes"};
inline constexpr QLatin1StringView restMinutes{"restMinutes"};
inline constexpr QLatin1StringView restTime{"restTime"};
inline constexpr QLatin1StringView unknownMinutes{"unknownMinutes"};
inline constexpr QLatin1StringView unknownTime{"unknownTime"};
inline constexpr QLatin1StringView workActivityMinutes{"workActivityMinutes"};
// The constants of this group stand in alphabetical order, which puts workEnd before workStart.
inline constexpr QLatin1StringView workEnd{"workEnd"};
inline constexpr QLatin1StringView workMinutes{"workMinutes"};
inline constexpr QLatin1StringView workStart{"workStart"};
inline constexpr QLatin1StringView workTime{"workTime"};

// The analysis's "conditions"
inline constexpr QLatin1StringView ferryTrainMinutes{"ferryTrainMinutes"};

// Other spellings the analysis accepts in change rows of older stored reports,
// and the stored form of a detailed-speed row's values
inline constexpr QLatin1StringView dayKey{"dayKey"};
// manualInputFlag is the other spelling, listed with the vehicle unit's rows. Accepting both takes
// two lookups, since a key matches only its exact text.
inline constexpr QLatin1StringView manualInput{"manualInput"};
// Shorter than specificConditionType and different from conditionCode; all three are separate
// keys.
inline constexpr QLatin1StringView conditionType{"conditionType"};
// The ending Json separates this form from speedValues, so a reader can tell by the key which of
// the two it has found.
inline constexpr QLatin1StringView speedValuesJson{"speedValuesJson"};

} // namespace ovrant::ddd::keys
