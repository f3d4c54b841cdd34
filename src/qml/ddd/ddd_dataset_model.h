#pragma once

#include "ddd/ddd_report.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace ovrant::qml {

// The one table of the data-file page, over one dataset of the current report:
// rows are the dataset's rows, columns the keys the page chose. Cells are read
// when the view asks for them; the rows are never copied (a vehicle unit's
// detailed speed holds 86 400 chart rows), and the cell's text is made by the
// page's formatting rules from the raw value.
class DddDatasetModel : public QAbstractTableModel {
    Q_OBJECT
    Q_PROPERTY(QString dataset READ dataset WRITE setDataset NOTIFY datasetChanged)
    Q_PROPERTY(QStringList columnKeys READ columnKeys WRITE setColumnKeys NOTIFY columnKeysChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Roles { RowRole = Qt::UserRole + 1, KeyRole };

    explicit DddDatasetModel(QObject* parent = nullptr);

    // The report the rows come from; it must outlive the model's use of it.
    // Called whenever the report changes (rows then reread).
    void setReport(const ddd::DddReport* report);

    QString dataset() const { return m_dataset; }
    void setDataset(const QString& name);
    QStringList columnKeys() const { return m_keys; }
    void setColumnKeys(const QStringList& keys);
    int count() const { return int(m_rows ? m_rows->size() : 0); }

    // The whole row, for the double-click signal.
    Q_INVOKABLE QVariantMap rowAt(int row) const;
    Q_INVOKABLE QString columnKey(int column) const { return m_keys.value(column); }
    // One cell by its row key, whether or not the key is one of the columns.
    Q_INVOKABLE QVariant value(int row, const QString& key) const;
    // The number of rows of any dataset of the report, so that the page can
    // decide which sections to list without reading the rows into QML.
    Q_INVOKABLE int countOf(const QString& dataset) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void datasetChanged();
    void columnKeysChanged();
    void countChanged();

private:
    void reselect();

    const ddd::DddReport* m_report = nullptr;
    const QVariantList* m_rows = nullptr;
    QString m_dataset;
    QStringList m_keys;
};

} // namespace ovrant::qml
