#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace ovrant::reports::store {

// Maps and lists as compact JSON, other values as their text, null as null:
// the text of QJsonDocument's compact form, written directly for the value
// types dataset rows hold.
QString jsonText(const QVariant& value);
QString compactJson(const QVariantMap& map);

} // namespace ovrant::reports::store
