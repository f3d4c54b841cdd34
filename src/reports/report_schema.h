#pragma once

// The tables of "ReportsDB.db" and the columns added to files made by older
// versions of the program.

#include <QStringList>

#include <span>

namespace ovrant::reports::schema {

// The CREATE statements of every table and index, all "IF NOT EXISTS".
QStringList statements();

// A column that older files may lack, added by ALTER TABLE when missing.
struct ColumnStep {
    const char* table;
    const char* column;
    const char* type;
};
std::span<const ColumnStep> columnSteps();

} // namespace ovrant::reports::schema
