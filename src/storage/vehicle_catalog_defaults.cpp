// The built-in vehicle catalogue: what a fresh vehicle database is seeded with
// and what is put back when a built-in entry goes missing.

#include "storage/vehicle_repository.h"

#include <initializer_list>

namespace ovrant::storage {
namespace {

// Builds the built-in catalogue in memory as a list of manufacturers, each holding its models; no
// database is touched here. defaultManufacturers() makes one appendDefaultManufacturer() call per
// manufacturer, and makeDefaultModel() fills each model passed to it. The ids are written by hand:
// manufacturers run from 0 to 14, and models from 1 to 39 across the whole catalogue, not per
// manufacturer. Each model repeats the id of the manufacturer that holds it, and nothing checks
// that the two agree. The short constants keep each entry readable as a table row.
constexpr Tco1Period P20 = Tco1Period::Period20ms;
constexpr Tco1Period P50 = Tco1Period::Period50ms;
constexpr CanSpeed S125 = CanSpeed::Speed125k;
constexpr CanSpeed S250 = CanSpeed::Speed250k;
constexpr CanSpeed S500 = CanSpeed::Speed500k;
// In this catalogue the 11-bit models all have diagVar 0 and run at 125k or 500k, while the 29-bit
// models run at 250k or 500k with diagVar 1, or -2 for models 33 and 35.
constexpr CanIdentifier Id11 = CanIdentifier::Standard11Bit;
constexpr CanIdentifier Id29 = CanIdentifier::Extended29Bit;

// The model's id and its manufacturer's id are neighbouring ints, so swapping them still compiles.
// Fields not assigned here keep the defaults of VehicleModel.
VehicleModel makeDefaultModel(int id, int manufacturerId, const QString& name, int tco1Variant,
                              Tco1Period tco1Period, int diagVar, CanSpeed canSpeed,
                              CanIdentifier protocol, QList<int> ratios)
{
    VehicleModel model;
    model.id = id;
    model.name = name;
    model.manufacturerId = manufacturerId;
    // The same for each built-in model, which is why it is not a parameter; an entry with another
    // priority would need one.
    model.tco1Priority = 3;
    model.tco1Variant = tco1Variant;
    model.tco1Period = tco1Period;
    model.diagVar = diagVar;
    model.canSpeed = canSpeed;
    model.protocol = protocol;
    // The list was taken by value, so it can be moved into the model without a second copy. Its
    // order is kept as written.
    model.speedRatioPrimaryShaft = std::move(ratios);
    return model;
}

// The id is stored on the manufacturer only and is not copied into the models, so it must equal
// the second argument of each makeDefaultModel() call in the same list.
void appendDefaultManufacturer(QList<Manufacturer>& catalog, int id, const QString& name,
                               std::initializer_list<VehicleModel> models)
{
    Manufacturer manufacturer;
    manufacturer.id = id;
    manufacturer.name = name;
    // Elements of an initializer_list are const, so each model is copied rather than moved.
    for (const VehicleModel& model : models)
        manufacturer.models.append(model);
    catalog.append(manufacturer);
}

} // namespace

// Each call builds a new list, in ascending order of manufacturer id, so a caller may change its
// result freely.
QList<Manufacturer> VehicleRepository::defaultManufacturers()
{
    QList<Manufacturer> catalog;
    // Manufacturer id 0 is a real entry, so code that takes 0 for "none" would lose DAF. Read as a
    // row, model 1 has variant 3, a 50 ms period, diagVar 1, 250k, 29-bit identifiers and three
    // ratios; this is the one list written from high to low.
    appendDefaultManufacturer(catalog, 0, QStringLiteral("DAF"),
                              {makeDefaultModel(1, 0, QStringLiteral("LF, CF, XF"), 3, P50, 1, S250,
                                                Id29, {8138, 8000, 6000})});
    appendDefaultManufacturer(catalog, 1, QStringLiteral("FIAT/PSA"),
                              {makeDefaultModel(2, 1, QStringLiteral("Ducato, Boxer, Jumper"), 6,
                                                P20, 0, S500, Id11, {6000})});
    // Settings belong to the model, not to the manufacturer: the two Transit entries use 125k with
    // 11-bit identifiers and a 20 ms period, the two Cargo entries 250k with 29-bit identifiers
    // and 50 ms.
    appendDefaultManufacturer(catalog, 2, QStringLiteral("FORD"),
                              {makeDefaultModel(3, 2, QStringLiteral("Transit (V348/8, mid 2006)"),
                                                3, P20, 0, S125, Id11, {6000}),
                               makeDefaultModel(4, 2, QStringLiteral("Transit (V362/3, 2013)"), 3,
                                                P20, 0, S125, Id11, {6000}),
                               makeDefaultModel(5, 2, QStringLiteral("Cargo 1846T"), 6, P50, 1,
                                                S250, Id29, {6000, 8000, 8140}),
                               makeDefaultModel(6, 2, QStringLiteral("Cargo 1848T, F-MAX 1850T"), 6,
                                                P50, 1, S250, Id29, {6000, 8000, 8140})});
    // HINO, ISUZU and KAMAZ have one model each with identical settings; only ids and names
    // differ.
    appendDefaultManufacturer(
        catalog, 3, QStringLiteral("HINO"),
        {makeDefaultModel(7, 3, QStringLiteral("FY"), 6, P50, 1, S250, Id29, {6000})});
    appendDefaultManufacturer(
        catalog, 4, QStringLiteral("ISUZU"),
        {makeDefaultModel(8, 4, QStringLiteral("NQR, NPR"), 6, P50, 1, S250, Id29, {6000})});
    // The widest spread of variants, 7 to 10. Models 14 and 15 differ only in theirs, 10 against
    // 8, so neither can stand in for the other.
    appendDefaultManufacturer(
        catalog, 5, QStringLiteral("IVECO"),
        {makeDefaultModel(9, 5, QStringLiteral("Eurocargo, Trakker"), 8, P50, 1, S250, Id29,
                          {6000}),
         makeDefaultModel(10, 5, QStringLiteral("Irisbus"), 8, P50, 1, S250, Id29, {6000}),
         makeDefaultModel(11, 5, QStringLiteral("Stralis (2013)"), 7, P50, 1, S250, Id29,
                          {6000, 8000, 8143}),
         makeDefaultModel(12, 5, QStringLiteral("Stralis NP (2017)"), 7, P50, 1, S250, Id29,
                          {6000, 8000, 8143}),
         makeDefaultModel(13, 5, QStringLiteral("Daili mid 2006"), 9, P20, 1, S250, Id29,
                          {6000, 8000}),
         makeDefaultModel(14, 5, QStringLiteral("Daily MY 2012"), 10, P20, 1, S500, Id29,
                          {6000, 8000}),
         makeDefaultModel(15, 5, QStringLiteral("Daily MY 2014"), 8, P20, 1, S500, Id29,
                          {6000, 8000})});
    appendDefaultManufacturer(
        catalog, 6, QStringLiteral("KAMAZ"),
        {makeDefaultModel(16, 6, QStringLiteral("54901"), 6, P50, 1, S250, Id29, {6000})});
    appendDefaultManufacturer(
        catalog, 7, QStringLiteral("MAN"),
        {makeDefaultModel(17, 7, QStringLiteral("TGX, TGX, Neoplan"), 3, P50, 1, S250, Id29,
                          {6000, 8000, 8138, 8140, 8143, 10126})});
    // The single model is named "-", which is an ordinary name to this code and not an empty one.
    // It is also the only entry with the ratio 4000.
    appendDefaultManufacturer(
        catalog, 8, QStringLiteral("MAZ"),
        {makeDefaultModel(18, 8, QStringLiteral("-"), 6, P50, 1, S250, Id29, {4000, 6000})});
    // Models 19 to 22 have the ratio 10000, but 23 and 24 have 1000, a factor of ten apart. The
    // bus settings split elsewhere: 19 to 21 use 11-bit identifiers, 22 to 24 use 29-bit ones.
    appendDefaultManufacturer(
        catalog, 9, QStringLiteral("MERCEDES-BENZ"),
        {makeDefaultModel(19, 9, QStringLiteral("Sprinter (T1N+NV3) (2010)"), 5, P20, 0, S500, Id11,
                          {10000}),
         makeDefaultModel(20, 9, QStringLiteral("Vito / Viano (NCV3) (2010)"), 5, P20, 0, S500,
                          Id11, {10000}),
         makeDefaultModel(21, 9, QStringLiteral("Sprinter (T1N+NV3)"), 5, P20, 0, S500, Id11,
                          {10000}),
         makeDefaultModel(22, 9, QStringLiteral("Vario (T2W)"), 5, P20, 1, S250, Id29, {10000}),
         makeDefaultModel(23, 9, QStringLiteral("Actros, Axor, Atego"), 5, P20, 1, S250, Id29,
                          {1000}),
         makeDefaultModel(24, 9, QStringLiteral("Actros 4, Antos, Arocs"), 5, P20, 1, S500, Id29,
                          {1000})});
    // The three entries differ only in id and name.
    appendDefaultManufacturer(
        catalog, 10, QStringLiteral("RENAULT"),
        {makeDefaultModel(25, 10, QStringLiteral("Magnim, Kerax, Premium,Midlum"), 6, P20, 1, S250,
                          Id29, {6000}),
         makeDefaultModel(26, 10, QStringLiteral("C, D series (P155x)"), 6, P20, 1, S250, Id29,
                          {6000}),
         makeDefaultModel(27, 10, QStringLiteral("T, K, C series (2016-*)"), 6, P20, 1, S250, Id29,
                          {6000})});
    // The two entries differ in bus speed, 250k for model 28 and 500k for model 29; variant,
    // period and ratios are the same.
    appendDefaultManufacturer(catalog, 11, QStringLiteral("SCANIA"),
                              {makeDefaultModel(28, 11, QStringLiteral("R, P series"), 3, P20, 1,
                                                S250, Id29, {6000, 8897, 10000}),
                               makeDefaultModel(29, 11, QStringLiteral("S, R (2016-*)"), 3, P20, 1,
                                                S500, Id29, {6000, 8897, 10000})});
    // Models 33 and 35 use variant 8 with diagVar -2, the only negative value in the catalogue, so
    // the field must stay signed wherever it is stored. The other four share variant 3 and diagVar
    // 1.
    appendDefaultManufacturer(
        catalog, 12, QStringLiteral("VOLVO"),
        {makeDefaultModel(30, 12, QStringLiteral("FM / FH"), 3, P20, 1, S250, Id29, {6000}),
         makeDefaultModel(31, 12, QStringLiteral("FL"), 3, P20, 1, S250, Id29, {6000}),
         makeDefaultModel(32, 12, QStringLiteral("FE / FL (mid 2006)"), 3, P20, 1, S250, Id29,
                          {6000}),
         makeDefaultModel(33, 12, QStringLiteral("FH / FM4 (TEA2+)"), 8, P20, -2, S250, Id29,
                          {6000}),
         makeDefaultModel(34, 12, QStringLiteral("new FE / FL (p155x)"), 3, P20, 1, S250, Id29,
                          {6000}),
         makeDefaultModel(35, 12, QStringLiteral("FH / FM 4 (TEA2+) ADR"), 8, P20, -2, S250, Id29,
                          {6000})});
    // The same settings as model 2 of FIAT/PSA except for the ratio, 10000 here against 6000
    // there.
    appendDefaultManufacturer(
        catalog, 13, QStringLiteral("VW"),
        {makeDefaultModel(36, 13, QStringLiteral("T5"), 6, P20, 0, S500, Id11, {10000}),
         makeDefaultModel(37, 13, QStringLiteral("Crafter"), 6, P20, 0, S500, Id11, {10000}),
         makeDefaultModel(38, 13, QStringLiteral("Crafter 2 (2017-*)"), 6, P20, 0, S500, Id11,
                          {10000})});
    // Ids 14 and 39 are the highest in this catalogue, although the name would sort earlier: the
    // list follows ids, not the alphabet.
    appendDefaultManufacturer(catalog, 14, QStringLiteral("SITRAC"),
                              {makeDefaultModel(39, 14, QStringLiteral("C7H"), 3, P50, 1, S250,
                                                Id29, {8000, 10125, 12214})});
    return catalog;
}

} // namespace ovrant::storage
