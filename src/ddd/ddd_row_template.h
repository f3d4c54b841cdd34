#pragma once

// Rows of one shape, made in bulk. Internal to the ddd library.

#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <initializer_list>
#include <map>
#include <utility>

namespace ovrant::ddd::detail {

// The keys of a kind of row, held as a tree with null values. A row is made
// as a copy of that tree (copied as it stands, without comparing keys or
// making key texts) whose values are then moved in: the same map as one built
// key by key, for less work.
class RowTemplate {
public:
    // The keys, each once, in the order in which make() takes the values.
    explicit RowTemplate(std::initializer_list<QLatin1StringView> keys)
    {
        for (const QLatin1StringView key : keys) {
            tree_.emplace(QString(key), QVariant());
        }
        Q_ASSERT(tree_.size() == keys.size());
        // The place in the argument list of each key, in the tree's order.
        for (const auto& node : tree_) {
            qsizetype index = 0;
            for (const QLatin1StringView key : keys) {
                if (node.first == key) {
                    break;
                }
                ++index;
            }
            argumentOfNode_.append(index);
        }
    }

    // A row with one value per key, given in the order of the keys.
    template <typename... Values> QVariantMap make(Values&&... values) const
    {
        Q_ASSERT(sizeof...(Values) == tree_.size());
        QVariant given[] = {QVariant(std::forward<Values>(values))...};
        std::map<QString, QVariant> row(tree_);
        qsizetype node = 0;
        for (auto& entry : row) {
            entry.second.swap(given[argumentOfNode_.at(node++)]);
        }
        return QVariantMap(std::move(row));
    }

private:
    std::map<QString, QVariant> tree_;
    QList<qsizetype> argumentOfNode_;
};

} // namespace ovrant::ddd::detail
