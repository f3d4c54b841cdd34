#pragma once

#include <QString>

#include <optional>

namespace ovrant::updates {

// The words shown beside a version: the same, an update exists, newer than
// published.
inline constexpr char kVersionCurrent[] = "акт.";
inline constexpr char kVersionUpdate[] = "обн.";
inline constexpr char kVersionNewer[] = "нов.";

// A firmware version: the whole trimmed text as an unsigned base-16 number.
std::optional<quint64> parseFirmwareVersion(const QString& text);

// Two firmware versions name the same number ("ABCD" and "0000ABCD").
bool firmwareVersionsMatch(const QString& a, const QString& b);

// The word for an installed against a published firmware version: empty when
// the installed one does not read or the published one is 0.
QString firmwareStatusWord(const QString& installed, quint64 available);

// The installed firmware version reads and is lower than the published one.
bool firmwareUpdateNeeded(const QString& installed, quint64 available);

// Compares two program versions segment by segment; empty when either is not
// wholly a version number. Negative: a is lower.
std::optional<int> compareProgramVersions(const QString& a, const QString& b);

// The word for the running against the found program version; empty when
// either does not parse.
QString programStatusWord(const QString& running, const QString& found);

} // namespace ovrant::updates
