#pragma once

#include "CliSupport.h"
#include "TableOrder.h"
#include "TerminalProgress.h"

#include "export/ProtectedFiles.h"
#include "export/WriteTable.h"
#include "playertable/PlayerTable.h"

#include <QCommandLineParser>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// kestrel-cli's commands as one table. A command declares its arguments, which of the shared
// options it takes (--filter, --sort, --columns, the output) and its own; everything else is done
// here once for every command: the parsing and --help, usage errors (exit 2, then "see kestrel-cli
// COMMAND --help"), a mistyped command or option answered with the closest, naming the saves to
// the standard streams' guard, refusing an output that is a save before any load, the load, and
// the write through export's one door.
namespace kestrel::cli {

// A positional argument.
struct Argument
{
    QString name;            // SAVE, EARLIER, PLAYER: as --help and the command list show it
    QString help = {};       // a save without one: read from a file, standard input or a pipe
    bool save = false;       // a save the command reads: no output, help or message may land on it
    bool optional = false;
    bool repeated = false;   // the last argument only: takes every positional from here on
};

// One of the command's own options: its names ("club"; "o", "output"), its help and the name of
// its value (none for a switch).
struct Option
{
    QStringList names;
    QString help;
    QString valueName = {};
};

// --filter, --sort or --columns as a command takes them: over which fields, the command's own
// words for the option's help, the value when the option is not given, and where the fields are
// listed as the messages say it (empty: fieldsHint of the fields).
struct FieldOption
{
    std::span<const FieldDef> fields;
    QString help;
    QString defaultValue = {};
    QString hint = {};
};

// What a command writes: nothing of its own; a file (-o); or a table (-o, --format, --no-title,
// --bom), through writeTable, or as aligned columns (--format table, TerminalTable.h). Every
// command also takes --quiet: no progress line (TerminalProgress.h).
enum class Output { None, File, Table };

struct Invocation;
// A command's work once its options are read and checked: returns the exit code.
using Run = std::function<int(Invocation &)>;

struct Command
{
    QString name;
    QString summary;       // its line in `kestrel-cli help`
    QString description;   // the head of its --help
    std::vector<Argument> arguments = {};
    QString missingArguments = QStringLiteral("no save file given");   // the usage error without them
    QString choice = {};   // what the command list shows after the arguments ("(--club NAME | ...)")
    std::optional<FieldOption> filter = {}, sort = {}, columns = {};
    Output output = Output::None;
    std::vector<Option> options = {};
    bool loadsSave = false;   // its first argument is loaded into Invocation::table before it runs
    // Reads the command's own options, before any load (throws UsageError), and returns its run.
    // It may set Invocation::fieldsRead.
    std::function<Run(Invocation &)> prepare = {};
};

// What a command is given: its arguments, its own options, and the shared options read and checked.
struct Invocation
{
    const Command &command;
    const QCommandLineParser &parser;
    QStringList arguments = {};
    QString filter = {};                     // --filter: "" keeps every row
    std::vector<SortKey> sort = {};          // --sort, else its default
    std::vector<int> columns = {};           // --columns, else its default
    QString target = QStringLiteral("-");    // -o: "-" is standard output
    TableFormat format = TableFormat::Csv;   // --format, else the target's extension, else csv
    // --format table, or no --format, --bom or extension with standard output on a terminal:
    // aligned columns for a person (then `format` is not looked at).
    bool aligned = false;
    bool title = true;                       // not --no-title
    bool bom = false;
    std::unique_ptr<PlayerTable> table = {};   // the loaded save, for a command that loadsSave
    // For a command that loadsSave: the fields its run reads from `table`, worked out once the
    // shared options are read, before the load (none: it cannot tell). The load then builds just
    // their columns and lets the save's bytes go before the run (LoadHooks::fieldsRead).
    std::function<std::optional<std::vector<int>>(const Invocation &)> fieldsRead = {};
    ProtectedFiles saves = {};               // the files the loads read: no output may be one
    TerminalProgress *progress = nullptr;    // the progress line of the command's work

    bool isSet(const QString &option) const { return parser.isSet(option); }
    QString value(const QString &option) const { return parser.value(option); }
    // "kestrel-cli COMMAND: message" on standard error (the progress line erased first).
    void say(const QString &message, LineBreaks lineBreaks = LineBreaks::Escape) const;
    // A new phase of the work for the progress line ("filtering", "sorting"), of `total` steps.
    void phase(const QString &name, qint64 total = 0, int stepsPerRow = 1) const;
    // Writes `result`'s records in its order, the --columns in their order, through writeTable
    // (CSV dates as yyyy-MM-dd whatever the locale) or as the aligned table, refusing every file
    // of `saves`; returns the exit code (a failure is reported). The progress line counts the
    // records written, unless the output goes to the terminal itself.
    int write(PlayerTable &result) const;
};

// The fields a run reads from a table of `schema` to write `columns` of the records that pass
// `filter`, sorted by `sort`: none when the filter does not parse (the run reports that itself).
std::optional<std::vector<int>> fieldsReadFor(const std::vector<int> &columns, const std::vector<SortKey> &sort,
                                              const QString &filter, std::span<const FieldDef> schema);

// Runs `command` on the arguments after its name; returns the exit code.
int runCommand(const Command &command, const QStringList &args);

// The whole command line: `kestrel-cli [--help|--version] COMMAND [ARGS...]`, dispatched over
// `commands` and `help` (which lists them, or shows the help of one). Returns the exit code.
int runCommandLine(const std::vector<Command> &commands, int argc, char *argv[]);

} // namespace kestrel::cli
