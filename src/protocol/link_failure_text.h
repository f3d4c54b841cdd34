#pragma once

#include "protocol/link_result.h"

#include <QString>

namespace ovrant::protocol {

// The user's text of a failed link operation, decided by the failure's kind:
// silence asks to check the cable, power and ignition; a refusal names the
// tachograph's response code; an answer of the wrong shape says so; a port
// that does not open keeps the port's own text; a stop reads as a stop. The
// result's own text (elapsed times, byte counts, frame bytes) goes to the log
// entry of the same failure, never to the screen. Empty for a success.
QString linkFailureText(const LinkResult& result);

// For a job whose own text (`jobText`, which may carry the link's detail)
// ended beside the link's failed result: the link's user text, with the
// job's text in the log entry; the job's text itself when the link did not
// fail (a check of the job's own) or only its port failed.
QString linkFailureText(const LinkResult& link, const QString& jobText);

// The stop's one text, wherever a link job was stopped.
QString linkStoppedText();

// The tachograph's negative response code with its meaning in words.
QString negativeCodeText(quint8 code);

} // namespace ovrant::protocol
