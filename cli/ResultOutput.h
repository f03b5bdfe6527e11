#pragma once

#include "CliSupport.h"
#include "export/ProtectedFiles.h"
#include "export/WriteTable.h"
#include "playertable/PlayerTable.h"

#include <QCommandLineOption>
#include <vector>

// What the commands that write a table share: the load with its messages, the output options
// (--format or the output file's name, -o, --no-title, --bom), --columns over the result's
// fields, and the write through export's one door.
namespace kestrel::cli {

// Loads `save` into `table` and names in `saves` the file the load read; on failure prints the
// load's messages (plain words first, the detail after) and returns LoadFailed, else Success.
int loadForCommand(const QString &command, const QString &save, PlayerTable &table, ProtectedFiles &saves);

// Checks a --filter over the player fields before the load: throws UsageError with the message
// of its fault (every unknown field with its closest ones).
void checkPlayerFilter(const QString &text);

class OutputOptions
{
public:
    OutputOptions();
    void addTo(CommandParser &cmd) const;
    // Reads the options (throws UsageError). The format: --format, else the output file's
    // extension (.csv, .json, .xlsx, .xls), else csv.
    void read(QCommandLineParser &p);
    // Before the load: refuses an output that already is the save (standard output included);
    // prints and returns OutputFailed, else Success.
    int refuseSave(const QString &command, const QString &save) const;
    // refuseSave, then loadForCommand: Success, or the exit code of the first that failed.
    int refuseSaveAndLoad(const QString &command, const QString &save, PlayerTable &table, ProtectedFiles &saves) const;
    // Writes the table's records in its order, refusing every file of `saves`; prints and
    // returns the exit code of a failure (outputFailed), else Success.
    int write(const QString &command, PlayerTable &table, const std::vector<int> &columns,
              const ProtectedFiles &saves) const;

    TableFormat format = TableFormat::Csv;
    QString output = QStringLiteral("-");
    bool title = true;
    bool bom = false;

private:
    QCommandLineOption m_format, m_output, m_noTitle, m_bom;
};

// "Name,Distance" or "all": positions in `fields` (the 70 player fields and the result's own after
// them), in the order given, names in any case. Every unknown name is a UsageError at once, each
// with its closest fields.
std::vector<int> resultColumns(const QString &list, const std::vector<FieldDef> &fields);

} // namespace kestrel::cli
