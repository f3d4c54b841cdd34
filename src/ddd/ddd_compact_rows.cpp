/*
 * Gives readers the values of dataset rows that are kept as a table reference and an index. A
 * table supplies a row's cells; from these come either a single value or a whole QVariantMap, the
 * latter through a key tree learned once per table. The rowValue functions hide from the caller
 * whether an element is a compact row or a map.
 */
#include "ddd/ddd_compact_rows.h"

namespace ovrant::ddd {

namespace {

// A compact row reads as its map wherever a QVariant is converted: the
// converter is in place before the first table, so before the first row.
void registerConverter()
{
    static std::once_flag registered;
    // Tables may be constructed on several threads, and Qt refuses a second converter for the same
    // pair of types.
    std::call_once(registered, [] {
        QMetaType::registerConverter<CompactRow, QVariantMap>(&CompactRow::toMap);
    });
}

} // namespace

CompactRowTable::CompactRowTable()
{
    registerConverter();
}

CompactRowTable::~CompactRowTable() = default;

QVariant CompactRowTable::value(qint32 index, QLatin1StringView key) const
{
    CompactCells all;
    cells(index, all);
    // The cells are a local copy, so the value found can be moved out.
    for (CompactCell& cell : all) {
        if (cell.key == key)
            return std::move(cell.value);
    }
    return {};
}

QVariantMap CompactRowTable::row(qint32 index) const
{
    CompactCells all;
    cells(index, all);
    // Cells come in table order but the map is sorted by key, so the cell of each sorted position
    // is noted. Cells "b", "a" give the tree a, b and m_cellOfNode 1, 0. This holds for later rows
    // because their keys and order are the same.
    std::call_once(m_learned, [&] {
        for (const CompactCell& cell : all)
            m_tree.emplace(QString(cell.key), QVariant());
        for (const auto& node : m_tree) {
            for (qsizetype i = 0; i < all.size(); ++i) {
                if (all.at(i).key == node.first)
                    m_cellOfNode.append(i);
            }
        }
    });
    Q_ASSERT(m_cellOfNode.size() == all.size());
    std::map<QString, QVariant> map(m_tree);
    qsizetype node = 0;
    for (auto& entry : map)
        entry.second.swap(all[m_cellOfNode.at(node++)].value);
    return QVariantMap(std::move(map));
}

void appendCompactRows(QVariantList& rows, const CompactRow& first, qint32 count)
{
    if (count <= 0)
        return;
    // Copies of one row, their indexes then set in place: one reference
    // taken per row, no row made and dropped.
    const qsizetype start = rows.size();
    rows.resize(start + count, QVariant::fromValue(first));
    // The first copy already has the right index: from index 5 with count 3 the rows get 5, 6, 7.
    for (qint32 i = 1; i < count; ++i)
        static_cast<CompactRow*>(rows[start + i].data())->m_index = first.m_index + i;
}

// The pointer leads into the element itself, so it must not outlive or survive a change of that
// QVariant.
const CompactRow* compactRow(const QVariant& element)
{
    if (element.metaType() != QMetaType::fromType<CompactRow>())
        return nullptr;
    return static_cast<const CompactRow*>(element.constData());
}

QVariant rowValue(const QVariant& element, QLatin1StringView key)
{
    if (const CompactRow* compact = compactRow(element))
        return compact->table() ? compact->table()->value(compact->index(), key) : QVariant();
    if (element.metaType() == QMetaType::fromType<QVariantMap>())
        return static_cast<const QVariantMap*>(element.constData())->value(key);
    return element.toMap().value(key);
}

// Goes through cells() because value() takes a Latin-1 key; the key is compared without being
// converted.
QVariant rowValue(const QVariant& element, QStringView key)
{
    const CompactRow* compact = compactRow(element);
    if (!compact) {
        if (element.metaType() == QMetaType::fromType<QVariantMap>())
            return static_cast<const QVariantMap*>(element.constData())->value(key.toString());
        return element.toMap().value(key.toString());
    }
    if (!compact->table())
        return {};
    CompactCells all;
    compact->table()->cells(compact->index(), all);
    for (CompactCell& cell : all) {
        if (cell.key == key)
            return std::move(cell.value);
    }
    return {};
}

} // namespace ovrant::ddd
