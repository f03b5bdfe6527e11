#pragma once

#include <QString>

class QWidget;

// Where an export goes, as a save dialog of the window gives it.
namespace kestrel::dialogs {

// The extensions a dialog's name filter offers, in its order: {"xlsx"} for
// "Excel 工作簿 (*.xlsx)", {"csv", "txt"} for "CSV (*.csv *.txt)"; none for "All (*)".
QStringList filterExtensions(const QString &nameFilter);

// The file an export writes, from the name typed into a save dialog and the filter chosen there.
// A name keeps its extension when it is one the dialog can write: the filter's own, or, when the
// filter is a table's (csv, json, xlsx, xls), any table format, which then says the format. Any
// other name gets the filter's first extension: "team1" -> "team1.xlsx", "team1." ->
// "team1.xlsx", "team.v2" -> "team.v2.xlsx". An empty name, a filter without an extension and a
// name ending in a separator come back as they are.
QString exportFileName(const QString &typed, const QString &chosenFilter);

// A save dialog for an export: `filters` separated by ";;" (the first chosen at start),
// `suggested` a file name or a path. Gives exportFileName() of what was typed and the filter
// chosen, empty when cancelled. The dialog asks nothing about an existing file; this asks once,
// about the file that will be written, and a "no" gives empty.
QString askExportFileName(QWidget *parent, const QString &caption, const QString &suggested, const QString &filters);

} // namespace kestrel::dialogs
