#pragma once

#include <QString>
#include <QStringView>

namespace kestrel {

// How every window names a field: a header says the field's name, as the grid and the exports
// spell it ("Name", "Club", "dCA", "Similarity"), and its tooltip gives the field's Chinese name
// ("姓名", "俱乐部", "当前能力变化", "相似度"). One table for the 70 player fields and the fields the
// progress, similarity, best-eleven, clubs and history tables add; a progress table's earlier
// value and change of a field (`CA0`, `dCA`) are named after the field.
struct FieldLabel
{
    QString header;    // the field's name
    QString tooltip;   // its Chinese name; empty for a name the table does not hold
};

// The Chinese name of the field called `name` (as spelled, case and all); empty when unknown.
QString fieldChineseName(QStringView name);

FieldLabel fieldLabel(QStringView name);

} // namespace kestrel
