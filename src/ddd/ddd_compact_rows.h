#pragma once

// Rows of the bulk datasets (a vehicle unit's activity changes, its detailed
// speed, the chart points) held compactly and made into maps only where they
// are read.
//
// A compact row is a QVariant of type CompactRow in the dataset's list: a
// reference to the table that holds the dataset's values in a compact form,
// and the row's place in it. Such a QVariant converts to its QVariantMap like
// any row (QVariant::toMap(), qvariant_cast, canConvert), so every reader of
// rows reads it unchanged; a reader that goes through many rows takes the
// values from the table directly (CompactRowTable::cells(), rowValue()) and
// makes no map.
// A report's datasets may mix compact rows and maps.

#include <QExplicitlySharedDataPointer>
#include <QLatin1StringView>
#include <QMetaType>
#include <QSharedData>
#include <QVarLengthArray>
#include <QVariant>
#include <QVariantMap>

#include <map>
#include <mutex>
#include <vector>

namespace ovrant::ddd {

// One value of a row beside its key.
struct CompactCell {
    QLatin1StringView key;
    QVariant value;
};

// The cells of one row; the rows of one table have at most this many keys
// without a heap allocation.
using CompactCells = QVarLengthArray<CompactCell, 12>;

// The values of many rows of one shape. Never changed once its rows are in a
// report (a decoder fills it while it adds the rows), so it is shared freely
// between threads.
class CompactRowTable : public QSharedData {
public:
    CompactRowTable();
    virtual ~CompactRowTable();
    CompactRowTable(const CompactRowTable&) = delete;
    CompactRowTable& operator=(const CompactRowTable&) = delete;

    // The cells of the row at `index`, appended to `out`: each key once, and
    // the same keys in the same order for every row of the table.
    virtual void cells(qint32 index, CompactCells& out) const = 0;
    // The value of one key of the row at `index`, null when the row has none.
    virtual QVariant value(qint32 index, QLatin1StringView key) const;
    // The row as the map a reader of rows is given.
    QVariantMap row(qint32 index) const;

private:
    // The keys of the rows, learned from the first row made: each map is a
    // copy of this tree (its key texts shared) with the values moved in.
    mutable std::once_flag m_learned;
    mutable std::map<QString, QVariant> m_tree;
    mutable QList<qsizetype> m_cellOfNode;
};

class CompactRow {
public:
    CompactRow() = default;
    CompactRow(QExplicitlySharedDataPointer<const CompactRowTable> table, qint32 index)
        : m_table(std::move(table)), m_index(index)
    {
    }

    const CompactRowTable* table() const { return m_table.data(); }
    qint32 index() const { return m_index; }
    QVariantMap toMap() const { return m_table ? m_table->row(m_index) : QVariantMap(); }

    // Rows are equal when their maps are.
    friend bool operator==(const CompactRow& a, const CompactRow& b)
    {
        return a.toMap() == b.toMap();
    }

private:
    friend void appendCompactRows(QVariantList& rows, const CompactRow& first, qint32 count);

    QExplicitlySharedDataPointer<const CompactRowTable> m_table;
    qint32 m_index = 0;
};

// Appends `count` rows of first's table, from first's index on.
void appendCompactRows(QVariantList& rows, const CompactRow& first, qint32 count);

// The compact row a dataset's element holds, or null for any other value.
const CompactRow* compactRow(const QVariant& element);

// One value of a dataset's element (compact row or map) without making its
// map; null when the row has no such key.
QVariant rowValue(const QVariant& element, QLatin1StringView key);
// The same for a key in a text (a column of the data-file page).
QVariant rowValue(const QVariant& element, QStringView key);

namespace detail {

// For a decoder adding rows: the table of type Table that the last row of
// `rows` refers to, to add the next rows to, or null when it is none. A
// table gets rows only during the decode that made it, before the report is
// handed to anyone.
template <class Table> Table* tableOfLastRow(const QVariantList& rows)
{
    if (rows.isEmpty())
        return nullptr;
    const CompactRow* last = compactRow(rows.constLast());
    const auto* table = last ? dynamic_cast<const Table*>(last->table()) : nullptr;
    return const_cast<Table*>(table);
}

// A table that keeps one Value per row, for a decoder to add rows to.
template <class Value> class CompactValueTable : public CompactRowTable {
public:
    // Keeps the value; the row to put into the dataset.
    CompactRow append(Value value)
    {
        m_values.push_back(std::move(value));
        return CompactRow(QExplicitlySharedDataPointer<const CompactRowTable>(this),
                          qint32(m_values.size() - 1));
    }

protected:
    const Value& valueAt(qint32 index) const { return m_values[std::size_t(index)]; }

private:
    std::vector<Value> m_values;
};

// The table of type Table and that form the last row of `rows` refers to, to
// add the next rows to; else a new one (Table(form), with form()).
template <class Table, class Form> Table& tableForAppending(const QVariantList& rows, Form form)
{
    Table* table = tableOfLastRow<Table>(rows);
    return table && table->form() == form ? *table : *new Table(form);
}

} // namespace detail

} // namespace ovrant::ddd

Q_DECLARE_TYPEINFO(ovrant::ddd::CompactRow, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(ovrant::ddd::CompactRow)
