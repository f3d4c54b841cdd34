#pragma once

#include <QByteArray>

namespace ovrant::test::ddd {

// A small first-generation driver-card download: identification, six days of
// activity (work 08:00–12:00, then rest), three vehicles, two places, one event.
// The days begin at firstDay (seconds since 1970, a UTC midnight; 01.01.2023
// unless given) and follow one another.
QByteArray sampleDriverCardFile(quint32 firstDay = 1672531200);

// A small first-generation vehicle-unit download: overview, two activity days
// with a card insertion and a few changes, events and faults, one minute of
// detailed speed and the technical data.
QByteArray sampleVehicleUnitFile();

} // namespace ovrant::test::ddd
