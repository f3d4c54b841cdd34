#pragma once

#include <QString>
#include <QtGlobal>

namespace ovrant::protocol {

// How one serial line is set up, in the link's own words, so that callers
// above the protocol need not know the serial-port library.
struct LinkSettings {
    enum class Parity { None, Even, Odd };
    enum class Route {
        Direct,  // the K-line interface on the program's port
        Adapter, // through the calibration adapter switched to RS-232
    };

    QString port;
    int baud = 9600;
    Parity parity = Parity::Even;
    int dataBits = 8;
    int stopBits = 1;
    Route route = Route::Direct;

    // The tachograph's K-line: even parity, 8 data bits, 1 stop bit.
    static LinkSettings tachograph(const QString& port, int baud, Route route = Route::Direct)
    {
        LinkSettings settings;
        settings.port = port;
        settings.baud = baud;
        settings.route = route;
        return settings;
    }
};

} // namespace ovrant::protocol
