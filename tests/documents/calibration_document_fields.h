/*
 * Supplies the document tests with one filled-in calibration, as a map from field name to value
 * covering the order, customer, vehicle, tachograph and workshop.
 */
#pragma once

#include <QVariantMap>

namespace ovrant::test {

// A complete field map of one calibration, every value distinct enough to be
// found on the page.
inline QVariantMap sampleCalibrationFields()
{
    // The order number is an integer and every other value is a string, including the odometer,
    // the dates and the W, K and L settings. Code that formats fields by variant type will
    // therefore treat them as text. The map is returned by value, so a test may change or remove a
    // field without affecting others. Keep the W and K values different, 8001 and 8002, so that
    // swapped fields show.
    return {{"OrderNumber", 1234},
            {"OrderMaster", "Иванов Иван Иванович"},
            {"OrderDate", "2024-05-06 10:11:12"},
            {"OrderResponsible", "Петров П. П."},
            {"CustomerName", "ООО Ромашка"},
            {"CustomerAddress", "г. Москва, ул. Ленина, 1"},
            {"CustomerPhone", "+7 495 000-00-00"},
            {"VehicleMark", "КАМАЗ"},
            {"VehicleVin", "XTC65115001234567"},
            {"VehicleTyreMarking", "315/80R22.5"},
            {"VehicleModel", "65115"},
            {"VehicleRegNumber", "А123ВС77"},
            {"VehicleOdometr", "123456"},
            {"TachographManufacture", "Атолл"},
            {"TachographSerialNumber", "0012345"},
            {"TachographSkzi", "987654321"},
            {"TachographModel", "Зефал исп. 01"},
            {"TachographDateOfManufacture", "2023-01-01"},
            {"TachographSettingsW", "8001"},
            {"TachographSettingsK", "8002"},
            {"TachographSettingsL", "3250"},
            {"TachographSettingsNextCalibr", "2027-05-06"},
            {"Inspection", "Да"},
            {"Manipulation", "Нет"},
            {"SetupTable", "Стойка двери водителя"},
            {"Note", "Эксплуатация только на территории РФ."},
            {"WorkshopStigma", "RUS 77"},
            {"WorkshopName", "Мастерская Тахо"},
            {"WorkshopAddress", "101000, Москва, Мира 5"},
            {"WorkshopPhone", "+7 495 111-11-11"}};
}

} // namespace ovrant::test
