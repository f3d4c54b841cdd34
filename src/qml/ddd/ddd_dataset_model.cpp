#include "qml/ddd/ddd_dataset_model.h"

#include "ddd/ddd_compact_rows.h"

namespace ovrant::qml {

DddDatasetModel::DddDatasetModel(QObject* parent) : QAbstractTableModel(parent) {}

void DddDatasetModel::reselect()
{
    // The report is replaced in place, so the count before the reset cannot be
    // read here: the rows are always announced anew.
    beginResetModel();
    m_rows = m_report ? ddd::datasetByName(*m_report, m_dataset) : nullptr;
    endResetModel();
    emit countChanged();
}

void DddDatasetModel::setReport(const ddd::DddReport* report)
{
    m_report = report;
    reselect();
}

void DddDatasetModel::setDataset(const QString& name)
{
    if (name == m_dataset)
        return;
    m_dataset = name;
    reselect();
    emit datasetChanged();
}

void DddDatasetModel::setColumnKeys(const QStringList& keys)
{
    if (keys == m_keys)
        return;
    beginResetModel();
    m_keys = keys;
    endResetModel();
    emit columnKeysChanged();
}

QVariantMap DddDatasetModel::rowAt(int row) const
{
    if (!m_rows || row < 0 || row >= m_rows->size())
        return {};
    return m_rows->at(row).toMap();
}

QVariant DddDatasetModel::value(int row, const QString& key) const
{
    if (!m_rows || row < 0 || row >= m_rows->size())
        return {};
    const QVariant& cell = m_rows->at(row);
    if (cell.metaType() == QMetaType::fromType<QVariantMap>())
        return static_cast<const QVariantMap*>(cell.constData())->value(key);
    // A compact row of a bulk dataset gives the one value without its map.
    if (ddd::compactRow(cell))
        return ddd::rowValue(cell, QStringView(key));
    return cell.toMap().value(key);
}

int DddDatasetModel::countOf(const QString& dataset) const
{
    const QVariantList* rows = m_report ? ddd::datasetByName(*m_report, dataset) : nullptr;
    return rows ? int(rows->size()) : 0;
}

int DddDatasetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

int DddDatasetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_keys.size());
}

QVariant DddDatasetModel::data(const QModelIndex& index, int role) const
{
    if (!m_rows || !index.isValid() || index.row() >= m_rows->size() ||
        index.column() >= m_keys.size())
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        // A row is a map; reading it through the variant's own storage keeps
        // the view's per-cell read free of copies.
        return value(index.row(), m_keys.at(index.column()));
    }
    case RowRole:
        return m_rows->at(index.row());
    case KeyRole:
        return m_keys.at(index.column());
    default:
        return {};
    }
}

QHash<int, QByteArray> DddDatasetModel::roleNames() const
{
    return {{Qt::DisplayRole, "display"}, {RowRole, "row"}, {KeyRole, "key"}};
}

} // namespace ovrant::qml
