/*
 * Looks up a report's datasets by name and builds the lists of names and members from
 * datasetTable, so position i stands for the same dataset in both lists. The list functions build
 * their list on the first call and return the same object afterwards. The lookups hand out
 * pointers into the caller's report, valid only as long as that report lives.
 */
#include "ddd/ddd_report.h"

namespace ovrant::ddd {

const std::array<DatasetMember, datasetCount>& datasetMembers()
{
    static const std::array<DatasetMember, datasetCount> members = [] {
        std::array<DatasetMember, datasetCount> list{};
        for (size_t i = 0; i < list.size(); ++i)
            list[i] = datasetTable[i].member;
        return list;
    }();
    return members;
}

const QStringList& datasetNames()
{
    static const QStringList names = [] {
        QStringList list;
        list.reserve(datasetCount);
        for (const DatasetEntry& entry : datasetTable)
            list.append(QString(entry.name));
        return list;
    }();
    return names;
}

namespace {

qsizetype datasetIndex(const QString& name)
{
    for (size_t i = 0; i < datasetTable.size(); ++i) {
        if (datasetTable[i].name == name)
            return qsizetype(i);
    }
    return -1;
}

} // namespace

QVariantList* datasetByName(DddReport& report, const QString& name)
{
    const qsizetype index = datasetIndex(name);
    return index < 0 ? nullptr : &(report.*datasetTable[size_t(index)].member);
}

const QVariantList* datasetByName(const DddReport& report, const QString& name)
{
    const qsizetype index = datasetIndex(name);
    return index < 0 ? nullptr : &(report.*datasetTable[size_t(index)].member);
}

void DddReport::noteIncomplete(const QString& what)
{
    if (what.isEmpty())
        return;
    const QString separator = QStringLiteral("; ");
    // Whole parts are compared, not substrings: with "block 12" noted, "block 1" is still added.
    if (incompleteReason.split(separator).contains(what))
        return;
    if (!incompleteReason.isEmpty())
        incompleteReason += separator;
    incompleteReason += what;
}

} // namespace ovrant::ddd
