#pragma once

#include "CliSupport.h"
#include "playertable/PlayerTable.h"

#include <QCommandLineOption>
#include <memory>
#include <vector>

// What the commands that write a result table of their own (similar, lineup, clubs) share with
// `players`: the load with its messages, the output options (--format or the output file's
// name, -o, --no-title, --bom), --columns over the result's fields, and the write.
namespace kestrel::cli {

// Loads `save` into `table`; on failure prints the messages `players` prints and returns the
// exit code (LoadFailed), else Success.
int loadForCommand(const QString &command, const QString &save, PlayerTable &table);

// The message of a filter error, with the closest fields for an unknown one.
QString filterErrorMessage(const QString &option, const QString &message);

class OutputOptions
{
public:
    OutputOptions();
    void addTo(CommandParser &cmd) const;
    // Reads the options (throws UsageError). The format: --format, else the output file's
    // extension (.json, .xlsx, .xls, anything else csv).
    void read(QCommandLineParser &p);
    // Refuses the save as the target: prints and returns OutputFailed, else Success.
    int refuseSave(const QString &command, const QString &save) const;
    // Writes the table's records in its order; prints and returns OutputFailed on failure.
    int write(const QString &command, PlayerTable &table, const std::vector<int> &columns) const;

    QString format = QStringLiteral("csv");
    QString output = QStringLiteral("-");
    bool title = true;
    bool bom = false;

private:
    QCommandLineOption m_format, m_output, m_noTitle, m_bom;
};

// "Name,Distance" or "all": positions in `fields`, in the order given; names in any case. A name
// none of `fields` has is a UsageError naming the closest player fields.
std::vector<int> resultColumns(const QString &list, const std::vector<FieldDef> &fields);

} // namespace kestrel::cli
