#pragma once

#include "card_emulator.h"
#include "cards/pcsc_card_reader.h"
#include "pcscd_rig.h"

#include <QDeadlineTimer>
#include <QThread>

namespace ovrant::test {

// pcscd with the virtual reader and the card emulator inserted in slot 0.
struct CardRig {
    PcscdRig daemon;
    CardEmulator card;

    bool start(QString* reason)
    {
        if (!daemon.start(reason))
            return false;
        return card.start(daemon.vpcdPort(0), 10000, reason);
    }

    // pcscd notices an inserted card on its next poll; connect as soon as it has.
    static quint32 connectWhenPresent(cards::PcscCardReader& reader, const QString& name,
                                      QString& atr, int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        quint32 rv = 1;
        while (true) {
            rv = reader.cardConnect(name, atr);
            if (rv == 0 || deadline.hasExpired())
                return rv;
            QThread::msleep(50);
        }
    }
};

} // namespace ovrant::test
