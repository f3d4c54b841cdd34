#pragma once

// Rows of one shape, made in bulk. Internal to the ddd library.

#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstddef>
#include <map>
#include <mutex>

namespace ovrant::ddd::detail {

// One value of a row beside its key.
struct RowCell {
    QLatin1StringView key;
    QVariant value;
};

// The rows made at one place of the decoder, all with the same keys:
//
//     static RowTemplate changeRow;
//     rows.append(changeRow.make({{keys::day, day}, {keys::time, time}}));
//
// The first row teaches the template its keys, held as a tree with null
// values; every row is then made as a copy of that tree (copied as it stands,
// without comparing keys or making key texts) whose values are moved in: the
// same map as one built key by key, for less work. Every call of one template
// gives the same keys in the same order (checked in debug builds). Safe to use
// from several threads.
class RowTemplate {
public:
    template <std::size_t N> QVariantMap make(RowCell (&&cells)[N])
    {
        std::call_once(m_learned, [&] { learn(cells, N); });
        Q_ASSERT(sameKeys(cells, N));
        std::map<QString, QVariant> row(m_tree);
        qsizetype node = 0;
        for (auto& entry : row)
            entry.second.swap(cells[m_cellOfNode.at(node++)].value);
        return QVariantMap(std::move(row));
    }

private:
    void learn(const RowCell* cells, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            m_keys.append(cells[i].key);
            m_tree.emplace(QString(cells[i].key), QVariant());
        }
        Q_ASSERT(m_tree.size() == count);
        // The place among the cells of each key, in the tree's order.
        for (const auto& node : m_tree)
            m_cellOfNode.append(m_keys.indexOf(node.first));
    }

    bool sameKeys(const RowCell* cells, std::size_t count) const
    {
        if (std::size_t(m_keys.size()) != count)
            return false;
        for (std::size_t i = 0; i < count; ++i) {
            if (m_keys.at(qsizetype(i)) != cells[i].key)
                return false;
        }
        return true;
    }

    std::once_flag m_learned;
    std::map<QString, QVariant> m_tree;
    QList<QLatin1StringView> m_keys;
    QList<qsizetype> m_cellOfNode;
};

} // namespace ovrant::ddd::detail
