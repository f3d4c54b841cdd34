#pragma once

#include <QString>

namespace ovrant::qml {

// The workshop data as the settings page holds it (untrimmed).
struct WorkshopData {
    QString name;
    QString post;
    QString city;
    QString street;
    QString phone;
    QString mark;
};

// The first broken rule's message, or an empty text when the data may be
// saved. Required fields are checked first (name, index, city, street, phone,
// mark), then each field's own rule in the same order, on trimmed texts.
QString workshopDataError(const WorkshopData& data);

// A Russian phone number: 10 digits without the country code, or 11 with a
// leading 7 (after "+" or bare) or 8 (bare); digits, one leading "+", blanks,
// ".", "-" and one level of brackets, ending in a digit.
bool isValidRussianPhone(const QString& trimmedPhone);

} // namespace ovrant::qml
