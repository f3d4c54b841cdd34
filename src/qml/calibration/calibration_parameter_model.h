#pragma once

#include "calibration/calibration_parameter.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

namespace ovrant::qml {

// The Russian caption of a calibration parameter's name; the name itself
// when it has none.
QString parameterLabel(const QString& name);

// The calibration page's list: one row per parameter of the controller's
// working copy. Roles are read when the view asks; a parameter that was not
// read shows the reason why.
class CalibrationParameterModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        ParameterIndexRole = Qt::UserRole + 1,
        LabelRole,
        IdentifierRole,
        ValueRole,
        SupportedRole,
        EditableRole,
        NotReadReasonRole,
    };

    explicit CalibrationParameterModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void replace(const QList<calibration::CalibrationParameter>& parameters);
    // A row outside the list is ignored.
    void updateValue(int row, const calibration::CalibrationParameter& parameter);
    void clear();

    // The identifier as the page shows it: "0XF90B".
    static QString identifierText(quint16 did);

private:
    QList<calibration::CalibrationParameter> m_parameters;
};

} // namespace ovrant::qml
