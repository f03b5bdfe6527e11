/*
 * Runs kestrel-cli's command line. runCommandLine parses only the options before the command,
 * answers --help or --version, and hands the remaining arguments to runCommand. runCommand builds
 * a Parser from the Command's declaration and then works in a fixed order: parse, name the saves
 * to the standard streams, answer help, check the positionals, call prepare, read the shared
 * options, refuse an output that is a save, load the first argument, and call the run. The
 * Invocation carries the parsed values, the loaded table and the protected files from one step to
 * the next. Usage errors print two lines and return Usage, and export errors go through
 * outputFailed.
 */
#include "Command.h"

#include "TerminalTable.h"

#include "export/Exporters.h"
#include "export/OutputFile.h"
#include "playertable/FilterExpression.h"
#include "playertable/LoadPath.h"
#include "savefile/LoadMessages.h"
#include "savefile/SaveData.h"

#include <QCoreApplication>
#include <unistd.h>

namespace kestrel::cli {

namespace {

// With an empty command the result is the bare program name, so the top-level parser and its
// messages say "kestrel-cli"; for "clubs" the result is "kestrel-cli clubs".
QString programName(const QString &command)
{
    return command.isEmpty() ? QStringLiteral("kestrel-cli") : QStringLiteral("kestrel-cli ") + command;
}

// The usage error's two lines on standard error, and exit 2.
int usageFailed(const QString &command, const UsageError &error)
{
    printError(command, error.message, error.lineBreaks);
    // The hint points at the same command's help, or at the main help when command is empty.
    printError(command, QStringLiteral("see %1 --help").arg(programName(command)));
    return Usage;
}

// A parser for `kestrel-cli [COMMAND]`: -h/--help and -v/--version already added, the long option
// names kept for the suggestions.
class Parser
{
public:
    Parser(const QString &command, const QString &description)
        : m_command(command)
        , m_help(QStringList{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit."))
        , m_version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                    QStringLiteral("Show Kestrel's version and exit."))
    {
        m_parser.setApplicationDescription(description);
        // Compacted short options make -qo FILE read as -q then -o FILE, instead of as an unknown
        // long option named qo.
        m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
        // Help and version are added first, so --help lists them before the command's options, and
        // their long names join the suggestion list.
        add(m_help);
        add(m_version);
    }
    QCommandLineParser &parser() { return m_parser; }
    void add(const QCommandLineOption &option)
    {
        m_parser.addOption(option);
        // Only multi-letter names are kept, because a suggestion is offered only for an unknown
        // long option.
        for (const QString &name : option.names())
            if (name.size() > 1)
                m_longNames << name;
    }
    void add(const Option &option) { add(QCommandLineOption(option.names, option.help, option.valueName)); }

    // Throws UsageError on an unknown option (with the closest of this parser's) or a missing value.
    void parse(const QStringList &args)
    {
        // QCommandLineParser expects the program name as the first element, so it is put in front
        // of the arguments. parse returns false on an unknown option or a missing value.
        if (m_parser.parse(QStringList{programName(m_command)} + args))
            return;
        const QStringList unknown = m_parser.unknownOptionNames();
        // With no unknown option the failure is something else, such as a missing value, and the
        // parser's own wording is used.
        if (unknown.isEmpty())
            throw UsageError{m_parser.errorText()};
        // Only the first unknown option is reported. A one-letter name gets no suggestion.
        const QString &name = unknown.first();
        if (name.size() == 1)
            throw UsageError{QStringLiteral("unknown option -%1").arg(echoed(name))};
        throw UsageError{QStringLiteral("unknown option --%1").arg(echoed(name))
                         + didYouMean(name, m_longNames, QStringLiteral("--"))};
    }
    // Writes --help (`help`) or --version when given and returns true; throws ExportError when
    // standard output cannot take it.
    bool answeredHelpOrVersion(const QString &help)
    {
        // When both are given, help is written and version is ignored.
        if (m_parser.isSet(m_help))
            writeStdout(help.toUtf8());
        else if (m_parser.isSet(m_version))
            writeStdout(QStringLiteral("kestrel-cli %1\n").arg(version()).toUtf8());
        else
            return false;
        return true;
    }
    QString helpText() const
    {
        QString text = m_parser.helpText();
        // QCommandLineParser names the program as argv[0]; show the command as typed.
        const qsizetype lineEnd = text.indexOf(u'\n');
        // Position 7 is just past "Usage: ". The word from there to the next space is replaced by
        // the program name; with no space, the rest of the line is replaced. For example, "Usage:
        // kestrel-cli [options] SAVE" becomes "Usage: kestrel-cli clubs [options] SAVE". The
        // lineEnd > 0 test skips a text that has no newline, where indexOf gives -1.
        if (text.startsWith(QLatin1String("Usage: ")) && lineEnd > 0) {
            QString usage = text.left(lineEnd);
            const qsizetype space = usage.indexOf(u' ', 7);
            usage.replace(7, space < 0 ? usage.size() - 7 : space - 7, programName(m_command));
            text = usage + text.mid(lineEnd);
        }
        return text + helpFooter();
    }

private:
    QString m_command;
    QCommandLineParser m_parser;
    QCommandLineOption m_help, m_version;
    QStringList m_longNames;
};

// Used as the help of any save argument that brings no help of its own.
const QString kSaveHelp = QStringLiteral("The save file to read; - is standard input. A pipe is read to its end.");

// Every option of `command`, in the order --help lists them: the pool (--filter), its own, --sort,
// --columns, the output.
void addOptions(const Command &command, Parser &parser)
{
    // The syntax shows an optional argument in brackets and a repeated one followed by "...", so
    // an optional repeated FILE appears as "[FILE]...".
    for (const Argument &a : command.arguments)
        parser.parser().addPositionalArgument(a.name, a.save && a.help.isEmpty() ? kSaveHelp : a.help,
                                              (a.optional ? u'[' + a.name + u']' : a.name)
                                                  + (a.repeated ? QStringLiteral("...") : QString()));
    if (command.filter)
        parser.add(Option{{QStringLiteral("filter")}, command.filter->help, QStringLiteral("EXPR")});
    for (const Option &o : command.options)
        parser.add(o);
    // The shared words, the command's own, the default.
    const auto help = [](const QString &shared, const FieldOption &option) {
        QStringList parts{shared, option.help, QStringLiteral("Default: %1.").arg(option.defaultValue)};
        parts.removeAll(QString());
        return parts.join(u' ');
    };
    if (command.sort)
        parser.add(Option{{QStringLiteral("sort")},
                          help(QStringLiteral("Sort keys separated by commas, the first key first, each FIELD, FIELD:asc "
                                              "or FIELD:desc (also :A, :D); a key without a direction sorts ascending, "
                                              "and a field sorts once."),
                               *command.sort),
                          QStringLiteral("KEYS")});
    if (command.columns)
        parser.add(Option{{QStringLiteral("columns")},
                          help(QStringLiteral("Field names separated by commas, written in the order given, or all "
                                              "for every field."),
                               *command.columns),
                          QStringLiteral("LIST")});
    // --format, --no-title and --bom exist only for table output; -o exists for both File and
    // Table.
    if (command.output == Output::Table)
        parser.add(Option{{QStringLiteral("format")},
                          QStringLiteral("csv, json, xlsx (Office Open XML), xls (BIFF worksheet) or table (aligned "
                                         "columns fitted to the terminal's width). Default: the --output file's "
                                         "extension (.csv, .json, .xlsx, .xls), else table when standard output is a "
                                         "terminal, else csv; xlsx and xls need --output. CSV dates are yyyy-MM-dd."),
                          QStringLiteral("FORMAT")});
    if (command.output != Output::None)
        parser.add(Option{{QStringLiteral("o"), QStringLiteral("output")},
                          QStringLiteral("Write to FILE; - is standard output (the default). A regular file is "
                                         "replaced only once complete; a save the command reads is never "
                                         "overwritten, under any name (standard output included)."),
                          QStringLiteral("FILE")});
    if (command.output == Output::Table) {
        parser.add(Option{{QStringLiteral("no-title")},
                          QStringLiteral("Leave out the title line (csv, table) or row (xls, xlsx).")});
        parser.add(Option{{QStringLiteral("bom")},
                          QStringLiteral("Begin the CSV with a UTF-8 byte-order mark (for Excel).")});
    }
    // --quiet is added for every command, whatever it writes.
    parser.add(Option{{QStringLiteral("q"), QStringLiteral("quiet")},
                      QStringLiteral("Show no progress line. (Work that passes a second shows one on standard error "
                                     "when it is a terminal, erased at the end.)")});
}

// The arguments that name saves, as the command was given them.
QStringList saveArguments(const Command &command, const QStringList &positionals)
{
    QStringList saves;
    // Positional i maps to argument i, or to the last argument once past the end. Extra
    // positionals count only when that last argument is repeated. The empty check keeps size() - 1
    // from wrapping. For arguments SAVE and FILE... (both saves) and positionals a b c, all three
    // are saves.
    for (qsizetype i = 0; i < positionals.size() && !command.arguments.empty(); ++i) {
        const Argument &a = command.arguments[std::min(size_t(i), command.arguments.size() - 1)];
        if (a.save && (size_t(i) < command.arguments.size() || a.repeated))
            saves << positionals[i];
    }
    return saves;
}

void checkPositionals(const Command &command, const QStringList &positionals)
{
    const qsizetype count = qsizetype(command.arguments.size());
    // Too many positionals is an error unless the last argument is repeated. The first extra one,
    // at index count, is the one quoted.
    if (positionals.size() > count && !(count > 0 && command.arguments.back().repeated))
        throw UsageError{QStringLiteral("unexpected argument \"%1\"").arg(echoed(positionals.at(count)))};
    for (size_t i = 0; i < command.arguments.size(); ++i) {
        const Argument &a = command.arguments[i];
        // An optional argument is never required, so a missing one passes.
        if (a.optional)
            continue;
        // A save's name is taken as it is; any other value must hold more than spaces.
        if (qsizetype(i) >= positionals.size() || (a.save ? positionals[qsizetype(i)].isEmpty()
                                                          : positionals[qsizetype(i)].trimmed().isEmpty()))
            throw UsageError{command.missingArguments};
    }
    // At most one save may read standard input, since a second "-" would find it already read.
    if (saveArguments(command, positionals).count(QStringLiteral("-")) > 1)
        throw UsageError{QStringLiteral("standard input (-) can be only one of the saves; give the other by its name")};
}

void readOutput(const Command &command, Invocation &inv)
{
    if (command.output == Output::None)
        return;
    // Without -o the target keeps its default "-".
    if (inv.isSet(QStringLiteral("output")))
        inv.target = inv.value(QStringLiteral("output"));
    if (inv.target.isEmpty())
        throw UsageError{QStringLiteral("--output: an empty file name (use - for standard output)")};
    if (command.output != Output::Table)
        return;
    const QString format = inv.value(QStringLiteral("format"));
    if (inv.isSet(QStringLiteral("format")) && format.isEmpty())
        throw UsageError{QStringLiteral("--format: an empty format (csv, json, xlsx, xls or table)")};
    inv.title = !inv.isSet(QStringLiteral("no-title"));
    inv.bom = inv.isSet(QStringLiteral("bom"));
    // When the format names the aligned table, format stays at its default and is not consulted.
    inv.aligned = isAlignedTable(format);
    if (!inv.aligned) {
        // An explicit --format or the target's extension decides the format. The aligned table is
        // then chosen only with no --format, no --bom, standard output as target, and a terminal
        // there.
        inv.format = outputFormat(format, inv.target);
        // For a person at a terminal unless something asked for a file format.
        inv.aligned = format.isEmpty() && !inv.bom && inv.target == u"-" && ::isatty(STDOUT_FILENO);
    }
    // Spreadsheet formats are refused on the default target; an explicit -o, even -o -, is needed.
    if (!inv.aligned && (inv.format == TableFormat::Xls || inv.format == TableFormat::Xlsx)
        && !inv.isSet(QStringLiteral("output")))
        throw UsageError{QStringLiteral("--format %1 needs --output FILE (-o - for standard output)")
                             .arg(tableFormatName(inv.format))};
    // A byte-order mark is allowed only for CSV, never for the aligned table or the other formats.
    if (inv.bom && (inv.aligned || inv.format != TableFormat::Csv))
        throw UsageError{QStringLiteral("--bom is for --format csv")};
}

QString hintOf(const FieldOption &option)
{
    // An option without its own hint lists its fields through fieldsHint.
    return option.hint.isEmpty() ? fieldsHint(option.fields) : option.hint;
}

// The shared options' values, checked in this order, before any load.
void readSharedOptions(const Command &command, Invocation &inv)
{
    // The order sort, columns, output, filter decides which error is reported when several options
    // are bad.
    if (command.sort) {
        const QString keys = inv.isSet(QStringLiteral("sort")) ? inv.value(QStringLiteral("sort"))
                                                               : command.sort->defaultValue;
        inv.sort = parseSortKeys(keys, command.sort->fields, hintOf(*command.sort));
    }
    if (command.columns) {
        const QString list = inv.isSet(QStringLiteral("columns")) ? inv.value(QStringLiteral("columns"))
                                                                  : command.columns->defaultValue;
        inv.columns = parseColumns(list, command.columns->fields, hintOf(*command.columns));
    }
    readOutput(command, inv);
    if (command.filter) {
        inv.filter = inv.value(QStringLiteral("filter"));
        try {
            // The filter is parsed only to check it and the result is dropped, so a bad filter
            // becomes a usage error with the field hint before any load.
            FilterExpression::parse(inv.filter, command.filter->fields);
        } catch (const FilterError &e) {
            throw UsageError{filterErrorMessage(e, hintOf(*command.filter))};
        }
    }
}

// Before the load, an output that already is one of the saves (standard output included) is
// refused; the write checks again against the files the loads read.
int refuseSavesBeforeLoad(const Command &command, const Invocation &inv)
{
    const QStringList saves = saveArguments(command, inv.arguments);
    // There is nothing to protect when the command writes nothing or names no save.
    if (command.output == Output::None || saves.isEmpty())
        return Success;
    try {
        ProtectedFiles files;
        for (const QString &save : saves)
            files.add(saveBeforeLoad(save));
        refuseProtected(inv.target, files);
    } catch (const ExportError &e) {
        // The caller treats any nonzero code as a failure and returns it.
        return outputFailed(command.name, e);
    }
    return Success;
}

// Loads `save` into `table` and names in `saves` the file the load read; on failure prints the
// load's messages (plain words first, the detail after) and returns LoadFailed.
int loadSave(const QString &command, const QString &save, PlayerTable &table, ProtectedFiles &saves,
             TerminalProgress &progress, std::optional<std::vector<int>> fieldsRead)
{
    SaveData data;
    RunLog log;
    LoadHooks hooks;
    // When set, the fields let the load build only the columns the run will read.
    hooks.fieldsRead = std::move(fieldsRead);
    progress.phase(QStringLiteral("loading"));
    try {
        loadPlayers(save, data, table, log, hooks);
    } catch (const SaveError &e) {
        const LoadFailureText text = describeLoadFailure(e, MessageLanguage::English);
        printError(command, QStringLiteral("the load of %1 did not complete: %2").arg(save, text.summary));
        printError(command, QStringLiteral("detail: ") + text.detail);
        return LoadFailed;
    } catch (const std::exception &e) {
        printError(command, QStringLiteral("the load of %1 did not complete: a player record could not be "
                                           "read: %2").arg(save, QString::fromUtf8(e.what())));
        return LoadFailed;
    }
    // saves is replaced with the file the load actually read, as data.source records it, so the
    // write refuses that file.
    saves = loadedSave(save, data.source);
    return Success;
}

const Command *commandNamed(const std::vector<Command> &commands, const QString &name)
{
    // Names are matched exactly; a near miss is left to findCommand's suggestion.
    for (const Command &c : commands)
        if (c.name == name)
            return &c;
    return nullptr;
}

QStringList commandNames(const std::vector<Command> &commands)
{
    QStringList names;
    for (const Command &c : commands)
        names << c.name;
    return names;
}

const Command &findCommand(const std::vector<Command> &commands, const QString &name)
{
    if (const Command *command = commandNamed(commands, name))
        return *command;
    // The suggestion is chosen from every command's name, help included.
    throw UsageError{QStringLiteral("unknown command \"%1\"").arg(echoed(name)) + didYouMean(name, commandNames(commands))};
}

// `text` in lines of at most `width` characters, broken between words.
QStringList wrapped(const QString &text, qsizetype width)
{
    QStringList lines;
    QString line;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        // A word is moved to a new line only when the line already holds something, so a word
        // longer than width stands alone on its line, unbroken. With width 10, "one two three"
        // gives "one two" and "three", since 7 + 1 + 5 = 13 exceeds 10. An empty text gives no
        // lines.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

// The command list of `kestrel-cli help`: each command with its arguments, and its summary.
QString commandList(const std::vector<Command> &commands)
{
    // Summaries start at column 19 and are wrapped to 80 - 19 = 61 characters.
    constexpr qsizetype indent = 19, width = 80;
    QString text = QStringLiteral("Commands:\n");
    for (const Command &c : commands) {
        QString head = QStringLiteral("  ") + c.name;
        for (const Argument &a : c.arguments)
            head += (a.optional ? QStringLiteral(" [%1]").arg(a.name) : u' ' + a.name)
                    + (a.repeated ? QStringLiteral("...") : QString());
        if (!c.choice.isEmpty())
            head += u' ' + c.choice;
        const QStringList lines = wrapped(c.summary, width - indent);
        // A head shorter than 18 characters takes the first summary line beside it, padded to 19.
        // A longer head stands on its own line, and every summary line is then indented. "  clubs
        // SAVE" is 12 characters, so it goes beside its summary.
        const bool besideHead = head.size() < indent - 1;
        if (!besideHead)
            text += head + u'\n';
        for (qsizetype i = 0; i < lines.size(); ++i)
            text += (i == 0 && besideHead ? head.leftJustified(indent) : QString(indent, u' ')) + lines[i] + u'\n';
    }
    return text
           + QStringLiteral("\n"
                            "`kestrel-cli COMMAND --help` shows a command's options. Options take their value\n"
                            "as --option VALUE or --option=VALUE; -o - (the default) is standard output.\n"
                            "A SAVE of - is read from standard input; a pipe (<(zcat s.sav.gz)) is read to its end.\n"
                            "No output ever overwrites a save the command reads, under any name, and no help,\n"
                            "message or summary is written onto one (exit 3). A mistyped command or option is\n"
                            "answered with the closest one. A table for a terminal comes as aligned columns\n"
                            "(--format table), and work past a second shows a progress line on a terminal's\n"
                            "standard error (--quiet: none).\n");
}

// `kestrel-cli help [COMMAND]`: the main help, or a command's as its --help gives it. Both are the
// caller's, and outlive every run.
Command helpCommand(const std::vector<Command> &commands, const QString &mainHelp)
{
    return Command{
        .name = QStringLiteral("help"),
        .summary = QStringLiteral("this help, or the help of COMMAND"),
        .description = QStringLiteral("Shows the help of COMMAND, as `kestrel-cli COMMAND --help` does; without a\n"
                                      "COMMAND, the list of commands."),
        .arguments = {{QStringLiteral("COMMAND"), QStringLiteral("The command whose help to show."), false, true}},
        .prepare = [&commands, &mainHelp](const Invocation &inv) -> Run {
            // The command is looked up in prepare, so `help nosuch` fails as a usage error with a
            // suggestion before anything runs.
            const Command *command = inv.arguments.isEmpty() ? nullptr : &findCommand(commands, inv.arguments.first());
            return [command, &mainHelp](Invocation &) {
                if (!command) {
                    writeStdout(mainHelp.toUtf8());
                    return int(Success);
                }
                // The named command is run with --help, so its help text is exactly what its own
                // --help prints.
                return runCommand(*command, QStringList{QStringLiteral("--help")});
            };
        },
    };
}

} // namespace

void Invocation::say(const QString &message, LineBreaks lineBreaks) const
{
    printError(command.name, message, lineBreaks);
}

void Invocation::phase(const QString &name, qint64 total, int stepsPerRow) const
{
    // Without a progress line, such as before runCommand creates one, a phase is ignored.
    if (progress)
        progress->phase(name, total, stepsPerRow);
}

int Invocation::write(PlayerTable &result) const
{
    ExportOptions options;
    options.order = columns;
    options.writeTitle = title;
    options.bom = bom;
    options.isoDates = true;
    const bool toStandardOutput = target == u"-";
    // When the output goes to a terminal on standard output, the progress line is stopped rather
    // than drawn over the rows.
    if (progress && toStandardOutput && ::isatty(STDOUT_FILENO)) {
        progress->stop();   // the output itself now shows the work
    } else if (progress) {
        // JSON is written in one piece: its phase is not counted; the aligned table counts each
        // record twice (measured, then written).
        const qint64 records = result.recordCount();
        // The aligned table counts two steps per record; JSON gets a total of 0.
        if (aligned)
            phase(QStringLiteral("writing"), 2 * records, 2);
        else
            phase(QStringLiteral("writing"), format == TableFormat::Json ? 0 : records);
        // The progress pointer is copied into the callback, so each record written advances the
        // line.
        options.afterRecord = [p = progress] { p->step(); };
    }
    if (aligned)
        writeAlignedTable(result, options, tableWidth(toStandardOutput), target, saves);
    else
        writeTable(format, result, options, target, saves);
    return Success;
}

std::optional<std::vector<int>> fieldsReadFor(const std::vector<int> &columns, const std::vector<SortKey> &sort,
                                              const QString &filter, std::span<const FieldDef> schema)
{
    // The list starts with the columns and then adds the sort fields; the same field may appear
    // more than once.
    std::vector<int> fields = columns;
    for (const SortKey &key : sort)
        fields.push_back(key.field);
    try {
        // Every field the filter may read, whatever its columns hold.
        const auto expression = FilterExpression::parse(filter, schema);
        // The lookup given holds no column data, so the fields come from the expression alone.
        const std::vector<int> read =
            expression->fieldsRead(ColumnLookup([](int) { return ColumnData{}; }, [](int) { return true; }));
        fields.insert(fields.end(), read.begin(), read.end());
    } catch (const FilterError &) {
        // A filter that does not parse gives no list, so the load builds every column and the run
        // reports the filter error.
        return std::nullopt;
    }
    return fields;
}

int runCommand(const Command &command, const QStringList &args)
{
    Parser parser(command.name, command.description);
    // Every option must be added before parse, or parse treats it as unknown.
    addOptions(command, parser);
    Invocation inv{command, parser.parser()};
    Run run;
    std::optional<TerminalProgress> progress;
    try {
        parser.parse(args);
        inv.arguments = parser.parser().positionalArguments();
        // From here on the messages, the help and the version are kept off these saves alone.
        streams::nameSaves(saveArguments(command, inv.arguments));
        // The progress line is created before any path that reaches the load can run. Each step
        // that throws before it returns, so the later *progress always refers to a live object.
        progress.emplace(TerminalProgress::forStandardError(command.name, inv.isSet(QStringLiteral("quiet"))));
        inv.progress = &*progress;
        // Help is answered before the positionals are checked, so `kestrel-cli clubs --help` works
        // without SAVE.
        if (parser.answeredHelpOrVersion(parser.helpText()))
            return Success;
        checkPositionals(command, inv.arguments);
        // prepare runs before the shared options are read, so it must not rely on inv.sort,
        // inv.columns or inv.filter. A fieldsRead it sets is called only at load time, after they
        // are read.
        if (command.prepare)
            run = command.prepare(inv);
        readSharedOptions(command, inv);
    } catch (const UsageError &e) {
        return usageFailed(command.name, e);
    } catch (const ExportError &e) {   // --help or --version could not be written
        return outputFailed(command.name, e);
    }
    // Any nonzero code stops the run here, before a save is read.
    if (const int code = refuseSavesBeforeLoad(command, inv))
        return code;
    if (command.loadsSave) {
        inv.table = std::make_unique<PlayerTable>();
        // A loading command takes its save from the first positional.
        if (const int code = loadSave(command.name, inv.arguments.first(), *inv.table, inv.saves, *progress,
                                      inv.fieldsRead ? inv.fieldsRead(inv) : std::nullopt))
            return code;
    }
    // A command without prepare, or whose prepare returned an empty run, ends after the load.
    if (!run)
        return Success;
    try {
        return run(inv);
    } catch (const UsageError &e) {
        return usageFailed(command.name, e);
    } catch (const ExportError &e) {
        return outputFailed(command.name, e);
    } catch (const std::exception &e) {
        // Any other exception from the run is printed as it is and ends with OutputFailed.
        printError(command.name, QString::fromUtf8(e.what()));
        return OutputFailed;
    }
}

int runCommandLine(const std::vector<Command> &commands, int argc, char *argv[])
{
    // The list is copied so help can list every command, itself included. helpCommand keeps
    // references to all and mainHelp, and both stay alive until runCommand returns inside this
    // function.
    std::vector<Command> all = commands;
    QString mainHelp;
    all.push_back(helpCommand(all, mainHelp));
    QStringList names = commandNames(all);
    // The last name is split off to phrase the list as "a, b or help".
    const QString last = names.takeLast();
    Parser top(QString(), QStringLiteral("Kestrel's command line: reads a save of the 2023 edition of the game "
                                         "and lists its players."));
    top.parser().addPositionalArgument(QStringLiteral("COMMAND"),
                                       QStringLiteral("%1 or %2.").arg(names.join(QStringLiteral(", ")), last),
                                       QStringLiteral("COMMAND [ARGS...]"));
    // Everything after COMMAND stays positional, so the command's own options reach runCommand
    // unparsed.
    top.parser().setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    mainHelp = top.helpText();
    // The command list goes just before the exit-status section. It is filled in before any run,
    // since help reads mainHelp through its reference when it runs.
    mainHelp.insert(mainHelp.indexOf(QLatin1String("\nExit status")), u'\n' + commandList(all));

    try {
        checkArguments(argc, argv);
        // --help and --version before a command are this parser's; the rest is the command's.
        top.parse(QCoreApplication::arguments().mid(1));
        if (top.answeredHelpOrVersion(mainHelp))
            return Success;
        QStringList positionals = top.parser().positionalArguments();
        if (positionals.isEmpty())
            throw UsageError{QStringLiteral("no command given")};
        // The first positional names the command; the rest are its arguments.
        const Command &command = findCommand(all, positionals.takeFirst());
        return runCommand(command, positionals);
    } catch (const UsageError &e) {
        return usageFailed(QString(), e);
    } catch (const ExportError &e) {
        return outputFailed(QString(), e);
    }
}

} // namespace kestrel::cli
