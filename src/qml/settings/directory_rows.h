#pragma once

#include "storage/customer_master_repositories.h"

#include <QList>
#include <QVariantList>

namespace ovrant::qml {

// The directories' rows as QML sees them: a master is "id", "fullName" and
// "isActive"; a customer "id", "name", "address", "phone", "isActive" and
// "createdAt" (ISO 8601 text). In the order given.
QVariantList masterRows(const QList<storage::Master>& masters);
QVariantList customerRows(const QList<storage::Customer>& customers);

} // namespace ovrant::qml
