#pragma once

// Rows of one shape, made in bulk. Internal to the ddd library.

#include <QLatin1StringView>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <initializer_list>
#include <map>
#include <utility>

namespace ovrant::ddd::detail {

// The keys of a kind of row, held as a tree with null values. A row is made
// as a copy of that tree (copied as it stands, without comparing keys) whose
// values are then set in the order of the keys: the same map as one built
// key by key, for less work.
class RowTemplate {
public:
    // The keys in ascending order (the order of QString's operator<).
    explicit RowTemplate(std::initializer_list<QLatin1StringView> keys)
    {
        for (const QLatin1StringView key : keys) {
            Q_ASSERT(tree_.empty() || tree_.rbegin()->first < key);
            tree_.emplace_hint(tree_.end(), QString(key), QVariant());
        }
    }

    // A row with one value per key, given in the order of the keys.
    template <typename... Values> QVariantMap make(Values&&... values) const
    {
        Q_ASSERT(sizeof...(Values) == tree_.size());
        std::map<QString, QVariant> row(tree_);
        auto next = row.begin();
        (((next++)->second = QVariant(std::forward<Values>(values))), ...);
        return QVariantMap(std::move(row));
    }

private:
    std::map<QString, QVariant> tree_;
};

} // namespace ovrant::ddd::detail
