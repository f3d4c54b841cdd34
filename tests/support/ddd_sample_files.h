#pragma once

#include <QByteArray>

namespace ovrant::test::ddd {

// A small first-generation driver-card download: identification, six days of
// activity (work 08:00–12:00, then rest), three vehicles, two places, one event.
QByteArray sampleDriverCardFile();

// A small first-generation vehicle-unit download: overview, two activity days
// with a card insertion and a few changes, events and faults, one minute of
// detailed speed and the technical data.
QByteArray sampleVehicleUnitFile();

} // namespace ovrant::test::ddd
